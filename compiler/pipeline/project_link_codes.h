#pragma once
// The diagnostics of a project compile: navigation across scenes, screen identifiers, the
// project's shared resources and the linking of the bundle's members.
// Codes are public: never renamed or reused.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kGotoSceneUnknownCode{
    "KAVC-RS-GOTO-SCENE-UNKNOWN", Severity::Warning, "a goto action names a scene id outside the compile"};
inline constexpr DiagnosticCode kSceneNameConflictCode{
    "KAVC-RS-SCENE-NAME-CONFLICT", Severity::Error, "two scenes produce the same C identifier"};
inline constexpr DiagnosticCode kBundleFontLimitCode{
    "KAVC-RS-BUNDLE-FONT-LIMIT", Severity::Error, "the project needs more font packs than the runtime holds"};
inline constexpr DiagnosticCode kProjectSceneCountCode{
    "KAVC-RS-PROJECT-SCENE-COUNT", Severity::Error, "a project has more scenes than 16-bit scene ids can number"};
inline constexpr DiagnosticCode kKmdCode{"KAVC-RS-KMD", Severity::Error,
                                         "a scene's component member could not be built"};
inline constexpr DiagnosticCode kBundleMemberCode{"KAVC-RS-BUNDLE-MEMBER", Severity::Error,
                                                  "a member's kind could not be told from its bytes"};
inline constexpr DiagnosticCode kBundleWriteCode{"KAVC-RS-BUNDLE", Severity::Error,
                                                 "the bundle could not be written"};
inline constexpr DiagnosticCode kFontOrderConflictCode{
    "KAVC-RS-FONT-ORDER-CONFLICT", Severity::Error, "two scenes bring different fonts under one font ordinal"};

inline constexpr DiagnosticCode kFontOrderCode{
    "KAVC-RS-FONT-ORDER", Severity::Error, "a scene member references a font the bundle does not carry"};
inline constexpr DiagnosticCode kResourceConflictCode{
    "KAVC-RS-RESOURCE-CONFLICT", Severity::Error, "two scenes bring different members under one member id"};

inline constexpr std::array kProjectLinkCodes{&kGotoSceneUnknownCode,  &kSceneNameConflictCode, &kBundleFontLimitCode,
                                              &kProjectSceneCountCode, &kKmdCode,               &kBundleMemberCode,
                                              &kBundleWriteCode,       &kFontOrderConflictCode, &kFontOrderCode,
                                              &kResourceConflictCode};

}  // namespace kav
