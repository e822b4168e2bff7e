#pragma once
// The diagnostic codes of the scene context: events and their actions, and
// the visibility groups. The names of events and actions and the colour
// arguments of actions are checked by the scene checks and report under their
// entries (checks_codes.h).

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kActionBackCode{
    "KAVC-RS-ACTION-BACK", Severity::Error, "a back action is used where it cannot be",
    "Use action call with callback back, or stack_pop inside a StackView."};
inline constexpr DiagnosticCode kActionTargetCode{
    "KAVC-RS-ACTION-TARGET", Severity::Error, "an action's target is missing, unknown or ambiguous",
    "Name exactly one object that exists as the action's target; the suggestions offer the names near the one "
    "written (the name a use's member bears for the name its definition gives it)."};
inline constexpr DiagnosticCode kActionTimelineCode{
    "KAVC-RS-ACTION-TIMELINE", Severity::Error, "a timeline action's members are malformed",
    "Name a timeline the scene defines, with the members the action takes."};
inline constexpr DiagnosticCode kAnimatedCode{
    "KAVC-RS-ANIMATED", Severity::Error, "an action's animated flag is malformed or not taken",
    "Write \"animated\" as true or false, on actions that take it."};
inline constexpr DiagnosticCode kNavParamCode{
    "KAVC-RS-NAV-PARAM", Severity::Warning, "a navigation parameter is ignored",
    "Remove \"param\"; for an instant landing write \"animated\": false."};
inline constexpr DiagnosticCode kPlayGlowCode{
    "KAVC-PLAY-GLOW", Severity::Error, "a play_glow action's event, target or duration is unusable",
    "Give play_glow a known event, an object that exists and a positive duration."};
inline constexpr DiagnosticCode kVisGroupsCode{
    "KAVC-RS-VIS-GROUPS", Severity::Error, "the visibility groups run out of ids",
    "Use fewer visibility groups on the screen."};

inline constexpr std::array kSceneContextCodes{
    &kActionBackCode, &kActionTargetCode, &kActionTimelineCode, &kAnimatedCode,
    &kNavParamCode,   &kPlayGlowCode,     &kVisGroupsCode,
};

}  // namespace kav
