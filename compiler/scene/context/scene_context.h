#pragma once
// The runtime state model of one scene while it is lowered: state slots and
// binds, the action table (pointer behaviours and event actions) with its
// targets and links, visibility groups, transform groups and per-command
// property bindings. Scene lowering creates one context per scene, hands it to
// everything that lowers objects, renumbers it once the paint order is known
// and finishes it into the side tables of the lowered scene.
//
// Numbering while lowering: a slot is its position in `slots`; bind ids are
// 1-based (names so far + 1) until `context_finish` makes them 0-based in
// byte order of the names; 0xFFFF means none in every 16-bit field. Every
// table addressed by a 16-bit number is checked before it grows, and the
// operations that add to one return an OutOfRange error naming the table
// rather than wrapping the number.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/context/context_records.h"
#include "compiler/support/result.h"

namespace kav {

struct DrawItem;
class NameReach;

/// The scene member's codes the context's records store, taken from format/ksb.h.
struct ContextCodes {
  struct BindTypes { std::uint8_t i32, color, text, resource, visible; } bind_type{};
  struct StateKinds { std::uint16_t value, color, text, resource, visible; } state_kind{};
  struct BindFlags { std::uint8_t ellipsis, text_wrap, input; } bind_flag{};
  std::uint8_t bind_text_align_shift = 0;
  struct EffectKinds { std::uint8_t command, vis_group, transform_group; } effect_kind{};
  struct Events { std::uint8_t none, click, press, release, cancel, long_press, value; } event{};
  struct Actions {
    std::uint8_t none, show, hide, toggle, set_text, set_color, call, go_to, back, set_value,
        toggle_value, add_value, animate_toggle, play_glow, set_page, stack_push, stack_pop,
        drawer_open, drawer_close, set_opacity, require_enabled, timeline_play, timeline_pause,
        timeline_resume, timeline_stop, timeline_seek;
  } action{};
  std::uint32_t action_arg_dropdown_text_index = 0;
  struct TimelineFlags { std::uint32_t override_loop, loop, mask_conflicts; } timeline_flag{};
  struct Routes { std::uint16_t hit, range; } behavior_route{};
  struct BehaviorFlags { std::uint16_t instant, cancel_reset; } behavior_flag{};
  struct ValueModes { std::uint8_t width, height, offset_x, offset_y; } value_mode{};
  struct RenderEffectKinds {
    std::uint8_t needle_angle, image_rotation, translate_x, translate_y, position_y1, position_y2,
        color, width, height, radius, opacity, arc_start, arc_sweep;
  } render_effect{};
};

struct SceneContext {
  ContextCodes codes;
  std::uint8_t pixel_format = 0;  ///< 0 RGB565, 1 RGB888, 2 ARGB8888

  std::vector<StateSlot> slots;
  std::vector<std::uint8_t> slot_order_classes;  ///< parallel to `slots`
  std::vector<BindRecord> binds;
  std::vector<Behavior> behaviors;  ///< the action table
  std::vector<BehaviorTarget> behavior_targets;
  /// How many of `behavior_targets` each object has, so that finding an object's open target
  /// passes over no other object's when it has none. It describes the targets while their
  /// number is `targets_counted`; a change of number made elsewhere has them counted again.
  std::map<std::uint64_t, std::uint32_t> targets_per_object;
  std::size_t targets_counted = 0;
  std::vector<BehaviorLink> behavior_links;  ///< parallel to `behaviors`
  std::vector<RenderEffect> effects;         ///< visibility groups
  std::vector<TransformGroup> transform_groups;
  std::vector<std::uint16_t> command_groups;  ///< transform group per draw command
  std::vector<std::uint16_t> target_groups;   ///< transform group per behaviour target
  std::vector<std::uint16_t> object_groups;   ///< transform group per object

  std::vector<std::uint32_t> target_pool;  ///< the binds' driven commands, bind after bind
  std::vector<BindIndexEntry> bind_index;  ///< in creation order until regrouped
  std::vector<TargetRef> target_refs;      ///< the runs the bind-index entries point at

  std::map<std::string, std::uint16_t, std::less<>> bind_ids;
  std::map<std::string, std::uint16_t, std::less<>> bind_slots;
  std::map<std::uint32_t, std::vector<PropertyBinding>> command_properties;
  std::map<std::string, std::uint16_t, std::less<>> theme_slots;
  std::map<std::string, std::uint16_t, std::less<>> theme_binds;
  std::set<std::uint16_t> interned_bind_ids;
  std::map<std::uint64_t, std::uint16_t> enabled_slots;  ///< object -> its `enabled` slot
  std::set<std::uint64_t> command_set;  ///< commands consulted for `bind_target` entries
  /// Object index -> doubled centre (2 x left + width, 2 x top + height) of the SVG element
  /// image lowering placed with a canvas layout, relative to the object's origin. Filled only
  /// for scenes with "rigs"; rig lowering reads it and missing entries are allowed.
  std::map<std::uint32_t, std::pair<std::int64_t, std::int64_t>> rig_pivots;

  std::map<std::string, std::uint16_t, std::less<>> callback_ids;
  /// The first object of each name, for actions that name their target (context_index_object_names).
  std::map<std::string, std::uint64_t, std::less<>> object_names;
  /// The names the author wrote, offered where an object name names nothing, and the objects
  /// an index written in an event counts (lowering's LowerInputs::names); none offers none and
  /// counts every object.
  const NameReach* written_names = nullptr;
  std::map<std::string, std::uint16_t, std::less<>> timeline_ids;
  std::map<std::uint64_t, ActionOrigin> action_origins;
  std::vector<NavTargetRef> pending_nav_targets;
  std::map<std::uint64_t, NavigationContainer> navigation_containers;
  std::map<std::uint64_t, std::uint16_t> visibility_slots;
  std::vector<DynamicPosition> dynamic_positions;
  std::map<std::uint64_t, std::vector<std::pair<std::uint16_t, std::uint16_t>>> group_pairs;
  std::vector<ListRecord> lists;  ///< lowered lists, in lowering order
};

/// An empty context with the scene member's codes and the target's pixel format.
[[nodiscard]] SceneContext scene_context_new(std::uint8_t pixel_format);

/// The uniform internal error: "internal error: <what>".
[[nodiscard]] Error context_internal_error(std::string_view what);

// The bind index and its target references.
[[nodiscard]] const std::vector<BindIndexEntry>& context_bind_entries(const SceneContext& context);
[[nodiscard]] const std::vector<TargetRef>& context_target_ref_list(const SceneContext& context);
[[nodiscard]] std::uint32_t context_target_ref_count(const SceneContext& context);
/// The target pool's length in bytes once written: one 32-bit command index per target.
[[nodiscard]] std::uint32_t context_pool_bytes(const SceneContext& context);

// State slots and binds.
[[nodiscard]] Result<std::uint16_t> context_push_state_slot(SceneContext& context, StateSlot slot,
                                                            std::uint8_t order_class);
void context_push_bind_entry(SceneContext& context, std::uint16_t slot, std::uint16_t bind_id,
                             std::uint16_t state_kind, std::uint32_t first_ref,
                             std::uint32_t ref_count, std::uint32_t minimum, std::uint32_t maximum);
void context_push_target_ref(SceneContext& context, std::uint32_t target, std::uint8_t kind);
/// The name's id, made on first sight; one empty BindRecord per interned id.
[[nodiscard]] Result<std::uint16_t> context_intern_bind(SceneContext& context, std::string_view name,
                                                        std::uint8_t bind_type, std::uint16_t slot);
/// A new slot, a BindRecord over `targets`, a bind-index entry and one command
/// reference per target. Returns the slot.
[[nodiscard]] Result<std::uint16_t> context_add_state_bind(
    SceneContext& context, std::string_view name, std::int32_t initial, std::uint8_t slot_kind,
    std::uint8_t bind_type, std::uint16_t state_kind, std::uint32_t maximum,
    std::span<const std::uint32_t> targets);

[[nodiscard]] Result<std::uint16_t> context_bind_value(SceneContext& context, std::string_view name,
                                                       std::int32_t initial, std::uint32_t target);
[[nodiscard]] Result<std::uint16_t> context_bind_color(SceneContext& context, std::string_view name,
                                                       std::uint32_t color, std::uint32_t target);
[[nodiscard]] Result<std::uint16_t> context_bind_color_prop(SceneContext& context,
                                                            std::string_view name,
                                                            std::uint32_t color,
                                                            std::uint32_t command);
[[nodiscard]] Result<std::uint16_t> context_bind_value_prop(SceneContext& context,
                                                            std::string_view name,
                                                            std::int32_t initial,
                                                            std::uint32_t command);
[[nodiscard]] Result<std::uint16_t> context_bind_text(SceneContext& context, std::string_view name,
                                                      std::uint16_t text, std::uint32_t target,
                                                      std::uint8_t align, bool ellipsis, bool wrap,
                                                      bool input);
[[nodiscard]] Result<std::uint16_t> context_bind_resource(SceneContext& context,
                                                          std::string_view name,
                                                          std::uint16_t resource,
                                                          std::uint32_t target);
/// `slot_kind` is kSlotValue or kSlotColor; any other is an internal error.
[[nodiscard]] Result<std::uint16_t> context_bind_image_scalar(SceneContext& context,
                                                              std::string_view name,
                                                              std::int32_t initial,
                                                              std::uint8_t slot_kind,
                                                              std::uint32_t target);
[[nodiscard]] Result<std::uint16_t> context_bind_value_plain(SceneContext& context,
                                                             std::string_view name,
                                                             std::int32_t initial);
[[nodiscard]] Result<std::uint16_t> context_intern_i32_bind(SceneContext& context,
                                                            std::uint64_t object,
                                                            std::string_view property,
                                                            std::int32_t initial);
/// The bind "__obj<N>_<property>" driving `effect` of every command from `from` to `to`.
[[nodiscard]] Result<std::uint16_t> context_object_value_bind(
    SceneContext& context, std::uint64_t object, std::string_view property,
    std::int32_t initial_percent, std::uint8_t effect, std::uint16_t from, std::uint16_t to,
    std::span<const std::uint32_t> targets);

[[nodiscard]] Result<std::uint16_t> context_theme_bind(SceneContext& context, std::string_view token,
                                                       std::uint32_t color);
[[nodiscard]] Result<std::uint16_t> context_theme_color_prop(SceneContext& context,
                                                             std::string_view token,
                                                             std::uint32_t color,
                                                             std::uint32_t command);
[[nodiscard]] Result<std::uint16_t> context_enabled_bind(SceneContext& context, std::uint64_t object,
                                                         bool enabled);
/// The nearest object, `object` included, up the `parent` chain that has an enabled slot.
[[nodiscard]] std::optional<std::pair<std::uint64_t, std::uint16_t>> context_enabled_ancestor(
    const SceneContext& context, std::span<const nlohmann::json> objects, std::uint64_t object);
/// The "require_enabled" action on the object's "__obj<N>_enabled" bind.
[[nodiscard]] ActionRecord context_enabled_bind_ref(const SceneContext& context,
                                                    std::uint64_t object, std::uint16_t slot,
                                                    std::uint16_t ordinal);

/// The state an action writes on its target object and that state's bind type.
struct ActionBindKind {
  std::string_view state;  ///< "text", "color", "opacity", "value" or "visible"
  std::uint8_t bind_type = 0;
};
[[nodiscard]] std::optional<ActionBindKind> action_bind_kind(const SceneContext& context,
                                                             std::uint8_t action);

// Render effects and pointer behaviours.
[[nodiscard]] Result<std::uint16_t> context_bind_effects(SceneContext& context,
                                                         std::string_view name,
                                                         std::uint8_t initial,
                                                         std::span<const EffectSpec> specs);
[[nodiscard]] Result<void> context_add_render_effects(SceneContext& context, std::uint16_t bind_id,
                                                      std::uint16_t slot,
                                                      std::span<const EffectSpec> specs);
[[nodiscard]] Result<void> context_bind_effect_list(SceneContext& context, std::uint16_t slot,
                                                    std::string_view name,
                                                    std::span<const ListEffectSpec> specs);
[[nodiscard]] Result<std::uint16_t> context_bind_checked(SceneContext& context,
                                                         std::string_view name,
                                                         std::uint8_t initial,
                                                         std::uint32_t first_command,
                                                         std::uint16_t command_count,
                                                         Rect16 bounds);
[[nodiscard]] Result<std::uint16_t> context_bind_visible(SceneContext& context,
                                                         std::optional<std::string_view> name,
                                                         std::uint8_t initial,
                                                         std::span<const VisibilitySpec> specs,
                                                         std::uint64_t object);

/// Records nothing when `name` is not a bind of the scene.
[[nodiscard]] Result<void> context_add_behavior(SceneContext& context, std::uint64_t object,
                                                std::string_view name, std::uint16_t slot,
                                                Rect16 hit_box, std::uint8_t event,
                                                std::uint8_t action, std::uint32_t argument,
                                                std::uint16_t route, ActionParams params);
[[nodiscard]] Result<void> context_add_behavior_anon(SceneContext& context, std::uint64_t object,
                                                     Rect16 hit_box);
[[nodiscard]] Result<void> context_toggle_behavior(SceneContext& context, std::uint64_t object,
                                                   std::string_view name, std::uint16_t slot,
                                                   Rect16 hit_box, std::string_view track_name,
                                                   std::uint32_t off_color, std::uint32_t on_color,
                                                   std::uint16_t track_slot);
[[nodiscard]] Result<void> context_arc_behavior(SceneContext& context, std::uint64_t object,
                                                std::string_view name, std::uint16_t slot,
                                                Rect16 hit_box, std::uint16_t start_angle,
                                                std::uint16_t sweep);
[[nodiscard]] Result<void> context_slider_behavior(SceneContext& context, std::uint64_t object,
                                                   std::string_view name, std::uint16_t slot,
                                                   Rect16 hit_box, bool vertical);
/// A bind a button drives: its name and slot.
struct ButtonBind {
  std::string name;
  std::uint16_t slot = kNone16;
};
[[nodiscard]] Result<void> context_button_behavior(SceneContext& context, std::uint64_t object,
                                                   const std::optional<ButtonBind>& press,
                                                   const std::optional<ButtonBind>& toggle);
/// Regroups the behaviours in target order and renumbers their links; leaves
/// everything as it is when the targets do not cover the behaviours exactly once.
void context_link_behaviors(SceneContext& context);

/// Carries a reordering of the draw list into the context: `permutation[i]`
/// is the new position of command i. Returns no diagnostic on success, the
/// "KAVC-RS-VIS-GROUPS" diagnostic when split groups run out of ids; a command
/// outside the list is an internal error.
[[nodiscard]] Result<std::optional<Diagnostic>> context_visibility_groups(
    SceneContext& context, std::span<const std::uint64_t> permutation, std::uint64_t count);

// Finishing passes, in the order scene lowering runs them.

/// Adds one bind-index entry per enabled object, over the value-matched groups of its slot.
void context_register_enabled_binds(SceneContext& context);
/// Orders the slots by order class and rewrites every stored slot number
/// (template command bindings excepted). Returns old slot -> new slot.
[[nodiscard]] std::vector<std::uint16_t> context_sort_state_slots(SceneContext& context,
                                                                  std::uint64_t scene_commands);
/// Merges adjacent pieces of split visibility groups.
void context_sort_render_effects(SceneContext& context);
/// Final group order: by first command; "vis_group" references become positions.
void context_finish_effects(SceneContext& context);

/// One draw command's run of records in a property table.
struct PropertySpan {
  std::uint32_t first = 0;  ///< the run's first record
  std::uint32_t count = 0;  ///< the command's number of bindings
  friend bool operator==(const PropertySpan&, const PropertySpan&) = default;
};
/// Per-command property lists, flattened: the scene member carries the spans
/// as `command_effect_span` records and the bindings as `render_effect` records.
struct PropertyTable {
  std::vector<PropertySpan> spans;         ///< one per draw command
  std::vector<PropertyBinding> records;    ///< command after command, in list order
  friend bool operator==(const PropertyTable&, const PropertyTable&) = default;
};
[[nodiscard]] PropertyTable context_build_object_property_table(const SceneContext& context,
                                                                std::uint64_t command_count);
/// One bind-index entry per theme token over the commands its slot drives.
[[nodiscard]] Result<void> context_link_theme_commands(SceneContext& context,
                                                       std::span<const DrawItem> items,
                                                       std::uint64_t command_count);

/// The sets that decide which generated binds stay.
struct PruneSets {
  std::set<std::uint64_t> named_or_targeted;
  std::set<std::string, std::less<>> action_binds;
  std::set<std::string, std::less<>> reported_values;
};
[[nodiscard]] PruneSets collect_prune_sets(const SceneContext& context,
                                           std::span<const nlohmann::json> objects);
/// True when `name` is a generated bind nothing can address.
[[nodiscard]] bool match_synthetic_object_name(const PruneSets& sets, std::string_view name);
/// The generated bind names of `bind_ids` that nothing can address, in ascending name order.
[[nodiscard]] std::vector<std::string> collect_obj_track_keys(
    const std::map<std::string, std::uint16_t, std::less<>>& bind_ids, const PruneSets& sets);
/// Drops the generated binds that no name, action or reported value reaches.
void context_prune_unused_binds(SceneContext& context, std::span<const nlohmann::json> objects);

/// Regroups the bind index into one entry per slot with sorted references.
[[nodiscard]] Result<void> context_build_bind_index(SceneContext& context,
                                                    std::span<const DrawItem> items,
                                                    std::uint64_t scene_commands);
/// Every non-visible bind's targets become the scene commands that carry its slot.
void context_collect_slot_commands(SceneContext& context, std::span<const DrawItem> items,
                                   std::uint64_t command_count, std::uint64_t template_commands);
/// Renumbers bind ids from 0 in byte order of the names; returns old id -> new id.
[[nodiscard]] Result<std::map<std::uint16_t, std::uint16_t>> context_finish(SceneContext& context);

/// Turns one reference (kind, target) into the targets it stands for.
using TargetExpansion = std::function<void(std::uint8_t kind, std::uint32_t target,
                                           std::vector<std::uint32_t>& out)>;
/// Rebuilds the reference buffer entry by entry through `expand`; per run of
/// kinds the targets come out sorted and without repeats.
void context_rebuild_target_refs(SceneContext& context, const TargetExpansion& expand);

/// Late passes after the paint order.

/// Puts every transform group after its parent (seeds first) and rewrites
/// every stored group number.
void context_order_transform_groups(SceneContext& context,
                                    std::vector<std::uint16_t>& command_groups,
                                    std::vector<std::uint16_t>& target_groups,
                                    std::vector<std::uint16_t>& object_groups,
                                    std::span<const std::uint16_t> seeds);
/// Makes references to copied commands and groups cover the copies too.
void context_add_copy_references(
    SceneContext& context,
    std::span<const std::pair<std::uint64_t, std::uint32_t>> command_copies,
    std::span<const std::pair<std::uint16_t, std::uint16_t>> group_copies);

}  // namespace kav

// Events and actions.
#include "compiler/scene/context/scene_events.h"
