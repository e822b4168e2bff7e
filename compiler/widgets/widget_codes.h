/*
 * Defines the findings that lowering a shape, label or button can report, each pairing a stable
 * code string and a severity with a description of the problem and advice for the user. The
 * constants are inline, so each has one address across the program, and the array at the end
 * collects those addresses for code that needs to walk the whole set.
 */
#pragma once
// The findings of widget lowering.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav::widget_codes {

// The accepted shapes are spelled out in both texts, so a new shape has to be added to each.
inline constexpr DiagnosticCode kUnsupportedShape{"KAVC-RS-UNSUPPORTED-SHAPE", Severity::Error,
                                                  "a shape kind outside line, circle, ellipse, rect, round_rect",
                                                  "Use line, circle, ellipse, rect or round_rect."};

inline constexpr DiagnosticCode kUnsupportedLabelDynamic{"KAVC-RS-UNSUPPORTED-LABEL-DYNAMIC", Severity::Error,
                                                         "a label bind that targets no text, colour or visibility",
                                                         "Bind the label's text, colour or visibility, or remove "
                                                         "the bind."};
inline constexpr DiagnosticCode kLabelText{"KAVC-RS-LABEL-TEXT", Severity::Error, "a label without a string text",
    "Give the label a string \"text\"."};

inline constexpr DiagnosticCode kButtonPressStyle{"KAVC-RS-BUTTON-PRESS-STYLE", Severity::Error,
                                                  "press feedback keys that contradict each other or the background",
                                                  "Keep one press style, and make it differ from the background."};
inline constexpr DiagnosticCode kButtonStateImage{"KAVC-RS-BUTTON-STATE-IMAGE", Severity::Error,
                                                  "a checkable button without its selected image",
                                                  "Give the checkable button its selected image."};
// This finding and the next are warnings, unlike the errors above: the button can be drawn, but
// probably not as meant.
inline constexpr DiagnosticCode kButtonInteraction{"KAVC-RS-BUTTON-INTERACTION", Severity::Warning,
                                                   "a button nothing happens on",
                                                   "Give the button an event, a bind or a callback, or make it a "
                                                   "label."};
inline constexpr DiagnosticCode kButtonVisual{"KAVC-RS-BUTTON-VISUAL", Severity::Warning,
                                              "a button that draws only its text",
                                              "Give the button a background colour or picture."};

// Filled by hand: a constant missing here still compiles and can be reported, but is not found
// through the array. The size follows from the entries.
inline constexpr std::array kWidgetCodes{&kUnsupportedShape,  &kUnsupportedLabelDynamic, &kLabelText,
                                         &kButtonPressStyle,  &kButtonStateImage,        &kButtonInteraction,
                                         &kButtonVisual};

}  // namespace kav::widget_codes
