/*
 * Reads the parent links, names and actions of the object list to settle which objects are
 * dropped, which lie in a template, what hangs below each one and which child forms each page of a
 * page flow. Objects are named throughout by their index in the same span, and no state is kept
 * between calls. The set from `collect_action_target_objects` has to exist before
 * `mark_runtime_objects`, which asks `runtime_addressable` whether a hidden object may go. The
 * child lists of `object_children` or `visibility_children` are what `mark_object_subtree` walks.
 */
#include "compiler/scene/lower/runtime_objects.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/bind_targets.h"
#include "compiler/diagnostics/suggest.h"
#include "compiler/frontend/frontend.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav {

namespace {

using nlohmann::json;

/// How the refusal of a page name that names nothing lists the names a page may have.
constexpr NamesMeant kPageNamesMeant{"children", "the flow has no child to name", "object"};

/// The integer `parent` exactly as written, -1 when it is absent or not an integer; layers
/// without a parent are therefore siblings of a goto target without one.
__int128 sibling_key(const json& object) {
  const json* parent = json_member(object, "parent");
  if (parent == nullptr) return -1;
  // The signed reading comes first and the unsigned one takes values above its range. The 128-bit
  // result keeps both apart: 18446744073709551615 stays positive and does not turn into the -1 of
  // an absent parent.
  if (const auto value = json_int64(*parent)) return *value;
  if (const auto value = json_uint64(*parent)) return static_cast<__int128>(*value);
  return -1;
}

std::optional<std::uint64_t> action_target(std::span<const json> objects,
                                           const std::map<std::string, std::uint64_t, std::less<>>& names,
                                           const json& action) {
  // A target given by name is decided by the name alone: when no object has it, the index fields
  // are not tried.
  if (const std::string* name = json_field_str_ptr(action, "target_name")) {
    const auto found = names.find(*name);
    if (found == names.end()) return std::nullopt;
    return found->second;
  }
  // `target_idx` wins over `target` by being present; if its value is unusable, `target` is not
  // consulted. An index at or past the object count gives no target.
  const json* target = json_member(action, "target_idx");
  if (target == nullptr) target = json_member(action, "target");
  if (target == nullptr) return std::nullopt;
  const std::optional<std::uint64_t> index = json_uint64(*target);
  if (!index || *index >= objects.size()) return std::nullopt;
  return index;
}

// Calls `visit` with the action's name and its whole entry, in object order and then event order.
// Entries whose `action` is not a string are passed over.
template <typename Visit>
void for_each_action(std::span<const json> objects, Visit visit) {
  for (const json& object : objects) {
    const json* events = json_member(object, "events");
    if (events == nullptr || !events->is_array()) continue;
    for (const json& entry : *events)
      if (const std::string* action = json_field_str_ptr(entry, "action")) visit(*action, entry);
  }
}

}  // namespace

std::set<std::uint64_t> collect_action_target_objects(std::span<const json> objects) {
  std::set<std::uint64_t> targets;
  const std::map<std::string, std::uint64_t, std::less<>> names = index_first_object_names(objects);
  for_each_action(objects, [&](const std::string& action, const json& entry) {
    if (action != "show" && action != "hide" && action != "toggle") return;
    if (auto target = action_target(objects, names, entry)) targets.insert(*target);
  });
  // A goto changes which of several sibling layers shows, so the siblings count as reached too.
  // With layers 0 and 1 both lacking a parent, their keys are both -1, and a goto to 0 inserts 0
  // and 1.
  for_each_action(objects, [&](const std::string& action, const json& entry) {
    if (action != "goto") return;
    const std::optional<std::uint64_t> target = action_target(objects, names, entry);
    if (!target) return;
    targets.insert(*target);
    const __int128 key = sibling_key(objects[*target]);
    for (std::size_t j = 0; j < objects.size(); ++j) {
      if (j == *target || !objects[j].is_object()) continue;
      const std::string* type = json_field_str_ptr(objects[j], "type");
      if (type && *type == "layer" && sibling_key(objects[j]) == key) targets.insert(j);
    }
  });
  return targets;
}

// Any one of these conditions is enough, and only the last depends on other objects. A
// `bind_target` of "visible" counts only together with a string `bind`.
bool runtime_addressable(const json& object, std::uint64_t index, const std::set<std::uint64_t>& action_targets) {
  if (json_field_str_ptr(object, "__kav_dyn_bind_visible")) return true;
  const std::string* target = json_field_str_ptr(object, "bind_target");
  if (target && *target == "visible" && json_field_str_ptr(object, "bind")) return true;
  if (bind_property_target(object, object_type(object))) return true;
  if (json_field_str_ptr(object, "name")) return true;
  // Only the presence of these members is tested, not what they hold.
  if (json_member(object, "events") || json_member(object, "callback")) return true;
  // A composite's part that follows another part's visibility is shown with that one, which
  // has a name.
  if (json_field_str_ptr(object, "__kav_shown_with")) return true;
  return action_targets.contains(index);
}

ObjectFlags mark_runtime_objects(std::span<const json> objects, const std::set<std::uint64_t>& action_targets) {
  const std::size_t n = objects.size();
  ObjectFlags flags{std::vector<bool>(n, false), std::vector<bool>(n, false)};
  std::vector<bool> visited(n, false);
  std::vector<std::uint64_t> stack;
  // Reads the parent's flags, so it gives the right answer only once the parent has been
  // processed. An entry that is not an object keeps both flags false.
  auto process = [&](std::uint64_t k) {
    const json& object = objects[k];
    if (!object.is_object()) return;
    const std::optional<std::uint64_t> parent = object_parent(objects, k);
    // Set before the returns below, so a dropped object still tells whether it lies in a template;
    // the rule for addressable objects further down needs it as well.
    flags.in_template[k] = json_has_member(object, "template") || (parent && flags.in_template[*parent]);
    // Nothing overrides a dropped parent: a named or bound child goes with it.
    if (parent && flags.hidden[*parent]) {
      flags.hidden[k] = true;
      return;
    }
    const json* hidden = json_member(object, "hidden");
    if (hidden == nullptr || !hidden->is_boolean()) return;
    // For example, `"hidden": true` on an object with a name gives false outside a template and
    // true inside one; without a name or any other way to reach it, it gives true in both.
    const bool value = hidden->get<bool>();
    // An addressable hidden object stays in the scene, except inside a template.
    flags.hidden[k] = runtime_addressable(object, k, action_targets) ? value && flags.in_template[k] : value;
  };
  // Climbs from each object to the first ancestor already visited, then works back down the stack.
  // If 0 has parent 2 and 2 has parent 1, the stack holds 0, 2, 1 and the processing order is 1,
  // 2, 0.
  for (std::uint64_t i = 0; i < n; ++i) {
    if (visited[i]) continue;
    for (std::optional<std::uint64_t> current = i; current && !visited[*current];
         current = object_parent(objects, *current)) {
      // Marked on the push and not on processing, since this is what stops the climb in a parent
      // cycle.
      visited[*current] = true;
      stack.push_back(*current);
    }
    while (!stack.empty()) {
      process(stack.back());
      stack.pop_back();
    }
  }
  return flags;
}

// Without a cycle the largest depth is one less than the object count. A chain that runs into a
// cycle stops at the count itself, so it sorts as deeper than every proper chain.
std::uint64_t object_depth(std::span<const json> objects, std::uint64_t index) {
  std::uint64_t depth = 0;
  for (std::optional<std::uint64_t> parent = object_parent(objects, index); parent && depth < objects.size();
       parent = object_parent(objects, *parent))
    ++depth;
  return depth;
}

// The result holds positions in `object_indices`, not object indices: for indices {7, 3} at depths
// 2 and 0, shallowest first gives {1, 0}. Callers can thus reorder other lists that run parallel
// to the indices.
std::vector<std::size_t> object_depth_order(std::span<const json> objects, std::span<const std::uint64_t> object_indices,
                                            bool deepest_first) {
  // Each depth is computed once; every walk is bounded by the object count.
  std::vector<std::uint64_t> depth(object_indices.size());
  for (std::size_t k = 0; k < object_indices.size(); ++k)
    depth[k] = object_indices[k] < objects.size() ? object_depth(objects, object_indices[k]) : 0;
  std::vector<std::size_t> order(object_indices.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Each direction has its own strict comparison, so equal depths keep their input order both
  // ways; reversing an ascending result would turn them round.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return deepest_first ? depth[a] > depth[b] : depth[a] < depth[b];
  });
  return order;
}

void sort_by_object_depth(std::span<const json> objects, std::vector<std::uint64_t>& indices) {
  std::vector<std::uint64_t> sorted;
  sorted.reserve(indices.size());
  // The positions refer to the old order of `indices`, which is why the sorted list is built aside
  // and moved in at the end.
  for (std::size_t k : object_depth_order(objects, indices, false)) sorted.push_back(indices[k]);
  indices = std::move(sorted);
}

std::vector<std::vector<std::uint64_t>> object_children(std::span<const json> objects) {
  std::vector<std::vector<std::uint64_t>> children(objects.size());
  // Going through the objects in ascending index is what keeps each list ascending. An object that
  // is its own parent is left out, while longer cycles stay in the lists.
  for (std::uint64_t k = 0; k < objects.size(); ++k)
    if (const std::optional<std::uint64_t> parent = object_parent(objects, k); parent && *parent != k)
      children[*parent].push_back(k);
  return children;
}

std::vector<std::vector<std::uint64_t>> visibility_children(std::span<const json> objects) {
  std::vector<std::vector<std::uint64_t>> children = object_children(objects);
  std::map<std::string, std::uint64_t, std::less<>> names;
  for (std::uint64_t k = 0; k < objects.size(); ++k) {
    const std::string* leader = json_field_str_ptr(objects[k], "__kav_shown_with");
    if (leader == nullptr) continue;
    // Looked up as the show, hide and toggle aimed at that name find their object.
    if (names.empty()) names = index_first_object_names(objects);
    const auto found = names.find(*leader);
    // A name that no object has, or one that leads back to the object itself, adds no link.
    if (found == names.end() || found->second == k) continue;
    std::vector<std::uint64_t>& below = children[found->second];
    // The object may already be there through `parent`, and must not be listed twice. Inserting at
    // the lower bound keeps the list ascending: 5 into {2, 9} gives {2, 5, 9}.
    if (std::find(below.begin(), below.end(), k) == below.end())
      below.insert(std::lower_bound(below.begin(), below.end(), k), k);
  }
  return children;
}

void mark_object_subtree(const std::vector<std::vector<std::uint64_t>>& children, std::uint64_t root,
                         std::vector<bool>& marked) {
  std::vector<std::uint64_t> pending{root};
  while (!pending.empty()) {
    const std::uint64_t k = pending.back();
    pending.pop_back();
    // An object already marked is not entered again, and its children are not looked at. Marks
    // left in `marked` from before therefore have to cover whole subtrees, or the part below them
    // is missed.
    if (k >= marked.size() || marked[k]) continue;
    marked[k] = true;
    if (k < children.size())
      for (std::uint64_t child : children[k]) pending.push_back(child);
  }
}

std::vector<PageFlowPage> page_flow_pages(std::span<const json> objects, std::uint64_t flow,
                                          const PageFlowDescription& description, std::vector<Diagnostic>& diagnostics,
                                          const std::optional<std::filesystem::path>& file, const NameReach* reach) {
  // Returns a pointer to the stored diagnostic so that the caller can refine it. The pointer holds
  // only until the next diagnostic is appended, as the vector may then move.
  auto report = [&](std::string path, std::string message) {
    Diagnostic diagnostic = make_diagnostic(lower_codes::kPageFlowPages, std::move(path) + message);
    diagnostic.path = object_json_path(flow, "pages");
    diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
    return &diagnostics.back();
  };
  const json* listed = flow < objects.size() ? json_member(objects[flow], "pages") : nullptr;
  std::vector<std::string> names;
  const bool explicit_names = listed != nullptr && listed->is_array();
  if (explicit_names) {
    // Entries that are not strings are left out before the count is compared, and positions count
    // the names that remain.
    for (const json& name : *listed)
      if (name.is_string()) names.push_back(name.get<std::string>());
    // The count the names must match is the flow's page count: a use that gave it has the fault.
    if (names.size() != description.page_count)
      report(object_json_path(flow, "pages"), ": expected " + std::to_string(description.page_count) + " page names")
          ->depends_on = {"page_count"};
  } else {
    for (std::uint32_t k = 0; k < description.page_count; ++k)
      names.push_back(description.name + "_tab" + std::to_string(k));
  }

  // The flow's direct children by name, gathered once: a flow may list thousands of pages.
  std::map<std::string, std::vector<std::uint64_t>, std::less<>> children;
  // Several children may share a name, so each name keeps a list; only a list of one can resolve
  // to a page.
  for (std::uint64_t j = 0; j < objects.size(); ++j) {
    const std::string* name = json_field_str_ptr(objects[j], "name");
    const json* parent = json_member(objects[j], "parent");
    if (name != nullptr && parent != nullptr && json_uint64(*parent) == flow) children[*name].push_back(j);
  }
  std::vector<PageFlowPage> pages;
  std::set<std::uint64_t> used;
  std::optional<NamesInReach> written;  // what `reach` offers, once a name needs it
  std::optional<NamesInReach> children_in_reach;  // those of them that name a child of the flow
  // `k` stays the page's position even when an earlier name failed: if the second of three names
  // does not resolve, the pages have positions 0 and 2. A name listed twice resolves the first
  // time and is reported the second time, because `used` already holds its child.
  for (std::size_t k = 0; k < names.size(); ++k) {
    const auto found = children.find(names[k]);
    // Positions are 16-bit: a flow lists at most 65535 pages.
    if (found != children.end() && found->second.size() == 1 && !used.contains(found->second.front()) &&
        k <= 0xFFFF) {
      used.insert(found->second.front());
      pages.emplace_back(static_cast<std::uint16_t>(k), found->second.front());
      continue;
    }
    if (!explicit_names) continue;
    const std::string path = object_json_path(flow, "pages") + "[" + std::to_string(k) + "]";
    Diagnostic* reported =
        report(path, ": " + quote_name(names[k]) + " must name a unique direct child and may appear only once");
    // Narrows the place from the whole `pages` list, which `report` sets, to the one entry at
    // fault.
    reported->path = path;
    if (reach == nullptr) continue;
    // Looked up at the first failing name and kept for the rest. The binary search below relies on
    // these names being sorted.
    if (!written) written = reach->of_member(flow, "pages");
    // A name that names another object, or two, is told what a page must be; one that names
    // nothing the author wrote is offered the flow's children, the names a page may have.
    if (std::binary_search(written->names.begin(), written->names.end(), names[k])) continue;
    // Children that share a name are not offered, since choosing that name would fail to resolve
    // again.
    if (!children_in_reach) {
      std::vector<std::uint64_t> each;
      for (const auto& [child, at] : children)
        if (at.size() == 1) each.push_back(at.front());
      children_in_reach = reach->of_member_among(flow, "pages", each, objects);
    }
    *reported = with_names_meant(std::move(*reported), names[k], *children_in_reach, kPageNamesMeant);
  }
  return pages;
}

}  // namespace kav
