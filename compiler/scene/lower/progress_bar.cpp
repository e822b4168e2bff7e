// Progress bar lowering. The foreground fill always covers the whole box: the runtime cuts
// it to the bound percentage, through the fill's value mode or through the render effect of
// a themed bar.

#include "compiler/scene/lower/progress_bar.h"

#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/dynamic_binds.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {

namespace {

using nlohmann::json;

constexpr std::string_view kProgress = "progress";

// Expects the percent already computed, so that the message can name the place where the bar
// really starts: 150 in 0..100 is reported together with 100%.
void report_value_outside(std::uint64_t index, std::int64_t value, std::int64_t minimum, std::int64_t maximum,
                          std::int64_t percent, std::vector<Diagnostic>& diagnostics, const OptionalPath& file) {
  diagnostics.push_back(object_diagnostic(
      lower_codes::kProgressValue,
      object_json_path(index, "value") + " " + std::to_string(value) + " lies outside min..max " +
          std::to_string(minimum) + ".." + std::to_string(maximum) + "; the bar starts at " + std::to_string(percent) +
          "%",
      index, object_json_path(index, "value"), "value", file));
}

}  // namespace

// A value that is absent, or present but not an integer, counts as the minimum, so such a bar
// starts empty: "7" as a string with a minimum of 0 gives 0.
std::int64_t progress_value(const json& object, std::int64_t minimum) {
  const json* value = json_member(object, "value");
  return value ? json_int64(*value).value_or(minimum) : minimum;
}

void lower_progress_widget(const json& object, std::uint64_t index, std::int64_t x, std::int64_t y, std::int64_t w,
                           std::int64_t h, std::vector<DrawItem>& items, SceneContext& context,
                           std::vector<Diagnostic>& diagnostics, const OptionalPath& file, std::uint8_t pixel_format) {
  const std::uint8_t opacity = object_opacity(object);
  const std::int64_t radius_value = widget_prop_int(object, kProgress, "radius");
  // A negative radius reads as out of range, like one above 65535.
  const std::uint64_t radius = radius_value < 0 ? UINT64_MAX : static_cast<std::uint64_t>(radius_value);
  const auto object_index = static_cast<std::uint32_t>(index);
  // Empty when the rectangle does not fit 16-bit coordinates. The result is tested only at each
  // use, so colour findings still appear for a bar that cannot be placed.
  const std::optional<DrawBox> box = box_in_i16(x, y, w, h);

  // The colour is read in the initializer, before the box is tested, so a malformed bg_color is
  // reported either way.
  if (const std::optional<ParsedColor> background =
          optional_color_property(object, "bg_color", pixel_format, object_index, diagnostics, file);
      background && box) {
    // The push may add nothing, as with a radius above 65535. Without this size check, back()
    // would reach an earlier object's item, or read an empty list.
    const std::size_t before = items.size();
    push_fill_item(*box, background->value, radius, background->alpha, opacity, std::nullopt, 0, index, items,
                   diagnostics, file);
    // Only the background may be marked opaque: the foreground is cut at run time and so cannot
    // promise to cover its box. An opacity of 128 leaves the flag false.
    if (items.size() > before)
      if (auto* fill = std::get_if<FillRect>(&items.back().params)) fill->opaque = fill->opacity == 255;
  }

  const std::optional<ParsedColor> foreground =
      optional_color_property(object, "fg_color", pixel_format, object_index, diagnostics, file);
  if (!foreground) {
    // A colour that is present but malformed was already reported while it was read, so only a
    // missing one gets this finding. The background pushed above stays either way.
    if (json_member(object, "fg_color") == nullptr)
      check_visual_color_present(kProgress, "fg_color", index, diagnostics, file);
    return;
  }
  const std::int64_t minimum = widget_prop_int(object, kProgress, "min");
  const std::int64_t maximum = widget_prop_int(object, kProgress, "max");
  const std::int64_t value = progress_value(object, minimum);
  const std::string bind_name = object_value_bind_name(object, index);
  // The one report of a bad box: the background step skips it silently, so a bar with two colours
  // does not report it twice.
  if (!box) {
    check_rect_coordinate_range(index, diagnostics, file);
    return;
  }
  if (radius > 0xFFFF) {
    // Reported by the fill; no bind may point at a command that was never made.
    push_fill_item(*box, foreground->value, radius, foreground->alpha, opacity, std::nullopt, 0, index, items,
                   diagnostics, file);
    return;
  }
  const bool vertical = widget_prop_bool(object, kProgress, "vertical");
  const std::optional<std::string> token = theme_property_ref(object, "fg_color");
  // A reversed range is the checks' error; lowering goes on with an empty bar.
  const std::int64_t percent = value_to_percent(value, minimum, maximum);
  // The order check keeps a reversed range from being reported here as well. An empty range still
  // counts: 7 in 5..5 lies outside and starts at 0%.
  if (minimum <= maximum && (value < minimum || value > maximum))
    report_value_outside(index, value, minimum, maximum, percent, diagnostics, file);

  // The index the foreground fill will get, taken before it is pushed because the binds need it
  // first: 1 after a background in an otherwise empty list, 0 without one. Nothing else may be
  // appended between here and that push.
  const auto command = static_cast<std::uint32_t>(items.size());
  const std::array<std::uint32_t, 1> targets{command};
  const auto& c = context.codes;
  // Does nothing for a plain colour. A failure is reported, but the fill stays with its literal
  // colour, which is why both paths call this last.
  const auto link_theme = [&] {
    if (!token) return;
    if (Result<std::uint16_t> themed = context_theme_color_prop(context, *token, foreground->value, command); !themed)
      scene_table_diagnostic(themed.error(), index, diagnostics, file);
  };
  // A bind the author named keeps its state slot whatever the colour: the application sets
  // the bar through it, and a themed colour only adds the theme's binding to the same fill.
  if (!token || object_value_bind(object)) {
    // The slot comes before the fill because the fill stores its number. When no slot can be
    // added, the function returns without a foreground, so no fill is left at full length with
    // nothing to cut it.
    Result<std::uint16_t> slot = context_add_state_bind(context, bind_name, static_cast<std::int32_t>(percent),
                                                        kSlotValue, c.bind_type.i32, c.state_kind.value, kUnbounded,
                                                        targets);
    if (!slot) {
      scene_table_diagnostic(slot.error(), index, diagnostics, file);
      return;
    }
    push_fill_item(*box, foreground->value, radius, foreground->alpha, opacity, *slot,
                   vertical ? c.value_mode.height : c.value_mode.width, index, items, diagnostics, file);
    link_theme();
    return;
  }
  // The effect's upper bound is the bar's full size along its direction: 100 for a bar 100 wide,
  // 10 for a vertical one 10 high. The slot itself still holds the percentage.
  const std::int64_t extent = vertical ? h : w;
  Result<std::uint16_t> slot = context_object_value_bind(
      context, index, "value", static_cast<std::int32_t>(percent),
      vertical ? c.render_effect.height : c.render_effect.width, 0, static_cast<std::uint16_t>(extent), targets);
  if (!slot) {
    scene_table_diagnostic(slot.error(), index, diagnostics, file);
    return;
  }
  // The fill carries no slot and mode 0 here, since the render effect bound above already drives
  // its size; a value mode as well would apply the percentage twice.
  push_fill_item(*box, foreground->value, radius, foreground->alpha, opacity, std::nullopt, 0, index, items,
                 diagnostics, file);
  link_theme();
}

}  // namespace kav
