/*
 * Computes an object's absolute box from its recorded origin and its JSON size, together with what
 * can change it at run time, then flattens that into a region record. props_object_bounds gathers
 * the visibility slots up the parent chain and asks size_binding for each axis;
 * dynamic_region_of_placement copies the finished placement field by field. The context is only
 * read, so its slot tables must be filled before the call.
 */
#include "compiler/scene/lower/placement.h"

#include <algorithm>
#include <cassert>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json_access.h"
#include "compiler/support/number.h"

namespace kav {

namespace {

using nlohmann::json;

// Looks up the bind named after the object and axis, such as "__obj2_w", and needs a declared
// range as well. Slot 3 with a range of 5 to 50 gives {5, 4, 50}: stored plus one, slot 0 stays
// distinct from no bind.
SizeBinding size_binding(const json& object, std::uint64_t index, std::string_view axis, const SceneContext& context) {
  // Most scenes bind no sizes: no slot name to build then.
  if (context.bind_slots.empty()) return {};
  const std::string name = "__obj" + std::to_string(index) + "_" + std::string(axis);
  const auto bind = context.bind_slots.find(name);
  if (bind == context.bind_slots.end()) return {};
  const std::optional<DynamicDefault> declared = dynamic_default_value(object, axis);
  if (!declared) return {};
  return SizeBinding{declared->minimum, static_cast<std::uint16_t>(bind->second + 1u), declared->maximum};
}

}  // namespace

std::optional<ObjectPlacement> props_object_bounds(std::uint64_t index, std::span<const json> objects,
                                                   const ObjectOrigins& origins, const SceneContext& context,
                                                   std::span<const std::uint16_t> list_entries,
                                                   std::uint32_t context_value) {
  assert(index < objects.size() && index < origins.size() && "placement of an object of the scene");
  // Repeats the assert's index test because builds with NDEBUG drop the assert.
  if (index >= objects.size() || index >= origins.size() || !origins[index] || !objects[index].is_object())
    return std::nullopt;
  const json& object = objects[index];
  ObjectPlacement placement;
  if (!context.visibility_slots.empty()) {
    std::uint64_t current = index;
    // Counting steps bounds the walk, so a parent chain that loops still ends after at most
    // objects.size() objects.
    for (std::size_t steps = 0; steps < objects.size(); ++steps) {
      // Ancestors can share a slot; the search keeps its first, nearest occurrence.
      if (auto it = context.visibility_slots.find(current); it != context.visibility_slots.end() &&
          std::find(placement.visibility_slots.begin(), placement.visibility_slots.end(), it->second) ==
              placement.visibility_slots.end())
        placement.visibility_slots.push_back(it->second);
      const std::optional<std::uint64_t> parent = object_parent(objects, current);
      if (!parent) break;
      current = *parent;
    }
  }
  placement.x0 = origins[index]->x;
  placement.y0 = origins[index]->y;
  placement.x1 = sat_add(placement.x0, json_field_i64_or(object, "w", 0));
  placement.y1 = sat_add(placement.y0, json_field_i64_or(object, "h", 0));
  placement.width_binding = size_binding(object, index, "w", context);
  placement.height_binding = size_binding(object, index, "h", context);
  placement.context_value = context_value;
  // An entry of 65535 wraps to 0 here and so reads as no entry.
  placement.list_entry = index < list_entries.size() ? static_cast<std::uint16_t>(list_entries[index] + 1u) : 0;
  return placement;
}

DynamicRegion dynamic_region_of_placement(const ObjectPlacement& placement) {
  DynamicRegion region;
  region.scene_content_id = placement.context_value;
  region.x1 = placement.x0;
  region.y1 = placement.y0;
  region.x2 = placement.x1;
  region.y2 = placement.y1;
  // The slot and group references keep their plus-one form, so 0 still means none in the region.
  region.group_ref = placement.list_entry;
  region.visible_slots = placement.visibility_slots;
  region.width_slot_ref = placement.width_binding.slot;
  region.width_min = placement.width_binding.min;
  region.width_max = placement.width_binding.max;
  region.height_slot_ref = placement.height_binding.slot;
  region.height_min = placement.height_binding.min;
  region.height_max = placement.height_binding.max;
  return region;
}

}  // namespace kav
