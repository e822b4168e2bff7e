/*
 * Holds the fixed texts for bundle and verification findings: each constant joins a code string, a
 * severity, a sentence naming the condition and a sentence telling the user how to clear it.
 * Nothing here decides when a code applies; the constants are plain compile-time data with no
 * shared state. The bundle findings come first and the two verification findings after them, and
 * kBundleCodes at the end gathers pointers to them all so that the set can be walked as one list.
 */
#pragma once
// The codes of bundle-info's findings and of application verification. Codes
// are public: never renamed or reused. The bundle findings carry no severity
// of their own (every one fails bundle-info); they are declared as errors.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kBundleDeclaration{"KAVC-BUNDLE-DECLARATION", Severity::Error,
                                                   "the release declaration cannot be read, parsed or validated",
                                                   "Fix the release declaration file named by the command: valid "
                                                   "JSON with the fields the bundle-info check reads."};
// Concerns the set of bundles, not the content of one: a declared bundle not supplied, a supplied
// one not declared, or the same input given twice.
inline constexpr DiagnosticCode kBundleInput{"KAVC-BUNDLE-INPUT", Severity::Error,
                                             "declared and supplied bundles do not match, or an input repeats",
                                             "Give each declared bundle once, and supply exactly the bundles the "
                                             "declaration names."};
// Covers a bundle that yields no inspection at all, whereas the identity, scene and member codes
// below describe a readable bundle that disagrees with its declaration.
inline constexpr DiagnosticCode kBundleInvalid{"KAVC-BUNDLE-INVALID", Severity::Error,
                                               "a bundle cannot be read or fails inspection",
                                               "Pack the bundle again with this kavc; a truncated or foreign file "
                                               "cannot be inspected."};
inline constexpr DiagnosticCode kBundleIdentity{"KAVC-BUNDLE-IDENTITY", Severity::Error,
                                                "a bundle's identity differs from its declaration",
                                                "Pack the bundle again from the declared sources, or update the "
                                                "declaration to the bundle you ship."};
// Order counts as well as membership, as the advice to pack the screens in the declared order
// shows.
inline constexpr DiagnosticCode kBundleScenes{"KAVC-BUNDLE-SCENES", Severity::Error,
                                              "a bundle's scene ids differ from its declaration",
                                              "Pack the declared screens in the declared order, or update the "
                                              "declaration."};
inline constexpr DiagnosticCode kBundleMembers{"KAVC-BUNDLE-MEMBERS", Severity::Error,
                                               "a bundle's members differ from its declaration",
                                               "Pack the bundle again so that it carries the declared members, or "
                                               "update the declaration."};
inline constexpr DiagnosticCode kBundleBinding{"KAVC-BUNDLE-BINDING", Severity::Error,
                                               "a declared binding is missing or has another type",
                                               "Restore the bind in the scene with the declared type, or drop it "
                                               "from the declaration."};
inline constexpr DiagnosticCode kBundleAnimation{"KAVC-BUNDLE-ANIMATION", Severity::Error,
                                                 "a declared animation is missing or has other timing",
                                                 "Restore the animation's timing in the scene, or update the "
                                                 "declaration to the new timing."};
// Kept apart from kBundleAnimation because the timing was not compared: the animation is there,
// but its stored form cannot be read, so neither a match nor a mismatch can be reported.
inline constexpr DiagnosticCode kBundleAnimationUnverified{
    "KAVC-BUNDLE-ANIMATION-UNVERIFIED", Severity::Error,
    "a declared animation is stored in a form whose timing this inspector does not read",
    "Drop the timing from the declaration for this animation, or store it in a form the inspector reads."};
// The first of the two verification codes, which carry their own prefix in the code string. It
// sets the bundle's size against the limit given on the command line, so either side can be
// adjusted.
inline constexpr DiagnosticCode kVerifyBudget{"KAVC-RS-VERIFY-BUDGET", Severity::Error,
                                              "the bundle is larger than --budget-flash",
                                              "Shrink the bundle (smaller pictures, fewer glyphs, a lossy codec) or "
                                              "raise --budget-flash."};
inline constexpr DiagnosticCode kVerifyContext{"KAVC-RS-VERIFY-CONTEXT", Severity::Error,
                                               "the compile context or its profile cannot be read",
                                               "Point --context at the compile context a pack wrote, and make sure "
                                               "its profile file is still there."};

// Pointers rather than copies, so an entry has the same address as the named constant; inline
// gives each constant one address across all translation units. The array size is deduced from the
// list, so a new code has to be added here by hand: leaving it out still compiles.
inline constexpr std::array kBundleCodes{&kBundleDeclaration, &kBundleInput,    &kBundleInvalid,
                                         &kBundleIdentity,    &kBundleScenes,   &kBundleMembers,
                                         &kBundleBinding,     &kBundleAnimation, &kBundleAnimationUnverified,
                                         &kVerifyBudget,      &kVerifyContext};

}  // namespace kav
