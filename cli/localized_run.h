#pragma once
// The localisation's warnings as the compiling commands print them, apart from the other
// findings. The options travel in the build request, whose build localises the scenes itself;
// the files on disk never change.

#include <span>

#include "compiler/diagnostics/diagnostics.h"

namespace kav::cli {

/// Writes each warning as "warning [<code>]: <message>" on standard error.
void print_localization_warnings(std::span<const Diagnostic> warnings);

}  // namespace kav::cli
