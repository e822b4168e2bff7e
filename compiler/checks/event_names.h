#pragma once
// The events and actions an object's `events` entries may name, as names: each action's
// family, which ones authors are offered, and which need a target, an argument or a
// parameter. The checks refuse a name outside these tables on the scene as written; the
// scene lowering adds each name's record code, and the authoring schema lists the offered
// ones. Names are looked up byte for byte; the order is the order the schema lists them in.

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {

struct WidgetSpec;

enum class ActionFamily { Visibility, Text, Color, Value, Callback, Goto, Back, Navigation, Timeline };

struct ActionRow {
  std::string_view name;
  ActionFamily family;
  bool offered = true;  ///< listed for authors; the others are accepted but not advertised
};

inline constexpr std::array kActionRows{
    ActionRow{"show", ActionFamily::Visibility},
    ActionRow{"hide", ActionFamily::Visibility},
    ActionRow{"toggle", ActionFamily::Visibility},
    ActionRow{"set_text", ActionFamily::Text},
    ActionRow{"set_bg_color", ActionFamily::Color},
    ActionRow{"call", ActionFamily::Callback},
    ActionRow{"goto", ActionFamily::Goto},
    ActionRow{"back", ActionFamily::Back},
    ActionRow{"set_value", ActionFamily::Value},
    ActionRow{"toggle_value", ActionFamily::Value},
    ActionRow{"add_value", ActionFamily::Value},
    ActionRow{"set_page", ActionFamily::Navigation},
    ActionRow{"stack_push", ActionFamily::Navigation},
    ActionRow{"stack_pop", ActionFamily::Navigation},
    ActionRow{"drawer_open", ActionFamily::Navigation},
    ActionRow{"drawer_close", ActionFamily::Navigation},
    ActionRow{"play_glow", ActionFamily::Value},
    ActionRow{"timeline_play", ActionFamily::Timeline},
    ActionRow{"timeline_pause", ActionFamily::Timeline},
    ActionRow{"timeline_resume", ActionFamily::Timeline},
    ActionRow{"timeline_stop", ActionFamily::Timeline},
    ActionRow{"timeline_seek", ActionFamily::Timeline},
    ActionRow{"set_color", ActionFamily::Color, false},
    ActionRow{"set_opacity", ActionFamily::Value, false},
    ActionRow{"animate_toggle", ActionFamily::Value, false},
};
static_assert(kActionRows.size() == 25);

struct EventRow {
  std::string_view name;
  bool offered = true;  ///< listed for authors
};

inline constexpr std::array kEventRows{
    EventRow{"click"}, EventRow{"press"}, EventRow{"release"}, EventRow{"long"},
    EventRow{"value"}, EventRow{"cancel"}, EventRow{"none", false},
};

/// The members an `events` entry may have, in the order authors are told them; members whose
/// names begin with "__kav_" are the front end's own.
inline constexpr std::array<std::string_view, 15> kEventEntryMembers{
    "event", "action", "target", "target_name", "target_idx", "arg", "value", "param", "callback",
    "scene", "animated", "timeline", "position_ms", "loop", "mask_conflicts"};

/// Where the entry of that name sits in a name table, or the table's end.
template <typename Table>
[[nodiscard]] constexpr auto find_named(const Table& table, std::string_view name) {
  return std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.name == name; });
}

/// Whether a name table lists that name for authors. Compile-time checks ask this instead of
/// testing a found entry's pointer for null: with the null-pointer sanitizer on, GCC cannot
/// decide while evaluating a constant whether the address of a table entry is null, and
/// refuses the check; an iterator compared with the table's end it decides.
template <typename Table>
[[nodiscard]] constexpr bool is_offered_name(const Table& table, std::string_view name) {
  const auto found = find_named(table, name);
  return found != table.end() && found->offered;
}

/// Whether every name is an offered action.
[[nodiscard]] consteval bool are_offered_actions(std::span<const std::string_view> names) {
  return std::all_of(names.begin(), names.end(),
                     [](std::string_view name) { return is_offered_name(kActionRows, name); });
}

/// The offered actions that act on a target object (or its bind), an argument ("arg" or
/// "value"), or a text parameter, in the order authors are told them.
inline constexpr std::array<std::string_view, 14> kActionsNeedingTarget{
    "show",     "hide",      "toggle",     "set_value", "add_value",   "toggle_value", "set_text",
    "set_bg_color", "set_page", "stack_push", "stack_pop", "drawer_open", "drawer_close", "play_glow"};
inline constexpr std::array<std::string_view, 6> kActionsNeedingArg{"set_value", "add_value", "set_bg_color",
                                                                    "set_page",  "stack_push", "call"};
inline constexpr std::array<std::string_view, 1> kActionsNeedingParam{"set_text"};
static_assert(are_offered_actions(kActionsNeedingTarget) && are_offered_actions(kActionsNeedingArg) &&
              are_offered_actions(kActionsNeedingParam));

/// The action that the public runtime does not dispatch, with what to use instead.
struct UnavailableAction {
  std::string_view name;
  std::string_view reason;
  std::array<std::string_view, 2> alternatives;
};
inline constexpr UnavailableAction kUnavailableBackAction{
    "back", "No public runtime navigation-history dispatcher", {"call", "stack_pop"}};
static_assert(find_named(kActionRows, kUnavailableBackAction.name)->family == ActionFamily::Back);

/// Completes the finding of an unknown event: the events of those the widget sends (every
/// offered one when there is no widget, or one that takes no events) near it by the one
/// did-you-mean rule the field and type checks use, as replacements of the name, then the list
/// of those events.
[[nodiscard]] Diagnostic with_event_suggestions(Diagnostic diagnostic, std::string_view written,
                                                const WidgetSpec* widget);
/// Completes the finding of an unknown action: the offered actions near it, or that a common
/// name of another toolkit stands for ("goto_scene" for `goto`), as replacements of the name,
/// then the list of the offered actions; "back" is never offered, since it does not run.
[[nodiscard]] Diagnostic with_action_suggestions(Diagnostic diagnostic, std::string_view written);

}  // namespace kav
