// The toggle widget: a rounded track whose colour shows the on/off state and a knob that
// slides from the left end (off) to the right end (on). Two binds (the value, 0 or 100, and
// the track colour) and one click behaviour that animates the switch at run time.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/number.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/control_codes.h"
#include "compiler/widgets/control_support.h"
#include "compiler/widgets/widget_families.h"

namespace kav {

namespace {

using nlohmann::json;

constexpr std::string_view kToggleType = "toggle";

}  // namespace

void build_toggle_widget(const json& original, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                         const WidgetLoweringInput& input) {
  // The registry's track colours apply where the object has none of its own.
  const std::optional<json> completed =
      controls::with_registry_colors(original, kToggleType, {"bg_color", "fg_color"}, input);
  if (!completed) return;
  const json& object = *completed;
  const std::uint8_t opacity = object_opacity(object);
  const bool checked = widget_prop_bool(object, kToggleType, "checked");

  const std::int64_t pad = std::max<std::int64_t>(h / 14, 1);
  const std::int64_t track_size = widget_prop_int(object, kToggleType, "track_size");
  const std::int64_t thickness = track_size > 0 ? track_size : h - 2 * pad;
  if (thickness > h) {
    object_property_range_diagnostic(input.index, "track_size", input.diagnostics, input.file);
    return;
  }
  const std::int64_t knob_size = widget_prop_int(object, kToggleType, "knob_size");
  const std::int64_t knob = knob_size > 0 ? knob_size : thickness;
  if (knob > thickness) {
    object_property_range_diagnostic(input.index, "knob_size", input.diagnostics, input.file);
    return;
  }
  const std::int64_t cross = (h - thickness) / 2;
  if (thickness < 1 || w <= 2 * cross + thickness) {
    input.diagnostics.push_back(object_diagnostic(control_codes::kToggleSize,
                                                  object_json_path(input.index) + ": toggle is too small for its knob",
                                                  input.index, object_json_path(input.index), "type", input.file));
    return;
  }

  const auto object_index = static_cast<std::uint32_t>(input.index);
  auto color_of = [&](std::string_view key) {
    return optional_color_property(object, key, input.pixel_format, object_index, input.diagnostics, input.file);
  };
  const std::optional<ParsedColor> off = color_of("bg_color");
  const std::optional<ParsedColor> on = color_of("fg_color");
  if (!off || !on) return;
  std::optional<ParsedColor> knob_color = color_of("knob_color");
  if (!knob_color) knob_color = ParsedColor{encode_color_channels(255, 255, 255, input.pixel_format), 255};
  const ParsedColor& active = checked ? *on : *off;

  const auto track_index = static_cast<std::uint32_t>(input.items.size());
  const std::int64_t track_x = sat_add(x, cross);
  const std::int64_t track_y = sat_add(y, cross);
  const std::int64_t track_w = w - 2 * cross;
  const std::optional<DrawBox> track = box_in_i16(track_x, track_y, track_w, thickness);
  if (!track) return;  // without its track a toggle has nothing to bind
  push_fill_item(*track, active.value, static_cast<std::uint64_t>(thickness / 2), active.alpha, opacity, std::nullopt,
                 0, input.index, input.items, input.diagnostics, input.file);
  if (input.items.size() == track_index) return;  // its radius was refused and reported

  const std::string bind = object_value_bind_name(object, input.index);
  SceneContext& context = input.context;
  const Result<std::uint16_t> value_slot =
      context_bind_value(context, bind, checked ? 100 : 0, static_cast<std::uint32_t>(input.items.size()));
  if (controls::table_failed(value_slot, input)) return;
  const std::string track_bind = "__track" + std::to_string(input.index);
  const Result<std::uint16_t> color_slot = context_bind_color(context, track_bind, active.value, track_index);
  if (controls::table_failed(color_slot, input)) return;
  draw_item_set_state_slot(input.items, track_index, *color_slot);

  if (const std::optional<DrawBox> whole = box_in_i16(x, y, w, h)) {
    const Rect16 hit = controls::grown_rect(*whole, w < 40 ? (41 - w) / 2 : 0, h < 40 ? (41 - h) / 2 : 0);
    if (controls::table_failed(context_toggle_behavior(context, input.index, bind, *value_slot, hit, track_bind,
                                                       off->value, on->value, *color_slot),
                               input))
      return;
  }

  // The knob box spans the whole travel; the knob itself is `knob` wide and slides along it.
  const std::int64_t inside = (thickness - knob) / 2;
  const std::int64_t knob_x = sat_add(track_x, inside);
  const std::int64_t knob_y = sat_add(track_y, inside);
  const std::optional<DrawBox> knob_box = box_in_i16(knob_x, knob_y, track_w - thickness + knob, knob);
  if (!knob_box) {
    object_property_range_diagnostic(input.index, "knob_size", input.diagnostics, input.file);
    return;
  }
  // A toggle without a knob keeps the item, fully transparent, so the runtime layout is the same.
  const bool knob_shown = widget_prop_bool(object, kToggleType, "knob");
  push_fill_item(*knob_box, knob_color->value, static_cast<std::uint64_t>(knob / 2), active.alpha,
                 knob_shown ? opacity : 0, *value_slot, context.codes.value_mode.offset_x, input.index, input.items,
                 input.diagnostics, input.file);
}

}  // namespace kav
