// The needle widget: a gauge hand that turns about the centre of its box, with a tail behind
// the pivot. One draw_needle item; its angle follows an integer bind, generated or named.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/checks/bind_targets.h"
#include "compiler/checks/color.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/control_support.h"
#include "compiler/widgets/widget_families.h"

namespace kav {

namespace {

using nlohmann::json;

/// A non-negative integer angle limited to 359; anything else points up.
std::uint16_t needle_angle_of(const json& value) {
  // Large angles are clamped, not wrapped: 400 becomes 359, not 40. A negative number or a text
  // has no unsigned value and becomes 0.
  return static_cast<std::uint16_t>(std::min<std::uint64_t>(json_uint64(value).value_or(0), 359));
}

/// `angle` when present, else `angle_deg`, else 0.
std::uint16_t needle_initial_angle(const json& object) {
  // Presence decides, not validity: "angle":"x" beside "angle_deg":90 gives 0, because the second
  // key is never looked at.
  if (const json* angle = json_member(object, "angle")) return needle_angle_of(*angle);
  if (const json* angle = json_member(object, "angle_deg")) return needle_angle_of(*angle);
  return 0;
}

}  // namespace

// Every check on the object runs before the bind is made, and the bind before the item is pushed,
// so a refused needle leaves neither behind.
void build_needle_widget(const json& object, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                         const WidgetLoweringInput& input) {
  const std::optional<ParsedColor> color = optional_color_property(
      object, "fg_color", input.pixel_format, static_cast<std::uint32_t>(input.index), input.diagnostics, input.file);
  if (!color) {
    // A colour that is present but malformed has already been reported by the reader above; only a
    // missing one needs its finding here.
    if (json_member(object, "fg_color") == nullptr)
      report_missing_visual_color(input.object, "needle", "fg_color", input.index, input.diagnostics, input.file);
    return;
  }
  const std::optional<DrawBox> box = box_in_i16(x, y, w, h);
  if (!box) {
    check_rect_coordinate_range(input.index, input.diagnostics, input.file);
    return;
  }
  // The width stays 2 when the member is missing or not an unsigned integer. A written 0 is raised
  // to 1, and 65536 is refused rather than cut to sixteen bits.
  std::uint64_t thickness = 2;
  if (const json* member = json_member(object, "thickness"))
    if (const std::optional<std::uint64_t> given = json_uint64(*member)) {
      if (*given > 0xFFFF) {
        object_property_range_diagnostic(input.index, "thickness", input.diagnostics, input.file);
        return;
      }
      thickness = std::max<std::uint64_t>(*given, 1);
    }
  const std::uint16_t angle = needle_initial_angle(object);
  const std::int64_t tail = widget_prop_int(object, "needle", "tail_length");
  if (tail < 0 || tail > 0xFFFF) {
    object_property_range_diagnostic(input.index, "tail_length", input.diagnostics, input.file);
    return;
  }
  // This is the index the needle will have once pushed, and the bind refers to it. Pushing another
  // item between here and the push below would tie the angle to the wrong command.
  const auto command = static_cast<std::uint32_t>(input.items.size());
  if (controls::table_failed(
          context_bind_value_prop(input.context, needle_angle_bind_name(object, input.index), angle, command), input))
    return;
  // The item holds the same angle the bind starts with, so the two agree before the first update.
  input.items.push_back(DrawItem{*box, DrawNeedle{color->value, static_cast<std::uint16_t>(thickness), angle,
                                                  static_cast<std::uint16_t>(tail),
                                                  mul255(color->alpha, object_opacity(object))}});
}

}  // namespace kav
