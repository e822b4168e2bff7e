#include "compiler/pipeline/node_sources.h"

#include <string>

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"

namespace kav {

void set_inspection_source_indexes(std::vector<nlohmann::json>& nodes, std::span<const ObjectSource> sources) {
  for (nlohmann::json& node : nodes) {
    if (!node.is_object()) continue;
    const nlohmann::json* index = json_member(node, "node_index");
    const std::optional<std::uint64_t> at = index != nullptr ? json_uint64(*index) : std::nullopt;
    if (at && *at < sources.size() && sources[*at].authored)
      node["source_index"] = sources[*at].source_index;
    else
      node["source_index"] = nullptr;
  }
}

void replace_all_text(std::string& text, const std::string& from, const std::string& to) {
  if (from == to) return;
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}


void point_findings_at_authored_objects(std::vector<Diagnostic>& diagnostics, std::span<const ObjectSource> sources) {
  const auto authored_of = [&](std::uint64_t index) -> std::optional<std::uint32_t> {
    if (index >= sources.size() || !sources[index].authored || sources[index].source_index == index) return std::nullopt;
    return sources[index].source_index;
  };
  for (Diagnostic& d : diagnostics) {
    if (d.object_index)
      if (std::optional<std::uint32_t> authored = authored_of(*d.object_index)) d.object_index = *authored;
    if (!d.path) continue;
    std::size_t end = 0;
    const std::optional<std::uint64_t> index = object_path_index(*d.path, end);
    if (!index) continue;
    const std::optional<std::uint32_t> authored = authored_of(*index);
    if (!authored) continue;
    const std::string pointed = "$.objects[" + std::to_string(*authored) + "]";
    d.path = pointed + d.path->substr(end + 1);
    replace_all_text(d.message, "$.objects[" + std::to_string(*index) + "]", pointed);
  }
  // Several generated parts of one widget can give one finding each: the author sees it once.
  drop_repeated_diagnostics(diagnostics);
}

}  // namespace kav
