/*
 * Moves the context from the old command numbers to positions in the paint order, where perm[old]
 * is the new position. The indices are checked first, then behavior targets, binds, properties,
 * the command set and the command groups are renumbered. Next the visibility effects are cut into
 * consecutive runs, which records the ids each old group now has. The target references are
 * rebuilt last because they need that record.
 */
#include "compiler/scene/context/scene_context.h"

#include <algorithm>

#include "compiler/scene/context/context_codes.h"
#include "compiler/scene/context/context_internal.h"

// Carries the paint order into the context: every command reference is
// renumbered, and a visibility group whose commands are no longer consecutive
// is split into one group per run, the pieces after the first taking new ids.

namespace kav {

namespace {

// Checked before anything changes, so that a bad index leaves the context whole.
Result<void> check_commands(const SceneContext& context, std::span<const std::uint64_t> perm,
                            std::uint64_t count) {
  // The renumbering below indexes perm without a bounds test, so each kind of command number it
  // looks up has to be tested here. The size comes first: an index below count is only usable if
  // perm is that long.
  if (perm.size() < count)
    return std::unexpected(context_internal_error(
        "the paint order has " + std::to_string(perm.size()) + " positions for " +
        std::to_string(count) + " draw commands"));
  const std::uint64_t limit = count;
  auto bad = [&](std::uint64_t command) {
    return std::unexpected(context_internal_error(
        "draw command " + std::to_string(command) + " is outside the " + std::to_string(count) +
        " commands of the paint order"));
  };
  for (const BehaviorTarget& target : context.behavior_targets)
    if (target.command && *target.command >= limit) return bad(*target.command);
  for (const BindRecord& bind : context.binds)
    for (std::uint32_t t : bind.targets)
      if (t >= limit) return bad(t);
  for (const auto& [command, bindings] : context.command_properties)
    if (command >= limit) return bad(command);
  for (std::uint64_t command : context.command_set)
    if (command >= limit) return bad(command);
  // An empty effect names no command and is passed over. The sum is taken in 64 bits so it cannot
  // wrap, and the error names the last command of the range: first 4 with count 3 against a limit
  // of 6 reports 6.
  for (const RenderEffect& effect : context.effects)
    if (effect.command_count != 0 &&
        static_cast<std::uint64_t>(effect.first_command) + effect.command_count > limit)
      return bad(static_cast<std::uint64_t>(effect.first_command) + effect.command_count - 1);
  // References of other kinds number other things, so they are not held to the command limit.
  for (const TargetRef& ref : context_target_ref_list(context))
    if (ref.kind == context.codes.effect_kind.command && ref.target >= limit) return bad(ref.target);
  return {};
}

}  // namespace

Result<std::optional<Diagnostic>> context_visibility_groups(
    SceneContext& context, std::span<const std::uint64_t> perm, std::uint64_t count) {
  // An internal error comes back as the unexpected value, running out of group ids as a diagnostic
  // inside a successful result, and success as an empty optional.
  if (auto ok = check_commands(context, perm, count); !ok) return std::unexpected(ok.error());
  auto p32 = [&](std::uint64_t command) { return static_cast<std::uint32_t>(perm[command]); };

  for (BehaviorTarget& target : context.behavior_targets)
    if (target.command) target.command = p32(*target.command);
  for (BindRecord& bind : context.binds) {
    for (std::uint32_t& t : bind.targets) t = p32(t);
    // Renumbering can break the ascending order, so it is restored; repeated targets are kept.
    std::stable_sort(bind.targets.begin(), bind.targets.end());
  }
  // The map is built anew because keys can trade places: with 3 and 10 swapped, rekeying in place
  // would overwrite one entry before it was moved.
  std::map<std::uint32_t, std::vector<PropertyBinding>> properties;
  for (auto& [command, bindings] : context.command_properties)
    properties.insert_or_assign(p32(command), std::move(bindings));
  context.command_properties = std::move(properties);
  std::set<std::uint64_t> command_set;
  for (std::uint64_t command : context.command_set) command_set.insert(perm[command]);
  context.command_set = std::move(command_set);

  if (!context.command_groups.empty()) {
    // An empty list stays empty. A shorter one is padded with the none mark, so that each command
    // has a group to carry to its new position.
    context.command_groups.resize(count, kNone16);
    std::vector<std::uint16_t> moved(count, kNone16);
    for (std::uint64_t i = 0; i < count; ++i)
      if (perm[i] < count) moved[perm[i]] = context.command_groups[i];
    context.command_groups = std::move(moved);
  }

  std::vector<RenderEffect> taken = std::move(context.effects);
  context.effects.clear();
  std::uint32_t next_id = 0;
  // New ids start above the highest id in use, found before any split, so a piece cannot take the
  // id of a later group. The counter has 32 bits because one past 0xFFFF must still fit.
  for (const RenderEffect& effect : taken) next_id = std::max<std::uint32_t>(next_id, effect.group + 1u);
  std::map<std::uint32_t, std::vector<std::uint32_t>> group_map;
  std::vector<std::uint32_t> positions;
  for (const RenderEffect& effect : taken) {
    // With no positions the loop below would emit no piece, and the group would vanish along with
    // its id.
    if (effect.command_count == 0) {
      context.effects.push_back(effect);
      group_map[effect.group] = {effect.group};
      continue;
    }
    positions.clear();
    for (std::uint32_t k = 0; k < effect.command_count; ++k)
      positions.push_back(p32(static_cast<std::uint64_t>(effect.first_command) + k));
    std::sort(positions.begin(), positions.end());
    std::vector<std::uint32_t>& ids = group_map[effect.group];
    ids.clear();
    std::size_t run_start = 0;
    // The loop runs one step past the last index so that the final run is closed too. Positions 4,
    // 5, 9 close a run of two at i = 2, which keeps the old id, and a run of one at i = 3, which
    // takes a new id.
    for (std::size_t i = 1; i <= positions.size(); ++i) {
      if (i < positions.size() && positions[i] == positions[i - 1] + 1) continue;
      std::uint32_t id = effect.group;
      if (run_start != 0) {
        // The limit matters only when a split needs another id; an unsplit group with id 0xFFFF
        // passes.
        if (next_id > 0xFFFF)
          return Diagnostic(make_diagnostic(
              kVisGroupsCode, "composite paint order exceeds the visibility group id range"));
        id = next_id++;
      }
      // Each piece copies the whole effect, so only its range and id differ from the source.
      RenderEffect piece = effect;
      piece.first_command = positions[run_start];
      piece.command_count = static_cast<std::uint16_t>(i - run_start);
      piece.group = static_cast<std::uint16_t>(id);
      context.effects.push_back(piece);
      ids.push_back(id);
      run_start = i;
    }
  }

  const std::uint8_t command_kind = context.codes.effect_kind.command;
  const std::uint8_t vis_group = context.codes.effect_kind.vis_group;
  context_rebuild_target_refs(
      context, [&](std::uint8_t kind, std::uint32_t target, std::vector<std::uint32_t>& out) {
        if (kind == command_kind) {
          out.push_back(p32(target));
        } else if (kind == vis_group) {
          // A reference to a split group becomes one per piece, so the bind still reaches all its
          // commands. A group with no effect keeps its number.
          auto it = group_map.find(target);
          if (it == group_map.end())
            out.push_back(target);
          else
            out.insert(out.end(), it->second.begin(), it->second.end());
        } else {
          out.push_back(target);
        }
      });
  return std::optional<Diagnostic>{};
}

}  // namespace kav
