/*
 * Writes into each inspection node the index of the authored object it came from, looked up by its
 * node_index, or null when there is none.
 */
#include "compiler/pipeline/node_sources.h"

#include <string>

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"

namespace kav {

void set_inspection_source_indexes(std::vector<nlohmann::json>& nodes, std::span<const ObjectSource> sources) {
  for (nlohmann::json& node : nodes) {
    if (!node.is_object()) continue;
    const nlohmann::json* index = json_member(node, "node_index");
    // A missing, negative or non-integer index gives no value, so the lookup is skipped.
    const std::optional<std::uint64_t> at = index != nullptr ? json_uint64(*index) : std::nullopt;
    if (at && *at < sources.size() && sources[*at].authored)
      node["source_index"] = sources[*at].source_index;
    else
      node["source_index"] = nullptr;
  }
}

}  // namespace kav
