// The pass's own rewriting steps: the places of a use's members, disabled defaults, parent
// names, scroll shorthand, action sources, tab view targets, object order, source map and the
// removal of bookkeeping members (the drawer order has a file of its own). None of them stops
// on a finding.

#include "compiler/frontend/scene_steps.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/frontend/findings_at_origins.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/frontend/json_access.h"
#include "compiler/frontend/origin_records.h"
#include "compiler/frontend/use_names.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav::frontend {
namespace {

void retarget_member(nlohmann::json& event, const char* key,
                     const std::map<std::uint64_t, std::uint32_t>& tabviews) {
  auto target = json_field_u64(event, key);
  if (!target || !event[key].is_number_unsigned()) return;
  auto found = tabviews.find(*target);
  if (found != tabviews.end()) event[key] = index_value(found->second);
}

/// The instance root `object` (at `j`) belongs to and how deep its use was nested, when it is
/// a member of an instance rather than its root.
std::optional<std::pair<std::uint64_t, std::uint64_t>> instance_root_of(const nlohmann::json& object, std::size_t j,
                                                                       std::size_t count) {
  const nlohmann::json* place = json_member(object, "__kav_component_root");
  if (place == nullptr || !place->is_array() || place->size() != 2 || !(*place)[0].is_number_unsigned() ||
      !(*place)[1].is_number_unsigned())
    return std::nullopt;
  const auto root = (*place)[0].get<std::uint64_t>();
  if (root >= count || root == j) return std::nullopt;
  return std::pair{root, (*place)[1].get<std::uint64_t>()};
}

/// The members of each instance root, the deepest instance's first, each in index order; the
/// members are marked in `owned`. An object `owned` marks already, or an overlay, is no member.
std::vector<std::vector<std::uint32_t>> instance_members(const nlohmann::json& objects, std::vector<bool>& owned) {
  const std::size_t count = objects.size();
  std::vector<std::vector<std::pair<std::uint64_t, std::uint32_t>>> by_depth(count);  // (depth, index)
  for (std::size_t j = 0; j < count; ++j) {
    if (owned[j] || json_field_is_true(objects[j], "__kav_overlay")) continue;
    if (const auto root = instance_root_of(objects[j], j, count)) {
      by_depth[root->first].emplace_back(root->second, static_cast<std::uint32_t>(j));
      owned[j] = true;
    }
  }
  std::vector<std::vector<std::uint32_t>> members(count);
  for (std::size_t r = 0; r < count; ++r) {
    std::stable_sort(by_depth[r].begin(), by_depth[r].end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, j] : by_depth[r]) members[r].push_back(j);
  }
  return members;
}

/// Every object once: each that `owned` does not mark, in index order, followed depth first by
/// what `below` lists for it, in that order. Objects that form a cycle are reachable from none;
/// they come last.
std::vector<std::uint32_t> depth_first_order(const std::vector<std::vector<std::uint32_t>>& below,
                                             const std::vector<bool>& owned) {
  const std::size_t count = below.size();
  std::vector<std::uint32_t> order;
  order.reserve(count);
  std::vector<bool> visited(count, false);
  const auto traverse = [&](std::size_t root) {
    std::vector<std::uint32_t> stack{static_cast<std::uint32_t>(root)};
    while (!stack.empty()) {
      const std::uint32_t x = stack.back();
      stack.pop_back();
      if (visited[x]) continue;
      visited[x] = true;
      order.push_back(x);
      for (auto it = below[x].rbegin(); it != below[x].rend(); ++it) stack.push_back(*it);
    }
  };
  for (std::size_t r = 0; r < count; ++r)
    if (!owned[r]) traverse(r);
  for (std::size_t r = 0; r < count; ++r) traverse(r);
  return order;
}

ObjectSource source_of(const nlohmann::json& objects, std::size_t index, std::size_t authored_count,
                       std::set<std::size_t>& visited) {
  while (true) {
    if (index >= objects.size() || visited.contains(index)) return {};
    visited.insert(index);
    const nlohmann::json& object = objects[index];
    const nlohmann::json* source = json_member(object, "__kav_component_source");
    if (source != nullptr && source->is_array() && source->size() >= 3 &&
        (*source)[0].is_number_unsigned() && (*source)[1].is_string() &&
        (*source)[2].is_number_unsigned()) {
      const auto use = (*source)[0].get<std::uint64_t>();
      const auto member = (*source)[2].get<std::uint64_t>();
      return {use < authored_count, static_cast<std::uint32_t>(use), (*source)[1].get<std::string>(),
              member <= UINT32_MAX ? std::optional(static_cast<std::uint32_t>(member)) : std::nullopt};
    }
    if (const std::optional<std::uint64_t> written = written_index_of(object, index, authored_count))
      return {true, static_cast<std::uint32_t>(*written)};
    const nlohmann::json* owner = json_member(object, "__kav_composite_owner");
    if (owner == nullptr || !owner->is_number_unsigned()) return {};
    index = static_cast<std::size_t>(std::min<std::uint64_t>(owner->get<std::uint64_t>(), SIZE_MAX));
  }
}

}  // namespace

void apply_disabled_defaults(nlohmann::json& objects) {
  for (nlohmann::json& object : objects) {
    if (!object.is_object()) continue;
    const bool image = json_has_member(object, "disabled_image");
    const bool color = json_has_member(object, "disabled_color");
    const bool opacity = json_has_member(object, "disabled_opacity");
    if (!image && !color && !opacity) continue;
    if (image && !color && !opacity) object["disabled_opacity"] = 0;
    if (!json_has_member(object, "enabled")) object["enabled"] = true;
  }
}

void resolve_parent_names(nlohmann::json& objects, const WrittenNames& written,
                          std::vector<Diagnostic>& diagnostics) {
  const auto names = index_objects_by_name(objects);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    nlohmann::json& object = objects[i];
    auto name = json_field_str(object, "parent_name");
    if (!name) continue;
    auto found = names.find(*name);
    if (found == names.end()) {
      // A definition's member names its definition's members as the definition writes them.
      const std::string written_at = recorded_origin(object, "").value("parent_name");
      diagnostics.push_back(unknown_object_name(kParentNameCode, object_path(i) + ".parent_name",
                                                "unknown object name", *name, written.reachable_from(written_at)));
      continue;
    }
    object["parent"] = index_value(found->second);
    object.erase("parent_name");
  }
}

void expand_scroll_shorthand(nlohmann::json& objects) {
  for (nlohmann::json& object : objects) {
    const auto type = json_field_str(object, "type");
    if (!type || (*type != "layer" && *type != "container")) continue;
    if (auto it = object.find("scroll"); it != object.end()) {
      if (const std::optional<ScrollShorthand> scroll = read_scroll_shorthand(*type, *it)) {
        object.erase(it);
        if (scroll->scrolling) {
          object["scrollable"] = true;
          if (!object.contains("clip_children")) object["clip_children"] = true;
          if (!object.contains("layout")) object["layout"] = std::string(scroll->axis);
        }
      }
    }
    if (json_field_is_true(object, "scrollable") && !object.contains("clip_children"))
      object["clip_children"] = true;
  }
}

void attach_action_sources(nlohmann::json& objects, const nlohmann::json* actions, const WrittenNames& written,
                           std::vector<Diagnostic>& diagnostics, FrontEndResult& result) {
  if (actions == nullptr || !actions->is_array()) return;
  for (std::size_t k = 0; k < actions->size(); ++k) {
    const nlohmann::json& action = (*actions)[k];
    if (!action.is_object()) continue;
    const std::string base = "$.actions[" + std::to_string(k) + "]";
    auto source = json_field_str(action, "src_name");
    if (!source) {
      diagnostics.push_back(diagnostic_with_path(
          make_diagnostic(kActionsCode, base + ": src_name is required"), base));
      continue;
    }
    std::size_t j = 0;
    while (j < objects.size() && json_field_str(objects[j], "name") != source) ++j;
    if (j == objects.size()) {
      const std::string path = base + ".src_name";
      diagnostics.push_back(
          unknown_object_name(kActionsCode, path, "unknown object", *source, written.reachable_from(path)));
      continue;
    }
    nlohmann::json copy = action;
    copy.erase("src_name");
    nlohmann::json& object = objects[j];
    if (!object.contains("events")) object["events"] = nlohmann::json::array();
    nlohmann::json& events = object["events"];
    if (!events.is_array()) continue;
    result.action_events[{static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(events.size())}] =
        static_cast<std::uint32_t>(k);
    events.push_back(std::move(copy));
  }
}

void retarget_tabview_events(nlohmann::json& objects) {
  const auto tabviews = index_tabviews_by_owner(objects);
  if (tabviews.empty()) return;
  for (nlohmann::json& object : objects) {
    if (!object.is_object()) continue;
    auto events = object.find("events");
    if (events == object.end() || !events->is_array()) continue;
    for (nlohmann::json& event : *events) {
      if (json_field_str(event, "action") != std::optional<std::string>("set_page")) continue;
      retarget_member(event, "target", tabviews);
      retarget_member(event, "target_idx", tabviews);
    }
  }
}

std::vector<std::uint32_t> build_object_order(const nlohmann::json& objects) {
  const std::size_t count = objects.size();
  // What follows each object: a composite's parts, then the other members of the component
  // instances whose root it is, each in index order. A composite's parts, which expansion
  // appends, so take the place where the composite is written, as a use's members do (they
  // stand there already). Instances that share a root are nested in one another's first
  // member: the deepest one's members come first, as they belong to that first member.
  std::vector<std::vector<std::uint32_t>> parts(count);
  std::vector<bool> owned(count, false);
  const auto index_before = [&](const nlohmann::json* value, std::size_t j) -> std::optional<std::uint64_t> {
    if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
    const auto at = value->get<std::uint64_t>();
    if (at >= count || at == j) return std::nullopt;
    return at;
  };
  for (std::size_t j = 0; j < count; ++j) {
    if (json_field_is_true(objects[j], "__kav_overlay")) continue;
    if (const auto owner = index_before(json_member(objects[j], "__kav_composite_owner"), j)) {
      parts[*owner].push_back(static_cast<std::uint32_t>(j));
      owned[j] = true;
    }
  }
  const std::vector<std::vector<std::uint32_t>> members = instance_members(objects, owned);
  for (std::size_t x = 0; x < count; ++x) parts[x].insert(parts[x].end(), members[x].begin(), members[x].end());
  return depth_first_order(parts, owned);
}

std::vector<ObjectSource> build_source_map(const nlohmann::json& objects, std::size_t authored_count) {
  std::vector<ObjectSource> map;
  map.reserve(objects.size());
  std::vector<AuthoredOrigin> origins = build_object_origins(objects, authored_count);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    std::set<std::size_t> visited;
    map.push_back(source_of(objects, i, authored_count, visited));
    if (i < origins.size()) map.back().origin = std::move(origins[i]);
    const std::optional<std::uint64_t> owner = json_field_u64(objects[i], "__kav_composite_owner");
    map.back().composite_part = owner && *owner != i;
  }
  return map;
}

void remove_bookkeeping_members(nlohmann::json& objects) {
  static constexpr std::array<std::string_view, 8> kBookkeeping{
      "__kav_component_root", "__kav_component_source", "__kav_composite_geometry", "__kav_composite_id",
      "__kav_composite_owner", kOriginKey,          kFormerNamesKey,            kWrittenIndexKey};
  for (nlohmann::json& object : objects) {
    if (!object.is_object()) continue;
    auto& members = object.get_ref<nlohmann::json::object_t&>();
    for (const std::string_view key : kBookkeeping)
      if (const auto member = members.find(key); member != members.end()) members.erase(member);
  }
}

namespace {

/// Every index `object` holds of another object: its parent, its events' targets, the
/// instance root it stands after and the composite it was made by or stands for.
void move_object_indexes(nlohmann::json& object, std::span<const std::uint64_t> to) {
  if (!object.is_object()) return;
  for (const char* key : {"parent", "__kav_composite_owner", "__kav_composite_id"})
    if (const auto member = object.find(key); member != object.end()) move_object_index(*member, to);
  if (const auto place = object.find("__kav_component_root");
      place != object.end() && place->is_array() && !place->empty())
    move_object_index((*place)[0], to);
  if (const auto events = object.find("events"); events != object.end())
    for_each_action_reference(*events, [&](nlohmann::json& reference) { move_object_index(reference, to); });
}

/// Every mention of the object at `from` in `text` ("$.objects[<from>]") names `to` instead.
void replace_mentions_of_object(std::string& text, std::uint64_t from, std::uint64_t to) {
  const std::string old_place = object_path(from);
  const std::string new_place = object_path(to);
  for (std::size_t at = text.find(old_place); at != std::string::npos; at = text.find(old_place, at + new_place.size()))
    text.replace(at, old_place.size(), new_place);
}

}  // namespace

std::vector<std::uint32_t> place_use_members(nlohmann::json& objects, std::size_t authored_count,
                                             const UseMemberCarriers& carriers) {
  std::vector<std::uint32_t> written(std::min(authored_count, objects.size()));
  for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<std::uint32_t>(i);
  if (!objects.is_array()) return written;
  const std::size_t count = objects.size();
  std::vector<bool> member(count, false);
  const std::vector<std::vector<std::uint32_t>> members = instance_members(objects, member);
  if (std::none_of(member.begin(), member.end(), [](bool m) { return m; })) return written;
  const std::vector<std::uint32_t> order = depth_first_order(members, member);
  std::vector<std::uint64_t> to(count, 0);
  for (std::size_t k = 0; k < order.size(); ++k) to[order[k]] = k;

  bool moved = false;
  for (std::size_t i = 0; i < count; ++i) moved = moved || to[i] != i;
  if (moved) {
    nlohmann::json reordered = nlohmann::json::array();
    std::vector<nlohmann::json*> slots(count, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
      nlohmann::json& object = objects[i];
      // An object the author wrote that now stands elsewhere keeps where it was written.
      if (i < written.size() && to[i] != i && object.is_object() && !object.contains(kWrittenIndexKey))
        object[kWrittenIndexKey] = index_value(i);
      move_object_indexes(object, to);
      slots[to[i]] = &object;
    }
    for (nlohmann::json* object : slots) reordered.push_back(std::move(*object));
    objects = std::move(reordered);
    for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<std::uint32_t>(to[i]);

    for (nlohmann::json& object : carriers.overlays) move_object_indexes(object, to);
    if (carriers.actions != nullptr)
      for_each_action_reference(*carriers.actions, [&](nlohmann::json& reference) { move_object_index(reference, to); });
    if (carriers.composites != nullptr) {
      ExpandedComposites moved_composites;
      for (auto& [index, record] : *carriers.composites) {
        if (record.next_index < count) record.next_index = static_cast<std::uint32_t>(to[record.next_index]);
        moved_composites.emplace(index < count ? static_cast<std::uint32_t>(to[index]) : index, std::move(record));
      }
      *carriers.composites = std::move(moved_composites);
    }
  }
  // What was found so far names the author's objects where they were written. What expansion
  // found about a member a use made (a nested use it could not expand) named the member's
  // place in the array: it is told where the definition wrote that member, as what the later
  // steps find about it is.
  std::vector<std::size_t> about_members;
  for (std::size_t k = 0; k < carriers.findings.size(); ++k) {
    Diagnostic& d = carriers.findings[k];
    std::size_t end = 0;
    const std::optional<std::uint64_t> index =
        d.path && d.path->starts_with("$.objects[") ? object_path_index(*d.path, end)
        : d.object_index                           ? std::optional<std::uint64_t>(*d.object_index)
                                                   : std::nullopt;
    if (!index || *index < written.size() || *index >= count || !member[*index]) continue;
    if (d.object_index) d.object_index = static_cast<std::uint32_t>(to[*index]);
    if (d.path && d.path->starts_with("$.objects[")) *d.path = object_path(to[*index]) + d.path->substr(end + 1);
    replace_mentions_of_object(d.message, *index, to[*index]);
    about_members.push_back(k);
  }
  if (!about_members.empty()) {
    std::vector<Diagnostic> told;
    for (const std::size_t k : about_members) told.push_back(std::move(carriers.findings[k]));
    point_findings_at_origins(told, build_source_map(objects, authored_count), {}, FindingsInHand::Some);
    for (std::size_t i = 0; i < about_members.size(); ++i) carriers.findings[about_members[i]] = std::move(told[i]);
  }
  return written;
}

}  // namespace kav::frontend
