/*
 * Defines the two errors for chart names that clash in generated C, each with its severity,
 * summary and advice, and lists them in one array.
 */
#pragma once
// The diagnostics of code generation. Codes are public: never renamed or reused.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kChartCSymbolCollision{
    "KAVC-RS-CHART-C-SYMBOL-COLLISION", Severity::Error,
    "two chart series would get the same generated C helper names",
    "Rename one of the chart's series so their C names differ."};
inline constexpr DiagnosticCode kChartBindMacroCollision{
    "KAVC-RS-CHART-BIND-MACRO-COLLISION", Severity::Error,
    "a chart point bind's KAV_BIND_ macro clashes with another public bind's",
    "Rename the chart point bind or the other bind so their KAV_BIND_ macros differ."};

// Holds pointers to the constants above, so a new code is part of the list only once added here.
inline constexpr std::array kCodegenCodes{&kChartCSymbolCollision, &kChartBindMacroCollision};

}  // namespace kav
