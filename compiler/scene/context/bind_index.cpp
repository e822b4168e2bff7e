/*
 * Keeps two linked tables in step: each bind entry names a slice of the target reference list, so
 * a pass that changes references rebuilds the list and the slices together. Sorting joins touching
 * effect pieces and redirects references to the surviving group; finishing then replaces group ids
 * in references with table positions. Sorting must come first, because after finishing a reference
 * holds a position while the group field holds a rank. Building the index gathers the entries,
 * draw commands and property bindings of a slot into one entry.
 */
#include "compiler/scene/context/scene_context.h"

#include <algorithm>
#include <tuple>

#include "compiler/scene/context/context_internal.h"
#include "compiler/scene/draw_item.h"

// The shared rebuild of target references, the merge of split visibility
// groups, their final order and numbering, and the regrouping of the bind
// index into one entry per state slot.

namespace kav {

// Calls expand for the references in each entry's slice and stores what it appends, sorted and
// without duplicates, as the entry's new slice. expand may append no target, one or several.
// Entries whose slices overlapped end up with separate copies.
void context_rebuild_target_refs(SceneContext& context, const TargetExpansion& expand) {
  const std::vector<TargetRef> old_refs = context.target_refs;
  std::vector<TargetRef> refs;
  refs.reserve(old_refs.size());
  std::vector<std::uint32_t> collected;
  for (BindIndexEntry& entry : context.bind_index) {
    // Both ends are clamped, so a slice that runs past the list is cut short and one that starts
    // past it becomes empty.
    const std::size_t begin = std::min<std::size_t>(entry.first_ref, old_refs.size());
    const std::size_t end =
        std::min<std::size_t>(static_cast<std::size_t>(entry.first_ref) + entry.ref_count,
                              old_refs.size());
    const auto start = static_cast<std::uint32_t>(refs.size());
    std::uint32_t total = 0;
    for (std::size_t i = begin; i < end; ++i) {
      // One pass per run of equal kinds; a kind in two separate runs is collected twice.
      if (i > begin && old_refs[i].kind == old_refs[i - 1].kind) continue;
      const std::uint8_t kind = old_refs[i].kind;
      collected.clear();
      for (std::size_t j = begin; j < end; ++j)
        if (old_refs[j].kind == kind) expand(kind, old_refs[j].target, collected);
      std::sort(collected.begin(), collected.end());
      collected.erase(std::unique(collected.begin(), collected.end()), collected.end());
      for (std::uint32_t target : collected) refs.push_back(TargetRef{target, kind});
      total += static_cast<std::uint32_t>(collected.size());
    }
    entry.first_ref = start;
    entry.ref_count = total;
  }
  context.target_refs = std::move(refs);
}

namespace {

using MergeKey = std::tuple<bool, std::uint32_t, std::uint64_t, std::uint16_t, std::uint8_t>;

// has_value is part of the key because value_or(0) alone would make an effect without a match
// value look like one that matches 0.
MergeKey merge_key(const RenderEffect& effect) {
  return {effect.match_value.has_value(), effect.match_value.value_or(0), effect.object,
          effect.slot, effect.matched};
}

// Only visibility group references are looked up; other kinds, and ids absent from the map, pass
// through unchanged. When two old ids in a slice map to one new id, the rebuild drops the
// duplicate.
void renumber_groups(SceneContext& context, const std::map<std::uint32_t, std::uint32_t>& map) {
  const std::uint8_t vis_group = context.codes.effect_kind.vis_group;
  context_rebuild_target_refs(
      context, [&](std::uint8_t kind, std::uint32_t target, std::vector<std::uint32_t>& out) {
        if (kind == vis_group) {
          if (auto it = map.find(target); it != map.end()) {
            out.push_back(it->second);
            return;
          }
        }
        out.push_back(target);
      });
}

}  // namespace

// Walks the effects by first command but keeps the survivors in their original table order; only
// merging changes the table. Group ids must be distinct, as the map holds one new id per old one.
void context_sort_render_effects(SceneContext& context) {
  std::vector<RenderEffect> effects = std::move(context.effects);
  context.effects.clear();
  std::vector<std::size_t> order(effects.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return effects[a].first_command < effects[b].first_command;
  });
  std::map<std::uint32_t, std::uint32_t> group_map;
  std::map<MergeKey, std::size_t> last_kept;
  std::vector<bool> removed(effects.size(), false);
  bool any_removed = false;
  for (std::size_t r : order) {
    RenderEffect& effect = effects[r];
    group_map[effect.group] = effect.group;
    // An empty piece is kept as it is. It must not enter last_kept either, or a piece starting at
    // the same command would merge into it.
    if (effect.command_count == 0) continue;
    const MergeKey key = merge_key(effect);
    auto it = last_kept.find(key);
    if (it != last_kept.end()) {
      RenderEffect& kept = effects[it->second];
      // A piece joins only if it starts exactly where the kept one ends and the joint count still
      // fits 16 bits. Commands 10-12 take a piece at 13 but not one at 14, and 65535 + 1 is
      // refused.
      if (effect.first_command == static_cast<std::uint64_t>(kept.first_command) +
                                      kept.command_count &&
          static_cast<std::uint32_t>(kept.command_count) + effect.command_count < 0x10000) {
        kept.command_count = static_cast<std::uint16_t>(kept.command_count + effect.command_count);
        kept.bounds.x0 = std::min(kept.bounds.x0, effect.bounds.x0);
        kept.bounds.y0 = std::min(kept.bounds.y0, effect.bounds.y0);
        kept.bounds.x1 = std::max(kept.bounds.x1, effect.bounds.x1);
        kept.bounds.y1 = std::max(kept.bounds.y1, effect.bounds.y1);
        removed[r] = true;
        any_removed = true;
        // The kept piece is never itself a removed one, so a chain of merges maps straight to the
        // first group and needs no second lookup.
        group_map[effect.group] = kept.group;
        continue;
      }
    }
    last_kept[key] = r;
  }
  for (std::size_t i = 0; i < effects.size(); ++i)
    if (!removed[i]) context.effects.push_back(std::move(effects[i]));
  if (any_removed) renumber_groups(context, group_map);
}

// Gives each effect two numbers: its group field becomes a rank that puts lower matched values
// first, while references to it become its position in the reordered table. The old ids are saved
// first because the ranks overwrite them.
void context_finish_effects(SceneContext& context) {
  std::vector<RenderEffect>& effects = context.effects;
  if (effects.empty()) return;
  std::vector<std::uint16_t> old_ids;
  old_ids.reserve(effects.size());
  for (const RenderEffect& effect : effects) old_ids.push_back(effect.group);

  std::vector<std::size_t> rank_order(effects.size());
  for (std::size_t i = 0; i < rank_order.size(); ++i) rank_order[i] = i;
  std::stable_sort(rank_order.begin(), rank_order.end(), [&](std::size_t a, std::size_t b) {
    return effects[a].matched < effects[b].matched;
  });
  for (std::size_t rank = 0; rank < rank_order.size(); ++rank)
    effects[rank_order[rank]].group = static_cast<std::uint16_t>(rank);

  std::vector<std::size_t> order(effects.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const RenderEffect& x = effects[a];
    const RenderEffect& y = effects[b];
    if (x.first_command != y.first_command) return x.first_command < y.first_command;
    // At the same start the longer group goes first, so it covers the commands of those after it.
    // The new rank settles what is left, which is why ranks are assigned before this sort.
    if (x.command_count != y.command_count) return x.command_count > y.command_count;
    return x.group < y.group;
  });
  std::map<std::uint32_t, std::uint32_t> group_map;
  std::vector<RenderEffect> ordered;
  ordered.reserve(effects.size());
  for (std::size_t position = 0; position < order.size(); ++position) {
    group_map[old_ids[order[position]]] = static_cast<std::uint32_t>(position);
    ordered.push_back(std::move(effects[order[position]]));
  }
  context.effects = std::move(ordered);
  renumber_groups(context, group_map);
}

namespace {

// What has been gathered for one slot. The range starts at its widest and only narrows, and the
// set drops repeated references and orders them by kind, then target.
struct SlotGroup {
  std::set<std::pair<std::uint8_t, std::uint32_t>> references;  // (kind, target)
  std::uint32_t minimum = 0;
  std::uint32_t maximum = kUnbounded;
  std::uint8_t kind = 0;
};

}  // namespace

Result<void> context_build_bind_index(SceneContext& context, std::span<const DrawItem> items,
                                      std::uint64_t scene_commands) {
  if (scene_commands > items.size())
    return std::unexpected(context_internal_error(
        "the scene command count is above the number of draw commands"));
  // Without existing entries nothing is built, even if commands have property bindings.
  if (context.bind_index.empty()) return {};
  const auto& c = context.codes;
  const std::vector<TargetRef>& refs = context.target_refs;
  std::map<std::uint16_t, SlotGroup> groups;
  // The first source to mention a slot fixes its kind; the kind passed by later ones is ignored.
  auto group_of = [&](std::uint16_t slot, std::uint8_t kind) -> SlotGroup& {
    auto [it, made] = groups.try_emplace(slot);
    if (made) it->second.kind = kind;
    return it->second;
  };
  for (const BindIndexEntry& entry : context.bind_index) {
    SlotGroup& group = group_of(entry.slot, entry.state_kind);
    group.minimum = std::max(group.minimum, entry.minimum);
    group.maximum = std::min(group.maximum, entry.maximum);
    const std::size_t begin = std::min<std::size_t>(entry.first_ref, refs.size());
    const std::size_t end = std::min<std::size_t>(
        static_cast<std::size_t>(entry.first_ref) + entry.ref_count, refs.size());
    for (std::size_t i = begin; i < end; ++i)
      group.references.emplace(refs[i].kind, refs[i].target);
  }
  // Caps at 100 only slots that already have an entry. Slots first met in the property loop below
  // are not in groups yet, so running this loop later would cap them too.
  for (std::size_t i = 0; i < scene_commands; ++i) {
    const auto slot = draw_item_state_slot(items[i]);
    if (!slot) continue;
    auto it = groups.find(*slot);
    if (it != groups.end() && draw_item_follows_value(items[i]))
      it->second.maximum = std::min<std::uint32_t>(it->second.maximum, 100);
  }
  for (const auto& [command, bindings] : context.command_properties) {
    // Stopping here relies on the bindings coming in ascending command order.
    if (command >= scene_commands) break;
    for (const PropertyBinding& binding : bindings) {
      SlotGroup& group = group_of(binding.slot, binding.effect == c.render_effect.color
                                                    ? static_cast<std::uint8_t>(c.state_kind.color)
                                                    : static_cast<std::uint8_t>(c.state_kind.value));
      if (binding.effect == c.render_effect.needle_angle)
        group.maximum = std::min<std::uint32_t>(group.maximum, 359);
      group.references.emplace(c.effect_kind.command, command);
    }
  }
  std::map<std::uint16_t, std::uint16_t> slot_binds;
  for (const BindRecord& bind : context.binds) slot_binds.insert_or_assign(bind.slot, bind.bind_id);

  std::vector<BindIndexEntry> index;
  std::vector<TargetRef> new_refs;
  // Slots come out in ascending order, and first_ref is read before the group's own references are
  // pushed. If the first slot has 2 references, the second slot's slice starts at 2.
  for (const auto& [slot, group] : groups) {
    auto bind = slot_binds.find(slot);
    index.push_back(BindIndexEntry{slot, bind == slot_binds.end() ? kNone16 : bind->second,
                                   group.kind, static_cast<std::uint32_t>(new_refs.size()),
                                   static_cast<std::uint32_t>(group.references.size()),
                                   group.minimum, group.maximum});
    for (const auto& [kind, target] : group.references)
      new_refs.push_back(TargetRef{target, kind});
  }
  context.bind_index = std::move(index);
  context.target_refs = std::move(new_refs);
  return {};
}

}  // namespace kav
