/*
 * Rewrites a SceneContext in place until its slots, bind ids and target pool are in final order.
 * Sorting renumbers slots, so that pass also rewrites the slot fields stored across the context
 * and returns the old-to-new map. The link passes append bind entries that name a run of target
 * refs by first index and count. Collecting commands fills the binds' target lists, which
 * finishing lays out in the pool, so collecting must come first.
 */
#include "compiler/scene/context/scene_context.h"

#include <algorithm>

#include "compiler/scene/context/context_internal.h"
#include "compiler/scene/draw_item.h"

// The finishing passes over slots and binds: enabled-state links, the slot
// order, the property table, theme colour links, bind command lists and the
// final bind numbering in byte order of the names.

namespace kav {

namespace cd = context_detail;

// Effects on the slot without a match value are left out, and an object with no matching group
// still gets an entry, with a count of zero.
void context_register_enabled_binds(SceneContext& context) {
  const auto& c = context.codes;
  for (const auto& [object, slot] : context.enabled_slots) {
    std::vector<std::uint16_t> groups;
    for (const RenderEffect& effect : context.effects)
      if (effect.slot == slot && effect.match_value) groups.push_back(effect.group);
    const std::uint16_t id = cd::find_bind_id(context, cd::object_bind_name(object, "enabled"));
    // Pushed before its refs, so the current ref count is its first index: with three refs stored,
    // groups 0 and 1 give first 3, count 2.
    context_push_bind_entry(context, slot, id, c.state_kind.value,
                            context_target_ref_count(context),
                            static_cast<std::uint32_t>(groups.size()), 0, kUnbounded);
    for (std::uint16_t group : groups) context_push_target_ref(context, group, c.effect_kind.vis_group);
  }
}

// Classes {0, 2, 1, 0} put the old slots in the order 0, 3, 2, 1, so old slot 3 becomes 1 and old
// slot 1 becomes 3. Without one class per slot nothing moves and the identity comes back.
std::vector<std::uint16_t> context_sort_state_slots(SceneContext& context,
                                                    std::uint64_t scene_commands) {
  const std::size_t n = context.slots.size();
  std::vector<std::uint16_t> renumber(n);
  for (std::size_t i = 0; i < n; ++i) renumber[i] = static_cast<std::uint16_t>(i);
  if (context.slot_order_classes.size() != n) return renumber;
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // `order` maps new position to old slot, the inverse of `renumber`; stability keeps slots of one
  // class in their old order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return context.slot_order_classes[a] < context.slot_order_classes[b];
  });
  bool identity = true;
  for (std::size_t position = 0; position < n; ++position) {
    renumber[order[position]] = static_cast<std::uint16_t>(position);
    identity = identity && order[position] == position;
  }
  if (identity) return renumber;

  std::vector<StateSlot> slots;
  std::vector<std::uint8_t> classes;
  for (std::size_t old : order) {
    slots.push_back(context.slots[old]);
    classes.push_back(context.slot_order_classes[old]);
  }
  context.slots = std::move(slots);
  context.slot_order_classes = std::move(classes);

  // Numbers at or past n, such as kNone16, stay as they are. Mapping a field twice would permute
  // an already new number.
  auto map = [&](std::uint16_t& slot) {
    if (slot < n) slot = renumber[slot];
  };
  for (BindRecord& bind : context.binds) map(bind.slot);
  for (RenderEffect& effect : context.effects) map(effect.slot);
  for (TransformGroup& group : context.transform_groups) {
    map(group.state_x);
    map(group.state_y);
  }
  for (auto& [name, slot] : context.bind_slots) map(slot);
  for (auto& [object, slot] : context.visibility_slots) map(slot);
  for (auto& [token, slot] : context.theme_slots) map(slot);
  for (auto& [object, slot] : context.enabled_slots) map(slot);
  for (BehaviorLink& link : context.behavior_links) map(link.slot);
  for (BehaviorTarget& target : context.behavior_targets)
    if (target.slot) map(*target.slot);
  for (BindIndexEntry& entry : context.bind_index) map(entry.slot);
  // The early exit counts on ascending command numbers.
  for (auto& [command, bindings] : context.command_properties) {
    if (command >= scene_commands) break;  // template commands keep template-local slots
    for (PropertyBinding& binding : bindings) map(binding.slot);
  }
  for (Behavior& behavior : context.behaviors) {
    if (behavior.action != context.codes.action.animate_toggle) continue;
    if (auto* toggle = std::get_if<ToggleParams>(&behavior.params)) map(toggle->track_slot);
  }
  return renumber;
}

// Each command below the count gets a span, even an empty one, so spans can be indexed by command:
// three bindings on command 0 and none on command 1 give {0, 3} and {3, 0}.
PropertyTable context_build_object_property_table(const SceneContext& context,
                                                  std::uint64_t command_count) {
  PropertyTable table;
  if (context.command_properties.empty()) return table;
  std::uint32_t running = 0;
  for (std::uint64_t i = 0; i < command_count; ++i) {
    // A larger index cast to 32 bits would wrap and find a low command's bindings.
    auto it = i <= UINT32_MAX ? context.command_properties.find(static_cast<std::uint32_t>(i))
                              : context.command_properties.end();
    const std::size_t k = it == context.command_properties.end() ? 0 : it->second.size();
    table.spans.push_back(PropertySpan{running, static_cast<std::uint32_t>(k)});
    if (k != 0) table.records.insert(table.records.end(), it->second.begin(), it->second.end());
    running += static_cast<std::uint32_t>(k);
  }
  return table;
}

// A command may use the token's slot as its draw item's state slot, through a property binding, or
// both; the set lists it once, in ascending order. On an error the entries of earlier tokens stay
// in the context.
Result<void> context_link_theme_commands(SceneContext& context, std::span<const DrawItem> items,
                                         std::uint64_t command_count) {
  const auto& c = context.codes;
  const std::uint64_t count = std::min<std::uint64_t>(command_count, items.size());
  for (const auto& [token, slot] : context.theme_slots) {
    auto bind = context.theme_binds.find(token);
    if (bind == context.theme_binds.end())
      return std::unexpected(
          context_internal_error("theme token " + token + " has a slot but no bind"));
    std::set<std::uint32_t> commands;
    for (std::uint64_t i = 0; i < count; ++i)
      if (draw_item_state_slot(items[i]) == slot) commands.insert(static_cast<std::uint32_t>(i));
    for (const auto& [command, bindings] : context.command_properties)
      for (const PropertyBinding& binding : bindings)
        if (binding.slot == slot) commands.insert(command);
    const std::uint32_t first = context_target_ref_count(context);
    for (std::uint32_t command : commands)
      context_push_target_ref(context, command, c.effect_kind.command);
    context_push_bind_entry(context, slot, bind->second, c.state_kind.color, first,
                            static_cast<std::uint32_t>(commands.size()), 0, kUnbounded);
  }
  return {};
}

void context_collect_slot_commands(SceneContext& context, std::span<const DrawItem> items,
                                   std::uint64_t command_count, std::uint64_t template_commands) {
  std::map<std::uint16_t, std::vector<std::uint32_t>> by_slot;
  // Keeps the unsigned subtraction below from wrapping when template commands outnumber all
  // commands.
  if (template_commands < command_count) {
    const std::uint64_t scene = std::min<std::uint64_t>(command_count - template_commands,
                                                        items.size());
    for (std::uint64_t i = 0; i < scene; ++i)
      if (auto slot = draw_item_state_slot(items[i]))
        by_slot[*slot].push_back(static_cast<std::uint32_t>(i));
  }
  for (BindRecord& bind : context.binds) {
    bind.targets.clear();
    if (bind.bind_type == context.codes.bind_type.visible) continue;
    if (auto it = by_slot.find(bind.slot); it != by_slot.end()) bind.targets = it->second;
  }
}

// Names compare by byte, so ids 1, 2, 3 for "b", "a", "B" become 2, 1, 0. The returned map goes
// from old id to new.
Result<std::map<std::uint16_t, std::uint16_t>> context_finish(SceneContext& context) {
  std::map<std::uint16_t, std::string> names_by_id;
  for (const auto& [name, id] : context.bind_ids) names_by_id.insert_or_assign(id, name);
  std::vector<std::string> names;
  names.reserve(names_by_id.size());
  for (const auto& [id, name] : names_by_id) names.push_back(name);
  std::sort(names.begin(), names.end());

  std::map<std::string, std::uint16_t, std::less<>> new_ids;
  for (std::size_t i = 0; i < names.size(); ++i)
    new_ids.emplace(names[i], static_cast<std::uint16_t>(i));
  std::map<std::uint16_t, std::uint16_t> renumbering;
  for (const auto& [id, name] : names_by_id) renumbering.emplace(id, new_ids.at(name));

  // Moved out for the renumbering, so the error return below leaves the context without binds.
  std::vector<BindRecord> binds = std::move(context.binds);
  context.binds.clear();
  for (BindRecord& bind : binds) {
    auto it = renumbering.find(bind.bind_id);
    if (it == renumbering.end())
      return std::unexpected(context_internal_error(
          "bind record with id " + std::to_string(bind.bind_id) + " belongs to no bind name"));
    bind.bind_id = it->second;
  }
  std::stable_sort(binds.begin(), binds.end(),
                   [](const BindRecord& a, const BindRecord& b) { return a.bind_id < b.bind_id; });
  context.bind_ids = std::move(new_ids);

  // Rebuilt after the sort so that target lists lie in bind id order; each offset counts bytes and
  // is read before the bind's own targets go in.
  context.target_pool.clear();
  for (BindRecord& bind : binds) {
    bind.pool_offset = context_pool_bytes(context);
    cd::append_pool_targets(context, bind.targets);
  }
  context.binds = std::move(binds);

  for (Behavior& behavior : context.behaviors) {
    // A name not found in the new `bind_ids` leaves the behavior's id as it was.
    if (behavior.bind_name) {
      if (auto it = context.bind_ids.find(*behavior.bind_name); it != context.bind_ids.end())
        behavior.bind_id = it->second;
    }
    auto* toggle = std::get_if<ToggleParams>(&behavior.params);
    // The track is stored by old id, not by name, so it goes through the renumbering.
    if (behavior.action == context.codes.action.animate_toggle && toggle) {
      if (auto it = renumbering.find(toggle->track_bind); it != renumbering.end())
        toggle->track_bind = it->second;
    }
  }
  return renumbering;
}

}  // namespace kav
