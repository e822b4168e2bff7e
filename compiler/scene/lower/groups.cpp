// After the walk: visibility groups for the runtime objects, the paint order, the
// state-bound marking with the draw-list passes, the static bake, action targets, hit order
// and the transform groups of clipping containers. Every walk over parents is bounded by the
// object count.

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/checks/object_visuals.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/project/pass_options.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/lowering_orderings.h"
#include "compiler/scene/lower/registry_bake_sources.h"
#include "compiler/scene/lower/runtime_objects.h"
#include "compiler/scene/paint/paint_order.h"
#include "compiler/support/json_access.h"

namespace kav {

namespace {

using nlohmann::json;

/// The runs of consecutive commands among `commands` (ascending), each at most 65535 long.
std::vector<VisibilitySpec> command_runs(const LoweringState& state, std::span<const std::uint64_t> commands,
                                         DrawBox rect) {
  std::vector<VisibilitySpec> runs;
  for (std::size_t i = 0; i < commands.size();) {
    std::size_t j = i + 1;
    while (j < commands.size() && commands[j] == commands[j - 1] + 1 && j - i < 0xFFFF) ++j;
    push_command_run(runs, state.items, commands[i], commands[j - 1] + 1, rect);
    i = j;
  }
  if (runs.empty()) runs.push_back(VisibilitySpec{static_cast<std::uint32_t>(state.items.size()), 0, rect16_of(rect)});
  return runs;
}

void report_context(LoweringState& state, const Error& error, std::uint64_t index) {
  scene_table_diagnostic(error, index, state.diagnostics, state.in.path);
}

void build_visibility_groups(LoweringState& state, const std::vector<std::vector<std::uint64_t>>& children) {
  // Each object's commands are gathered once, so that a group reads only its own subtree's
  // objects and commands, not the whole scene's.
  std::vector<std::vector<std::uint64_t>> commands_of(state.objects.size());
  for (std::size_t c = 0; c < state.items.size() && c < state.owners.size(); ++c)
    if (state.owners[c] < commands_of.size()) commands_of[state.owners[c]].push_back(c);
  std::vector<bool> members(state.objects.size());
  std::vector<std::uint64_t> pending;
  std::vector<std::uint64_t> subtree;
  std::vector<std::uint64_t> commands;
  for (const NamedObject& named : state.named) {
    // The named object and everything below it, each object once, so a parent cycle ends the walk.
    pending.assign(1, named.index);
    subtree.clear();
    commands.clear();
    while (!pending.empty()) {
      const std::uint64_t k = pending.back();
      pending.pop_back();
      if (k >= members.size() || members[k]) continue;
      members[k] = true;
      subtree.push_back(k);
      commands.insert(commands.end(), commands_of[k].begin(), commands_of[k].end());
      if (k < children.size())
        for (std::uint64_t child : children[k]) pending.push_back(child);
    }
    for (std::uint64_t k : subtree) members[k] = false;
    std::sort(commands.begin(), commands.end());
    const std::vector<VisibilitySpec> runs = command_runs(state, commands, named.rect);
    const std::optional<std::string_view> name =
        named.name.empty() ? std::nullopt : std::optional<std::string_view>(named.name);
    Result<std::uint16_t> slot =
        context_bind_visible(state.context, name, named.initially_visible ? 1 : 0, runs, named.index);
    if (!slot) {
      report_context(state, slot.error(), named.index);
      continue;
    }
    state.visibility_slots.insert_or_assign(named.index, *slot);
    state.context.visibility_slots.insert_or_assign(named.index, *slot);
  }
}

/// A fill whose colour can change at run time must not hide what lies under it.
void clear_unstable_opaque_fills(LoweringState& state) {
  std::set<std::uint16_t> theme_slots;
  for (const auto& [token, slot] : state.context.theme_slots) theme_slots.insert(slot);
  for (std::size_t c = 0; c < state.items.size(); ++c) {
    auto* fill = std::get_if<FillRect>(&state.items[c].params);
    if (fill == nullptr || !fill->opaque) continue;
    // A theme token keeps its colour until the application changes the theme, but a fill
    // that a property effect also drives changes with that effect.
    const bool unstable_slot = fill->state_slot && !theme_slots.contains(*fill->state_slot);
    if (unstable_slot || state.context.command_properties.contains(c)) fill->opaque = false;
  }
}

/// Hit entries: z from the object order, gating by the nearest visibility group above the
/// object, then the stable order front to back.
void order_hit_entries(LoweringState& state) {
  std::vector<std::uint64_t> position(state.objects.size(), 0);
  for (std::size_t j = 0; j < state.object_order.size(); ++j)
    if (state.object_order[j] < position.size()) position[state.object_order[j]] = j;
  auto& hits = state.context.behavior_targets;
  for (BehaviorTarget& hit : hits) {
    const std::uint64_t z = hit.object < position.size() ? position[hit.object] : 0;
    if (z > 0xFFFF) {
      report_context(state, Error{ErrorKind::OutOfRange, object_json_path(hit.object) + " paints at position " +
                                                             std::to_string(z) + "; hit order keeps at most 65536",
                                  0},
                     hit.object);
      continue;
    }
    hit.sort_key = static_cast<std::uint16_t>(z);
    std::optional<std::uint64_t> current = hit.object < state.objects.size() ? std::optional(hit.object) : std::nullopt;
    for (std::size_t steps = 0; current && steps < state.objects.size(); ++steps) {
      if (auto gate = state.visibility_slots.find(*current); gate != state.visibility_slots.end()) {
        hit.slot = gate->second;
        break;
      }
      current = object_parent(state.objects, *current);
    }
  }
  std::vector<std::uint64_t> order(hits.size());
  std::iota(order.begin(), order.end(), 0);
  sort_hit_indices_by_z(hits, order);
  state.context.target_groups.resize(hits.size(), kNone16);
  std::vector<BehaviorTarget> new_hits = gather_hit_entries(hits, order);
  std::vector<std::uint16_t> new_groups = gather_hit_groups(state.context.target_groups, order);

  // Rebuild the action table in hit order; a hit whose object has an enabled owner first
  // asks for that owner's enabled state.
  std::vector<Behavior> behaviors;
  std::vector<BehaviorLink> links;
  std::map<std::uint64_t, std::uint64_t> moved;  // old action position -> new
  std::uint16_t guards = 0;
  for (BehaviorTarget& hit : new_hits) {
    const std::size_t first = behaviors.size();
    if (auto owner = context_enabled_ancestor(state.context, state.objects, hit.object)) {
      ActionRecord guard = context_enabled_bind_ref(state.context, owner->first, owner->second, guards++);
      behaviors.push_back(std::move(guard.behavior));
      links.push_back(guard.link);
    }
    for (std::size_t k = hit.first_behavior; k < hit.first_behavior + hit.behavior_count; ++k) {
      moved[k] = behaviors.size();
      behaviors.push_back(state.context.behaviors[k]);
      links.push_back(state.context.behavior_links[k]);
    }
    if (behaviors.size() > 0xFFFF) {
      report_context(state, Error{ErrorKind::OutOfRange, "the scene needs more actions than the 65535 that fit a "
                                                         "16-bit index", 0}, hit.object);
      return;
    }
    hit.first_behavior = static_cast<std::uint16_t>(first);
    hit.behavior_count = static_cast<std::uint16_t>(behaviors.size() - first);
  }
  // Actions no hit entry owns keep their place after the others.
  for (std::size_t k = 0; k < state.context.behaviors.size(); ++k) {
    if (moved.contains(k)) continue;
    moved[k] = behaviors.size();
    behaviors.push_back(state.context.behaviors[k]);
    links.push_back(state.context.behavior_links[k]);
  }
  state.context.behaviors = std::move(behaviors);
  state.context.behavior_links = std::move(links);
  state.context.behavior_targets = std::move(new_hits);
  state.context.target_groups = std::move(new_groups);
  std::map<std::uint64_t, ActionOrigin> origins;
  for (auto& [action, origin] : state.context.action_origins)
    origins.insert_or_assign(moved.contains(action) ? moved[action] : action, std::move(origin));
  state.context.action_origins = std::move(origins);
  for (NavTargetRef& ref : state.context.pending_nav_targets)
    if (moved.contains(ref.action)) ref.action = moved[ref.action];
}

/// Every object that opens a transform group, with that group: the objects whose position is
/// bound at run time, and the group configurations (an object with both keeps its
/// configuration's group, the inner one, for what lies below it).
std::map<std::uint64_t, std::uint16_t> transform_group_objects(const LoweringState& state) {
  std::map<std::uint64_t, std::uint16_t> group_of;
  for (const DynamicPosition& entry : state.context.dynamic_positions) group_of.insert_or_assign(entry.object, entry.group);
  for (const auto& [object, config] : state.groups) group_of.insert_or_assign(object, config.group);
  return group_of;
}

/// The parent group of the group that `object` opens: the group of the nearest enclosing
/// object that opens one. A page flow moves only its pages: a group below one of its other
/// children lies in the page flow's subtree yet outside its group, so that subtree would
/// lead to two different parents; that is refused with "KAVC-RS-TRANSFORM-PARENT".
std::uint16_t enclosing_transform_group(LoweringState& state, std::uint64_t object,
                                        const std::map<std::uint64_t, std::uint16_t>& group_of) {
  std::optional<std::uint64_t> above = object_parent(state.objects, object);
  for (std::size_t steps = 0; above && steps < state.objects.size(); ++steps) {
    const auto found = group_of.find(*above);
    if (found == group_of.end()) {
      above = object_parent(state.objects, *above);
      continue;
    }
    if (const auto pages = state.page_map.find(*above); pages != state.page_map.end()) {
      const bool in_page = std::any_of(pages->second.begin(), pages->second.end(), [&](const auto& page) {
        return object_in_subtree(state.objects, object, page.second);
      });
      if (!in_page) {
        state.diagnostics.push_back(object_diagnostic(lower_codes::kTransformParent,
                                                      object_json_path(object) +
                                                          ": transform subtree has conflicting parents",
                                                      object, object_json_path(object), std::nullopt, state.in.path));
        return kNone16;
      }
    }
    return found->second;
  }
  return kNone16;
}

/// The transform groups of objects whose position is bound at run time, after the
/// configuration groups: shallowest first, so that a moving object inside another keeps its
/// own group; each group's parent is the group of the nearest enclosing group object.
void assign_dynamic_position_members(LoweringState& state, const std::vector<std::vector<std::uint64_t>>& children) {
  std::vector<GroupEntry> entries;
  for (const DynamicPosition& moving : state.context.dynamic_positions)
    entries.push_back(GroupEntry{moving.object, moving.group, 1});
  sort_by_object_depth(state.objects, entries);
  const std::map<std::uint64_t, std::uint16_t> group_of = transform_group_objects(state);
  std::vector<bool> members(state.objects.size());
  for (const GroupEntry& entry : entries) {
    if (entry.object >= state.objects.size() || entry.group >= state.context.transform_groups.size()) continue;
    std::fill(members.begin(), members.end(), false);
    mark_object_subtree(children, entry.object, members);
    for (std::size_t c = 0; c < state.items.size(); ++c)
      if (members[state.owners[c]]) state.context.command_groups[c] = entry.group;
    auto& hits = state.context.behavior_targets;
    for (std::size_t h = 0; h < hits.size(); ++h)
      if (hits[h].object < members.size() && members[hits[h].object]) state.context.target_groups[h] = entry.group;
    state.context.transform_groups[entry.group].parent = enclosing_transform_group(state, entry.object, group_of);
  }
}

/// The transform groups of clipping containers: their members' commands and hits, their
/// extents and their parents. Deepest groups first, so each command joins its innermost group.
void assign_group_members(LoweringState& state, const std::vector<std::vector<std::uint64_t>>& children) {
  auto& command_groups = state.context.command_groups;
  command_groups.assign(state.items.size(), kNone16);
  state.context.target_groups.resize(state.context.behavior_targets.size(), kNone16);
  std::vector<GroupEntry> entries = list_group_configurations(state.groups);
  sort_configurations_deepest_first(state.objects, entries);
  const std::map<std::uint64_t, std::uint16_t> group_of = transform_group_objects(state);
  // Each object's innermost group: deeper groups come first and keep what they mark.
  auto& object_groups = state.context.object_groups;
  object_groups.assign(state.objects.size(), kNone16);
  for (const GroupEntry& entry : entries) {
    const std::uint64_t object = entry.object;
    const GroupConfig& config = state.groups.at(object);
    const std::vector<bool> members = group_member_objects(entry, state.page_map, state.groups, children);
    for (std::size_t k = 0; k < members.size(); ++k)
      if (members[k] && object_groups[k] == kNone16) object_groups[k] = config.group;
    TransformGroup& group = state.context.transform_groups[config.group];
    for (std::size_t c = 0; c < state.items.size(); ++c) {
      const std::uint64_t owner = state.owners[c];
      if (!members[owner]) continue;
      if (command_groups[c] == kNone16) command_groups[c] = config.group;
      const json& member = state.objects[owner];
      if (object_has_shadow(member) || object_has_outline(member)) {
        const DrawBox box = state.items[c].box;
        group.box = Rect16{std::min(group.box.x0, box.x1), std::min(group.box.y0, box.y1),
                           std::max(group.box.x1, box.x2), std::max(group.box.y1, box.y2)};
      }
    }
    auto& hits = state.context.behavior_targets;
    for (std::size_t h = 0; h < hits.size(); ++h)
      if (hits[h].object < members.size() && members[hits[h].object] && state.context.target_groups[h] == kNone16)
        state.context.target_groups[h] = config.group;
    group.parent = enclosing_transform_group(state, object, group_of);
  }
}

/// The command ranges of the disabled-overlay groups, which paint after their subtree.
std::set<std::uint64_t> overlay_commands(const LoweringState& state) {
  std::set<std::uint16_t> enabled;
  for (const auto& [object, slot] : state.context.enabled_slots) enabled.insert(slot);
  std::set<std::uint64_t> after;
  for (const RenderEffect& group : state.context.effects)
    if (group.match_value == 0u && enabled.contains(group.slot))
      for (std::uint32_t k = 0; k < group.command_count; ++k) after.insert(group.first_command + k);
  return after;
}

std::optional<Diagnostic> paint(LoweringState& state, const std::set<std::uint64_t>& after) {
  std::expected<PaintOrderMap, Diagnostic> map = assign_paint_order(
      state.objects, state.object_order, 0, after, state.items, state.owners, state.ranges, state.context);
  if (!map) return std::move(map.error());
  // The command map of the passes and the bake names positions in this list: it follows the
  // new order too.
  if (*map)
    for (CommandMapEntry& entry : state.command_map)
      if (entry.kept && entry.position < (*map)->size()) entry.position = (**map)[entry.position];
  return std::nullopt;
}

}  // namespace

std::optional<Diagnostic> build_groups_and_paint_order(LoweringState& state) {
  context_register_enabled_binds(state.context);
  build_visibility_groups(state, visibility_children(state.objects));
  bind_tab_indicators(state);
  clear_unstable_opaque_fills(state);
  if (std::optional<Diagnostic> failed = paint(state, state.after_children)) return failed;
  return mark_state_bound_commands(state);
}

void check_dynamic_declarations_used(LoweringState& state) {
  // An object whose lowering was refused generates nothing: the refusal is its finding, and
  // an unused declaration would only follow from it.
  std::set<std::uint64_t> refused;
  for (const Diagnostic& diagnostic : state.diagnostics)
    if (diagnostic.severity == Severity::Error && diagnostic.object_index) refused.insert(*diagnostic.object_index);
  for (std::uint64_t i = 0; i < state.objects.size(); ++i) {
    if (state.in_template[i] || state.hidden[i] || refused.contains(i)) continue;
    const json* declarations = json_member(state.objects[i], "__kav_dynamic");
    if (declarations == nullptr || !declarations->is_object()) continue;
    for (const auto& [key, entry] : declarations->items()) {
      if (state.context.bind_ids.contains("__obj" + std::to_string(i) + "_" + key)) continue;
      state.diagnostics.push_back(object_diagnostic(
          lower_codes::kDynamicUnused, "bounded dynamic " + key + " did not generate a runtime property for this object",
          i, object_json_path(i, key), key, state.in.path));
    }
  }
}

std::optional<Diagnostic> finish_groups(LoweringState& state) {
  // The bake paints from the scene's resources and stores its tile among them: a lowering
  // without a resource registry has neither, so it bakes nothing.
  if (state.in.passes.static_bake && state.resources != nullptr) {
    const RegistryBakeSources sources(*state.resources);
    std::vector<BakedImage> baked_images;
    StaticBakeInput input{state.items,
                          state.owners,
                          state.ranges,
                          state.context,
                          state.in.root,
                          state.runtime,
                          state.scene_w,
                          state.scene_h,
                          state.in.profile,
                          sources,
                          state.res_refs,
                          baked_images,
                          state.resources->next_image_id,
                          state.command_map,
                          state.diagnostics};
    const std::size_t findings_before = state.diagnostics.size();
    std::expected<std::optional<std::string>, Diagnostic> baked = state.services.passes.bake_static_scene(input);
    if (!baked) return std::move(baked.error());
    for (std::size_t k = findings_before; k < state.diagnostics.size(); ++k)
      state.diagnostics[k] = diagnostic_with_file(std::move(state.diagnostics[k]), state.in.path);
    state.static_bake = std::move(*baked);
    register_baked_images(*state.resources, baked_images, state.res_refs);
  }
  if (Result<void> resolved = resolve_action_targets(state.context, state.diagnostics, state.in.path); !resolved)
    state.diagnostics.push_back(
        diagnostic_with_file(make_diagnostic(lower_codes::kInternal, resolved.error().message), state.in.path));
  order_hit_entries(state);
  state.page_map =
      collect_page_flow_pages(state.groups, state.objects, state.diagnostics, state.in.path, state.context.written_names);
  check_page_flow_placement(state);
  const auto children = object_children(state.objects);
  assign_group_members(state, children);
  assign_dynamic_position_members(state, children);
  const std::vector<std::uint16_t> seeds = transform_group_seeds(state);
  context_order_transform_groups(state.context, state.context.command_groups, state.context.target_groups,
                                 state.context.object_groups, seeds);
  add_page_flow_wrap_copies(state, children);
  context_link_behaviors(state.context);
  if (std::optional<Diagnostic> failed = paint(state, overlay_commands(state))) return failed;
  context_link_behaviors(state.context);
  state.context.command_groups.resize(state.items.size(), kNone16);
  state.context.target_groups.resize(state.context.behavior_targets.size(), kNone16);
  return std::nullopt;
}

}  // namespace kav
