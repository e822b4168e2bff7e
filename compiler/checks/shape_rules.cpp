// Rules of the "shape" widget, which draws one figure chosen by `shape`: a
// line is only a stroke and needs a box that holds it, a rounded rectangle
// needs a radius, only rectangles take corner radii, circles and ellipses
// take no gradient, a circle needs a square box, and the shape must show.
// They judge the shape as it is drawn (see drawn_objects.cpp), so a colour a
// style gives counts and a circle is judged in the box a layout gives it.

#include "compiler/checks/drawn_rules.h"

#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/checks/checks_codes.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/checks/object_visuals.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {

void check_shape_rules(const OptionalPath& file, const SceneText& text, const nlohmann::json& object,
                       std::uint32_t index, std::vector<Diagnostic>& diagnostics) {
  auto push = [&](std::string_view field, const DiagnosticCode& code, std::string_view message) {
    push_object_field_error(file, text, index, field, code, message, diagnostics);
  };
  // A finding the shape's size makes, with its width and height.
  auto push_sized = [&](std::string_view field, const DiagnosticCode& code, std::string_view message) {
    push(field, code, message);
    diagnostics.back().depends_on = {"w", "h"};
  };
  const std::int64_t bw = json_field_i64_or(object, "border_width", 0);
  const bool bordered = json_has_member(object, "border_color");
  const bool filled = json_has_member(object, "bg_color");
  const bool stroked = bw > 0 && bordered;
  const std::string kind = json_field_str_or(object, "shape", "rect");
  const std::string direction = json_field_str_or(object, "line_direction", "tl_br");

  if (bw <= 0 && bordered)
    push("border_width", kShapeBorderCode,
         "shape border_color requires border_width greater than zero");
  if (!filled && !stroked && !object_has_outline(object) && !object_has_shadow(object))
    push("type", kShapeVisualCode, "shape requires bg_color or border_color");
  if (json_has_member(object, "bind"))
    push("bind", kShapeBindCode, "shape bind is not supported; use a dynamic theme color");

  if (kind == "line") {
    if (!stroked) push("border_color", kShapeLineCode, "line requires border_color");
    for (std::string_view member : {"bg_color", "radius", "bg_gradient"})
      if (json_has_member(object, member))
        push(member, kShapeLineCode, "line does not support this property");
    // Formed in 128 bits: a border_width near the 64-bit limit must not overflow.
    const __int128 need = 2 * static_cast<__int128>(bw / 2) + 2;
    if (json_field_i64_or(object, "w", 0) < need || json_field_i64_or(object, "h", 0) < need)
      push_sized("type", kShapeLineSizeCode, "line bbox is smaller than its stroke");
  } else if (direction != "tl_br") {
    push("line_direction", kShapeDirectionCode, "line_direction applies only to line");
  }

  if (kind == "round_rect") {
    if (json_field_i64_or(object, "radius", 0) <= 0)
      push("radius", kShapeRadiusCode, "round_rect requires radius greater than zero");
    return;
  }
  if (kind == "rect") return;
  if (json_has_member(object, "radius"))
    push("radius", kShapeRadiusCode, "this shape does not support radius");

  if (kind == "circle") {
    if (json_has_member(object, "bg_gradient"))
      push("bg_gradient", kShapeGradientCode, "this shape does not support gradients");
    if (json_field_i64_or(object, "w", 0) != json_field_i64_or(object, "h", 0))
      push_sized("type", kShapeCircleCode, "circle requires equal w and h");
  } else if (kind == "ellipse") {
    if (json_has_member(object, "bg_gradient"))
      push("bg_gradient", kShapeGradientCode, "this shape does not support gradients");
  }
}

}  // namespace kav
