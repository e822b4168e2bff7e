// The pages of a page flow: the direct children named by its `pages` list, or by the
// generated names "<name>_tab<k>" when it has none. Each page must be one direct child and
// appear once; a generated name that names nothing is skipped without a finding.

#include <map>

#include <nlohmann/json.hpp>

#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/template_codes.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav {

namespace {

using nlohmann::json;

Diagnostic page_flow_pages_finding(std::string path, std::string message, const OptionalPath& file) {
  Diagnostic diagnostic = make_diagnostic(lower_codes::kPageFlowPages, std::move(message));
  diagnostic.path = std::move(path);
  return diagnostic_with_file(std::move(diagnostic), file);
}

}  // namespace

std::vector<std::pair<std::uint16_t, std::uint64_t>> page_flow_pages(std::span<const json> objects, std::uint64_t index,
                                                                     const GroupConfig& config,
                                                                     std::vector<Diagnostic>& diagnostics,
                                                                     const OptionalPath& file) {
  std::vector<std::string> names;
  const json* pages = index < objects.size() ? json_member(objects[index], "pages") : nullptr;
  const bool listed = pages != nullptr && pages->is_array();
  if (listed) {
    for (const json& page : *pages)
      if (page.is_string()) names.push_back(page.get<std::string>());
    if (names.size() != config.page_count)
      diagnostics.push_back(page_flow_pages_finding(
          object_json_path(index, "pages"),
          object_json_path(index, "pages") + ": expected " + std::to_string(config.page_count) + " page names", file));
  } else {
    for (std::uint16_t k = 0; k < config.page_count; ++k) names.push_back(config.name + "_tab" + std::to_string(k));
  }

  // The direct children by name, found once: a page count is not bounded by the objects.
  std::map<std::string, std::vector<std::uint64_t>, std::less<>> children;
  for (std::uint64_t j = 0; j < objects.size(); ++j)
    if (const std::string* name = json_field_str_ptr(objects[j], "name"); name && object_parent(objects, j) == index)
      children[*name].push_back(j);

  std::vector<std::pair<std::uint16_t, std::uint64_t>> resolved;
  std::vector<bool> used(objects.size(), false);
  for (std::size_t k = 0; k < names.size() && k <= 0xFFFF; ++k) {
    const auto found = children.find(names[k]);
    if (found != children.end() && found->second.size() == 1 && !used[found->second.front()]) {
      used[found->second.front()] = true;
      resolved.emplace_back(static_cast<std::uint16_t>(k), found->second.front());
      continue;
    }
    if (listed) {
      const std::string path = object_json_path(index, "pages") + "[" + std::to_string(k) + "]";
      diagnostics.push_back(page_flow_pages_finding(
          path, path + ": " + quote_name(names[k]) + " must name a unique direct child and may appear only once",
          file));
    }
  }
  return resolved;
}

}  // namespace kav
