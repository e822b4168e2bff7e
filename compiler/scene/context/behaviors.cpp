/*
 * Fills the context's effect and action tables while objects are lowered. An effect gets a group
 * number equal to its index, a target reference to that group, and a share in the bind entry that
 * ties a slot to a run of references. An action goes into behaviors with a link at the same index,
 * and a behavior target covers a consecutive run of them for one object. Later calls may extend a
 * run while it still ends at the table's end. context_link_behaviors comes last, since it moves
 * the runs and rewrites their positions.
 */
#include "compiler/scene/context/scene_context.h"

#include "compiler/scene/context/context_internal.h"

// Render effects (groups of commands whose visibility follows a slot) and
// pointer behaviours (what a press, release, click or drag does to a bind),
// with the linker that regroups the action table in target order.

namespace kav {

namespace cd = context_detail;

namespace context_detail {

namespace {

/// Counts every object's targets again when their number changed outside these helpers (a
/// page flow's wrap copies, a test's own records); a reordering keeps the counts true.
void count_targets_per_object(SceneContext& context) {
  // Equal sizes are taken to mean the counts still hold, so code that removes a target and puts in
  // another must mend the counts itself, as context_add_behavior does.
  if (context.targets_counted == context.behavior_targets.size()) return;
  context.targets_per_object.clear();
  for (const BehaviorTarget& target : context.behavior_targets) ++context.targets_per_object[target.object];
  context.targets_counted = context.behavior_targets.size();
}

}  // namespace

// Finds the object's target whose run stops exactly at `end`, the place where the next action
// would go, so that the run can grow without a gap. The index returned holds until targets are
// erased or reordered.
std::optional<std::size_t> open_behavior_target(SceneContext& context, std::uint64_t object, std::size_t end) {
  count_targets_per_object(context);
  const auto counted = context.targets_per_object.find(object);
  if (counted == context.targets_per_object.end()) return std::nullopt;
  // Most objects have no target yet; one that has usually got it last, at the back.
  std::uint32_t left = counted->second;
  const auto& targets = context.behavior_targets;
  // `left` ends the scan once the object's last target has been seen, so an object with two
  // targets among hundreds does not cost a full pass. The decrement sits in the condition, which
  // lets the unsigned index reach 0 without wrapping in the body.
  for (std::size_t i = targets.size(); left > 0 && i-- > 0;) {
    if (targets[i].object != object) continue;
    // A run starting at 4 with 2 behaviors ends at 6, so it matches when the table holds 6
    // behaviors.
    if (static_cast<std::size_t>(targets[i].first_behavior) + targets[i].behavior_count == end) return i;
    --left;
  }
  return std::nullopt;
}

void push_behavior_target(SceneContext& context, const BehaviorTarget& target) {
  // Must come before the push: a recount made after it would already include the new target, and
  // the increment below would count it twice.
  count_targets_per_object(context);
  context.behavior_targets.push_back(target);
  ++context.targets_per_object[target.object];
  context.targets_counted = context.behavior_targets.size();
}

}  // namespace context_detail

namespace {

// The number is the index the next effect will get, so it has to be read before that effect is
// pushed.
std::uint16_t next_group(const SceneContext& context) {
  return static_cast<std::uint16_t>(context.effects.size());
}

}  // namespace

// Adds the effects to a slot and bind that exist already. Room for all of them is checked first,
// so a refusal adds none.
Result<void> context_add_render_effects(SceneContext& context, std::uint16_t bind_id,
                                        std::uint16_t slot, std::span<const EffectSpec> specs) {
  if (auto room = cd::check_effect_room(context, specs.size()); !room) return room;
  // Read before the references are pushed, so the bind entry covers exactly the new ones: with 5
  // references present and three specs it starts at 5 and counts 3.
  const std::uint32_t first = context_target_ref_count(context);
  for (const EffectSpec& spec : specs) {
    const std::uint16_t group = next_group(context);
    context.effects.push_back(RenderEffect{spec.match_value, kNoObject, spec.first_command, group,
                                           slot, spec.command_count, spec.bounds, 1});
    context_push_target_ref(context, group, context.codes.effect_kind.vis_group);
  }
  context_push_bind_entry(context, slot, bind_id, context.codes.state_kind.value, first,
                          static_cast<std::uint32_t>(specs.size()), 0, kUnbounded);
  return {};
}

Result<std::uint16_t> context_bind_effects(SceneContext& context, std::string_view name,
                                           std::uint8_t initial,
                                           std::span<const EffectSpec> specs) {
  // context_add_render_effects checks this again, but by then the slot and the bind exist; asking
  // here keeps a lack of room from leaving them behind.
  if (auto room = cd::check_effect_room(context, specs.size()); !room)
    return std::unexpected(room.error());
  auto slot = context_push_state_slot(context, cd::bind_slot(kSlotValue, initial), kOrderOrdinary);
  if (!slot) return slot;
  auto id = context_intern_bind(context, name, context.codes.bind_type.i32, *slot);
  if (!id) return std::unexpected(id.error());
  if (auto added = context_add_render_effects(context, *id, *slot, specs); !added)
    return std::unexpected(added.error());
  return slot;
}

// Works on a slot the caller has already made, and looks the bind's id up by name. Each effect
// here covers a single command.
Result<void> context_bind_effect_list(SceneContext& context, std::uint16_t slot,
                                      std::string_view name,
                                      std::span<const ListEffectSpec> specs) {
  if (auto room = cd::check_effect_room(context, specs.size()); !room) return room;
  const std::uint16_t first_group = next_group(context);
  for (const ListEffectSpec& spec : specs) {
    context.effects.push_back(RenderEffect{spec.match_value, kNoObject, spec.first_command,
                                           next_group(context), slot, 1, spec.bounds, 1});
  }
  // Pushed ahead of its references, so the present reference count is the index of the first one.
  context_push_bind_entry(context, slot, cd::find_bind_id(context, name),
                          context.codes.state_kind.value, context_target_ref_count(context),
                          static_cast<std::uint32_t>(specs.size()), 0, kUnbounded);
  // The effects above took consecutive groups, so counting up from first_group names them again:
  // with 4 effects beforehand and three specs, the groups are 4, 5 and 6.
  for (std::size_t i = 0; i < specs.size(); ++i)
    context_push_target_ref(context, static_cast<std::uint32_t>(first_group + i),
                            context.codes.effect_kind.vis_group);
  return {};
}

Result<std::uint16_t> context_bind_checked(SceneContext& context, std::string_view name,
                                           std::uint8_t initial, std::uint32_t first_command,
                                           std::uint16_t command_count, Rect16 bounds) {
  const auto& c = context.codes;
  if (auto room = cd::check_effect_room(context, 1); !room) return std::unexpected(room.error());
  auto slot = context_push_state_slot(context, cd::bind_slot(kSlotValue, initial), kOrderOrdinary);
  if (!slot) return slot;
  auto id = cd::add_named_bind(context, name, *slot, c.bind_type.i32);
  if (!id) return std::unexpected(id.error());
  const std::uint16_t group = next_group(context);
  // One effect with match value 1, so its commands go with the slot's value 1 and there is no
  // effect for 0.
  context.effects.push_back(
      RenderEffect{1u, kNoObject, first_command, group, *slot, command_count, bounds, 1});
  context_push_bind_entry(context, *slot, *id, c.state_kind.value,
                          context_target_ref_count(context), 1, 0, 1);
  context_push_target_ref(context, group, c.effect_kind.vis_group);
  return slot;
}

// Unlike the value binds above, these effects carry the object and no match value, and the name is
// optional: without one the slot still works, but its bind entry holds kNone16.
Result<std::uint16_t> context_bind_visible(SceneContext& context,
                                           std::optional<std::string_view> name,
                                           std::uint8_t initial,
                                           std::span<const VisibilitySpec> specs,
                                           std::uint64_t object) {
  const auto& c = context.codes;
  if (auto room = cd::check_effect_room(context, specs.size()); !room)
    return std::unexpected(room.error());
  StateSlot record = cd::bind_slot(kSlotVisible, 0);
  // The initial state goes into the visible field; the value passed to bind_slot stays 0.
  record.visible = initial;
  auto slot = context_push_state_slot(context, record, kOrderVisibility);
  if (!slot) return slot;
  std::uint16_t id = kNone16;
  if (name) {
    auto taken = cd::add_named_bind(context, *name, *slot, c.bind_type.visible);
    if (!taken) return std::unexpected(taken.error());
    id = *taken;
  }
  const std::uint32_t first = context_target_ref_count(context);
  for (const VisibilitySpec& spec : specs) {
    const std::uint16_t group = next_group(context);
    context.effects.push_back(RenderEffect{std::nullopt, object, spec.first_command, group, *slot,
                                           spec.command_count, spec.bounds, 0});
    context_push_target_ref(context, group, c.effect_kind.vis_group);
  }
  context_push_bind_entry(context, *slot, id, c.state_kind.visible, first,
                          static_cast<std::uint32_t>(specs.size()), 0, kUnbounded);
  return slot;
}

// Appends one action with its link and gives the object a target that covers it. A name that is
// not a registered bind adds nothing and still returns success, so callers cannot tell from the
// result whether an action was made.
Result<void> context_add_behavior(SceneContext& context, std::uint64_t object,
                                  std::string_view name, std::uint16_t slot, Rect16 hit_box,
                                  std::uint8_t event, std::uint8_t action, std::uint32_t argument,
                                  std::uint16_t route, ActionParams params) {
  auto id = context.bind_ids.find(name);
  if (id == context.bind_ids.end()) return {};
  if (auto room = cd::check_action_room(context, 1); !room) return room;
  const auto position = static_cast<std::uint16_t>(context.behaviors.size());
  // The link starts as the next position. context_link_behaviors later overwrites it for actions
  // other than call.
  context.behaviors.push_back(Behavior{std::move(params), std::string(name), argument,
                                       static_cast<std::uint16_t>(position + 1), id->second, event,
                                       action});
  std::uint16_t first = position;
  if (route == context.codes.behavior_route.range) {
    // A range behaviour joins the run the object's earlier behaviours end with.
    if (auto open = cd::open_behavior_target(context, object, position)) {
      auto& targets = context.behavior_targets;
      first = targets[*open].first_behavior;
      // The old target is taken out and a longer one pushed in its place, with the new hit box. If
      // the object's run is 4 to 5 and this action is 6, the new target starts at 4 and counts 3.
      // Erasing shifts the later targets down, so indexes found earlier no longer hold.
      targets.erase(targets.begin() + static_cast<std::ptrdiff_t>(*open));
      // The joined target comes back at the end, so the object keeps its count.
      if (--context.targets_per_object[object] == 0) context.targets_per_object.erase(object);
      // Matches the size after the erase, which spares push_behavior_target a full recount.
      context.targets_counted = targets.size();
    }
  }
  BehaviorTarget target;
  target.object = object;
  target.hit_box = hit_box;
  target.first_behavior = first;
  target.behavior_count = static_cast<std::uint16_t>(position + 1 - first);
  cd::push_behavior_target(context, target);
  // Links run parallel to behaviors; a missing one would make context_link_behaviors leave the
  // whole table as it is.
  context.behavior_links.push_back(BehaviorLink{slot, route});
  return {};
}

// Gives the object a click target with no bind, slot or action. Its run ends at the table's end,
// so context_button_behavior can extend it if no other action is added in between.
Result<void> context_add_behavior_anon(SceneContext& context, std::uint64_t object,
                                       Rect16 hit_box) {
  if (auto room = cd::check_action_room(context, 1); !room) return room;
  const auto position = static_cast<std::uint16_t>(context.behaviors.size());
  context.behaviors.push_back(Behavior{{}, std::nullopt, 0, position, kNone16,
                                       context.codes.event.click, context.codes.action.none});
  context.behavior_links.push_back(BehaviorLink{kNone16, 0});
  BehaviorTarget target;
  target.object = object;
  target.hit_box = hit_box;
  target.first_behavior = position;
  target.behavior_count = 1;
  cd::push_behavior_target(context, target);
  return {};
}

Result<void> context_toggle_behavior(SceneContext& context, std::uint64_t object,
                                     std::string_view name, std::uint16_t slot, Rect16 hit_box,
                                     std::string_view track_name, std::uint32_t off_color,
                                     std::uint32_t on_color, std::uint16_t track_slot) {
  // The track's bind must be registered before this call; otherwise no action is made and the call
  // still succeeds.
  auto track = context.bind_ids.find(track_name);
  if (track == context.bind_ids.end()) return {};
  const auto& c = context.codes;
  return context_add_behavior(context, object, name, slot, hit_box, c.event.click,
                              c.action.animate_toggle, 0, c.behavior_route.hit,
                              ToggleParams{track->second, off_color, on_color, track_slot});
}

Result<void> context_arc_behavior(SceneContext& context, std::uint64_t object,
                                  std::string_view name, std::uint16_t slot, Rect16 hit_box,
                                  std::uint16_t start_angle, std::uint16_t sweep) {
  const auto& c = context.codes;
  // Packs three fields: 2 in the low two bits, the start angle in the 9 bits from bit 2, the sweep
  // in the 9 bits from bit 11. Start 135 and sweep 270 give 2 + 540 + 552960 = 553502. The mask
  // keeps a field out of its neighbour, so 512 would become 0. The low bits differ from the 0 and
  // 1 that context_slider_behavior passes for the same action.
  const std::uint32_t mode =
      2 + (static_cast<std::uint32_t>(start_angle) & 0x1FF) * 4 +
      (static_cast<std::uint32_t>(sweep) & 0x1FF) * 2048;
  return context_add_behavior(context, object, name, slot, hit_box, c.event.value,
                              c.action.set_value, mode, c.behavior_route.range, {});
}

Result<void> context_slider_behavior(SceneContext& context, std::uint64_t object,
                                     std::string_view name, std::uint16_t slot, Rect16 hit_box,
                                     bool vertical) {
  const auto& c = context.codes;
  return context_add_behavior(context, object, name, slot, hit_box, c.event.value,
                              c.action.set_value, vertical ? 1 : 0, c.behavior_route.range, {});
}

// Extends a target the object already has instead of making one. Its run must be the last in the
// action table, because new actions go to the end; if it is not, nothing is added and the call
// succeeds.
Result<void> context_button_behavior(SceneContext& context, std::uint64_t object,
                                     const std::optional<ButtonBind>& press,
                                     const std::optional<ButtonBind>& toggle) {
  const auto open = cd::open_behavior_target(context, object, context.behaviors.size());
  if (!open) return {};
  const std::size_t found = *open;
  auto& targets = context.behavior_targets;
  const auto& c = context.codes;
  // Does not check for room, so each use below does so first.
  auto append = [&](const ButtonBind& bind, std::uint16_t id, std::uint32_t mode,
                    std::uint8_t event, std::uint8_t action, std::uint16_t route) {
    const auto position = static_cast<std::uint16_t>(context.behaviors.size());
    context.behaviors.push_back(Behavior{{}, bind.name, mode,
                                         static_cast<std::uint16_t>(position + 1), id, event,
                                         action});
    context.behavior_links.push_back(BehaviorLink{bind.slot, route});
  };
  if (press) {
    auto id = context.bind_ids.find(press->name);
    if (id != context.bind_ids.end()) {
      // Asks for both places at once, so a press that sets 1 is not added without the release that
      // sets 0 again.
      if (auto room = cd::check_action_room(context, 2); !room) return room;
      append(*press, id->second, 1, c.event.press, c.action.set_value, 0);
      append(*press, id->second, 0, c.event.release, c.action.set_value,
             c.behavior_flag.cancel_reset);
    }
  }
  if (toggle) {
    auto id = context.bind_ids.find(toggle->name);
    if (id != context.bind_ids.end()) {
      if (auto room = cd::check_action_room(context, 1); !room) return room;
      append(*toggle, id->second, 0, c.event.click, c.action.toggle_value, 0);
    }
  }
  // The run now reaches the table's end. One that started at 4 with a single action, given a
  // press, a release and a click, counts 8 - 4 = 4. If nothing was appended the count comes out
  // unchanged.
  targets[found].behavior_count =
      static_cast<std::uint16_t>(context.behaviors.size() - targets[found].first_behavior);
  return {};
}

// Reorders actions and links so that the runs follow the order of the targets. It first proves
// that the targets cover each action exactly once; if they do not, it returns before anything has
// moved.
void context_link_behaviors(SceneContext& context) {
  const std::size_t count = context.behaviors.size();
  std::size_t covered = 0;
  for (const BehaviorTarget& target : context.behavior_targets) covered += target.behavior_count;
  // The right total is not enough: two runs over the same action can hide an action that no run
  // covers. The marks below catch that.
  if (covered != count || context.behavior_links.size() != count) return;
  std::vector<bool> marked(count, false);
  for (const BehaviorTarget& target : context.behavior_targets) {
    const std::size_t first = target.first_behavior;
    if (first + target.behavior_count > count) return;
    for (std::size_t k = first; k < first + target.behavior_count; ++k) {
      if (marked[k]) return;
      marked[k] = true;
    }
  }
  std::vector<Behavior> behaviors;
  std::vector<BehaviorLink> links;
  behaviors.reserve(count);
  links.reserve(count);
  std::size_t chain = 0;
  for (BehaviorTarget& target : context.behavior_targets) {
    // Still a position in the old table; it is needed for the moves below, before first_behavior
    // is overwritten with the new one.
    const std::size_t old_first = target.first_behavior;
    const std::size_t first = behaviors.size();
    for (std::size_t k = 0; k < target.behavior_count; ++k) {
      Behavior behavior = std::move(context.behaviors[old_first + k]);
      // A call keeps the link it came with. Others get one from their new position.
      if (behavior.action != context.codes.action.call) {
        // A target with copy 0 links each action to itself. A copy takes the links of the last
        // such target: if that one starts at 3 with two actions and the copy at 5, actions 5 and 6
        // link to 3 and 4. A copy at the very start has nothing before it and links to itself.
        // Otherwise chain is below first, so chain + k is always an entry already built.
        if (target.copy == 0 || chain >= first)
          behavior.link = static_cast<std::uint16_t>(first + k);
        else
          behavior.link = behaviors[chain + k].link;
      }
      behaviors.push_back(std::move(behavior));
      links.push_back(context.behavior_links[old_first + k]);
    }
    target.first_behavior = static_cast<std::uint16_t>(first);
    // Copies do not move chain, so several in a row share the links of the same target.
    if (target.copy == 0) chain = first;
  }
  // Both tables are replaced together to stay parallel. The targets keep their order and number,
  // so the counts per object remain true.
  context.behaviors = std::move(behaviors);
  context.behavior_links = std::move(links);
}

}  // namespace kav
