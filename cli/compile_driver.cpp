#include "cli/compile_driver.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "cli/localized_run.h"
#include "cli/output.h"
#include "cli/resource_usage.h"
#include "cli/version_stamp.h"
#include "compiler/authoring/authoring.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/project/profile.h"

namespace kav::cli {
namespace {

/// The warnings and information of a compile, as one JSON array on standard error.
void print_warning_diagnostics(const std::vector<Diagnostic>& diagnostics) {
  std::vector<Diagnostic> shown;
  for (const Diagnostic& d : diagnostics)
    if (d.severity == Severity::Warning || d.severity == Severity::Information) shown.push_back(d);
  if (shown.empty()) return;
  const std::string text = diagnostics_to_pretty_json(shown) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

/// With KAVC_STOP_BEFORE_RENAME set, the process stops itself (SIGSTOP) once the temporaries of
/// its outputs are written and before the first is renamed, so that a test can interrupt a
/// run at the moment its temporaries are on disk.
void stop_before_renames() { ::raise(SIGSTOP); }

/// A build's findings as the command line prints them: the localisation's warnings as lines
/// of their own, and the rest.
struct PrintedFindings {
  std::vector<Diagnostic> localization;
  std::vector<Diagnostic> rest;
};

PrintedFindings printed_findings(std::vector<Diagnostic> told) {
  std::vector<Diagnostic> localization = take_localization_warnings(told);
  return PrintedFindings{std::move(localization), std::move(told)};
}

/// A build that stopped: the localisation's warnings, then its findings as a JSON array and
/// status 2, anything else as an error.
CommandResult plan_failure_result(BuildOutcome built) {
  PrintedFindings printed = printed_findings(std::move(built.findings));
  print_localization_warnings(printed.localization);
  if (built.plan.error().stop == PlanStop::Findings) return exit_with_diagnostics(std::move(printed.rest));
  return std::unexpected(plan_stop_error(std::move(built.plan.error())));
}

/// What a command's options ask of its build: every option its record holds (a record without
/// an option leaves it as the build has it). The command's rules (its catalog road, whether it
/// takes the image cache options) are its BuildPolicy's, which resolve_build_request applies
/// with the profile file and the localisation it named; whether a build applies the image
/// cache options, the layout's answer in the build.
template <typename Args>
BuildOptions command_build_options(const Args& args) {
  BuildOptions build{.components_dir = args.components_dir, .slot_limits = args.slot_limits};
  if constexpr (requires { args.no_static_bake; })
    build.passes = pass_options_from_flags(args.no_occlusion_cull, args.no_background_fill_cull, args.no_rect_merge,
                                           args.no_static_bake);
  if constexpr (requires { args.project_limits; }) build.project_limits = args.project_limits;
  if constexpr (requires { args.debug; }) build.debug = args.debug;
  if constexpr (requires { args.deployable; }) build.deployable = args.deployable;
  if constexpr (requires { args.inspect; }) build.inspect = args.inspect;
  if constexpr (requires { args.layout_check; })
    build.layout_advice = LayoutSwitches{args.layout_check, args.round_safe_area};
  if constexpr (requires { args.default_disable_image_cache; })
    build.default_disable_image_cache = args.default_disable_image_cache;
  return build;
}

}  // namespace

CommandResult commit_planned(const ProjectPlan& build) {
  const bool stop = std::getenv("KAVC_STOP_BEFORE_RENAME") != nullptr;
  auto committed = commit_plan(build, stop ? &stop_before_renames : nullptr);
  if (committed) return {};
  return std::unexpected(plan_stop_error(plan_commit_failure(committed.error())));
}

PassOptions pass_options_from_flags(bool no_occlusion_cull, bool no_background_fill_cull, bool no_rect_merge,
                                    bool no_static_bake) {
  PassOptions passes;
  passes.occlusion_cull = !no_occlusion_cull;
  passes.redundant_fill_cull = !no_background_fill_cull;
  passes.rect_merge = !no_rect_merge;
  passes.static_bake = !no_static_bake;
  return passes;
}

BuildOptions build_options_of(const PackOptions& options) { return command_build_options(options); }

BuildOptions build_options_of(const Build& args) { return command_build_options(args); }

BuildOptions build_options_of(const Diagnose& args) { return command_build_options(args); }

BuildOptions build_options_of(const VerifyArgs& args) { return command_build_options(args); }

BuildOptions build_options_of(const Api& args) { return command_build_options(args); }

BuildRunner command_runner(const ProductionImages& images, const FileReads& reads, unsigned jobs) {
  return BuildRunner{.images = images, .reads = reads, .jobs = jobs, .build_commit = std::string(build_commit())};
}

ProjectCompileResult build_screen_bundle(const FileReads& reads, std::string_view text,
                                         const std::filesystem::path& path, const TargetProfile& profile,
                                         const ProductionImages& images) {
  const std::filesystem::path scenes[] = {path};
  return compile_result_of(plan_project(plan_inputs(scenes, std::string(text), profile, BuildOptions{},
                                                    command_runner(images, reads, 1), InMemoryBundleLayout{})));
}

CommandError plan_stop_error(PlanFailure failure) {
  return CommandError{std::move(failure.message), std::move(failure.causes)};
}

std::expected<PlannedReport, CommandError> write_planned_report(BuildOutcome built) {
  if (!built.plan) return std::unexpected(plan_stop_error(std::move(built.plan.error())));
  const ProjectPlan& plan = *built.plan;
  if (auto committed = commit_planned(plan); !committed) return std::unexpected(std::move(committed.error()));
  PlannedReport report = std::move(built.plan->report).value_or(PlannedReport{});
  // A report with no file of its own goes to standard output.
  if (plan.files.empty())
    if (auto written = write_output(std::nullopt, report.text); !written) return std::unexpected(std::move(written.error()));
  return report;
}

CommandResult run_planned_build(const ProjectPlanInputs& inputs) {
  BuildOutcome built = plan_project(inputs);
  if (!built.plan) return plan_failure_result(std::move(built));
  const ProjectPlan& plan = *built.plan;
  const PrintedFindings printed = printed_findings(std::move(built.findings));
  print_localization_warnings(printed.localization);
  if (auto committed = commit_planned(plan); !committed) return committed;
  print_warning_diagnostics(printed.rest);
  for (const Diagnostic& note : plan.notes) print_warning_diagnostics({note});
  // The summary of what the build made: a single scene's, or a project's.
  if (const auto* scene = std::get_if<SceneUsage>(&plan.usage))
    std::printf("%s\n", scene_resource_usage_line(*scene, plan.profile).c_str());
  else
    print_project_summary(std::get<ProjectUsage>(plan.usage), plan.profile, plan.project.requirements);
  return {};
}

}  // namespace kav::cli
