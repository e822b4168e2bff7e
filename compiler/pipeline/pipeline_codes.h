#pragma once
// The diagnostics of the scene and project compile that no lower stage owns.
// Codes are public: never renamed or reused.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kDynamicImageCapacityCode{
    "KAVC-RS-DYNAMIC-IMAGE-CAPACITY", Severity::Error,
    "a scene has more image objects and grid cell pictures than the runtime's dynamic image targets"};
inline constexpr DiagnosticCode kBinaryCode{"KAVC-RS-BINARY", Severity::Error,
                                            "a member could not be written in its binary format"};
inline constexpr DiagnosticCode kScreenNameConflictCode{
    "KAVC-RS-SCREEN-NAME-CONFLICT", Severity::Error, "two screens of a project map to one member name"};

inline constexpr DiagnosticCode kBundleBudgetCode{"KAVC-RS-BUNDLE-BUDGET", Severity::Error,
                                                  "the bundle is larger than the profile's bundle_max_bytes"};

inline constexpr DiagnosticCode kRuntimeImageCacheCode{
    "KAVC-RS-RUNTIME-IMAGE-CACHE", Severity::Warning,
    "a project has runtime image targets but the decoded image cache is disabled"};

inline constexpr DiagnosticCode kProjectCapacityCode{
    "KAVC-RS-PROJECT-CAPACITY", Severity::Error, "a project needs more of the runtime than its configured limits"};

inline constexpr DiagnosticCode kGeneratedHeadersCode{
    "KAVC-RS-GENERATED-HEADERS", Severity::Error,
    "the project's generated C headers cannot be made"};

inline constexpr DiagnosticCode kCNameCollisionCode{
    "KAVC-RS-C-NAME-COLLISION", Severity::Error,
    "two authored names of a project meet in one name of its generated C headers"};

inline constexpr std::array kPipelineCodes{&kDynamicImageCapacityCode, &kBinaryCode,
                                           &kScreenNameConflictCode,   &kBundleBudgetCode,
                                           &kRuntimeImageCacheCode,    &kProjectCapacityCode,
                                           &kGeneratedHeadersCode,     &kCNameCollisionCode};

}  // namespace kav
