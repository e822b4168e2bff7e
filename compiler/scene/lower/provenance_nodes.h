#pragma once
// The inspection record of a lowered scene: one node per object that is drawn as itself,
// with its paint position and its region (bounds, governing visibility slots, dynamic size).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/scene/lower/placement.h"

namespace kav {

struct SceneContext;

/// What the nodes are built from: the objects with the walk's flags, their recorded origins,
/// the finished context and the front end's object order.
struct InspectionInputs {
  std::span<const nlohmann::json> objects;
  const std::vector<bool>& hidden;
  const std::vector<bool>& in_template;
  const ObjectOrigins& origins;
  const SceneContext& context;
  std::span<const std::uint64_t> object_order;
  std::uint32_t scene_content_id = 0;
};

/// The node of object `index`: none when it is hidden, a template member or has no bounds;
/// else {"node_index", "z" (its place in the object order, its own index when the order does
/// not hold it), "visibility" (its region)}.
[[nodiscard]] std::optional<nlohmann::json> inspection_node(const InspectionInputs& inputs, std::uint64_t index);

/// The nodes of every object in ascending index.
[[nodiscard]] std::vector<nlohmann::json> collect_inspection_nodes(const InspectionInputs& inputs);

}  // namespace kav
