// The slider widget: a track background, a value fill and a knob, one integer bind that
// holds the value as a percentage of min..max, and a pointer behaviour that turns drags
// into value changes. The fill's width (or height) and the knob's offset follow that
// percentage at run time; min, max and value reach the output only through it.

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/dynamic_binds.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/number.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/control_support.h"
#include "compiler/widgets/widget_families.h"

namespace kav {

namespace {

using nlohmann::json;

constexpr std::string_view kSliderType = "slider";

/// The track's corner radius: `track_radius` when it is an integer no larger than half the
/// track (a negative one counts as too large), else half the track; none when too large.
std::optional<std::uint64_t> slider_track_radius(const json& object, std::int64_t thickness) {
  const auto half = static_cast<std::uint64_t>(thickness / 2);
  const json* member = json_member(object, "track_radius");
  if (member == nullptr) return half;
  std::optional<std::uint64_t> radius = json_uint64(*member);
  if (!radius) {
    if (!json_int64(*member)) return half;  // a fraction or a text keeps the default
    radius = UINT64_MAX;                     // negative
  }
  if (*radius > half) return std::nullopt;
  return radius;
}

/// Pushes one fill and answers whether it was made (a radius past 16 bits is refused).
bool slider_fill(DrawBox box, const ParsedColor& color, std::uint64_t radius, std::uint8_t alpha, std::uint8_t opacity,
                 std::uint8_t value_mode, const WidgetLoweringInput& input) {
  const std::size_t before = input.items.size();
  push_fill_item(box, color.value, radius, alpha, opacity, std::nullopt, value_mode, input.index, input.items,
                 input.diagnostics, input.file);
  return input.items.size() > before;
}

}  // namespace

void build_slider_widget(const json& object, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                         const WidgetLoweringInput& input) {
  const auto object_index = static_cast<std::uint32_t>(input.index);
  const std::optional<ParsedColor> fg =
      optional_color_property(object, "fg_color", input.pixel_format, object_index, input.diagnostics, input.file);
  if (!fg) {
    if (json_member(object, "fg_color") == nullptr)
      report_missing_visual_color(input.object, kSliderType, "fg_color", input.index, input.diagnostics, input.file);
    return;
  }
  const bool vertical = widget_prop_bool(object, kSliderType, "vertical");
  const bool knob = widget_prop_bool(object, kSliderType, "knob");
  const std::int64_t length = vertical ? h : w;
  const std::int64_t cross = vertical ? w : h;
  if (length <= cross) return;  // the scene checks report a track shorter than its knob

  std::int64_t thickness = widget_prop_int(object, kSliderType, "track_size");
  if (thickness < 0 || thickness > cross) {
    object_property_range_diagnostic(input.index, "track_size", input.diagnostics, input.file);
    return;
  }
  if (thickness == 0) thickness = std::max<std::int64_t>(cross / 3, 4);

  std::int64_t inset = knob ? cross / 2 : 0;
  if (const json* member = json_member(object, "track_inset")) {
    if (const std::optional<std::int64_t> given = json_int64(*member)) {
      if (*given < 0) {
        object_property_range_diagnostic(input.index, "track_inset", input.diagnostics, input.file);
        return;
      }
      inset = *given;
    } else if (json_uint64(*member)) {
      inset = INT64_MAX;  // beyond every length
    }
  }
  if (inset >= length / 2 + length % 2) {  // 2 x inset >= length, without overflow
    object_property_range_diagnostic(input.index, "track_inset", input.diagnostics, input.file);
    return;
  }
  const std::optional<std::uint64_t> radius = slider_track_radius(object, thickness);
  if (!radius) {
    object_property_range_diagnostic(input.index, "track_radius", input.diagnostics, input.file);
    return;
  }

  const std::int64_t offset = (cross - thickness) / 2;
  const std::int64_t track_x = sat_add(x, vertical ? offset : inset);
  const std::int64_t track_y = sat_add(y, vertical ? inset : offset);
  const std::int64_t track_w = vertical ? w - 2 * offset : w - 2 * inset;
  const std::int64_t track_h = vertical ? h - 2 * inset : h - 2 * offset;
  if (track_w < 1 || track_h < 1) return;
  const std::optional<DrawBox> track = box_in_i16(track_x, track_y, track_w, track_h);
  const std::optional<DrawBox> whole = box_in_i16(x, y, w, h);

  const std::uint8_t opacity = object_opacity(object);
  if (const std::optional<ParsedColor> background = optional_color_property(
          object, "bg_color", input.pixel_format, object_index, input.diagnostics, input.file);
      background && track)
    (void)slider_fill(*track, *background, *radius, background->alpha, opacity, 0, input);

  const std::int64_t minimum = widget_prop_int(object, kSliderType, "min");
  const std::int64_t maximum = widget_prop_int(object, kSliderType, "max");
  const std::int64_t value = json_field_i64_or(object, "value", minimum);
  const std::string bind = object_value_bind_name(object, input.index);
  const auto& c = input.context.codes;

  // Only items that were really made become the bind's targets, so that a left-out fill
  // never leaves the bind pointing at the knob or past the list.
  std::vector<std::uint32_t> targets;
  const auto fill_index = static_cast<std::uint32_t>(input.items.size());
  if (track && slider_fill(*track, *fg, *radius, fg->alpha, opacity,
                           vertical ? c.value_mode.height : c.value_mode.width, input))
    targets.push_back(fill_index);
  if (knob) {
    std::optional<ParsedColor> knob_color = optional_color_property(object, "knob_color", input.pixel_format,
                                                                    object_index, input.diagnostics, input.file);
    if (!knob_color) knob_color = ParsedColor{encode_color_channels(255, 255, 255, input.pixel_format), 255};
    const auto knob_index = static_cast<std::uint32_t>(input.items.size());
    // The knob takes the fill colour's alpha, so a translucent slider fades as one.
    if (whole && slider_fill(*whole, *knob_color, static_cast<std::uint64_t>(cross / 2), fg->alpha, opacity,
                             vertical ? c.value_mode.offset_y : c.value_mode.offset_x, input))
      targets.push_back(knob_index);
  }

  const std::int64_t percent = value_to_percent(value, minimum, maximum);
  const Result<std::uint16_t> slot =
      context_add_state_bind(input.context, bind, static_cast<std::int32_t>(percent), kSlotValue, c.bind_type.i32,
                             c.state_kind.value, kUnbounded, targets);
  if (controls::table_failed(slot, input)) return;
  for (const std::uint32_t target : targets) draw_item_set_state_slot(input.items, target, *slot);

  if (!whole) return;
  const std::int64_t pad = cross < 40 ? (41 - cross) / 2 : 0;
  const Rect16 hit = vertical ? controls::grown_rect(*whole, pad, 0) : controls::grown_rect(*whole, 0, pad);
  (void)controls::table_failed(context_slider_behavior(input.context, input.index, bind, *slot, hit, vertical), input);
}

}  // namespace kav
