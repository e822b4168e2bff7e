#pragma once
// The diagnostics of timelines. They share the scene checks' timeline code, so
// an editor groups a malformed timeline the same way whichever stage finds it.

#include "compiler/checks/checks_codes.h"
#include "compiler/diagnostics/diagnostic_code.h"

namespace kav {

inline constexpr const DiagnosticCode& kTimelineInvalid = kTimelineCode;

}  // namespace kav
