#pragma once
// The diagnostics of timelines. Codes are public: never renamed or reused.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kTimelineInvalid{"KAVC-RS-TIMELINE", Severity::Error,
                                                 "a timeline cannot be read, named or compiled"};

inline constexpr std::array kTimelineCodes{&kTimelineInvalid};

}  // namespace kav
