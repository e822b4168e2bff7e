// The inspection document of a laid-out scene: one node per expanded object with its
// identity, geometry, the layout that placed it and the origin of each of its members. The
// front end runs it once, last, and only after an expansion without errors.

#include "compiler/authoring/inspection/inspection.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "compiler/authoring/inspection/inspection_internal.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"

namespace kav {
namespace {

// The members of a layout owner that steer how it places its children.
constexpr std::array<std::string_view, 11> kLayoutInputs{
    "gap",         "layout",      "layout_wrap", "padding",    "padding_left", "padding_right",
    "padding_top", "padding_bottom", "align_main", "align_cross", "grid_columns"};

// Copied word for word into each document. A test compares the first text and the number of notes,
// so a change here is a change of the output.
constexpr std::array<std::string_view, 3> kNotes{
    "Geometry precedes runtime transforms, clipping, visibility and optimization; it is not a live hit test.",
    "IDs belong to this source snapshot. Check file CRCs against the current source before editing.",
    "Unresolved sources stay null. Inspection does not add application names or mutable state."};

nlohmann::json json_or_null(const std::optional<nlohmann::json>& value) {
  return value ? *value : nlohmann::json(nullptr);
}

// An index counted from the record's offset; null for the objects placed in front.
nlohmann::json node_id(std::uint64_t index, std::uint64_t offset) {
  // Comparing first keeps the unsigned subtraction from wrapping: with offset 1, index 0 gives
  // null and index 1 gives 0.
  return index >= offset ? nlohmann::json(index - offset) : nlohmann::json(nullptr);
}

// The parent whose "layout" placed the object, with the inputs that steered it.
nlohmann::json layout_owner(const InspectionRecord& record, std::span<const nlohmann::json> objects,
                            std::uint64_t parent) {
  // A parent index comes from the scene and may lie past the end. Both lengths are checked because
  // nodes were made in an earlier step than the objects seen here.
  if (parent >= objects.size() || parent >= record.nodes.size()) return nullptr;
  const nlohmann::json& owner = objects[parent];
  // The mere presence of "layout" makes the parent an owner; its value is not examined.
  if (!owner.is_object() || !owner.contains("layout")) return nullptr;
  const InspectionNode& node = record.nodes[parent];
  nlohmann::json inputs = nlohmann::json::object();
  // Inputs the owner lacks are left out and not listed as null. Each one present carries its own
  // origin, so a gap taken from a style is traced to that style.
  for (std::string_view name : kLayoutInputs)
    if (const nlohmann::json* value = json_member(owner, name))
      inputs[std::string(name)] = inspect_value_origin(record, node, name, *value);
  return nlohmann::json{{"definition", json_or_null(inspection_node_definition(record.components, node))},
                        {"id", node_id(parent, record.object_offset)},
                        {"inputs", std::move(inputs)},
                        {"source", inspection_node_source_json(node)}};
}

// Whether the object or one of its ancestors is a template definition; the walk is bounded
// by the object count, so a cycle ends it.
bool in_template_definition(std::span<const nlohmann::json> objects, std::uint64_t index) {
  for (std::size_t steps = 0; steps <= objects.size() && index < objects.size(); ++steps) {
    const nlohmann::json& object = objects[index];
    // The object itself is tested before its parent, so the template's root counts as part of the
    // definition. For an object 2 inside 1 inside template 0, the third step finds it.
    if (json_has_member(object, "template")) return true;
    const std::optional<std::uint64_t> parent = json_field_u64(object, "parent");
    if (!parent) return false;
    index = *parent;
  }
  return false;
}

// The position comes from the resolved parent chain, the size from the object alone. A container
// at 5,6 with a child at 1,2 places the child at 6,8. The findings go to a throwaway list, and an
// object that cannot be resolved gets null geometry.
nlohmann::json scene_geometry(std::span<const nlohmann::json> objects, std::uint64_t index, ObjectOrigins& origins,
                              std::vector<std::uint64_t>& walk) {
  std::vector<Diagnostic> discarded;
  const std::optional<ObjectOrigin> origin =
      validate_object_parent(objects, index, origins, discarded, std::nullopt, walk);
  if (!origin) return nullptr;
  const nlohmann::json& object = objects[index];
  return nlohmann::json{{"h", inspection::member_or_null(object, "h")},
                        {"w", inspection::member_or_null(object, "w")},
                        {"x", origin->x},
                        {"y", origin->y}};
}

}  // namespace

// Joins what the earlier calls collected: nodes, before_layout, controlled_fields and files. Nodes
// have to match `objects_value` index by index, so this comes after inspect_styles_components and
// after the layout has reported its fields.
void InspectionRecord::inspect_layout_provenance(const nlohmann::json& objects_value, const nlohmann::json& scene) {
  std::span<const nlohmann::json> objects;
  if (objects_value.is_array()) {
    // Borrows the array's storage without copying the objects. Input that is no array leaves the
    // span empty and still gives a document, with no nodes.
    const auto& array = objects_value.get_ref<const nlohmann::json::array_t&>();
    objects = std::span<const nlohmann::json>(array.data(), array.size());
  }
  // One memo for the whole document, so each parent chain is resolved once.
  ObjectOrigins origins(objects.size());
  // Scratch space for the parent walk, kept outside the loop so its storage can be used again for
  // each object.
  std::vector<std::uint64_t> walk;
  nlohmann::json document_nodes = nlohmann::json::array();
  // Starts at the offset to hide the objects in front, but `i` stays an index into the full array,
  // because parents, before_layout and controlled_fields count that way. Only the ids written out
  // are reduced by the offset.
  for (std::uint64_t i = object_offset; i < objects.size() && i < nodes.size(); ++i) {
    const nlohmann::json& object = objects[i];
    // The skipped element gets no node while later ids still count it, so an id can differ from
    // the position in "nodes".
    if (!object.is_object()) continue;
    const InspectionNode& node = nodes[i];

    nlohmann::json parent = nullptr;
    nlohmann::json owner = nullptr;
    if (const std::optional<std::uint64_t> p = json_field_u64(object, "parent")) {
      parent = node_id(*p, object_offset);
      owner = layout_owner(*this, objects, *p);
    }

    const nlohmann::json local = inspection::geometry_view(object);
    // Without a recorded geometry the comparison runs against null, so each member the object has
    // counts as changed.
    const nlohmann::json before = i < before_layout.size() ? before_layout[i] : nlohmann::json(nullptr);
    nlohmann::json changed = nlohmann::json::array();
    // Absent and null compare equal here. A grid child written without x goes from null to a
    // number and is listed; a member missing both before and after is not.
    for (const char* key : {"x", "y", "w", "h"})
      if (!json_equal(inspection::member_or_null(local, key), inspection::member_or_null(before, key))) changed.push_back(key);
    const auto controlled = controlled_fields.find(i);

    nlohmann::json properties = nlohmann::json::object();
    for (const auto& [key, value] : object.items()) {
      // Name, type and parent have their own places in the entry, and members starting with "__"
      // are bookkeeping of the expansion.
      if (key.starts_with("__") || key == "name" || key == "type" || key == "parent") continue;
      nlohmann::json origin = inspect_value_origin(*this, node, key, value);
      const bool by_layout = controlled != controlled_fields.end() && controlled->second.contains(key);
      // A geometry member that changed although no layout reported writing it. If w was 10 before
      // and is 20 now with no layout path for it, its origin becomes "dimension_constraint" with
      // before_layout 10.
      const bool constrained =
          !by_layout && std::find(changed.begin(), changed.end(), nlohmann::json(key)) != changed.end();
      if (by_layout || constrained) {
        origin["origin"] = by_layout ? "layout" : "dimension_constraint";
        origin["before_layout"] = inspection::member_or_null(before, key);
        // Copied before the source is cleared on the next line; the other way round the place of
        // the declaration would be lost. The final value was computed, so no place in a file can
        // be named as its source.
        origin["declared_at"] = origin["source"];
        origin["source"] = nullptr;
      }
      // The id of the parent that has the layout; null when the parent has none or lies in front
      // of the offset.
      if (by_layout) origin["controller"] = owner.is_object() ? owner["id"] : nlohmann::json(nullptr);
      // Lists the bounds the object declares for this dimension, each with its own origin, so a
      // reader can see which limit was in play and where to edit it.
      if (constrained) {
        nlohmann::json constraints = nlohmann::json::object();
        for (const char* name : key == "w" ? std::array{"min_width", "max_width"} : std::array{"min_height", "max_height"})
          if (const nlohmann::json* bound = json_member(object, name))
            constraints[name] = inspect_value_origin(*this, node, name, *bound);
        origin["constraints"] = std::move(constraints);
      }
      properties[key] = std::move(origin);
    }

    // Positions inside a template are relative to a definition and name no place in the scene, so
    // the scene geometry is null and the scope says why.
    const bool in_template = in_template_definition(objects, i);
    // Null means no layout reported this object, while an empty list means one did without naming
    // fields. The names come from a set and are sorted, as in h, w, x, y.
    nlohmann::json controlled_list = nullptr;
    if (controlled != controlled_fields.end()) {
      controlled_list = nlohmann::json::array();
      for (const std::string& name : controlled->second) controlled_list.push_back(name);
    }
    nlohmann::json entry = nlohmann::json::object();
    entry["definition"] = json_or_null(inspection_node_definition(components, node));
    entry["generated"] = node.source.generated;
    entry["geometry"] = nlohmann::json{{"local", local},
                                       {"runtime_position_verified", false},
                                       {"scene", in_template ? nlohmann::json(nullptr) : scene_geometry(objects, i, origins, walk)},
                                       {"scope", in_template ? "template_definition" : "initial_unclipped"}};
    entry["id"] = i - object_offset;
    // `changed` and `owner` are moved only here, after the property loop has read both of them.
    entry["layout"] = nlohmann::json{{"changed_fields", std::move(changed)},
                                     {"controlled_fields", std::move(controlled_list)},
                                     {"owner", std::move(owner)}};
    entry["name"] = inspection::member_or_null(object, "name");
    entry["parent"] = std::move(parent);
    entry["properties"] = std::move(properties);
    entry["source"] = inspection_node_source_json(node);
    entry["type"] = inspection::member_or_null(object, "type");
    document_nodes.push_back(std::move(entry));
  }

  nlohmann::json notes = nlohmann::json::array();
  for (std::string_view note : kNotes) notes.push_back(note);
  nlohmann::json files_json = nlohmann::json::array();
  for (const nlohmann::json& file : files) files_json.push_back(file);
  // Counts the nodes actually written, without the skipped elements, and is read while the array
  // still holds them.
  const std::size_t node_total = document_nodes.size();
  // Setting this member is what lets the record be finished with a result. The compiled content id
  // is still missing and is added at that point.
  inspection = nlohmann::json{{"files", std::move(files_json)},
                              {"node_count", node_total},
                              {"nodes", std::move(document_nodes)},
                              {"notes", std::move(notes)},
                              {"schema_version", 1},
                              {"scope", "preprocessed_scene"},
                              {"screen", inspection::member_or_null(scene, "screen")}};
}

}  // namespace kav
