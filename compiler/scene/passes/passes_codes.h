#pragma once
// The findings of the draw-list passes, tile binning and the static bake. Codes are public:
// never renamed or reused.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav::passes_codes {

inline constexpr DiagnosticCode kStaticBakeCapped{
    "KAVC-RS-STATIC-BAKE-CAPPED", Severity::Warning,
    "the static bake's image reached the compiler's size cap; later static commands stay unbaked",
    "Nothing to mend if the output is right; a smaller static area bakes whole."};

inline constexpr std::array kPassesCodes{&kStaticBakeCapped};

}  // namespace kav::passes_codes
