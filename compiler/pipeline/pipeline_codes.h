/*
 * Defines constant records, each pairing a public code string with a severity, a summary and a
 * hint on what to do. The records hold no per-case data, so the names and figures of a particular
 * failure belong in the message of the diagnostic made from one. A table at the end gathers
 * pointers to them, so that code can walk the set without naming each record.
 */
#pragma once
// The diagnostics of the scene and project compile that no lower stage owns.
// Codes are public: never renamed or reused.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kDynamicImageCapacityCode{
    "KAVC-RS-DYNAMIC-IMAGE-CAPACITY", Severity::Error,
    "a scene has more image objects and grid cell pictures than the runtime's dynamic image targets",
    "Use fewer runtime-placed pictures on the screen, or raise --max-dynamic-image-targets to the runtime's figure."};
// Unlike its neighbours, the hint asks for a report, since the scene's author has no input to
// correct.
inline constexpr DiagnosticCode kBinaryCode{"KAVC-RS-BINARY", Severity::Error,
                                            "a member could not be written in its binary format",
                                            "Report the message; a member this kavc built could not be written."};
inline constexpr DiagnosticCode kScreenNameConflictCode{
    "KAVC-RS-SCREEN-NAME-CONFLICT", Severity::Error, "two screens of a project map to one member name",
    "Give the screens different \"screen\" names (or file names)."};

inline constexpr DiagnosticCode kBundleBudgetCode{"KAVC-RS-BUNDLE-BUDGET", Severity::Error,
                                                  "the bundle is larger than the profile's bundle_max_bytes",
                                                  "Shrink the bundle (smaller pictures, fewer glyphs, a lossy "
                                                  "codec) or raise bundle_max_bytes in the profile."};

// The one warning here; the others are errors.
inline constexpr DiagnosticCode kRuntimeImageCacheCode{
    "KAVC-RS-RUNTIME-IMAGE-CACHE", Severity::Warning,
    "a project has runtime image targets but the decoded image cache is disabled",
    "Enable the decoded image cache in the profile, or place the pictures at build time."};

// One code covers several counted resources, so the hint stays general about which limit to raise.
inline constexpr DiagnosticCode kProjectCapacityCode{
    "KAVC-RS-PROJECT-CAPACITY", Severity::Error, "a project needs more of the runtime than its configured limits",
    "Use less of the counted resource, or raise its --project-* limit to what the runtime was built with."};

// Header refusals that check_project_names places on a screen carry kCNameCollisionCode instead.
inline constexpr DiagnosticCode kGeneratedHeadersCode{
    "KAVC-RS-GENERATED-HEADERS", Severity::Error,
    "the project's generated C headers cannot be made",
    "Fix the names the message points at, so that every generated C name is valid and unique."};

// A new record must be added here by hand, as nothing ties the declarations above to this list.
// The array size is deduced, and inline gives each record one address across translation units.
inline constexpr std::array kPipelineCodes{&kDynamicImageCapacityCode, &kBinaryCode,
                                           &kScreenNameConflictCode,   &kBundleBudgetCode,
                                           &kRuntimeImageCacheCode,    &kProjectCapacityCode,
                                           &kGeneratedHeadersCode};

}  // namespace kav
