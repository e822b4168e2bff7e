// State-bound marking and the draw-list passes: one working record per command, refined
// with what runtime state reaches (visibility groups, effects, hit entries, moving objects,
// overlays and runtime ancestors), handed to the passes, and — when they dropped or merged
// commands — the draw list, its owners, the object command ranges and every command
// position the context stores rewritten through the index map the passes return.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/project/pass_options.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/screen_background.h"
#include "compiler/support/json_access.h"

namespace kav {

namespace {

using nlohmann::json;

/// The passes never see more than this many commands (they leave longer lists alone), and
/// the runtime-ancestor lists of one list never hold more than kAncestorBudget entries: a
/// scene past either is kept as it is, which is always a correct draw list.
constexpr std::size_t kPassCommandLimit = 8192;
constexpr std::size_t kAncestorBudget = std::size_t{1} << 22;

/// Per object: whether it or an ancestor moves, and its nearest runtime ancestor-or-self.
/// Resolved once per object, parents first, so deep chains cost linear time.
struct AncestorFacts {
  std::vector<std::int8_t> moving;                      // -1 unknown
  std::vector<std::optional<std::uint64_t>> runtime_up;  // nearest runtime object at or above
  std::vector<bool> resolved;
  std::vector<bool> on_chain;  // the chain being resolved; cleared before it returns
};

void resolve_ancestors(const LoweringState& state, const std::set<std::uint64_t>& moving_set, AncestorFacts& facts,
                       std::uint64_t object) {
  std::vector<std::uint64_t> chain;
  std::optional<std::uint64_t> current = object;
  while (current && !facts.resolved[*current] && !facts.on_chain[*current]) {
    facts.on_chain[*current] = true;
    chain.push_back(*current);
    current = object_parent(state.objects, *current);
  }
  for (const std::uint64_t k : chain) facts.on_chain[k] = false;
  // A chain that closed on itself (a parent cycle, which the scene checks refuse before
  // lowering) is read as if the object where it closed had no parent.
  constexpr std::uint64_t kNothing = UINT64_MAX;
  std::uint64_t above = current && facts.resolved[*current] ? *current : kNothing;
  while (!chain.empty()) {
    const std::uint64_t k = chain.back();
    chain.pop_back();
    const bool above_moving = above != kNothing && facts.moving[above] == 1;
    facts.moving[k] = moving_set.contains(k) || above_moving ? 1 : 0;
    if (state.runtime[k])
      facts.runtime_up[k] = k;
    else if (above != kNothing)
      facts.runtime_up[k] = facts.runtime_up[above];
    facts.resolved[k] = true;
    above = k;
  }
}

std::vector<std::uint32_t> runtime_ancestors(const LoweringState& state, const AncestorFacts& facts,
                                             std::uint64_t object) {
  std::vector<std::uint32_t> chain;
  std::set<std::uint64_t> seen;
  for (std::optional<std::uint64_t> k = facts.runtime_up[object]; k && seen.insert(*k).second;) {
    chain.push_back(static_cast<std::uint32_t>(*k));
    const std::optional<std::uint64_t> parent = object_parent(state.objects, *k);
    k = parent && facts.resolved[*parent] ? facts.runtime_up[*parent] : std::nullopt;
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

/// Carries dropped and moved commands into the context's command-keyed tables.
void remap_context_commands(SceneContext& context, const std::vector<CommandMapEntry>& map) {
  auto kept = [&](std::uint64_t c) { return c < map.size() && map[c].kept; };
  auto to = [&](std::uint64_t c) { return static_cast<std::uint32_t>(map[c].position); };
  for (RenderEffect& effect : context.effects) {
    std::optional<std::uint32_t> first;
    std::uint32_t count = 0;
    for (std::uint32_t k = 0; k < effect.command_count; ++k) {
      const std::uint64_t c = static_cast<std::uint64_t>(effect.first_command) + k;
      if (!kept(c)) continue;
      if (!first) first = to(c);
      ++count;
    }
    effect.first_command = first.value_or(0);
    effect.command_count = static_cast<std::uint16_t>(first ? count : 0);
  }
  std::map<std::uint32_t, std::vector<PropertyBinding>> properties;
  for (auto& [command, bindings] : context.command_properties)
    if (kept(command)) properties.insert_or_assign(to(command), std::move(bindings));
  context.command_properties = std::move(properties);
  context.target_pool.clear();
  for (BindRecord& bind : context.binds) {
    std::vector<std::uint32_t> targets;
    for (std::uint32_t t : bind.targets)
      if (kept(t)) targets.push_back(to(t));
    bind.targets = std::move(targets);
    bind.pool_offset = context_pool_bytes(context);
    context.target_pool.insert(context.target_pool.end(), bind.targets.begin(), bind.targets.end());
  }
  for (BehaviorTarget& hit : context.behavior_targets)
    if (hit.command) hit.command = kept(*hit.command) ? std::optional(to(*hit.command)) : std::nullopt;
  std::set<std::uint64_t> decorations;
  for (std::uint64_t c : context.command_set)
    if (kept(c)) decorations.insert(to(c));
  context.command_set = std::move(decorations);
  const std::uint8_t command_kind = context.codes.effect_kind.command;
  context_rebuild_target_refs(context, [&](std::uint8_t kind, std::uint32_t target, std::vector<std::uint32_t>& out) {
    if (kind != command_kind) {
      out.push_back(target);
    } else if (kept(target)) {
      out.push_back(to(target));
    }
  });
}

}  // namespace

std::optional<Diagnostic> mark_state_bound_commands(LoweringState& state) {
  SceneContext& context = state.context;
  std::set<std::uint64_t> moving_set;
  for (const auto& [object, container] : context.navigation_containers) moving_set.insert(object);
  for (const DynamicPosition& entry : context.dynamic_positions) moving_set.insert(entry.object);

  PassOptions effective = state.in.passes;
  effective.static_bake = false;
  const bool navigation = std::any_of(state.objects.begin(), state.objects.end(), [](const json& object) {
    const std::string* type = json_field_str_ptr(object, "type");
    if (type == nullptr) return false;
    const std::string_view text = *type;
    return text == "drawer" || text == "page_flow" || text == "stackview";
  });
  // A background that changes at run time shows through wherever a fill of the authored
  // colour is removed, so no such fill counts as bare background.
  const bool dynamic_background = screen_background_is_dynamic(state.in.root);
  if (!moving_set.empty() || navigation || dynamic_background) effective.redundant_fill_cull = false;
  if (!effective.occlusion_cull && !effective.redundant_fill_cull && !effective.rect_merge) return std::nullopt;
  const std::size_t count = state.items.size();
  if (count == 0 || count > kPassCommandLimit) return std::nullopt;

  const json* background = json_member(state.in.root, "screen_bg");
  const auto parsed = parse_optional_color(background, state.pixel_format);
  const std::uint32_t screen_bg = parsed && *parsed ? (*parsed)->value : 0;
  std::vector<OptCommand> records = opt_command_from_draw_item(state.items, 0, screen_bg);
  if (dynamic_background)
    for (OptCommand& record : records) record.background_fill = false;

  std::set<std::uint64_t> referenced;
  std::vector<bool> covered(count, false);
  for (const RenderEffect& effect : context.effects) {
    if (effect.match_value && effect.command_count > 0) referenced.insert(effect.first_command);
    for (std::uint32_t k = 0; k < effect.command_count; ++k)
      if (effect.first_command + k < count) covered[effect.first_command + k] = true;
  }
  for (const TargetRef& ref : context_target_ref_list(context))
    if (ref.kind == context.codes.effect_kind.command && ref.target < count) referenced.insert(ref.target);
  std::set<std::uint64_t> hit_firsts;
  for (const BehaviorTarget& hit : context.behavior_targets)
    if (hit.object < state.ranges.size() && state.ranges[hit.object].flag != 0 && state.ranges[hit.object].count != 0)
      hit_firsts.insert(state.ranges[hit.object].first);

  AncestorFacts facts{std::vector<std::int8_t>(state.objects.size(), -1),
                      std::vector<std::optional<std::uint64_t>>(state.objects.size()),
                      std::vector<bool>(state.objects.size(), false),
                      std::vector<bool>(state.objects.size(), false)};
  std::size_t ancestor_entries = 0;
  for (std::size_t c = 0; c < count; ++c) {
    OptCommand& record = records[c];
    const std::uint64_t owner = state.owners[c];
    if (owner >= state.objects.size()) {
      return make_diagnostic(lower_codes::kInternal, "draw command " + std::to_string(c) + " has no owner object");
    }
    record.overlay = json_member(state.objects[owner], "__kav_overlay") ? 1 : 0;
    if (referenced.contains(c)) {
      record.dynamic = true;
      record.opaque = false;
    } else if (covered[c]) {
      record.opaque = false;
    }
    if (hit_firsts.contains(c)) record.dynamic = true;
    if (!facts.resolved[owner]) resolve_ancestors(state, moving_set, facts, owner);
    record.moving = facts.moving[owner] == 1;
    record.runtime_ancestors = runtime_ancestors(state, facts, owner);
    ancestor_entries += record.runtime_ancestors.size();
    if (ancestor_entries > kAncestorBudget) return std::nullopt;
  }

  std::expected<PassRun, Diagnostic> run = state.services.passes.run_command_passes(records, effective);
  if (!run) {
    state.diagnostics.push_back(diagnostic_with_file(std::move(run.error()), state.in.path));
    return std::nullopt;
  }
  if (run->limit_refused) return std::nullopt;
  state.pass_counts = run->counts;
  const std::vector<CommandMapEntry>& map = run->index_map;
  const bool unchanged = map.size() == count && std::all_of(map.begin(), map.end(), [&](const CommandMapEntry& e) {
                           return e.kept && e.position == static_cast<std::uint64_t>(&e - map.data());
                         });
  if (unchanged) return std::nullopt;
  if (map.size() != count)
    return make_diagnostic(lower_codes::kInternal, "the draw-list passes mapped " + std::to_string(map.size()) +
                                                       " of " + std::to_string(count) + " commands");

  std::vector<DrawItem> items;
  std::vector<std::uint64_t> owners;
  for (const OptCommand& record : records) {
    if (record.source_index >= count)
      return make_diagnostic(lower_codes::kInternal, "a pass record names command " +
                                                         std::to_string(record.source_index));
    DrawItem item = state.items[record.source_index];
    if (std::holds_alternative<FillRect>(item.params) || std::holds_alternative<FillRoundRect>(item.params))
      item.box = DrawBox{record.x1, record.y1, record.x2, record.y2};
    items.push_back(std::move(item));
    owners.push_back(state.owners[record.source_index]);
  }
  state.items = std::move(items);
  state.owners = std::move(owners);
  // A range keeps only its surviving commands, so that its count never reaches past them.
  for (ObjectCommandRange& range : state.ranges) {
    if (range.flag == 0) continue;
    if (range.first < count && map[range.first].kept) {
      std::uint16_t kept = 0;
      for (std::uint64_t c = range.first; c < std::uint64_t{range.first} + range.count && c < count; ++c)
        kept = static_cast<std::uint16_t>(kept + (map[c].kept ? 1 : 0));
      range.first = static_cast<std::uint32_t>(map[range.first].position);
      range.count = kept;
    } else {
      range = ObjectCommandRange{};
    }
  }
  remap_context_commands(context, map);
  state.command_map = map;
  return std::nullopt;
}

}  // namespace kav
