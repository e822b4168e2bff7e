// The arc widget: an optional track arc in `bg_color` and a value arc in `fg_color` whose
// shown part follows a value between `min` and `max`. The value lives in a runtime bind; an
// arc with a bind of its own can also be dragged, through a touch box grown around small
// arcs so that a finger still hits them.

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/dynamic_binds.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/control_codes.h"
#include "compiler/widgets/control_support.h"
#include "compiler/widgets/widget_families.h"

namespace kav {

namespace {

using nlohmann::json;

// Lowers one arc object from JSON into draw items, plus the binds and behavior that let its value
// part move. Geometry, thickness and angles are settled first, then the track is pushed, and only
// then the value arc, so the track lies earlier in `input.items`. The value arc takes one of three
// routes: an author's bind, a property bind on the sweep, or a generated bind. Problems go to
// `input.diagnostics` and end the work early, leaving in place whatever was already pushed. Draw
// items are referred to by index, so each index is read from `items.size()` just before its own
// push.
constexpr std::string_view kArcType = "arc";

/// `thickness` when it is a non-negative integer (0 draws one pixel), else an eighth of the
/// shorter side and at least 2; none (reported) above 65535.
std::optional<std::uint16_t> arc_thickness(const json& object, std::int64_t w, std::int64_t h,
                                           const WidgetLoweringInput& input) {
  // Text and negative numbers come back from `json_uint64` as no value, so they take the default
  // without a diagnostic. For the default, 100 x 60 gives 60 / 8 = 7, while 12 x 12 gives 1, which
  // is raised to 2.
  const json* member = json_member(object, "thickness");
  const std::optional<std::uint64_t> given = member ? json_uint64(*member) : std::nullopt;
  const std::uint64_t thickness =
      given ? *given : static_cast<std::uint64_t>(std::max<std::int64_t>(std::min(w, h) / 8, 2));
  if (thickness > 0xFFFF) {
    object_property_range_diagnostic(input.index, "thickness", input.diagnostics, input.file);
    return std::nullopt;
  }
  // The floor of 1 matters only for a given 0, since the default is already at least 2.
  return static_cast<std::uint16_t>(std::max<std::uint64_t>(thickness, 1));
}

/// A registry angle clamped as an unsigned number, so that a negative one gives `limit`.
std::uint16_t arc_angle(const json& object, std::string_view key, std::uint64_t limit) {
  // The cast has to come before the minimum: -1 wraps to the largest 64-bit number and so ends at
  // `limit`, just as 400 does. Both limits in use fit sixteen bits, so the narrowing below loses
  // nothing.
  const auto value = static_cast<std::uint64_t>(widget_prop_int(object, kArcType, key));
  return static_cast<std::uint16_t>(std::min(value, limit));
}

// The diagnostic is attached to `max`, though the text names both bounds.
void report_reversed_range(const WidgetLoweringInput& input, std::int64_t minimum, std::int64_t maximum) {
  input.diagnostics.push_back(object_diagnostic(
      control_codes::kArcRange,
      object_json_path(input.index, "max") + " " + std::to_string(maximum) + " lies below min " +
          std::to_string(minimum) + "; the arc shows no value",
      input.index, object_json_path(input.index, "max"), "max", input.file));
}

}  // namespace

void build_arc_widget(const json& object, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                      const WidgetLoweringInput& input) {
  // The box holds corners, not sizes: x 10 and w 100 give a right edge of 110. It is checked first
  // because x 32700 with w 100 would end at 32800, past the 32767 a signed sixteen-bit number can
  // hold.
  const std::optional<DrawBox> box = box_in_i16(x, y, w, h);
  if (!box) {
    check_rect_coordinate_range(input.index, input.diagnostics, input.file);
    return;
  }
  const std::uint8_t opacity = object_opacity(object);
  const std::optional<std::uint16_t> thickness = arc_thickness(object, w, h, input);
  if (!thickness) return;
  // A start of 360 would repeat 0, so it stops at 359; a sweep may reach 360, a full circle.
  const std::uint16_t start = arc_angle(object, "start_angle", 359);
  const std::uint16_t sweep = arc_angle(object, "sweep", 360);
  const auto object_index = static_cast<std::uint32_t>(input.index);
  // Indices of the draw items that must turn together when the start angle is bound.
  std::vector<std::uint32_t> commands;

  if (const std::optional<ParsedColor> track =
          optional_color_property(object, "bg_color", input.pixel_format, object_index, input.diagnostics, input.file)) {
    commands.push_back(static_cast<std::uint32_t>(input.items.size()));
    // The colour's own alpha is scaled by the object's opacity. Mode 0 without a slot keeps the
    // track at its full sweep, whatever the value is.
    input.items.push_back(
        DrawItem{*box, DrawArc{track->value, *thickness, start, sweep, mul255(track->alpha, opacity), 0, std::nullopt}});
  }

  const std::optional<ParsedColor> value_color =
      optional_color_property(object, "fg_color", input.pixel_format, object_index, input.diagnostics, input.file);
  // A malformed colour was already reported by `optional_color_property`, so only an absent one is
  // reported here. That keeps it to one diagnostic per mistake.
  if (!value_color) {
    if (json_member(object, "fg_color") == nullptr)
      report_missing_visual_color(input.object, kArcType, "fg_color", input.index, input.diagnostics, input.file);
    return;
  }
  const std::uint8_t value_opacity = mul255(value_color->alpha, opacity);
  const std::int64_t minimum = widget_prop_int(object, kArcType, "min");
  const std::int64_t maximum = widget_prop_int(object, kArcType, "max");
  // Equal bounds pass this test and give 0 percent.
  if (maximum < minimum) {
    // No value can be placed on a reversed range; the track alone stays.
    report_reversed_range(input, minimum, maximum);
    return;
  }
  const json* value_member = json_member(object, "value");
  const std::int64_t value = value_member ? json_int64(*value_member).value_or(minimum) : minimum;
  // The runtime value is a percentage of the range, not the author's number: 50 in 0 to 200
  // becomes 25, and 150 in 0 to 100 stops at 100.
  const auto percent = static_cast<std::int32_t>(value_to_percent(value, minimum, maximum));
  // This is the index the value arc will get once it is pushed. The binds below refer to it
  // beforehand, so no other item may be pushed in between.
  const auto value_arc = static_cast<std::uint32_t>(input.items.size());
  const std::array<std::uint32_t, 1> targets{value_arc};
  SceneContext& context = input.context;
  const auto& c = context.codes;
  const std::optional<std::string> theme = theme_property_ref(object, "fg_color");
  auto arc_item = [&](std::optional<std::uint16_t> slot, std::uint8_t value_mode) {
    return DrawItem{*box, DrawArc{value_color->value, *thickness, start, sweep, value_opacity, value_mode, slot}};
  };
  // Does nothing without a theme. The result is dropped because both callers have no step left
  // that depends on it.
  auto link_theme = [&] {
    if (theme) (void)controls::table_failed(context_theme_color_prop(context, *theme, value_color->value, value_arc), input);
  };

  // An author's bind wins over the other routes, but a theme is still linked at its end.
  if (const std::optional<std::string> bind = object_value_bind(object)) {
    const Result<std::uint16_t> slot = context_add_state_bind(context, *bind, percent, kSlotValue, c.bind_type.i32,
                                                              c.state_kind.value, kUnbounded, targets);
    if (controls::table_failed(slot, input)) return;
    if (json_field_bool_or(object, "interactive", true)) {  // only `false` itself switches dragging off
      // Padding widens only the touch box: a side from 50 to 70 gets 10 on each end and becomes 40
      // to 80, while the drawn box stays as it was.
      const std::int64_t pad_x = controls::touch_pad(w, 41, 39);
      const std::int64_t pad_y = controls::touch_pad(h, 41, 39);
      if (controls::table_failed(context_arc_behavior(context, input.index, *bind, *slot,
                                                      controls::grown_rect(*box, pad_x, pad_y), start, sweep),
                                 input))
        return;
    }
    // Pushed only after the bind and the drag behavior succeeded, so a failure in either leaves no
    // value arc. Mode 1 goes with a slot.
    input.items.push_back(arc_item(*slot, 1));
    commands.push_back(value_arc);
    // `commands` must already hold the value arc here, or the track would turn without it.
    if (controls::table_failed(object_start_angle(context, object, input.index, commands), input)) return;
    link_theme();
    return;
  }

  // Here the arc has no slot of its own. The item carries the full sweep in mode 0, and a bind on
  // its `arc_sweep` property runs from 0 to `sweep`. The item goes in before the calls that can
  // fail, so after a failure it stays in the list.
  if (theme || dynamic_default_value(object, "start_angle")) {
    input.items.push_back(arc_item(std::nullopt, 0));
    commands.push_back(value_arc);
    if (controls::table_failed(object_start_angle(context, object, input.index, commands), input)) return;
    if (controls::table_failed(context_object_value_bind(context, input.index, "value", percent,
                                                         c.render_effect.arc_sweep, 0, sweep, targets),
                               input))
      return;
    link_theme();
    return;
  }

  // The plain case: the slot belongs to a name generated from the object's index, such as
  // `__obj0_value`, and no drag behavior is added.
  const Result<std::uint16_t> slot =
      context_bind_value(context, controls::generated_bind_name(input.index, "value"), percent, value_arc);
  if (controls::table_failed(slot, input)) return;
  input.items.push_back(arc_item(*slot, 1));
}

}  // namespace kav
