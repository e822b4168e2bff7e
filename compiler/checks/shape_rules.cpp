// Rules of the "shape" widget, which draws one figure chosen by `shape`: a
// line is only a stroke and needs a box that holds it, a rounded rectangle
// needs a radius, only rectangles take corner radii, circles and ellipses
// take no gradient, a circle needs a square box, and the shape must show.
// They judge the shape as it is drawn: the front end calls them once its
// styles, themes, components and layout are applied, so a colour a style
// gives counts and a circle is judged in the box a layout gives it. The
// findings name the object's member; the build places them in the author's
// file afterwards. When the scene's own checks stop a build before the front
// end, the shapes drawn as they are written are judged with those checks, so
// that one run names every fault it can.

#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/checks/checks_codes.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/checks/object_visuals.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

/// The rules of one shape object, element `index` of the objects.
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

}  // namespace

void check_shape_objects(std::span<const nlohmann::json> objects, std::vector<Diagnostic>& diagnostics) {
  // No text: the members of an expanded object need not stand where the author wrote them.
  const SceneText unplaced;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const nlohmann::json& object = objects[i];
    // A composite's own parts are drawn as it made them, and it made them whole.
    if (json_field_str_or(object, "type", "") != "shape" || json_has_member(object, "__kav_composite_owner") ||
        json_has_member(object, "__kav_composite_id"))
      continue;
    check_shape_rules(std::nullopt, unplaced, object, static_cast<std::uint32_t>(i), diagnostics);
  }
}

namespace {

/// The object `object` hangs from, as written, or none.
const nlohmann::json* written_parent(std::span<const nlohmann::json> objects, const nlohmann::json& object) {
  if (const nlohmann::json* name = json_member(object, "parent_name"); name != nullptr && name->is_string()) {
    for (const nlohmann::json& other : objects)
      if (const nlohmann::json* own = json_member(other, "name"); own != nullptr && *own == *name) return &other;
    return nullptr;
  }
  const nlohmann::json* written = json_member(object, "parent");
  const std::optional<std::int64_t> parent = written != nullptr ? json_int64(*written) : std::nullopt;
  if (!parent || *parent < 0 || static_cast<std::uint64_t>(*parent) >= objects.size()) return nullptr;
  return &objects[static_cast<std::size_t>(*parent)];
}

/// Whether a shape is drawn with the members and the box it is written with: no style adds
/// to it, its sizes are plain numbers, and no layout places it.
bool drawn_as_written(std::span<const nlohmann::json> objects, const nlohmann::json& object) {
  if (json_has_member(object, "style") || json_has_member(object, "dynamic")) return false;
  for (std::string_view size : {"w", "h", "radius", "border_width"})
    if (const nlohmann::json* value = json_member(object, size); value != nullptr && !value->is_number_integer())
      return false;
  if (!json_has_member(object, "parent") && !json_has_member(object, "parent_name")) return true;
  const nlohmann::json* parent = written_parent(objects, object);
  return parent != nullptr && !json_has_member(*parent, "layout") && !json_has_member(*parent, "scroll");
}

}  // namespace

void check_written_shape_objects(const OptionalPath& file, const SceneText& text,
                                 std::span<const nlohmann::json> objects, std::vector<Diagnostic>& diagnostics) {
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const nlohmann::json& object = objects[i];
    if (!object.is_object() || json_field_str_or(object, "type", "") != "shape" || !drawn_as_written(objects, object))
      continue;
    check_shape_rules(file, text, object, static_cast<std::uint32_t>(i), diagnostics);
  }
}

}  // namespace kav
