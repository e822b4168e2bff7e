#pragma once
// The findings of widget lowering.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav::widget_codes {

inline constexpr DiagnosticCode kUnsupportedShape{"KAVC-RS-UNSUPPORTED-SHAPE", Severity::Error,
                                                  "a shape kind outside line, circle, ellipse, rect, round_rect"};

inline constexpr DiagnosticCode kUnsupportedLabelDynamic{"KAVC-RS-UNSUPPORTED-LABEL-DYNAMIC", Severity::Error,
                                                         "a label bind that targets no text, colour or visibility"};
inline constexpr DiagnosticCode kLabelText{"KAVC-RS-LABEL-TEXT", Severity::Error, "a label without a string text"};

inline constexpr DiagnosticCode kButtonPressStyle{"KAVC-RS-BUTTON-PRESS-STYLE", Severity::Error,
                                                  "press feedback keys that contradict each other or the background"};
inline constexpr DiagnosticCode kButtonStateImage{"KAVC-RS-BUTTON-STATE-IMAGE", Severity::Error,
                                                  "a checkable button without its selected image"};
inline constexpr DiagnosticCode kButtonInteraction{"KAVC-RS-BUTTON-INTERACTION", Severity::Warning,
                                                   "a button nothing happens on"};
inline constexpr DiagnosticCode kButtonVisual{"KAVC-RS-BUTTON-VISUAL", Severity::Warning,
                                              "a button that draws only its text"};

inline constexpr std::array kWidgetCodes{&kUnsupportedShape,  &kUnsupportedLabelDynamic, &kLabelText,
                                         &kButtonPressStyle,  &kButtonStateImage,        &kButtonInteraction,
                                         &kButtonVisual};

}  // namespace kav::widget_codes
