/*
 * Rewrites the transform group table so that a parent precedes its children, then renumbers the
 * places that hold a group number. Walks up the parent chains give the new order, its inverse
 * gives each old group its new number, and that map is applied to the context and to the caller's
 * three lists. A second entry point leaves the numbers alone and widens the target references, so
 * that whatever refers to a copied command or visibility group also refers to its copies.
 */
#include "compiler/scene/context/scene_context.h"

#include "compiler/scene/context/context_internal.h"

// Two late passes after the paint order: transform groups are put after
// their parents (the runtime applies offsets in table order, parents first),
// and references to copied commands and groups are made to cover the copies.

namespace kav {

namespace {

// Visits `group` and its parent chain without recursion: parents are placed
// before children; in a parent cycle, the group the walk entered by comes last.
void visit_transform_group(std::size_t group, const std::vector<TransformGroup>& groups,
                           std::vector<bool>& on_path, std::vector<bool>& done,
                           std::vector<std::size_t>& order) {
  std::vector<std::size_t> chain;
  std::size_t current = group;
  const std::size_t n = groups.size();
  // The climb stops at a root, at a group already placed, or at one met on this same climb, so a
  // parent cycle cannot loop forever. Unwinding the chain from the back then places the topmost
  // ancestor first.
  while (current < n && !done[current] && !on_path[current]) {
    on_path[current] = true;
    chain.push_back(current);
    const std::uint16_t parent = groups[current].parent;
    // The no-parent mark becomes n, which fails the range test above, so it is never used as an
    // index.
    current = parent == kNone16 ? n : parent;
  }
  while (!chain.empty()) {
    const std::size_t g = chain.back();
    chain.pop_back();
    // Clearing the mark leaves on_path all false for the next walk, which shares the vector.
    on_path[g] = false;
    if (!done[g]) {
      done[g] = true;
      order.push_back(g);
    }
  }
}

}  // namespace

void context_order_transform_groups(SceneContext& context,
                                    std::vector<std::uint16_t>& command_groups,
                                    std::vector<std::uint16_t>& target_groups,
                                    std::vector<std::uint16_t>& object_groups,
                                    std::span<const std::uint16_t> seeds) {
  const std::size_t n = context.transform_groups.size();
  if (n < 2) return;
  std::vector<std::size_t> visiting;
  std::vector<bool> listed(n, false);
  // Seeds choose which chains are walked first; those out of range or repeated are dropped. The
  // other groups follow by number, so order ends up holding each of the n groups once.
  for (std::uint16_t seed : seeds) {
    if (seed < n && !listed[seed]) {
      listed[seed] = true;
      visiting.push_back(seed);
    }
  }
  for (std::size_t g = 0; g < n; ++g)
    if (!listed[g]) visiting.push_back(g);
  std::vector<bool> on_path(n, false);
  std::vector<bool> done(n, false);
  std::vector<std::size_t> order;
  order.reserve(n);
  for (std::size_t g : visiting) visit_transform_group(g, context.transform_groups, on_path, done, order);

  bool identity = true;
  std::vector<std::uint16_t> renumber(n);
  for (std::size_t position = 0; position < n; ++position) {
    // This is the inverse of order: for order 1, 2, 0 it sets renumber[1] = 0, renumber[2] = 1 and
    // renumber[0] = 2.
    renumber[order[position]] = static_cast<std::uint16_t>(position);
    identity = identity && order[position] == position;
  }
  // Returning here skips map, so numbers outside the table stay as they are; a real reorder turns
  // them into kNone16.
  if (identity) return;
  auto map = [&](std::uint16_t g) -> std::uint16_t { return g < n ? renumber[g] : kNone16; };

  std::vector<TransformGroup> table;
  table.reserve(n);
  for (std::size_t old : order) {
    TransformGroup group = context.transform_groups[old];
    // The copied parent is still an old number and must go through the same map as the outside
    // references.
    group.parent = map(group.parent);
    table.push_back(group);
  }
  context.transform_groups = std::move(table);
  // The three lists must be separate vectors unless empty: each is mapped in place, and a second
  // pass would renumber new numbers.
  for (std::uint16_t& g : command_groups) g = map(g);
  for (std::uint16_t& g : target_groups) g = map(g);
  for (std::uint16_t& g : object_groups) g = map(g);
  for (auto& [object, container] : context.navigation_containers) container.id = map(container.id);
  for (DynamicPosition& entry : context.dynamic_positions) entry.group = map(entry.group);
  for (auto& [key, pairs] : context.group_pairs)
    for (auto& [a, b] : pairs) {
      a = map(a);
      b = map(b);
    }
  const auto& a = context.codes.action;
  for (Behavior& behavior : context.behaviors) {
    if (behavior.action != a.set_page && behavior.action != a.stack_push &&
        behavior.action != a.stack_pop && behavior.action != a.drawer_open &&
        behavior.action != a.drawer_close)
      continue;
    // For these five actions the upper 16 bits of mode hold a group number; the lower 16 are put
    // back unchanged.
    const auto high = map(static_cast<std::uint16_t>(behavior.mode >> 16));
    behavior.mode = static_cast<std::uint32_t>(high) << 16 | (behavior.mode & 0xFFFF);
  }
  for (TargetRef& ref : context.target_refs) {
    // A target of 0x10000 or more would lose its upper bits in the cast and be taken for a low
    // group number.
    if (ref.kind == context.codes.effect_kind.transform_group && ref.target < 0x10000)
      ref.target = map(static_cast<std::uint16_t>(ref.target));
  }
}

void context_add_copy_references(
    SceneContext& context,
    std::span<const std::pair<std::uint64_t, std::uint32_t>> command_copies,
    std::span<const std::pair<std::uint16_t, std::uint16_t>> group_copies) {
  std::map<std::uint32_t, std::vector<std::uint32_t>> commands;
  // Sources are filed under their low 32 bits, the width of a reference target.
  for (const auto& [source, copy] : command_copies)
    commands[static_cast<std::uint32_t>(source)].push_back(copy);
  std::map<std::uint32_t, std::vector<std::uint32_t>> groups;
  for (const auto& [source, copy] : group_copies) groups[source].push_back(copy);
  if (commands.empty() && groups.empty()) return;
  const std::uint8_t command_kind = context.codes.effect_kind.command;
  const std::uint8_t vis_group = context.codes.effect_kind.vis_group;
  context_rebuild_target_refs(
      context, [&](std::uint8_t kind, std::uint32_t target, std::vector<std::uint32_t>& out) {
        out.push_back(target);
        // Only command and visibility group references gain copies; a reference of another kind is
        // passed on alone, even if its number equals a copied source.
        const auto* copies = kind == command_kind ? &commands : kind == vis_group ? &groups : nullptr;
        if (!copies) return;
        if (auto it = copies->find(target); it != copies->end())
          out.insert(out.end(), it->second.begin(), it->second.end());
      });
}

}  // namespace kav
