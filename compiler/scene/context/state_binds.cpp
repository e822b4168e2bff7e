/*
 * Builds the tables that tie a named, changeable value to the draw commands it drives. A bind
 * starts with a state slot that holds the initial value, then gets an id for its name, a bind
 * record, and, where it drives something, an index entry that covers a run of target references.
 * All of this lives in the shared SceneContext, whose tables refer to each other by position, so
 * slots come before the records that name them and an entry is written just before or after its
 * own references with nothing in between. Some binds reach a command through its property list as
 * well or instead. Theme colours and enabled states are cached, so that repeated requests share
 * one slot.
 */
#include "compiler/scene/context/scene_context.h"


#include <set>

#include <nlohmann/json.hpp>

#include "compiler/scene/context/context_internal.h"
#include "compiler/support/json_access.h"

// State slots, named binds with their records, bind-index entries and target
// references, command property lists, theme colours and enabled states.

namespace kav {

namespace cd = context_detail;

// Appends the slot and returns its index. The room check comes first, so that the index fits 16
// bits and a full table is left unchanged. slots and slot_order_classes are parallel vectors:
// whoever adds to one must add to the other, or the order classes no longer match their slots.
Result<std::uint16_t> context_push_state_slot(SceneContext& context, StateSlot slot,
                                              std::uint8_t order_class) {
  if (auto room = cd::check_slot_room(context); !room) return std::unexpected(room.error());
  context.slots.push_back(slot);
  context.slot_order_classes.push_back(order_class);
  return static_cast<std::uint16_t>(context.slots.size() - 1);
}

// The entry covers target_refs from first_ref to first_ref + ref_count - 1. The caller has to take
// first_ref before it pushes those references, and must push exactly ref_count of them in one run.
void context_push_bind_entry(SceneContext& context, std::uint16_t slot, std::uint16_t bind_id,
                             std::uint16_t state_kind, std::uint32_t first_ref,
                             std::uint32_t ref_count, std::uint32_t minimum,
                             std::uint32_t maximum) {
  context.bind_index.push_back(BindIndexEntry{slot, bind_id, static_cast<std::uint8_t>(state_kind),
                                              first_ref, ref_count, minimum, maximum});
}

void context_push_target_ref(SceneContext& context, std::uint32_t target, std::uint8_t kind) {
  context.target_refs.push_back(TargetRef{target, kind});
}

// Gives the name an id and points it at the slot, but adds a bind record only the first time this
// function sees the id. A later call with another slot moves the name in bind_slots, while the
// record keeps the slot it was made with.
Result<std::uint16_t> context_intern_bind(SceneContext& context, std::string_view name,
                                          std::uint8_t bind_type, std::uint16_t slot) {
  auto id = cd::take_bind_id(context, name);
  if (!id) return id;
  context.bind_slots.insert_or_assign(std::string(name), slot);
  // insert().second is true just for a new id, which keeps a repeated name from adding a second
  // record. The record has no targets, so its pool offset is simply the current end of the pool.
  if (context.interned_bind_ids.insert(*id).second) {
    context.binds.push_back(BindRecord{{}, context_pool_bytes(context), *id, slot, bind_type, 0});
  }
  return id;
}

namespace context_detail {

// Unlike context_intern_bind, this adds a record on each call and does not mark the id as
// interned, so binding one name twice gives two records with the same id.
Result<std::uint16_t> add_named_bind(SceneContext& context, std::string_view name,
                                     std::uint16_t slot, std::uint8_t bind_type) {
  auto id = take_bind_id(context, name);
  if (!id) return id;
  context.bind_slots.insert_or_assign(std::string(name), slot);
  context.binds.push_back(BindRecord{{}, context_pool_bytes(context), *id, slot, bind_type, 0});
  return id;
}

void append_pool_targets(SceneContext& context, std::span<const std::uint32_t> targets) {
  context.target_pool.insert(context.target_pool.end(), targets.begin(), targets.end());
}

}  // namespace context_detail

namespace {

// Steps 2 to 7 of a state bind around an existing slot: id, name -> slot, pool,
// record, entry and command references.
Result<void> bind_slot_to_targets(SceneContext& context, std::string_view name, std::uint16_t slot,
                                  std::uint8_t bind_type, std::uint8_t flags,
                                  std::uint16_t state_kind, std::uint32_t maximum,
                                  std::span<const std::uint32_t> targets) {
  // The id comes before any table is written, so when the bind ids run out no record, pool target
  // or entry is added for this name.
  auto id = cd::take_bind_id(context, name);
  if (!id) return std::unexpected(id.error());
  context.bind_slots.insert_or_assign(std::string(name), slot);
  // The offset has to be read before the targets are appended, as it marks where they start. It
  // counts bytes, not elements: with one 32-bit target already in the pool, the next bind starts
  // at 4.
  const std::uint32_t pool_offset = context_pool_bytes(context);
  cd::append_pool_targets(context, targets);
  context.binds.push_back(BindRecord{std::vector<std::uint32_t>(targets.begin(), targets.end()),
                                     pool_offset, *id, slot, bind_type, flags});
  // The reference count at this moment is the index of the first reference pushed by the loop
  // below. Written after the loop, the entry would start behind its own references.
  context_push_bind_entry(context, slot, *id, state_kind, context_target_ref_count(context),
                          static_cast<std::uint32_t>(targets.size()), 0, maximum);
  for (std::uint32_t target : targets)
    context_push_target_ref(context, target, context.codes.effect_kind.command);
  return {};
}

// Makes a new slot on each call, even for a name that is already bound. The name then points at
// the newest slot, while the records and entries of the earlier bind stay as they are.
Result<std::uint16_t> add_bind_with_slot(SceneContext& context, std::string_view name,
                                         StateSlot slot_record, std::uint8_t bind_type,
                                         std::uint8_t flags, std::uint16_t state_kind,
                                         std::uint32_t maximum,
                                         std::span<const std::uint32_t> targets) {
  auto slot = context_push_state_slot(context, slot_record, kOrderOrdinary);
  if (!slot) return slot;
  if (auto done = bind_slot_to_targets(context, name, *slot, bind_type, flags, state_kind, maximum,
                                       targets);
      !done)
    return std::unexpected(done.error());
  return slot;
}

// Puts the binding ahead of those the command already has, so the last one added comes first. The
// list is created when the command has none yet.
void put_property_first(SceneContext& context, std::uint32_t command, PropertyBinding binding) {
  auto& list = context.command_properties[command];
  list.insert(list.begin(), binding);
}

}  // namespace

Result<std::uint16_t> context_add_state_bind(SceneContext& context, std::string_view name,
                                             std::int32_t initial, std::uint8_t slot_kind,
                                             std::uint8_t bind_type, std::uint16_t state_kind,
                                             std::uint32_t maximum,
                                             std::span<const std::uint32_t> targets) {
  // Nothing is shared between calls: binding "speed" twice gives two slots under one id. The lower
  // bound of the entry is fixed at 0 and only the maximum is the caller's choice.
  return add_bind_with_slot(context, name, cd::bind_slot(slot_kind, initial), bind_type, 0,
                            state_kind, maximum, targets);
}

Result<std::uint16_t> context_bind_value(SceneContext& context, std::string_view name,
                                         std::int32_t initial, std::uint32_t target) {
  const auto& c = context.codes;
  // The span covers the by-value parameter, so it is valid only during the call. That is enough,
  // as the targets are copied into the pool, the record and the references.
  return context_add_state_bind(context, name, initial, kSlotValue, c.bind_type.i32,
                                c.state_kind.value, kUnbounded, std::span(&target, 1));
}

Result<std::uint16_t> context_bind_color(SceneContext& context, std::string_view name,
                                         std::uint32_t color, std::uint32_t target) {
  const auto& c = context.codes;
  // Slots store a signed 32-bit value, so the colour is cast to fit; the cast keeps its bits.
  return context_add_state_bind(context, name, static_cast<std::int32_t>(color), kSlotColor,
                                c.bind_type.color, c.state_kind.color, kUnbounded,
                                std::span(&target, 1));
}

Result<std::uint16_t> context_bind_color_prop(SceneContext& context, std::string_view name,
                                              std::uint32_t color, std::uint32_t command) {
  const auto& c = context.codes;
  // The target list is empty on purpose: the bind reaches the command only through the property
  // list, so its index entry has a reference count of 0.
  auto slot = context_add_state_bind(context, name, static_cast<std::int32_t>(color), kSlotColor,
                                     c.bind_type.color, c.state_kind.color, kUnbounded, {});
  if (slot) put_property_first(context, command, PropertyBinding{*slot, 0, 0, c.render_effect.color});
  return slot;
}

Result<std::uint16_t> context_bind_value_prop(SceneContext& context, std::string_view name,
                                              std::int32_t initial, std::uint32_t command) {
  const auto& c = context.codes;
  // In contrast to the colour property, the command is also passed as a target, so it appears both
  // in the target references and in the property list.
  auto slot = context_add_state_bind(context, name, initial, kSlotValue, c.bind_type.i32,
                                     c.state_kind.value, kUnbounded, std::span(&command, 1));
  // The property needs a valid slot index, so nothing is added when the bind failed and the error
  // is passed on unchanged.
  if (slot)
    put_property_first(context, command,
                       PropertyBinding{*slot, 0, 0, c.render_effect.needle_angle});
  return slot;
}

Result<std::uint16_t> context_bind_text(SceneContext& context, std::string_view name,
                                        std::uint16_t text, std::uint32_t target,
                                        std::uint8_t align, bool ellipsis, bool wrap, bool input) {
  const auto& c = context.codes;
  std::uint8_t flags = 0;
  if (ellipsis) flags |= c.bind_flag.ellipsis;
  if (wrap) flags |= c.bind_flag.text_wrap;
  if (input) flags |= c.bind_flag.input;
  // The alignment shares the flag byte with the three switches and sits above
  // bind_text_align_shift. An alignment of 2 adds 2 << shift; alignment 0 with no switches leaves
  // the flags at 0.
  flags |= static_cast<std::uint8_t>(align << c.bind_text_align_shift);
  StateSlot slot = cd::bind_slot(kSlotText, 0);
  // The slot's plain value stays 0 here, as a text slot carries its content as an index in the
  // text field.
  slot.text = text;
  return add_bind_with_slot(context, name, slot, c.bind_type.text, flags, c.state_kind.text,
                            kUnbounded, std::span(&target, 1));
}

// Works like the text bind, but the slot refers to its content through the resource field and the
// bind has no flags.
Result<std::uint16_t> context_bind_resource(SceneContext& context, std::string_view name,
                                            std::uint16_t resource, std::uint32_t target) {
  const auto& c = context.codes;
  StateSlot slot = cd::bind_slot(kSlotResource, 0);
  slot.resource = resource;
  return add_bind_with_slot(context, name, slot, c.bind_type.resource, 0, c.state_kind.resource,
                            kUnbounded, std::span(&target, 1));
}

// Several images may share one scalar by name. Each call adds one reference and one entry, but the
// slot and the bind record are made once, and the targets go into the references only, not into
// the pool.
Result<std::uint16_t> context_bind_image_scalar(SceneContext& context, std::string_view name,
                                                std::int32_t initial, std::uint8_t slot_kind,
                                                std::uint32_t target) {
  const auto& c = context.codes;
  // The check runs before anything is written, so a wrong kind leaves the context as it was. A
  // slot kind other than value or colour is a mistake in the calling code, not in the scene, hence
  // the internal error.
  if (slot_kind != kSlotValue && slot_kind != kSlotColor)
    return std::unexpected(
        context_internal_error("image scalar slot kind " + std::to_string(slot_kind)));
  const bool color = slot_kind == kSlotColor;
  std::uint16_t slot = 0;
  // When the name already has a slot, its initial value stands and this call's is ignored: 200
  // followed by 100 leaves 200.
  if (auto it = context.bind_slots.find(name); it != context.bind_slots.end()) {
    slot = it->second;
  } else {
    auto made = context_push_state_slot(context, cd::bind_slot(slot_kind, initial), kOrderOrdinary);
    if (!made) return made;
    slot = *made;
  }
  auto id = context_intern_bind(context, name, color ? c.bind_type.color : c.bind_type.i32, slot);
  if (!id) return std::unexpected(id.error());
  const std::uint32_t first = context_target_ref_count(context);
  context_push_target_ref(context, target, c.effect_kind.command);
  context_push_bind_entry(context, slot, *id, color ? c.state_kind.color : c.state_kind.value,
                          first, 1, 0, kUnbounded);
  return slot;
}

// Makes a slot and a record but no index entry and no references, for a value that drives no
// command directly.
Result<std::uint16_t> context_bind_value_plain(SceneContext& context, std::string_view name,
                                               std::int32_t initial) {
  auto slot = context_push_state_slot(context, cd::bind_slot(kSlotValue, initial), kOrderOrdinary);
  if (!slot) return slot;
  if (auto id = cd::add_named_bind(context, name, *slot, context.codes.bind_type.i32); !id)
    return std::unexpected(id.error());
  return slot;
}

// Takes a new slot on each call, while the record for the name is still made only once.
Result<std::uint16_t> context_intern_i32_bind(SceneContext& context, std::uint64_t object,
                                              std::string_view property, std::int32_t initial) {
  auto slot = context_push_state_slot(context, cd::bind_slot(kSlotValue, initial), kOrderOrdinary);
  if (!slot) return slot;
  auto id = context_intern_bind(context, cd::object_bind_name(object, property),
                                context.codes.bind_type.i32, *slot);
  if (!id) return std::unexpected(id.error());
  return slot;
}

// Drives a property of one object, such as its start or width, from a percentage. A second call
// for the same object and property reuses the slot and ignores the new initial value, but adds its
// own targets and an entry for them.
Result<std::uint16_t> context_object_value_bind(SceneContext& context, std::uint64_t object,
                                                std::string_view property,
                                                std::int32_t initial_percent, std::uint8_t effect,
                                                std::uint16_t from, std::uint16_t to,
                                                std::span<const std::uint32_t> targets) {
  const auto& c = context.codes;
  const std::string name = cd::object_bind_name(object, property);
  std::uint16_t slot = 0;
  if (auto it = context.bind_slots.find(name); it != context.bind_slots.end()) {
    slot = it->second;
  } else {
    auto made = context_push_state_slot(context, cd::bind_slot(kSlotValue, initial_percent),
                                        kOrderOrdinary);
    if (!made) return made;
    slot = *made;
  }
  auto id = context_intern_bind(context, name, c.bind_type.i32, slot);
  if (!id) return std::unexpected(id.error());
  const std::uint32_t first = context_target_ref_count(context);
  for (std::uint32_t target : targets) {
    context_push_target_ref(context, target, c.effect_kind.command);
    // Added at the end, so it comes after any binding that the property wrappers have put first.
    // The from and to values are the range that belongs to this target's effect.
    context.command_properties[target].push_back(PropertyBinding{slot, from, to, effect});
  }
  // The upper bound is 100, as the value is a percentage, where the other binds in this file pass
  // kUnbounded or leave the bound to their caller.
  context_push_bind_entry(context, slot, *id, c.state_kind.value, first,
                          static_cast<std::uint32_t>(targets.size()), 0, 100);
  return slot;
}

Result<std::uint16_t> context_theme_bind(SceneContext& context, std::string_view token,
                                         std::uint32_t color) {
  // The first colour given for a token wins; a later call with another colour gets the existing
  // slot unchanged.
  if (auto it = context.theme_slots.find(token); it != context.theme_slots.end()) return it->second;
  auto slot = context_push_state_slot(
      context, cd::bind_slot(kSlotColor, static_cast<std::int32_t>(color)), kOrderOrdinary);
  if (!slot) return slot;
  const std::string name = "__theme_" + std::string(token);
  auto id = context_intern_bind(context, name, context.codes.bind_type.color, *slot);
  if (!id) return std::unexpected(id.error());
  // The token is cached only after both the slot and the id exist, so a failed attempt is not
  // found by the next call.
  context.theme_slots.emplace(std::string(token), *slot);
  context.theme_binds.emplace(std::string(token), *id);
  return slot;
}

Result<std::uint16_t> context_theme_color_prop(SceneContext& context, std::string_view token,
                                               std::uint32_t color, std::uint32_t command) {
  // The theme bind itself makes no index entry, so the command is tied to the colour by this
  // property alone. Commands that use the same token share its slot.
  auto slot = context_theme_bind(context, token, color);
  if (slot)
    put_property_first(context, command,
                       PropertyBinding{*slot, 0, 0, context.codes.render_effect.color});
  return slot;
}

// Enabled is stored as 100 and disabled as 0. The first call for an object decides the value, and
// later calls return the same slot whatever they pass.
Result<std::uint16_t> context_enabled_bind(SceneContext& context, std::uint64_t object,
                                           bool enabled) {
  if (auto it = context.enabled_slots.find(object); it != context.enabled_slots.end())
    return it->second;
  auto slot =
      context_push_state_slot(context, cd::bind_slot(kSlotValue, enabled ? 100 : 0), kOrderOrdinary);
  if (!slot) return slot;
  auto id = context_intern_bind(context, cd::object_bind_name(object, "enabled"),
                                context.codes.bind_type.i32, *slot);
  if (!id) return std::unexpected(id.error());
  context.enabled_slots.emplace(object, *slot);
  return slot;
}

// Finds the nearest enabled slot by walking up the parents, starting with the object itself, and
// returns the index of the object that owns it. It gives nothing when the chain ends without one.
std::optional<std::pair<std::uint64_t, std::uint16_t>> context_enabled_ancestor(
    const SceneContext& context, std::span<const nlohmann::json> objects, std::uint64_t object) {
  // The objects passed so far, so a parent cycle ends the walk; a set of the chain rather than a
  // flag per object, so that asking for every object costs its depth, not the scene's size.
  std::set<std::uint64_t> visited;
  std::uint64_t index = object;
  while (true) {
    // The range check has to come before objects[index] is read, as a parent may name an index
    // beyond the list. A failed insert means the object was seen before, as in 3 -> 4 -> 3.
    if (index >= objects.size() || !visited.insert(index).second) return std::nullopt;
    if (auto it = context.enabled_slots.find(index); it != context.enabled_slots.end())
      return std::pair{index, it->second};
    const nlohmann::json* parent = json_member(objects[index], "parent");
    // A parent that is missing, negative or fractional gives no unsigned index, and the walk ends
    // there.
    const auto next = parent ? json_uint64(*parent) : std::nullopt;
    if (!next) return std::nullopt;
    index = *next;
  }
}

// Only builds the record; adding it to a table is left to the caller. The bind id is looked up,
// not created, so an object without an enabled bind gets kNone16.
ActionRecord context_enabled_bind_ref(const SceneContext& context, std::uint64_t object,
                                      std::uint16_t slot, std::uint16_t ordinal) {
  const std::string name = cd::object_bind_name(object, "enabled");
  ActionRecord record;
  record.behavior.bind_id = cd::find_bind_id(context, name);
  record.behavior.bind_name = name;
  record.behavior.event = context.codes.event.none;
  record.behavior.action = context.codes.action.require_enabled;
  record.behavior.link = ordinal;
  record.link = BehaviorLink{slot, 0};
  return record;
}

// Tells which state of the target an action changes and which bind type that needs. Actions
// outside these groups, such as call or set_page, give nothing, so the caller must test the result
// before using it.
std::optional<ActionBindKind> action_bind_kind(const SceneContext& context, std::uint8_t action) {
  const auto& a = context.codes.action;
  const auto& t = context.codes.bind_type;
  if (action == a.set_text) return ActionBindKind{"text", t.text};
  if (action == a.set_color) return ActionBindKind{"color", t.color};
  if (action == a.set_opacity) return ActionBindKind{"opacity", t.i32};
  // These actions differ in how they change the value but need the same 32-bit integer bind.
  if (action == a.set_value || action == a.toggle_value || action == a.add_value ||
      action == a.animate_toggle || action == a.play_glow)
    return ActionBindKind{"value", t.i32};
  if (action == a.show || action == a.hide || action == a.toggle || action == a.go_to)
    return ActionBindKind{"visible", t.visible};
  return std::nullopt;
}

}  // namespace kav
