#pragma once
// The findings of widget lowering.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav::widget_codes {

/// A widget type whose lowering this build does not contain yet.
inline constexpr DiagnosticCode kWidgetNotBuilt{"KAVC-RS-WIDGET-NOT-BUILT", Severity::Error,
                                                "a widget type whose lowering is not built yet"};
inline constexpr DiagnosticCode kUnsupportedShape{"KAVC-RS-UNSUPPORTED-SHAPE", Severity::Error,
                                                  "a shape kind outside line, circle, ellipse, rect, round_rect"};

inline constexpr std::array kWidgetCodes{&kWidgetNotBuilt, &kUnsupportedShape};

}  // namespace kav::widget_codes
