#pragma once
// The diagnostics of rigs. Codes are public: never renamed or reused.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kRigInvalid{"KAVC-RS-RIG", Severity::Error,
                                            "a rig cannot be read, checked or lowered",
                                            "Fix the rig as the message says: its parts, joints and animation."};

inline constexpr std::array kRigCodes{&kRigInvalid};

}  // namespace kav
