/*
 * Pairs each finding of the project tools with its code text, severity, summary and remedy, and
 * lists them all in one array. The constants are inline, so every source file that includes them
 * shares the same objects and the addresses in the array agree across the program.
 */
#pragma once
// The diagnostic codes of the project tools: the image audit's findings and the layout
// check's advice. Advice on geometry and storage is a warning; notes on what the check
// leaves alone are information.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav::tools_codes {

inline constexpr DiagnosticCode kImageAuditMissing{
    "KAVC-RS-IMAGE-AUDIT-MISSING", Severity::Error, "a scene refers to an image file that does not exist",
    "Restore the picture, or fix the path in the scene."};
// The audit lists such an image but has no box size to estimate it for, hence a warning and not an
// error.
inline constexpr DiagnosticCode kImageAuditUnsized{
    "KAVC-RS-IMAGE-AUDIT-UNSIZED", Severity::Warning,
    "an image is referenced by an object without a w and h of its own, so it is not estimated",
    "Give the object its own w and h."};

inline constexpr DiagnosticCode kLayoutSkipped{
    "KAVC-LAYOUT-SKIPPED", Severity::Information, "an object is not an explicit static root box",
    "Nothing to mend: the check reads static root boxes only."};
inline constexpr DiagnosticCode kLayoutDrawerOrder{
    "KAVC-LAYOUT-DRAWER-ORDER", Severity::Information, "another branch is interleaved with a drawer's objects",
    "Keep a drawer's objects together in \"objects\"."};
inline constexpr DiagnosticCode kLayoutBounds{
    "KAVC-LAYOUT-BOUNDS", Severity::Warning, "a static root box extends beyond the screen",
    "Move or shrink the box so that it stays on the screen."};
// Stricter than the screen bounds: on a 240 x 240 screen a box at (0, 0) is within bounds, yet its
// corner lies about 170 from the centre, beyond the circle's radius of 120.
inline constexpr DiagnosticCode kLayoutRoundSafe{
    "KAVC-LAYOUT-ROUND-SAFE", Severity::Warning, "a static root box leaves the screen's inscribed circle",
    "Move or shrink the box into the round screen's inscribed circle."};
inline constexpr DiagnosticCode kImageStorageScale{
    "KAVC-IMAGE-STORAGE-SCALE", Severity::Warning, "a runtime-fit image is stored far larger than its box",
    "Store the picture at its box's size, or give it a store scale."};
inline constexpr DiagnosticCode kLayoutOverlap{
    "KAVC-LAYOUT-OVERLAP", Severity::Information, "two static interactive boxes intersect",
    "Move the two interactive boxes apart if one hides the other's touches."};
// Tells the reader that a lack of further overlap notes is not proof that no other boxes
// intersect.
inline constexpr DiagnosticCode kLayoutOverlapLimit{
    "KAVC-LAYOUT-OVERLAP-LIMIT", Severity::Information, "the overlap review ran out of its budget",
    "Nothing to mend: later pairs were not reviewed."};

// Holds pointers in order of declaration, its size deduced from the list. A new code has to be
// added here by hand; the compiler does not notice one left out.
inline constexpr std::array kToolsCodes{&kImageAuditMissing, &kImageAuditUnsized, &kLayoutSkipped,
                                        &kLayoutDrawerOrder, &kLayoutBounds,      &kLayoutRoundSafe,
                                        &kImageStorageScale, &kLayoutOverlap,     &kLayoutOverlapLimit};

}  // namespace kav::tools_codes
