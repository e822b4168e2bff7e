// Template guards. A template's commands and hit entries are shared by every instance, so
// the per-object enabled test of a control cannot follow each instance: instead all controls
// that use one template must share a single enabled owner, and every hit entry of the
// template then runs `require_enabled` on that owner's enabled bind before its own actions.
// Also here: the objects that name a template and the name of an implicit row template.

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/scene/lower/index_map.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/template_codes.h"
#include "compiler/support/json_access.h"

namespace kav {

namespace {

using nlohmann::json;
using EnabledOwner = std::pair<std::uint64_t, std::uint16_t>;

bool template_name_taken(std::span<const TemplateRecord> templates, std::string_view name) {
  return std::any_of(templates.begin(), templates.end(),
                     [&](const TemplateRecord& record) { return record.name == name; });
}

/// The controls that use the template: the lists that recycle it, else the objects that
/// declare it.
std::vector<std::uint64_t> template_member_controls(std::span<const json> objects, const SceneContext& context,
                                                    const std::string& name) {
  std::vector<std::uint64_t> members;
  for (const ListRecord& list : context.lists)
    if (list.row_template == name) members.push_back(list.object);
  if (!members.empty()) return members;
  for (std::uint64_t i = 0; i < objects.size(); ++i)
    if (const std::string* declared = json_field_str_ptr(objects[i], "template"); declared && *declared == name)
      members.push_back(i);
  return members;
}

/// Rebuilds the action and behaviour-target tables from hit entry `first` on, putting each
/// guard in front of its hit's own actions.
void rewrite_guarded_actions(SceneContext& context, const std::map<std::uint64_t, EnabledOwner>& guards) {
  auto& hits = context.behavior_targets;
  const std::uint64_t first = guards.begin()->first;
  std::size_t keep = context.behaviors.size();
  if (first < hits.size()) {
    keep = hits[first].first_behavior;
    for (std::size_t e = first; e < hits.size(); ++e) keep = std::min<std::size_t>(keep, hits[e].first_behavior);
  }
  keep = std::min(keep, context.behaviors.size());
  std::vector<Behavior> actions(context.behaviors.begin(), context.behaviors.begin() + static_cast<std::ptrdiff_t>(keep));
  std::vector<BehaviorLink> links(context.behavior_links.begin(),
                                  context.behavior_links.begin() +
                                      static_cast<std::ptrdiff_t>(std::min(keep, context.behavior_links.size())));
  // Where each old action lands; actions before `keep` stay, the others move with their hit.
  std::vector<std::uint64_t> moved(context.behaviors.size(), IndexMap::kRemoved);
  for (std::size_t k = 0; k < keep; ++k) moved[k] = k;
  for (std::size_t e = first; e < hits.size(); ++e) {
    BehaviorTarget& hit = hits[e];
    const std::size_t old_first = hit.first_behavior;
    const std::size_t old_count = hit.behavior_count;
    hit.first_behavior = static_cast<std::uint16_t>(actions.size());
    if (auto guard = guards.find(e); guard != guards.end()) {
      const auto [owner, slot] = guard->second;
      ActionRecord record =
          context_enabled_bind_ref(context, owner, slot, static_cast<std::uint16_t>(actions.size()));
      record.behavior.mode = 0;
      record.link = BehaviorLink{slot, 0};
      actions.push_back(std::move(record.behavior));
      links.push_back(record.link);
      ++hit.behavior_count;
    }
    const std::size_t end = std::min(old_first + old_count, context.behaviors.size());
    for (std::size_t k = old_first; k < end; ++k) {
      Behavior action = context.behaviors[k];
      // Callbacks keep the identifier the application knows them by.
      if (action.action != context.codes.action.call) action.link = static_cast<std::uint16_t>(actions.size());
      if (moved[k] == IndexMap::kRemoved) moved[k] = actions.size();
      actions.push_back(std::move(action));
      links.push_back(k < context.behavior_links.size() ? context.behavior_links[k] : BehaviorLink{});
    }
  }
  context.behaviors = std::move(actions);
  context.behavior_links = std::move(links);
  // Tables keyed by action position follow the actions.
  const IndexMap map(std::move(moved));
  std::map<std::uint64_t, ActionOrigin> origins;
  for (auto& [action, origin] : context.action_origins)
    if (const std::optional<std::uint64_t> to = map.at(action)) origins.insert_or_assign(*to, std::move(origin));
  context.action_origins = std::move(origins);
  std::vector<NavTargetRef> navigation;
  for (NavTargetRef ref : context.pending_nav_targets)
    if (map.remap(ref.action)) navigation.push_back(ref);
  context.pending_nav_targets = std::move(navigation);
}

}  // namespace

std::vector<std::uint64_t> collect_template_member_objects(std::span<const json> objects) {
  std::vector<std::uint64_t> roots;
  for (std::uint64_t i = 0; i < objects.size(); ++i)
    if (json_field_str_ptr(objects[i], "template")) roots.push_back(i);
  return roots;
}

std::string unique_row_template_name(std::span<const TemplateRecord> templates, std::uint64_t index) {
  if (!template_name_taken(templates, "row")) return "row";
  std::string candidate = "row_" + std::to_string(index);
  for (std::uint64_t counter = 2; template_name_taken(templates, candidate); ++counter)
    candidate = "row_" + std::to_string(index) + "_" + std::to_string(counter);
  return candidate;
}

void guard_template_enabled_owners(std::span<const json> objects, std::span<const TemplateRecord> templates,
                                   SceneContext& context, std::vector<Diagnostic>& diagnostics,
                                   const OptionalPath& file) {
  std::map<std::uint64_t, EnabledOwner> guards;
  for (const TemplateRecord& record : templates) {
    if (record.hit_count == 0) continue;
    const std::vector<std::uint64_t> members = template_member_controls(objects, context, record.name);
    std::set<EnabledOwner> owners;
    bool unowned = false;
    for (std::uint64_t member : members) {
      if (const auto owner = context_enabled_ancestor(context, objects, member))
        owners.insert(*owner);
      else
        unowned = true;
    }
    if (owners.empty()) continue;
    if (owners.size() > 1 || unowned) {
      diagnostics.push_back(diagnostic_with_file(
          make_diagnostic(lower_codes::kTemplateEnabledOwner,
                          "template " + record.name + " is shared by controls with different enabled owners"),
          file));
      continue;
    }
    for (std::uint64_t j = record.hit_first; j < std::uint64_t{record.hit_first} + record.hit_count; ++j)
      guards.insert_or_assign(j, *owners.begin());
  }
  if (guards.empty()) return;
  // Each guard adds one action; the action table is addressed with 16 bits.
  if (context.behaviors.size() + guards.size() > 0xFFFF) {
    diagnostics.push_back(diagnostic_with_file(
        make_diagnostic(lower_codes::kSceneTable,
                        "the template guards need more actions than the 65535 that fit a 16-bit index"),
        file));
    return;
  }
  rewrite_guarded_actions(context, guards);
}

}  // namespace kav
