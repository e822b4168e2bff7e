#pragma once
// The records a SceneContext holds while one scene is lowered. Included by
// scene_context.h; not meant to be included on its own.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kav {

/// "None" in 16-bit slot, bind, text, resource and group fields.
inline constexpr std::uint16_t kNone16 = 0xFFFF;
/// "Not tied to one object" in 64-bit object fields.
inline constexpr std::uint64_t kNoObject = UINT64_MAX;
/// Maximum of a bind-index entry without an upper bound.
inline constexpr std::uint32_t kUnbounded = 0xFFFFFFFF;

/// Kind byte of a state slot.
inline constexpr std::uint8_t kSlotValue = 0;
inline constexpr std::uint8_t kSlotColor = 1;
inline constexpr std::uint8_t kSlotText = 2;
inline constexpr std::uint8_t kSlotVisible = 3;
inline constexpr std::uint8_t kSlotResource = 4;

/// Order classes: ordinary slots, visibility-bind slots, transform-group offsets.
inline constexpr std::uint8_t kOrderOrdinary = 0;
inline constexpr std::uint8_t kOrderVisibility = 1;
inline constexpr std::uint8_t kOrderTransform = 2;

/// A rectangle of four signed 16-bit coordinates x0, y0, x1, y1.
struct Rect16 {
  std::int16_t x0 = 0;
  std::int16_t y0 = 0;
  std::int16_t x1 = 0;
  std::int16_t y1 = 0;
  friend bool operator==(const Rect16&, const Rect16&) = default;
};

/// One runtime state value.
struct StateSlot {
  std::int32_t value = 0;
  std::uint16_t resource = kNone16;
  std::uint16_t text = kNone16;  ///< text-pool index of a text slot
  std::uint8_t text_align = 0;
  std::uint8_t kind = kSlotValue;
  std::uint8_t visible = 1;
  std::uint8_t ellipsis = 0;
  std::uint8_t wrap = 0;
  friend bool operator==(const StateSlot&, const StateSlot&) = default;
};

/// One bind: what it drives and which slot it reads and writes.
struct BindRecord {
  std::vector<std::uint32_t> targets;  ///< driven draw commands
  std::uint32_t pool_offset = 0;       ///< byte offset of `targets` in the target pool
  std::uint16_t bind_id = 0;
  std::uint16_t slot = 0;
  std::uint8_t bind_type = 0;  ///< catalog bind_type code
  std::uint8_t flags = 0;      ///< text binds: bind_flag bits and alignment
  friend bool operator==(const BindRecord&, const BindRecord&) = default;
};

/// One entry of the bind index: a slot's kind, range and run of target
/// references. The scene member carries it as a `property_descriptor`.
struct BindIndexEntry {
  std::uint16_t slot = 0;
  std::uint16_t bind_id = kNone16;
  std::uint8_t state_kind = 0;
  std::uint32_t first_ref = 0;
  std::uint32_t ref_count = 0;
  std::uint32_t minimum = 0;  ///< stored signed; compared unsigned by the finishing passes
  std::uint32_t maximum = kUnbounded;
  friend bool operator==(const BindIndexEntry&, const BindIndexEntry&) = default;
};

/// One target reference of a bind-index entry. The scene member carries it as
/// an `effect_descriptor`.
struct TargetRef {
  std::uint32_t target = 0;  ///< a command, a visibility group or a transform group
  std::uint8_t kind = 0;     ///< catalog effect_kind code saying which
  friend bool operator==(const TargetRef&, const TargetRef&) = default;
};

/// One entry of a draw command's property list.
struct PropertyBinding {
  std::uint16_t slot = 0;
  std::uint16_t from = 0;  ///< property value at slot value 0 (low 16 bits)
  std::uint16_t to = 0;    ///< property value at slot value 100 (low 16 bits)
  std::uint8_t effect = 0;  ///< catalog render_effect_kind code
  friend bool operator==(const PropertyBinding&, const PropertyBinding&) = default;
};

/// A visibility group: consecutive draw commands whose visibility a slot controls.
struct RenderEffect {
  std::optional<std::uint32_t> match_value;  ///< shown while the slot equals it; none: follows visibility
  std::uint64_t object = kNoObject;
  std::uint32_t first_command = 0;
  std::uint16_t group = 0;
  std::uint16_t slot = 0;
  std::uint16_t command_count = 0;
  Rect16 bounds;
  std::uint8_t matched = 0;  ///< 1 for value-matched groups
  friend bool operator==(const RenderEffect&, const RenderEffect&) = default;
};

/// The text a "set_text" action sets; the pool holds it with a closing NUL.
struct TextParams {
  std::string text;
  friend bool operator==(const TextParams&, const TextParams&) = default;
};

/// The timeline a "timeline_seek" action seeks.
struct SeekParams {
  std::uint16_t timeline = 0;
  friend bool operator==(const SeekParams&, const SeekParams&) = default;
};

/// The payload of a switch's "animate_toggle" action: the track colour bind,
/// the off and on colours and the colour slot.
struct ToggleParams {
  std::uint16_t track_bind = 0;  ///< bind id, renumbered with the binds
  std::uint32_t off_color = 0;
  std::uint32_t on_color = 0;
  std::uint16_t track_slot = 0;  ///< state slot, renumbered with the slots
  friend bool operator==(const ToggleParams&, const ToggleParams&) = default;
};

/// What an action carries in the scene's parameter pool; most carry nothing.
using ActionParams = std::variant<std::monostate, TextParams, SeekParams, ToggleParams>;

/// One record of the scene's action table: a pointer behaviour or an event action.
struct Behavior {
  ActionParams params;
  std::optional<std::string> bind_name;
  std::uint32_t mode = 0;  ///< the action's argument
  std::uint16_t link = 0;
  std::uint16_t bind_id = kNone16;
  std::uint8_t event = 0;
  std::uint8_t action = 0;
  friend bool operator==(const Behavior&, const Behavior&) = default;
};

/// The object area a run of consecutive behaviours answers to.
struct BehaviorTarget {
  std::optional<std::uint32_t> command;
  std::uint64_t object = 0;
  std::optional<std::uint16_t> slot;
  Rect16 hit_box;
  std::uint16_t sort_key = 0;
  std::uint16_t first_behavior = 0;
  std::uint16_t behavior_count = 0;
  std::uint8_t flags = 0;
  std::uint8_t copy = 0;  ///< 1 on copies made for repeated instances
  friend bool operator==(const BehaviorTarget&, const BehaviorTarget&) = default;
};

/// One per behaviour: the slot its action writes and its route or flag code.
struct BehaviorLink {
  std::uint16_t slot = kNone16;
  std::uint16_t route = 0;
  friend bool operator==(const BehaviorLink&, const BehaviorLink&) = default;
};

/// A behaviour with its link, as made in one piece.
struct ActionRecord {
  Behavior behavior;
  BehaviorLink link;
  friend bool operator==(const ActionRecord&, const ActionRecord&) = default;
};

/// A group of commands that scene lowering moves together.
struct TransformGroup {
  Rect16 viewport;
  Rect16 box;
  std::int16_t origin_x = 0;
  std::int16_t origin_y = 0;
  std::uint16_t parent = kNone16;
  std::uint16_t state_x = kNone16;  ///< x offset slot (order class 2)
  std::uint16_t state_y = kNone16;  ///< y offset slot (order class 2)
  std::uint16_t flags = 0;
  friend bool operator==(const TransformGroup&, const TransformGroup&) = default;
};

/// A navigation action waiting for its container check.
struct NavTargetRef {
  std::uint64_t action = 0;
  std::uint64_t object = 0;
  friend bool operator==(const NavTargetRef&, const NavTargetRef&) = default;
};

/// A container that navigation actions may address.
struct NavigationContainer {
  std::string type_name;  ///< "page_flow", "stackview" or "drawer"
  std::uint16_t id = 0;
  friend bool operator==(const NavigationContainer&, const NavigationContainer&) = default;
};

/// Where an action came from, for its diagnostics.
struct ActionOrigin {
  std::uint64_t object = 0;
  std::string path;
  /// For an action aimed at an object: the finding that the object has no bind of the
  /// action's kind, reported when the bind it names is never made.
  std::optional<std::string> missing_bind{};
  friend bool operator==(const ActionOrigin&, const ActionOrigin&) = default;
};

/// An object whose position is bound at run time, with its transform group.
struct DynamicPosition {
  std::uint64_t object = 0;
  std::uint16_t group = kNone16;
  friend bool operator==(const DynamicPosition&, const DynamicPosition&) = default;
};

/// One visibility group to create with a value match.
struct EffectSpec {
  Rect16 bounds;
  std::uint32_t first_command = 0;
  std::uint16_t command_count = 0;
  std::uint8_t match_value = 0;
};

/// One list-row group: a single command shown while the slot equals `match_value`.
struct ListEffectSpec {
  Rect16 bounds;
  std::uint32_t first_command = 0;
  std::uint32_t match_value = 0;
};

/// What the runtime configuration of a recycled list, wheel, grid or message list carries,
/// as widget lowering leaves it. The template's size and slots are filled in later, once the
/// templates are lowered.
struct RepeaterFields {
  std::vector<std::string> items;  ///< the texts of generated rows
  std::optional<std::string> callback;
  bool is_grid = false;
  std::uint16_t columns = 0;
  std::uint16_t column_gap = 0;
  std::uint16_t row_gap = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t row_height = 0;
  bool has_text_slot = false;  ///< generated rows: the font, glyph run and text of their one text
  std::uint32_t text_glyph_run = 0;
  std::uint16_t text_ref = kNone16;
  bool is_message_list = false;
  std::uint32_t incoming_color = 0;
  std::uint32_t outgoing_color = 0;
  std::uint32_t incoming_text_color = 0;
  std::uint32_t outgoing_text_color = 0;
  /// Bubble padding x and y, message gap, side margin, maximum bubble width and height.
  std::vector<std::uint16_t> message_metrics;
  std::uint32_t row_text_color = 0;
  std::int32_t item_count = 0;
  bool scroll_snapshot = false;
  bool cyclic = false;
  std::uint8_t text_opacity = 255;
  friend bool operator==(const RepeaterFields&, const RepeaterFields&) = default;
};

/// One lowered list, wheel, grid or message list and the row template it recycles; widget
/// lowering appends it, the template stage checks the list against its template.
struct ListRecord {
  std::uint64_t object = 0;
  std::optional<std::string> row_template;
  RepeaterFields repeater = {};
  friend bool operator==(const ListRecord&, const ListRecord&) = default;
};

/// One visibility group that follows a visible slot.
struct VisibilitySpec {
  std::uint32_t first_command = 0;
  std::uint16_t command_count = 0;
  Rect16 bounds;
};

}  // namespace kav
