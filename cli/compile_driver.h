#pragma once
// The drivers behind diagnose, build, compile and pack: they turn the command-line records into
// the inputs of the one build (compiler/output_plan), commit the plan it returns and print the
// result. The build checks everything before the first file is written, and every file is
// replaced as a whole, so a failed run leaves no new or half-written file behind and keeps an
// older bundle intact.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_error.h"
#include "cli/options/commands.h"
#include "compiler/binary/binary.h"
#include "compiler/output_plan/output_plan.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/project/pass_options.h"
#include "compiler/tools/tools.h"

namespace kav {
struct TargetProfile;
class ProductionImages;
}  // namespace kav

namespace kav::cli {

/// Each --no-* flag switches its pass off.
[[nodiscard]] PassOptions pass_options_from_flags(bool no_occlusion_cull, bool no_background_fill_cull,
                                                  bool no_rect_merge, bool no_static_bake);

// The command line's reader of what a command asks of its build: every option of its record.
// What the options become, with the command's rules (cli/build_policies.h) and its own
// localisation, is resolve_build_request's.

/// pack and compile: their components, passes, limits, switches, inspection and image cache
/// switch.
[[nodiscard]] BuildOptions build_options_of(const PackOptions& options);
/// build: its one scene's components, passes, limits and switches.
[[nodiscard]] BuildOptions build_options_of(const Build& args);
/// diagnose: its components, slot limits and layout advice.
[[nodiscard]] BuildOptions build_options_of(const Diagnose& args);
/// verify: its components, limits, deployable switch and layout advice, every pass on.
[[nodiscard]] BuildOptions build_options_of(const VerifyArgs& args);
/// api over scenes: their components and slot limits.
[[nodiscard]] BuildOptions build_options_of(const Api& args);

/// The command line as the runner of a build: the run's image compilers, reads and jobs, and
/// this executable's build identifier.
[[nodiscard]] BuildRunner command_runner(const ProductionImages& images, const FileReads& reads, unsigned jobs);

/// One screen's text compiled on its own through the one build, reading through `reads`, `path`
/// the file its findings name, and linked into a bundle held in memory, for `profile` with every draw-list pass and
/// the default slot capacities; or every finding that refused it.
[[nodiscard]] ProjectCompileResult build_screen_bundle(const FileReads& reads, std::string_view text,
                                                       const std::filesystem::path& path, const TargetProfile& profile,
                                                       const ProductionImages& images);

// Every driver below compiles the images of its scenes with `images`, over the run's caches,
// reads every file through `reads`, and compiles `jobs` scenes of a project at once.

/// Writes the plan's files through the one commit; a failure names the file and the step that
/// failed ("failed to write FILE", caused by the system's error).
[[nodiscard]] CommandResult commit_planned(const ProjectPlan& build);

/// A build stopped for want of anything but the scenes' findings (a planned file over an input,
/// a file or a report that could not be made), as the command's failure: its message and causes.
[[nodiscard]] CommandError plan_stop_error(PlanFailure failure);

/// A report road's build (diagnose, verify) committed: its report written to its file through
/// the one commit, or on standard output without one. The report, whose failure the command
/// tells once it is written, or why none was written.
[[nodiscard]] std::expected<PlannedReport, CommandError> write_planned_report(BuildOutcome built);

/// The build of `inputs` committed and its summary printed: for a single scene (a
/// FlatSceneLayout) its scene member and files in the output folder, with a bundle of that
/// scene on request; for a project (a SceneFoldersLayout) every scene linked into one bundle
/// with its requirements member, each scene's members in its own "scene<i>" folder beside it.
[[nodiscard]] CommandResult run_planned_build(const ProjectPlanInputs& inputs);

}  // namespace kav::cli
