#pragma once
// The events and actions an object's `events` entries may name, with the facts the event
// checks and the authoring schema both read: each action's family and record code, which
// ones authors are offered, and which need a target, an argument or a parameter. Names are
// looked up byte for byte; the order is the order the schema lists them in.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "compiler/scene/context/scene_context.h"

namespace kav {

enum class ActionFamily { Visibility, Text, Color, Value, Callback, Goto, Back, Navigation, Timeline };

struct ActionName {
  std::string_view name;
  std::uint8_t ContextCodes::Actions::*code;
  ActionFamily family;
  bool offered = true;  ///< listed for authors; the others are accepted but not advertised
};

inline constexpr std::array kActionNames{
    ActionName{"show", &ContextCodes::Actions::show, ActionFamily::Visibility},
    ActionName{"hide", &ContextCodes::Actions::hide, ActionFamily::Visibility},
    ActionName{"toggle", &ContextCodes::Actions::toggle, ActionFamily::Visibility},
    ActionName{"set_text", &ContextCodes::Actions::set_text, ActionFamily::Text},
    ActionName{"set_bg_color", &ContextCodes::Actions::set_color, ActionFamily::Color},
    ActionName{"call", &ContextCodes::Actions::call, ActionFamily::Callback},
    ActionName{"goto", &ContextCodes::Actions::go_to, ActionFamily::Goto},
    ActionName{"back", &ContextCodes::Actions::back, ActionFamily::Back},
    ActionName{"set_value", &ContextCodes::Actions::set_value, ActionFamily::Value},
    ActionName{"toggle_value", &ContextCodes::Actions::toggle_value, ActionFamily::Value},
    ActionName{"add_value", &ContextCodes::Actions::add_value, ActionFamily::Value},
    ActionName{"set_page", &ContextCodes::Actions::set_page, ActionFamily::Navigation},
    ActionName{"stack_push", &ContextCodes::Actions::stack_push, ActionFamily::Navigation},
    ActionName{"stack_pop", &ContextCodes::Actions::stack_pop, ActionFamily::Navigation},
    ActionName{"drawer_open", &ContextCodes::Actions::drawer_open, ActionFamily::Navigation},
    ActionName{"drawer_close", &ContextCodes::Actions::drawer_close, ActionFamily::Navigation},
    ActionName{"play_glow", &ContextCodes::Actions::play_glow, ActionFamily::Value},
    ActionName{"timeline_play", &ContextCodes::Actions::timeline_play, ActionFamily::Timeline},
    ActionName{"timeline_pause", &ContextCodes::Actions::timeline_pause, ActionFamily::Timeline},
    ActionName{"timeline_resume", &ContextCodes::Actions::timeline_resume, ActionFamily::Timeline},
    ActionName{"timeline_stop", &ContextCodes::Actions::timeline_stop, ActionFamily::Timeline},
    ActionName{"timeline_seek", &ContextCodes::Actions::timeline_seek, ActionFamily::Timeline},
    ActionName{"set_color", &ContextCodes::Actions::set_color, ActionFamily::Color, false},
    ActionName{"set_opacity", &ContextCodes::Actions::set_opacity, ActionFamily::Value, false},
    ActionName{"animate_toggle", &ContextCodes::Actions::animate_toggle, ActionFamily::Value, false},
};
static_assert(kActionNames.size() == 25);

struct EventName {
  std::string_view name;
  std::uint8_t ContextCodes::Events::*code;
  bool offered = true;  ///< listed for authors
};

inline constexpr std::array kEventNames{
    EventName{"click", &ContextCodes::Events::click},
    EventName{"press", &ContextCodes::Events::press},
    EventName{"release", &ContextCodes::Events::release},
    EventName{"long", &ContextCodes::Events::long_press},
    EventName{"value", &ContextCodes::Events::value},
    EventName{"cancel", &ContextCodes::Events::cancel},
    EventName{"none", &ContextCodes::Events::none, false},
};

/// Where the entry of that name sits in a name table (kActionNames, kEventNames), or the
/// table's end.
template <typename Table>
[[nodiscard]] constexpr auto find_named(const Table& table, std::string_view name) {
  return std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.name == name; });
}

/// Whether a name table lists that name for authors. Compile-time checks ask this instead of
/// testing find_action_name's pointer for null: with the null-pointer sanitizer on, GCC cannot
/// decide while evaluating a constant whether the address of a table entry is null, and
/// refuses the check; an iterator compared with the table's end it decides.
template <typename Table>
[[nodiscard]] constexpr bool is_offered_name(const Table& table, std::string_view name) {
  const auto found = find_named(table, name);
  return found != table.end() && found->offered;
}

/// The action of that name, or none.
[[nodiscard]] constexpr const ActionName* find_action_name(std::string_view name) {
  const auto found = find_named(kActionNames, name);
  return found == kActionNames.end() ? nullptr : &*found;
}

/// The event of that name, or none.
[[nodiscard]] constexpr const EventName* find_event_name(std::string_view name) {
  const auto found = find_named(kEventNames, name);
  return found == kEventNames.end() ? nullptr : &*found;
}

/// Whether every name is an offered action of the table.
[[nodiscard]] consteval bool are_offered_actions(std::span<const std::string_view> names) {
  return std::all_of(names.begin(), names.end(),
                     [](std::string_view name) { return is_offered_name(kActionNames, name); });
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
static_assert(find_action_name(kUnavailableBackAction.name)->family == ActionFamily::Back);

}  // namespace kav
