#pragma once
// Lets GoogleTest print diagnostics as their JSON form in failure messages.
// Include from tests only.

#include <ostream>
#include <span>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline void PrintTo(const Diagnostic& diagnostic, std::ostream* out) {
  *out << diagnostics_to_pretty_json(std::span<const Diagnostic>(&diagnostic, 1));
}

}  // namespace kav
