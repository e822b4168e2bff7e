#pragma once
// kavc verify: does this application, compiled for this target, fit its limits and compile
// without errors? The scenes come from a compile context or from the command line; the
// application is compiled and checked once through the same build as pack, and the
// verification report the compiler makes of the outcome (compiler/verify) is written. Nothing
// else is written (only --fix changes the scene files, before anything is compiled). Both
// modes run the same steps: the findings of the preparation (repairs, localisation, layout
// checks) never stop the compile, so every report of an application that compiles carries its
// figures.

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

/// What verify needs of the command line besides the compile: the layout checks (of the scenes
/// as `reads` give them). An empty step refuses the option that asks for it.
struct VerifyServices {
  std::function<std::vector<Diagnostic>(const FileReads& reads, std::span<const std::filesystem::path> scenes,
                                        const std::optional<std::filesystem::path>& components_dir,
                                        bool layout_check, bool round_safe_area)>
      layout_checks;
};

/// The whole command; success only when a report with status "ok" was written. The compiles
/// compile their images with `images`, over the run's payload cache, `jobs` scenes at once.
[[nodiscard]] CommandResult run_verify(const VerifyArgs& args, const VerifyServices& services,
                                       const ProductionImages& images, unsigned jobs);

}  // namespace kav::cli
