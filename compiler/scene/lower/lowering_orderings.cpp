// The small orderings, gathers and records of scene lowering. Sorts are stable throughout.

#include "compiler/scene/lower/lowering_orderings.h"

#include <algorithm>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "compiler/checks/bind_targets.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/support/hash.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav {

namespace {

using nlohmann::json;

/// Group entries by the depth of their objects, through the one depth ordering.
void sort_entries_by_depth(std::span<const json> objects, std::vector<GroupEntry>& entries, bool deepest_first) {
  // object_depth_order sees only object indices, so they are copied out in entry order. What it
  // returns is used below as positions in that copy, not as object indices, which is why
  // `entries[k]` is the matching entry.
  std::vector<std::uint64_t> indices;
  indices.reserve(entries.size());
  for (const GroupEntry& entry : entries) indices.push_back(entry.object);
  std::vector<GroupEntry> sorted;
  sorted.reserve(entries.size());
  for (std::size_t k : object_depth_order(objects, indices, deepest_first)) sorted.push_back(entries[k]);
  entries = std::move(sorted);
}

/// Where runtime property records find their objects, gathered once for every record: one
/// scan of the objects or of the items per record would grow with the square of the scene.
class RecordObjects {
 public:
  // `first_item_` gets one slot more than there are objects, so the last object also has an end
  // offset. The object and name data are only viewed, so `objects` must outlive this index and
  // stay unchanged.
  RecordObjects(std::span<const json> objects, std::span<const std::uint64_t> owners, std::size_t item_count)
      : objects_(objects), first_item_(objects.size() + 1, 0) {
    // emplace leaves an existing key alone, so with duplicate names the lowest object index wins.
    // Objects whose name is absent, empty or not a string are left out and can only be reached
    // through the "__hit_<N>" form.
    for (std::uint64_t i = 0; i < objects.size(); ++i)
      if (const std::string* name = json_field_str_ptr(objects[i], "name"); name != nullptr && !name->empty())
        first_named_.emplace(*name, i);
    // The items of each object in command order, as one array cut at first_item_.
    const std::size_t count = std::min(item_count, owners.size());
    // A counting sort by owner. Each count goes one slot to the right, so that the running sum
    // turns counts into start offsets. With 3 objects and owners {2, 0, 2} the counts are {0, 1,
    // 0, 2}, the offsets {0, 1, 1, 3} and `items_` becomes {1, 0, 2}. Owners past the last object
    // are skipped here and in the fill loop alike; the two tests must agree or the offsets no
    // longer fit.
    for (std::size_t k = 0; k < count; ++k)
      if (owners[k] < objects.size()) ++first_item_[owners[k] + 1];
    for (std::size_t i = 1; i < first_item_.size(); ++i) first_item_[i] += first_item_[i - 1];
    items_.resize(first_item_.back());
    // One write cursor per object, starting at its offset; the final total is left off because no
    // object starts there. Visiting k upwards is what keeps each object's items in command order.
    std::vector<std::size_t> next(first_item_.begin(), first_item_.end() - 1);
    for (std::size_t k = 0; k < count; ++k)
      if (owners[k] < objects.size()) items_[next[owners[k]]++] = k;
  }

  /// The object a record names: the first object of that non-empty string name, or object N
  /// for "__hit_<N>" when it has no non-empty string name, whichever comes first.
  [[nodiscard]] std::optional<std::uint64_t> object_of(const std::string& record) const {
    // Two candidates compete and the lower index wins. For "__hit_3", an object 5 that really
    // bears that name loses to an unnamed object 3, but is kept when object 3 has a name of its
    // own.
    std::optional<std::uint64_t> found;
    if (const auto named = first_named_.find(record); named != first_named_.end()) found = named->second;
    if (const std::optional<std::uint64_t> hit = hit_name_index(record);
        hit && *hit < objects_.size() && (!found || *hit < *found)) {
      const std::string* name = json_field_str_ptr(objects_[*hit], "name");
      if (name == nullptr || name->empty()) found = hit;
    }
    return found;
  }

  /// The items `object` owns, in command order.
  [[nodiscard]] std::span<const std::size_t> items_of(std::uint64_t object) const {
    // `object` must be below the object count, as the results of object_of are; there is no check
    // here. Equal neighbouring offsets give an empty span for an object that owns nothing.
    return std::span<const std::size_t>(items_).subspan(first_item_[object], first_item_[object + 1] - first_item_[object]);
  }

 private:
  std::span<const json> objects_;
  // The keys are views into the name strings inside `objects_`, not copies.
  std::map<std::string_view, std::uint64_t, std::less<>> first_named_;
  std::vector<std::size_t> first_item_;
  std::vector<std::size_t> items_;
};

// Works for each alternative of the item's params without listing them: a type with no optional
// `state_slot` takes the false branch at compile time. An empty optional does not equal one
// holding kNone16, so an item that has no slot is not pending.
bool has_pending_slot(const DrawItem& item) {
  return std::visit(
      [](const auto& p) {
        if constexpr (requires { p.state_slot.has_value(); }) return p.state_slot == std::optional<std::uint16_t>(kNone16);
        return false;
      },
      item.params);
}

}  // namespace

// An index past the end of `hits` sorts with key 0 instead of being read, and stays in the list;
// gather_hit_entries drops such indices. With sort keys {5, 9, 5}, the indices {0, 1, 2} become
// {1, 0, 2}.
void sort_hit_indices_by_z(std::span<const BehaviorTarget> hits, std::vector<std::uint64_t>& indices) {
  auto z = [&](std::uint64_t k) { return k < hits.size() ? hits[k].sort_key : 0; };
  std::stable_sort(indices.begin(), indices.end(), [&](std::uint64_t a, std::uint64_t b) { return z(a) > z(b); });
}

void sort_hit_pairs_by_z(std::vector<std::pair<BehaviorTarget, std::uint16_t>>& pairs) {
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first.sort_key > b.first.sort_key; });
}

// Entries before `from` are not touched, and a `from` at or past the end changes nothing.
// Positions and raw object indices share one key range: with order {4, 2}, hits on objects 4, 2
// and 7 get keys 0, 1 and 7 and end up as 7, 2, 4.
void sort_template_hits(std::vector<BehaviorTarget>& hits, std::size_t from, std::span<const std::uint64_t> order) {
  if (from >= hits.size()) return;
  std::map<std::uint64_t, std::uint64_t> position;
  // An object listed twice in `order` keeps its first position.
  for (std::uint64_t k = 0; k < order.size(); ++k) position.emplace(order[k], k);
  auto key = [&](const BehaviorTarget& hit) {
    const auto found = position.find(hit.object);
    return found == position.end() ? hit.object : found->second;
  };
  std::stable_sort(hits.begin() + static_cast<std::ptrdiff_t>(from), hits.end(),
                   [&](const BehaviorTarget& a, const BehaviorTarget& b) { return key(a) > key(b); });
}

// Indices past the end are dropped without a placeholder. The result lines up with that of
// gather_hit_groups for the same indices only if `hits` and `groups` have the same length.
std::vector<BehaviorTarget> gather_hit_entries(std::span<const BehaviorTarget> hits,
                                               std::span<const std::uint64_t> indices) {
  std::vector<BehaviorTarget> out;
  for (std::uint64_t k : indices)
    if (k < hits.size()) out.push_back(hits[k]);
  return out;
}

std::vector<std::uint16_t> gather_hit_groups(std::span<const std::uint16_t> groups,
                                             std::span<const std::uint64_t> indices) {
  std::vector<std::uint16_t> out;
  for (std::uint64_t k : indices)
    if (k < groups.size()) out.push_back(groups[k]);
  return out;
}

std::pair<std::vector<BehaviorTarget>, std::vector<std::uint16_t>> unzip_hit_pairs(
    std::span<const std::pair<BehaviorTarget, std::uint16_t>> pairs) {
  std::pair<std::vector<BehaviorTarget>, std::vector<std::uint16_t>> out;
  for (const auto& [hit, group] : pairs) {
    out.first.push_back(hit);
    out.second.push_back(group);
  }
  return out;
}

std::vector<GroupEntry> list_group_configurations(const std::map<std::uint64_t, GroupConfig>& groups) {
  std::vector<GroupEntry> entries;
  for (const auto& [object, config] : groups) entries.push_back(GroupEntry{object, config.group, 0});
  return entries;
}

void sort_configurations_deepest_first(std::span<const json> objects, std::vector<GroupEntry>& entries) {
  sort_entries_by_depth(objects, entries, true);
}

void sort_by_object_depth(std::span<const json> objects, std::vector<GroupEntry>& entries) {
  sort_entries_by_depth(objects, entries, false);
}

// A page flow is decided first and returns early, so the clip rule below is not applied to it; a
// flow without pages has no members.
std::vector<bool> group_member_objects(const GroupEntry& entry,
                                       const std::map<std::uint64_t, std::vector<PageFlowPage>>& pages,
                                       const std::map<std::uint64_t, GroupConfig>& groups,
                                       const std::vector<std::vector<std::uint64_t>>& children) {
  std::vector<bool> members(children.size(), false);
  if (const auto flow = pages.find(entry.object); flow != pages.end()) {
    for (const PageFlowPage& page : flow->second) mark_object_subtree(children, page.second, members);
    return members;
  }
  mark_object_subtree(children, entry.object, members);
  const auto config = groups.find(entry.object);
  // The clip's own object is taken out only for its configuration entry. An entry of kind 1 on the
  // same object keeps it as a member.
  if (entry.kind == 0 && config != groups.end() && config->second.kind == GroupKind::Clip && entry.object < members.size())
    members[entry.object] = false;
  return members;
}

// The results are indices into the whole of `items`, not offsets from `start`. The scan ends with
// the shorter of the two lists, so items without an owner record are not considered.
std::vector<std::uint64_t> owner_items_with_pending_slot(std::span<const DrawItem> items, std::size_t start,
                                                          std::span<const std::uint64_t> owners, std::uint64_t object) {
  std::vector<std::uint64_t> found;
  for (std::size_t k = start; k < items.size() && k < owners.size(); ++k) {
    if (owners[k] == object && has_pending_slot(items[k])) found.push_back(k);
  }
  return found;
}

// A lone series leaves its name out even if it has one. Bind "t", point 3 gives "t.3" for one
// series, and "t.1.3" for an unnamed series 1 of two.
std::string chart_point_bind_name(std::string_view bind, std::size_t series_count,
                                  const std::optional<std::string>& series_name, std::size_t series_index,
                                  std::uint64_t point) {
  std::string name(bind);
  if (series_count > 1) name += "." + (series_name ? *series_name : std::to_string(series_index));
  return name + "." + std::to_string(point);
}

// Stopping at the first gap keeps `ids[i]` the id of point i. If point 2 of 4 has no bind, `ids`
// holds two entries and `missing` is set; a count of zero gives an empty list with `missing`
// false.
ChartPointBinds chart_point_binds(std::string_view bind, std::size_t series_count,
                                  const std::optional<std::string>& series_name, std::size_t series_index,
                                  std::uint64_t point_count,
                                  const std::map<std::string, std::uint16_t, std::less<>>& bind_ids) {
  ChartPointBinds out;
  for (std::uint64_t i = 0; i < point_count; ++i) {
    const auto found = bind_ids.find(chart_point_bind_name(bind, series_count, series_name, series_index, i));
    if (found == bind_ids.end()) {
      out.missing = true;
      break;
    }
    out.ids.push_back(found->second);
  }
  return out;
}

// Presence decides, not content: an empty but given name is returned as it is.
std::optional<std::string> bind_name_or_property_target(std::optional<std::string> name, const json& object,
                                                        std::string_view type) {
  if (name) return name;
  return bind_property_target(object, type);
}

std::optional<std::string> generated_visible_name_if_target(std::optional<std::string> name, std::uint64_t index,
                                                            const std::set<std::uint64_t>& targets) {
  if (name) return name;
  if (targets.contains(index)) return "__obj" + std::to_string(index) + "_visible";
  return std::nullopt;
}

// If several slots match without regard to case, the first one wins.
std::int64_t template_slot_by_name(const TemplateRecord& record, std::string_view name) {
  for (std::size_t k = 0; k < record.slots.size(); ++k)
    if (eq_ignore_ascii_case(record.slots[k].name, name)) return static_cast<std::int64_t>(k);
  return -1;
}

std::optional<std::uint64_t> hit_name_index(std::string_view name) {
  constexpr std::string_view prefix = "__hit_";
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  // Refusing leading zeros gives each number a single spelling: "__hit_0" and "__hit_7" are
  // accepted, "__hit_07" is not.
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap silently.
    // 18446744073709551615 still passes; with a last digit of 6 the limit falls to
    // 1844674407370955160, one below the value reached, and the name is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The index is built once, before any item changes. That holds because the loop replaces only the
// params of items and never adds, removes or moves one.
void link_component_placeholders(std::span<const std::string> record_names, std::span<const json> objects,
                                 std::span<const std::uint64_t> owners, std::vector<DrawItem>& items) {
  const RecordObjects found(objects, owners, items.size());
  std::vector<std::uint64_t> placeholders;
  for (const std::string& record : record_names) {
    const std::optional<std::uint64_t> object = found.object_of(record);
    if (!object) continue;
    placeholders.clear();
    for (std::size_t k : found.items_of(*object))
      if (has_pending_slot(items[k])) placeholders.push_back(k);
    if (placeholders.empty()) continue;
    // The same key under which the component member lists the component of this name.
    const std::uint32_t key = fnv1a32(record);
    // Taken from the first pending item of any kind, even one that is not a fill and so stays as
    // it is. With pending items 4 and 6, each fill among them gets 5 and the same key.
    const auto paint_after = static_cast<std::uint32_t>(placeholders.front() + 1);
    for (std::uint64_t k : placeholders)
      if (std::holds_alternative<FillRect>(items[k].params))
        items[k].params = DrawInstances{paint_after, key};
  }
}

void push_command_run(std::vector<VisibilitySpec>& runs, std::span<const DrawItem> items, std::size_t a,
                      std::size_t b, DrawBox fallback) {
  // Both ends are clamped, so a range beyond the list shrinks instead of reading past it. With 10
  // items, 8 to 14 gives first 8 and count 2, while 12 to 14 gives first 10 and count 0. An empty
  // run is still appended. The count is narrowed to 16 bits, so the caller has to keep the length
  // within 65535.
  const std::size_t end = std::min(b, items.size());
  const std::size_t first = std::min(a, end);
  const std::optional<DrawBox> bounds = draw_items_bounds(items.subspan(first, end - first));
  runs.push_back(VisibilitySpec{static_cast<std::uint32_t>(first), static_cast<std::uint16_t>(end - first),
                                rect16_of(bounds.value_or(fallback))});
}

// Groups {0, 0, 1, 0} with `group_count` 2 give group 0 the runs (first 0, count 2) and (first 3,
// count 1), and group 1 the run (first 2, count 1). A group without commands keeps an empty list,
// so the result can be indexed by group.
std::vector<std::vector<VisibilitySpec>> group_command_runs(std::span<const std::uint16_t> command_groups,
                                                            std::span<const DrawItem> items,
                                                            std::size_t group_count) {
  std::vector<std::vector<VisibilitySpec>> runs(group_count);
  const std::size_t count = std::min(command_groups.size(), items.size());
  for (std::size_t c = 0; c < count;) {
    const std::uint16_t group = command_groups[c];
    // Also guards the access to `runs[group]` below. A skipped command still interrupts its
    // neighbours: the same group on both sides of it yields two runs.
    if (group >= group_count) {
      ++c;
      continue;
    }
    // The length cap keeps the count within the 16 bits push_command_run stores. 70000 consecutive
    // commands of one group become runs of 65535 and 4465, the second starting where the first
    // ended.
    std::size_t end = c + 1;
    while (end < count && command_groups[end] == group && end - c < 0xFFFF) ++end;
    push_command_run(runs[group], items, c, end, items[c].box);
    c = end;
  }
  return runs;
}

}  // namespace kav
