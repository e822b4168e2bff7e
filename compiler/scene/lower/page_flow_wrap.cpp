// Wrap copies of cyclic page flows. A page flow that wraps around shows, while the user drags
// past its last page, the first page again (and the other way round). The runtime does this
// with two copies of the pages, one a full cycle ahead and one a full cycle behind, each in
// a transform group of its own under the page flow's group; the copies' commands and hit
// entries are duplicates of the pages' ones, every bind that drives a page command drives
// its copies too, and every visibility group over page commands (the page flow's own and its
// ancestors' among them) gets a twin over the copies.

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <span>
#include <tuple>

#include <nlohmann/json.hpp>

#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/lowering_orderings.h"

namespace kav {

namespace {

/// A box no offset moves out of the 16-bit plane.
constexpr Rect16 kUnboundedBox{-32768, -32768, 32767, 32767};

struct WrapSources {
  std::vector<std::size_t> commands;
  std::vector<std::size_t> hits;
};

WrapSources wrap_sources(const LoweringState& state, const std::vector<bool>& members) {
  WrapSources sources;
  for (std::size_t c = 0; c < state.items.size(); ++c)
    if (state.owners[c] < members.size() && members[state.owners[c]]) sources.commands.push_back(c);
  const auto& hits = state.context.behavior_targets;
  for (std::size_t h = 0; h < hits.size(); ++h)
    if (hits[h].object < members.size() && members[hits[h].object]) sources.hits.push_back(h);
  return sources;
}

bool wrap_tables_full(LoweringState& state, std::uint64_t flow, const WrapSources& sources) {
  const SceneContext& context = state.context;
  std::size_t actions = 0;
  for (std::size_t h : sources.hits) actions += context.behavior_targets[h].behavior_count;
  const bool full = context.transform_groups.size() + 2 > 0xFFFF ||
                    context.behavior_targets.size() + 2 * sources.hits.size() > 0xFFFF ||
                    context.behaviors.size() + 2 * actions > 0xFFFF ||
                    state.items.size() + 2 * sources.commands.size() > 0xFFFFFFFFu;
  if (full)
    scene_table_diagnostic(Error{ErrorKind::OutOfRange,
                                 object_json_path(flow) + " cannot wrap: its copies overflow the scene's tables", 0},
                           flow, state.diagnostics, state.in.path);
  return full;
}

/// Every visibility group over copied commands gets a twin over their copies, so a copy
/// shows exactly when its original does: a page's hidden parts stay hidden in the copies,
/// and hiding the page flow, or anything that holds it, hides the copies with it. A group
/// that also holds commands outside the pages (the page flow's own, or an ancestor's) gets
/// its twin over the copied part alone.
void copy_wrap_visibility_groups(SceneContext& context, std::span<const DrawItem> items,
                                 const std::map<std::uint64_t, std::uint32_t>& copy_of, std::size_t group_count,
                                 std::vector<std::pair<std::uint16_t, std::uint16_t>>& group_copies) {
  std::uint32_t next = static_cast<std::uint32_t>(context.effects.size());
  for (const RenderEffect& effect : context.effects) next = std::max<std::uint32_t>(next, effect.group + 1u);
  for (std::size_t g = 0; g < group_count && g < context.effects.size(); ++g) {
    const RenderEffect effect = context.effects[g];
    const std::uint64_t end = std::uint64_t{effect.first_command} + effect.command_count;
    auto copied = copy_of.lower_bound(effect.first_command);
    if (copied == copy_of.end() || copied->first >= end) continue;
    // The originals are copied in command order, so those of one group have consecutive copies.
    const std::uint32_t first = copied->second;
    std::uint32_t count = 0;
    bool consecutive = true;
    for (; copied != copy_of.end() && copied->first < end; ++copied, ++count)
      consecutive = consecutive && copied->second == first + count;
    if (!consecutive || next > 0xFFFE) continue;
    RenderEffect copy = effect;
    copy.first_command = first;
    copy.command_count = static_cast<std::uint16_t>(count);
    if (count != effect.command_count && first + count <= items.size())
      if (const std::optional<DrawBox> bounds = draw_items_bounds(items.subspan(first, count)))
        copy.bounds = rect16_of(*bounds);
    copy.group = static_cast<std::uint16_t>(next++);
    context.effects.push_back(copy);
    group_copies.emplace_back(effect.group, copy.group);
  }
}

/// One copy of the pages, `offset` pixels along the axis, in a new group under `flow_group`.
void add_wrap_copy(LoweringState& state, std::uint64_t flow, std::uint16_t flow_group, bool vertical,
                   std::int64_t offset, const WrapSources& sources,
                   std::vector<std::pair<std::uint64_t, std::uint32_t>>& command_copies,
                   std::vector<std::pair<std::uint16_t, std::uint16_t>>& group_copies) {
  SceneContext& context = state.context;
  auto push_offset = [&](std::int64_t value) -> std::optional<std::uint16_t> {
    StateSlot slot;
    slot.value = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
    Result<std::uint16_t> pushed = context_push_state_slot(context, slot, kOrderTransform);
    if (!pushed) scene_table_diagnostic(pushed.error(), flow, state.diagnostics, state.in.path);
    return pushed ? std::optional(*pushed) : std::nullopt;
  };
  const std::optional<std::uint16_t> state_x = push_offset(vertical ? 0 : offset);
  const std::optional<std::uint16_t> state_y = push_offset(vertical ? offset : 0);
  if (!state_x || !state_y) return;
  const TransformGroup& parent = context.transform_groups[flow_group];
  context.transform_groups.push_back(TransformGroup{parent.viewport, kUnboundedBox, parent.origin_x, parent.origin_y,
                                                    flow_group, *state_x, *state_y, 0});
  const auto group = static_cast<std::uint16_t>(context.transform_groups.size() - 1);
  auto copy_group = [&](std::uint16_t original) { return original == flow_group ? group : original; };

  const std::size_t group_count = context.effects.size();
  std::map<std::uint64_t, std::uint32_t> copy_of;
  for (std::size_t c : sources.commands) {
    const auto copy = static_cast<std::uint32_t>(state.items.size());
    state.items.push_back(state.items[c]);
    state.owners.push_back(state.owners[c]);
    context.command_groups.push_back(copy_group(context.command_groups[c]));
    command_copies.emplace_back(c, copy);
    copy_of.emplace(c, copy);
  }
  copy_wrap_visibility_groups(context, state.items, copy_of, group_count, group_copies);
  for (std::size_t h : sources.hits) {
    BehaviorTarget hit = context.behavior_targets[h];
    const std::size_t first = context.behaviors.size();
    for (std::size_t k = hit.first_behavior; k < std::size_t{hit.first_behavior} + hit.behavior_count; ++k) {
      context.behaviors.push_back(context.behaviors[k]);
      context.behavior_links.push_back(context.behavior_links[k]);
    }
    hit.first_behavior = static_cast<std::uint16_t>(first);
    hit.copy = 1;
    context.behavior_targets.push_back(hit);
    context.target_groups.push_back(copy_group(context.target_groups[h]));
  }
}

/// Hit entries front to back again, their groups alongside.
void reorder_hits_after_copies(SceneContext& context) {
  std::vector<std::pair<BehaviorTarget, std::uint16_t>> pairs;
  pairs.reserve(context.behavior_targets.size());
  for (std::size_t h = 0; h < context.behavior_targets.size(); ++h)
    pairs.emplace_back(context.behavior_targets[h],
                       h < context.target_groups.size() ? context.target_groups[h] : kNone16);
  sort_hit_pairs_by_z(pairs);
  std::tie(context.behavior_targets, context.target_groups) = unzip_hit_pairs(pairs);
}

}  // namespace

void add_page_flow_wrap_copies(LoweringState& state, const std::vector<std::vector<std::uint64_t>>& children) {
  SceneContext& context = state.context;
  context.command_groups.resize(state.items.size(), kNone16);
  context.target_groups.resize(context.behavior_targets.size(), kNone16);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> command_copies;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> group_copies;
  bool copied = false;
  for (const auto& [flow, config] : collect_wrapping_page_flows(state.groups)) {
    const auto pages = state.page_map.find(flow);
    if (pages == state.page_map.end() || pages->second.size() != config.page_count) continue;  // not all found
    // The group's number after the context ordered the groups.
    const auto container = context.navigation_containers.find(flow);
    if (container == context.navigation_containers.end() || container->second.id >= context.transform_groups.size())
      continue;
    const std::uint16_t flow_group = container->second.id;
    const std::vector<bool> members = group_member_objects(GroupEntry{flow, flow_group, 0}, state.page_map,
                                                          state.groups, children);
    const WrapSources sources = wrap_sources(state, members);
    if (wrap_tables_full(state, flow, sources)) continue;
    const bool vertical = config.axis == "vertical";
    const Rect16 viewport = context.transform_groups[flow_group].viewport;
    const std::int64_t extent = vertical ? viewport.y1 - viewport.y0 : viewport.x1 - viewport.x0;
    const std::int64_t cycle = std::int64_t{config.page_count} * extent;
    add_wrap_copy(state, flow, flow_group, vertical, cycle, sources, command_copies, group_copies);
    add_wrap_copy(state, flow, flow_group, vertical, -cycle, sources, command_copies, group_copies);
    copied = true;
  }
  if (!copied) return;
  context_add_copy_references(context, command_copies, group_copies);
  reorder_hits_after_copies(context);
}

}  // namespace kav
