/*
 * Builds one JSON node for each object that is drawn as itself, from its paint position and its
 * placement region. Both entry points share one builder and differ only in how they find the
 * position: a search for a single object, or a table filled once for the whole scene.
 */
#include "compiler/scene/lower/provenance_nodes.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/scene/context/scene_context.h"

namespace kav {

namespace {

std::optional<nlohmann::json> inspection_node_at(const InspectionInputs& in, std::uint64_t index, std::uint64_t z) {
  if (index >= in.objects.size() || index >= in.origins.size()) return std::nullopt;
  // A flag list shorter than the object list reads as false for the objects past its end.
  if ((index < in.hidden.size() && in.hidden[index]) || (index < in.in_template.size() && in.in_template[index]))
    return std::nullopt;
  // The per-object transform groups are the list entries a region refers to.
  const std::optional<ObjectPlacement> placement = props_object_bounds(
      index, in.objects, in.origins, in.context, in.context.object_groups, in.scene_content_id);
  if (!placement) return std::nullopt;
  nlohmann::json node = nlohmann::json::object();
  node["node_index"] = index;
  node["z"] = z;
  node["visibility"] = dynamic_region_json(dynamic_region_of_placement(*placement));
  return node;
}

}  // namespace

std::optional<nlohmann::json> inspection_node(const InspectionInputs& in, std::uint64_t index) {
  // Finds the first occurrence, matching the first-place rule of the collecting function, so both
  // give an object the same z.
  const auto position = std::find(in.object_order.begin(), in.object_order.end(), index);
  const std::uint64_t z = position == in.object_order.end()
                              ? index
                              : static_cast<std::uint64_t>(position - in.object_order.begin());
  return inspection_node_at(in, index, z);
}

std::vector<nlohmann::json> collect_inspection_nodes(const InspectionInputs& in) {
  // Paint positions looked up once, so a large scene stays linear; the first place wins.
  std::vector<std::uint64_t> z(in.objects.size());
  std::vector<bool> placed(in.objects.size(), false);
  for (std::size_t j = 0; j < in.object_order.size(); ++j) {
    const std::uint64_t object = in.object_order[j];
    // An index the scene does not hold is skipped but still uses up its position: in the order 9,
    // 8, 0 object 0 gets z 2.
    if (object < z.size() && !placed[object]) {
      z[object] = j;
      placed[object] = true;
    }
  }
  std::vector<nlohmann::json> nodes;
  for (std::uint64_t k = 0; k < in.objects.size(); ++k)
    if (std::optional<nlohmann::json> node = inspection_node_at(in, k, placed[k] ? z[k] : k))
      nodes.push_back(std::move(*node));
  return nodes;
}

}  // namespace kav
