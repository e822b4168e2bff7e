// Field checks of one component use. The produced objects are checked as scene objects,
// and every finding is pointed at the text the offending value came from, as the expansion
// recorded it: the use's own member, the argument or parameter default it was substituted
// from, a shared style, or the component definition. The produced objects are never changed.

#include "compiler/frontend/components.h"
#include "compiler/frontend/member_expansion.h"
#include "compiler/frontend/object_sources.h"

#include <algorithm>
#include <span>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/frontend/findings_at_origins.h"
#include "compiler/frontend/json_access.h"
#include "compiler/frontend/origin_records.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

// The member of the authored object that the checked property came from; a filled-in
// "bg_color" may have been written as "color" or "fill".
std::string authored_property(const nlohmann::json& checked, const std::string& property) {
  if (property != "bg_color" || checked.contains("bg_color")) return property;
  if (json_has_member(checked, "color")) return "color";
  if (json_has_member(checked, "fill")) return "fill";
  return property;
}

}  // namespace

void check_component_fields(const nlohmann::json& produced, const nlohmann::json* styles,
                            std::vector<Diagnostic>& diagnostics) {
  if (!produced.is_array()) return;
  nlohmann::json checked = produced;
  if (std::any_of(checked.begin(), checked.end(), [](const nlohmann::json& o) { return json_has_member(o, "style"); })) {
    std::vector<Diagnostic> style_findings;
    expand_styles(checked, styles, style_findings);
    // The scene's own style step reports these.
    if (!style_findings.empty()) return;
  }
  const auto& array = checked.get_ref<const nlohmann::json::array_t&>();
  // Each object's origin as the expansion recorded it, styles included.
  std::vector<ObjectSource> sources(array.size());
  for (std::size_t j = 0; j < array.size(); ++j) sources[j].origin = frontend::recorded_origin(array[j], "");
  std::vector<Diagnostic> found = component_scene_diagnostics(std::span<const nlohmann::json>(array));
  for (Diagnostic& d : found) {
    if (!d.object_index || !d.property || *d.object_index >= array.size()) continue;
    const std::string written = authored_property(array[*d.object_index], *d.property);
    if (written == *d.property) continue;
    const std::string from = frontend::object_path(*d.object_index) + "." + *d.property;
    if (d.path && d.path->starts_with(from))
      d.path = frontend::object_path(*d.object_index) + "." + written + d.path->substr(from.size());
    d.message = replace_all(d.message, from, frontend::object_path(*d.object_index) + "." + written);
    d.property = written;
  }
  point_findings_at_origins(found, sources);
  for (Diagnostic& d : found) diagnostics.push_back(std::move(d));
}

}  // namespace kav
