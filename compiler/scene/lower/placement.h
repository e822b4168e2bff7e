#pragma once
// Where a runtime-addressable object sits and how its size may change at run time: its
// absolute box, the binds of its bounded-dynamic width and height, the visibility slots that
// govern it and its list entry. Scene lowering stores the result with the object's component.
// Binding a draw command to a state slot and reading it back are draw_item_set_state_slot and
// draw_item_state_slot (compiler/scene/draw_item.h).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/scene/dynamic_region.h"
#include "compiler/scene/lower/geometry.h"

namespace kav {

struct SceneContext;

/// The runtime binding of one axis of an object's size: the state slot plus one (0 for
/// none) and the declared range; all zero unless both the bind and the declaration exist.
struct SizeBinding {
  std::int64_t min = 0;
  std::uint16_t slot = 0;
  std::int64_t max = 0;
  friend bool operator==(const SizeBinding&, const SizeBinding&) = default;
};

struct ObjectPlacement {
  std::vector<std::uint16_t> visibility_slots;  ///< the object's and its ancestors', nearest first, once each
  std::int64_t x0 = 0;
  std::int64_t y0 = 0;
  std::int64_t x1 = 0;
  std::int64_t y1 = 0;
  SizeBinding width_binding;
  SizeBinding height_binding;
  std::uint32_t context_value = 0;  ///< passed through for the caller
  std::uint16_t list_entry = 0;     ///< the object's list entry plus one, 0 for none
  friend bool operator==(const ObjectPlacement&, const ObjectPlacement&) = default;
};

/// The placement of object `index`; none when its origin was never recorded or it is not a
/// JSON object. `list_entries` holds one 16-bit list entry per object (shorter lists leave
/// the later objects without one). An index outside the objects or origins is a caller bug.
[[nodiscard]] std::optional<ObjectPlacement> props_object_bounds(std::uint64_t index,
                                                                 std::span<const nlohmann::json> objects,
                                                                 const ObjectOrigins& origins,
                                                                 const SceneContext& context,
                                                                 std::span<const std::uint16_t> list_entries,
                                                                 std::uint32_t context_value);

/// The region of a placed object: its box, the visibility slots of it and its ancestors,
/// its transform group reference and the runtime ranges of a bounded-dynamic width and height.
[[nodiscard]] DynamicRegion dynamic_region_of_placement(const ObjectPlacement& placement);

}  // namespace kav
