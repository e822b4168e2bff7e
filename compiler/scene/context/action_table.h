#pragma once
// The record codes of the events and actions the checks' name tables list
// (checks/event_names.h): what the scene lowering writes for each name. The names, their
// families and what authors are offered live with the checks, which refuse any other name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compiler/checks/event_names.h"
#include "compiler/scene/context/scene_context.h"

namespace kav {

struct ActionName {
  std::string_view name;
  std::uint8_t ContextCodes::Actions::*code;
  ActionFamily family;
  bool offered = true;  ///< listed for authors; the others are accepted but not advertised
};

/// The record code of each action, in the order of the checks' action table.
struct ActionCode {
  std::string_view name;
  std::uint8_t ContextCodes::Actions::*code;
};
inline constexpr std::array kActionCodes{
    ActionCode{"show", &ContextCodes::Actions::show},
    ActionCode{"hide", &ContextCodes::Actions::hide},
    ActionCode{"toggle", &ContextCodes::Actions::toggle},
    ActionCode{"set_text", &ContextCodes::Actions::set_text},
    ActionCode{"set_bg_color", &ContextCodes::Actions::set_color},
    ActionCode{"call", &ContextCodes::Actions::call},
    ActionCode{"goto", &ContextCodes::Actions::go_to},
    ActionCode{"back", &ContextCodes::Actions::back},
    ActionCode{"set_value", &ContextCodes::Actions::set_value},
    ActionCode{"toggle_value", &ContextCodes::Actions::toggle_value},
    ActionCode{"add_value", &ContextCodes::Actions::add_value},
    ActionCode{"set_page", &ContextCodes::Actions::set_page},
    ActionCode{"stack_push", &ContextCodes::Actions::stack_push},
    ActionCode{"stack_pop", &ContextCodes::Actions::stack_pop},
    ActionCode{"drawer_open", &ContextCodes::Actions::drawer_open},
    ActionCode{"drawer_close", &ContextCodes::Actions::drawer_close},
    ActionCode{"play_glow", &ContextCodes::Actions::play_glow},
    ActionCode{"timeline_play", &ContextCodes::Actions::timeline_play},
    ActionCode{"timeline_pause", &ContextCodes::Actions::timeline_pause},
    ActionCode{"timeline_resume", &ContextCodes::Actions::timeline_resume},
    ActionCode{"timeline_stop", &ContextCodes::Actions::timeline_stop},
    ActionCode{"timeline_seek", &ContextCodes::Actions::timeline_seek},
    ActionCode{"set_color", &ContextCodes::Actions::set_color},
    ActionCode{"set_opacity", &ContextCodes::Actions::set_opacity},
    ActionCode{"animate_toggle", &ContextCodes::Actions::animate_toggle},
};
// Rows are joined by position, so the two tables must name the same actions in one order.
static_assert([] {
  if (kActionCodes.size() != kActionRows.size()) return false;
  for (std::size_t i = 0; i < kActionRows.size(); ++i)
    if (kActionCodes[i].name != kActionRows[i].name) return false;
  return true;
}());

inline constexpr std::array kActionNames = [] {
  std::array<ActionName, kActionRows.size()> names{};
  for (std::size_t i = 0; i < kActionRows.size(); ++i)
    names[i] = ActionName{kActionRows[i].name, kActionCodes[i].code, kActionRows[i].family, kActionRows[i].offered};
  return names;
}();

struct EventName {
  std::string_view name;
  std::uint8_t ContextCodes::Events::*code;
  bool offered = true;  ///< listed for authors
};

/// The record code of each event, in the order of the checks' event table.
struct EventCode {
  std::string_view name;
  std::uint8_t ContextCodes::Events::*code;
};
inline constexpr std::array kEventCodes{
    EventCode{"click", &ContextCodes::Events::click},     EventCode{"press", &ContextCodes::Events::press},
    EventCode{"release", &ContextCodes::Events::release}, EventCode{"long", &ContextCodes::Events::long_press},
    EventCode{"value", &ContextCodes::Events::value},     EventCode{"cancel", &ContextCodes::Events::cancel},
    EventCode{"none", &ContextCodes::Events::none},
};
static_assert([] {
  if (kEventCodes.size() != kEventRows.size()) return false;
  for (std::size_t i = 0; i < kEventRows.size(); ++i)
    if (kEventCodes[i].name != kEventRows[i].name) return false;
  return true;
}());

inline constexpr std::array kEventNames = [] {
  std::array<EventName, kEventRows.size()> names{};
  for (std::size_t i = 0; i < kEventRows.size(); ++i)
    names[i] = EventName{kEventRows[i].name, kEventCodes[i].code, kEventRows[i].offered};
  return names;
}();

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

}  // namespace kav
