// The rules that judge an object as it is drawn: a shape's figure against its box and
// colours, and the widget rules that read a size (a slider's track, a needle's tail, a tab
// bar). A style may give an object its members and its size, and a layout its box (a
// stretching column, a growing row), so the front end runs them once its styles, themes,
// components and layout are applied. The findings name the object's member; the build
// places them in the author's file afterwards. When the scene's own checks stop a build
// before the front end, the objects drawn as they are written are judged with those checks,
// so that one run names every fault it can.

#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/checks/drawn_rules.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

/// The rules of one object as it is drawn, by its widget type; most types have none.
void check_drawn_object(const OptionalPath& file, const SceneText& text, const nlohmann::json& object,
                        std::uint32_t index, std::vector<Diagnostic>& diagnostics) {
  const std::string type = json_field_str_or(object, "type", "");
  if (type == "shape") {
    check_shape_rules(file, text, object, index, diagnostics);
    return;
  }
  const WidgetSpec* widget = widget_registry_entry(type);
  if (widget != nullptr && widget_rules_read_size(widget->name))
    check_sized_widget_rules(file, text, object, index, widget->name, diagnostics);
}

}  // namespace

void check_drawn_objects(std::span<const nlohmann::json> objects, std::vector<Diagnostic>& diagnostics) {
  // No text: the members of an expanded object need not stand where the author wrote them.
  const SceneText unplaced;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const nlohmann::json& object = objects[i];
    // A composite's own parts are drawn as it made them, and it made them whole.
    if (!object.is_object() || json_has_member(object, "__kav_composite_owner") ||
        json_has_member(object, "__kav_composite_id"))
      continue;
    check_drawn_object(std::nullopt, unplaced, object, static_cast<std::uint32_t>(i), diagnostics);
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

/// Whether an object is drawn with the members and the box it is written with: no style adds
/// to it, its sizes are plain numbers, and no layout places it.
bool drawn_as_written(std::span<const nlohmann::json> objects, const nlohmann::json& object) {
  if (json_has_member(object, "style") || json_has_member(object, "dynamic")) return false;
  for (std::string_view size : {"w", "h", "radius", "border_width", "bar_height", "tail_length"})
    if (const nlohmann::json* value = json_member(object, size); value != nullptr && !value->is_number_integer())
      return false;
  if (!json_has_member(object, "parent") && !json_has_member(object, "parent_name")) return true;
  const nlohmann::json* parent = written_parent(objects, object);
  return parent != nullptr && !json_has_member(*parent, "layout") && !json_has_member(*parent, "scroll");
}

}  // namespace

void check_objects_drawn_as_written(const OptionalPath& file, const SceneText& text,
                                    std::span<const nlohmann::json> objects, std::vector<Diagnostic>& diagnostics) {
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const nlohmann::json& object = objects[i];
    if (!object.is_object() || !drawn_as_written(objects, object)) continue;
    check_drawn_object(file, text, object, static_cast<std::uint32_t>(i), diagnostics);
  }
}

}  // namespace kav
