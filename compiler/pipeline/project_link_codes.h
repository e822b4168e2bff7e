/*
 * Defines compile-time constants that pair a fixed public code with a severity, a summary and a
 * remedy. A check hands one to make_diagnostic with the message for the case at hand, then fills
 * in the place, such as file, path or object index. The unknown goto target is the one warning
 * here; the rest are errors. The array at the end gathers pointers to the constants, so it has to
 * follow them.
 */
#pragma once
// The diagnostics of a project compile: navigation across scenes, screen identifiers, the
// project's shared resources and the linking of the bundle's members.
// Codes are public: never renamed or reused.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

// Scene ids count from 0: with three scenes a goto to 2 passes and one to 3 is reported. A value
// that is no id at all never gets this code, since check_action_arg refuses it first.
inline constexpr DiagnosticCode kGotoSceneUnknownCode{
    "KAVC-RS-GOTO-SCENE-UNKNOWN", Severity::Warning, "a goto action names a scene id outside the compile",
    "Pack the screen the goto names with this project, or point the goto at a screen it has."};
// Reported at the later scene and naming the first owner of the identifier, so three scenes that
// share one give two findings.
inline constexpr DiagnosticCode kSceneNameConflictCode{
    "KAVC-RS-SCENE-NAME-CONFLICT", Severity::Error, "two scenes produce the same C identifier",
    "Give the scenes names that differ after they are made C identifiers."};
// Packs are keyed by pixel size as well as font file, so one font in two sizes takes two.
inline constexpr DiagnosticCode kBundleFontLimitCode{
    "KAVC-RS-BUNDLE-FONT-LIMIT", Severity::Error, "the project needs more font packs than the runtime holds",
    "Use fewer fonts and sizes across the project, or raise --max-font-packs to the runtime's figure."};
// Ids start at 0, so 65535 screens use 0 to 65534.
inline constexpr DiagnosticCode kProjectSceneCountCode{
    "KAVC-RS-PROJECT-SCENE-COUNT", Severity::Error, "a project has more scenes than 16-bit scene ids can number",
    "Split the project into bundles of at most 65535 screens."};
inline constexpr DiagnosticCode kKmdCode{"KAVC-RS-KMD", Severity::Error,
                                         "a scene's component member could not be built",
                                         "Report the message; fix the component uses it names if it points at one."};
inline constexpr DiagnosticCode kBundleMemberCode{"KAVC-RS-BUNDLE-MEMBER", Severity::Error,
                                                  "a member's kind could not be told from its bytes",
                                                  "Give only member files this kavc wrote."};
inline constexpr DiagnosticCode kBundleWriteCode{"KAVC-RS-BUNDLE", Severity::Error,
                                                 "the bundle could not be written",
                                                 "Check the output folder: it must exist or be creatable, and be "
                                                 "writable."};
inline constexpr DiagnosticCode kFontOrderConflictCode{
    "KAVC-RS-FONT-ORDER-CONFLICT", Severity::Error, "two scenes bring different fonts under one font ordinal",
    "Give the screens the same font list in the same order, or pack them in separate bundles."};

// Unlike the conflict above, where two fonts claim one ordinal, here the reference has no font to
// land on.
inline constexpr DiagnosticCode kFontOrderCode{
    "KAVC-RS-FONT-ORDER", Severity::Error, "a scene member references a font the bundle does not carry",
    "Pack the font with the scene that names it; report the message if it persists."};
inline constexpr DiagnosticCode kResourceConflictCode{
    "KAVC-RS-RESOURCE-CONFLICT", Severity::Error, "two scenes bring different members under one member id",
    "Give the two scenes the same picture or font under one name, or rename one of them."};

// The size is deduced from the list, so a new code left out of it still compiles; add each one by
// hand.
inline constexpr std::array kProjectLinkCodes{&kGotoSceneUnknownCode,  &kSceneNameConflictCode, &kBundleFontLimitCode,
                                              &kProjectSceneCountCode, &kKmdCode,               &kBundleMemberCode,
                                              &kBundleWriteCode,       &kFontOrderConflictCode, &kFontOrderCode,
                                              &kResourceConflictCode};

}  // namespace kav
