#pragma once
// The codes of bundle-info's findings and of application verification. Codes
// are public: never renamed or reused. The bundle findings carry no severity
// of their own (every one fails bundle-info); they are declared as errors.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kBundleDeclaration{"KAVC-BUNDLE-DECLARATION", Severity::Error,
                                                   "the release declaration cannot be read, parsed or validated"};
inline constexpr DiagnosticCode kBundleInput{"KAVC-BUNDLE-INPUT", Severity::Error,
                                             "declared and supplied bundles do not match, or an input repeats"};
inline constexpr DiagnosticCode kBundleInvalid{"KAVC-BUNDLE-INVALID", Severity::Error,
                                               "a bundle cannot be read or fails inspection"};
inline constexpr DiagnosticCode kBundleIdentity{"KAVC-BUNDLE-IDENTITY", Severity::Error,
                                                "a bundle's identity differs from its declaration"};
inline constexpr DiagnosticCode kBundleScenes{"KAVC-BUNDLE-SCENES", Severity::Error,
                                              "a bundle's scene ids differ from its declaration"};
inline constexpr DiagnosticCode kBundleMembers{"KAVC-BUNDLE-MEMBERS", Severity::Error,
                                               "a bundle's members differ from its declaration"};
inline constexpr DiagnosticCode kBundleBinding{"KAVC-BUNDLE-BINDING", Severity::Error,
                                               "a declared binding is missing or has another type"};
inline constexpr DiagnosticCode kBundleAnimation{"KAVC-BUNDLE-ANIMATION", Severity::Error,
                                                 "a declared animation is missing or has other timing"};
inline constexpr DiagnosticCode kBundleAnimationUnverified{
    "KAVC-BUNDLE-ANIMATION-UNVERIFIED", Severity::Error,
    "a declared animation is stored in a form whose timing this inspector does not read"};
inline constexpr DiagnosticCode kVerifyBudget{"KAVC-RS-VERIFY-BUDGET", Severity::Error,
                                              "the bundle is larger than --budget-flash"};
inline constexpr DiagnosticCode kVerifyContext{"KAVC-RS-VERIFY-CONTEXT", Severity::Error,
                                               "the compile context or its profile cannot be read"};

inline constexpr std::array kBundleCodes{&kBundleDeclaration, &kBundleInput,    &kBundleInvalid,
                                         &kBundleIdentity,    &kBundleScenes,   &kBundleMembers,
                                         &kBundleBinding,     &kBundleAnimation, &kBundleAnimationUnverified,
                                         &kVerifyBudget,      &kVerifyContext};

}  // namespace kav
