#pragma once
// kavc verify: does this application, compiled for this target, fit its limits and compile
// without errors? The scenes come from a compile context or from the command line; the
// application is compiled and checked once through the same build as pack, and the
// verification report the compiler makes of the outcome (compiler/verify) is written. Nothing
// else is written (only --fix changes the scene files, before anything is compiled). Both
// modes run the same steps: the findings of the preparation (repairs) never stop the compile,
// so every report of an application that compiles carries its figures; the layout advice the
// switches ask for comes with the compile's findings.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "cli/command_error.h"
#include "cli/options/commands.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {
class FileReads;
class ProductionImages;
}  // namespace kav

namespace kav::cli {

/// The whole command; success only when a report with status "ok" was written. The compiles
/// compile their images with `images`, over the run's payload cache, `jobs` scenes at once.
[[nodiscard]] CommandResult run_verify(const VerifyArgs& args, const ProductionImages& images, unsigned jobs);

}  // namespace kav::cli
