#pragma once
// Small operations the stages of scene lowering share: the orderings of hit entries and
// group entries, gathers and filters over the draw list and the context's tables, the names
// of callbacks and chart points, template slots looked up by name, and the turning of
// component placeholders into instance markers. Every ordering is stable: equal keys keep
// their relative order.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/draw_item.h"
#include "compiler/scene/lower/runtime_objects.h"
#include "compiler/scene/lower/scene_ir.h"

namespace kav {

struct GroupConfig;

/// Hit entries by their paint position (`sort_key`), front (highest) first.
void sort_hit_indices_by_z(std::span<const BehaviorTarget> hits, std::vector<std::uint64_t>& indices);
/// (hit entry, hit group) pairs by the entry's paint position, front first.
void sort_hit_pairs_by_z(std::vector<std::pair<BehaviorTarget, std::uint16_t>>& pairs);
/// The hits from `from` to the end by their object's authored position (its place in
/// `object_order`; an object the order does not hold is its own key), last authored first.
void sort_template_hits(std::vector<BehaviorTarget>& hits, std::size_t from,
                        std::span<const std::uint64_t> object_order);

[[nodiscard]] std::vector<BehaviorTarget> gather_hit_entries(std::span<const BehaviorTarget> hits,
                                                             std::span<const std::uint64_t> indices);
[[nodiscard]] std::vector<std::uint16_t> gather_hit_groups(std::span<const std::uint16_t> groups,
                                                           std::span<const std::uint64_t> indices);
/// The hit entries and their groups again, in pair order.
[[nodiscard]] std::pair<std::vector<BehaviorTarget>, std::vector<std::uint16_t>> unzip_hit_pairs(
    std::span<const std::pair<BehaviorTarget, std::uint16_t>> pairs);

/// One object that gathers others into a transform group: kind 0 for a group configuration
/// (clip, page flow, stack view, drawer), 1 for the other groups of the group stage.
struct GroupEntry {
  std::uint64_t object = 0;
  std::uint16_t group = 0;
  std::uint8_t kind = 0;
  friend bool operator==(const GroupEntry&, const GroupEntry&) = default;
};

/// One entry of kind 0 per configuration, in ascending object index.
[[nodiscard]] std::vector<GroupEntry> list_group_configurations(const std::map<std::uint64_t, GroupConfig>& groups);
/// Configuration entries by the depth of their object, deepest first.
void sort_configurations_deepest_first(std::span<const nlohmann::json> objects, std::vector<GroupEntry>& entries);
/// Group entries by the depth of their object, shallowest first.
void sort_by_object_depth(std::span<const nlohmann::json> objects, std::vector<GroupEntry>& entries);
/// The objects that belong to the group of `entry`, one flag per object (`children` from
/// object_children): below one of its pages for a page flow, else below its object (a
/// clip's own object excluded).
[[nodiscard]] std::vector<bool> group_member_objects(const GroupEntry& entry,
                                                     const std::map<std::uint64_t, std::vector<PageFlowPage>>& pages,
                                                     const std::map<std::uint64_t, GroupConfig>& groups,
                                                     const std::vector<std::vector<std::uint64_t>>& children);

/// Items from `start` owned by `object` whose state slot is present and still 0xFFFF.
[[nodiscard]] std::vector<std::uint64_t> owner_items_with_pending_slot(std::span<const DrawItem> items,
                                                                        std::size_t start,
                                                                        std::span<const std::uint64_t> owners,
                                                                        std::uint64_t object);

/// The bind name of one point of a chart: "<bind>.<point>" for one series, else
/// "<bind>.<series name, or its index when it has none>.<point>". Chart lowering names the
/// binds with it and chart_point_binds finds them by it.
[[nodiscard]] std::string chart_point_bind_name(std::string_view bind, std::size_t series_count,
                                                const std::optional<std::string>& series_name,
                                                std::size_t series_index, std::uint64_t point);
/// The bind ids of a chart's points: "<bind>.<i>" for one series, else
/// "<bind>.<series>.<i>" (the series index when it has no name). A missing name ends the
/// list and sets `missing`.
struct ChartPointBinds {
  std::vector<std::uint16_t> ids;
  bool missing = false;
  friend bool operator==(const ChartPointBinds&, const ChartPointBinds&) = default;
};
[[nodiscard]] ChartPointBinds chart_point_binds(std::string_view bind, std::size_t series_count,
                                                const std::optional<std::string>& series_name,
                                                std::size_t series_index, std::uint64_t point_count,
                                                const std::map<std::string, std::uint16_t, std::less<>>& bind_ids);

/// An explicit name when given, else the object's property bind for its type.
[[nodiscard]] std::optional<std::string> bind_name_or_property_target(std::optional<std::string> name,
                                                                      const nlohmann::json& object,
                                                                      std::string_view type);
/// `name` when given, else "__obj<N>_visible" when the object is an action target.
[[nodiscard]] std::optional<std::string> generated_visible_name_if_target(std::optional<std::string> name,
                                                                          std::uint64_t index,
                                                                          const std::set<std::uint64_t>& targets);

/// The position of the template slot named `name`, ASCII letters compared without case; -1
/// when none matches.
[[nodiscard]] std::int64_t template_slot_by_name(const TemplateRecord& record, std::string_view name);

/// Appends the run of items a to b - 1 (b - a at most 65535): first command a, count b - a,
/// and the bounds of those items, or `fallback` when the run holds none.
void push_command_run(std::vector<VisibilitySpec>& runs, std::span<const DrawItem> items, std::size_t a,
                      std::size_t b, DrawBox fallback);
/// For each transform group, its commands (`command_groups[c]` names the group) split into
/// runs of consecutive indices, each at most 65535 long and carrying its items' bounds.
/// Commands without a group (0xFFFF) or naming a group past `group_count` belong to none.
[[nodiscard]] std::vector<std::vector<VisibilitySpec>> group_command_runs(std::span<const std::uint16_t> command_groups,
                                                                          std::span<const DrawItem> items,
                                                                          std::size_t group_count);
/// N of a generated object name "__hit_<N>", N written canonically (plain digits, no
/// leading zero); none for any other name.
[[nodiscard]] std::optional<std::uint64_t> hit_name_index(std::string_view name);
/// Turns each runtime property record's placeholder fills into instance markers: the
/// record's object (named `name`, or unnamed and called "__hit_<N>") owns items whose state
/// slot is still 0xFFFF; every such fill_rect becomes a draw_instances keyed by the FNV-1a of
/// the record name, painted after the first such item.
void link_component_placeholders(std::span<const std::string> record_names, std::span<const nlohmann::json> objects,
                                 std::span<const std::uint64_t> owners, std::vector<DrawItem>& items);

}  // namespace kav
