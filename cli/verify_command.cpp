// kavc verify: the two modes (a compile context, or scene files with target options), the
// preparation both share (localised sources, repairs, layout checks), the one compile of the
// application, and the report the compiler makes of it written where it was asked to go.

#include "cli/verify_command.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "cli/commands/handlers.h"
#include "cli/compile_driver.h"
#include "cli/localized_run.h"
#include "cli/output.h"
#include "cli/scene_repair.h"
#include "cli/target_profile.h"
#include "compiler/bundle/bundle_codes.h"
#include "compiler/context/context.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/i18n/localization.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/project/profile.h"
#include "compiler/project/scene_load.h"
#include "compiler/support/path.h"
#include "compiler/verify/verify.h"

namespace kav::cli {
namespace {

using nlohmann::json;

/// Where the report goes, and the files the run read (those named, and those the reads
/// recorded), which the report file must not replace.
struct VerifyReportTarget {
  const std::optional<std::filesystem::path>& output;
  const FileReads& reads;
  std::vector<std::filesystem::path> inputs;
  /// The report file as a --fix run judged it before its repairs.
  JudgedOutput* judged = nullptr;
};

/// Writes the report; fails unless its status is "ok".
CommandResult verify_report_json(const VerifyReportTarget& target, const VerifyReport& report) {
  if (auto apart = check_output_apart(target.reads, target.output, target.inputs); !apart) return apart;
  if (auto written = write_output(target.output, verify_report_text(report), target.judged); !written) return written;
  if (report.status != VerifyStatus::Ok) return command_error("application verification failed");
  return {};
}

json report_header(const VerifyArgs& args) {
  return verify_report_header(VerifyEntry{.context = args.context ? std::optional(display_path(*args.context))
                                                                  : std::nullopt,
                                          .budget_flash = args.budget_flash});
}

/// The application compiled once through the build pack runs, and the report of the outcome.
CommandResult verify_application(const VerifyArgs& args, const VerifyReportTarget& target, json report,
                                 const ProjectPlanInputs& in, std::vector<Diagnostic> diagnostics,
                                 const CompileContext* context) {
  const VerifyRequest request{.profile = in.profile,
                              .budget_flash = args.budget_flash,
                              .include_api = args.include_api,
                              .layout_check = args.layout_check,
                              .context = context};
  auto verdict = verify_compiled_application(std::move(report), check_project_build(in), std::move(diagnostics),
                                             request);
  if (!verdict) return command_error(std::move(verdict.error()));
  return verify_report_json(target, *verdict);
}

CommandResult context_failure(const FileReads& reads, const VerifyArgs& args, json report,
                              const CompileContextError& error) {
  Diagnostic d = diagnostic_with_file(make_diagnostic(kVerifyContext, error.message()), *args.context);
  const VerifyReportTarget target{args.output, reads, {*args.context}};
  return verify_report_json(target, VerifyReport{std::move(report), VerifyStatus::ContextError, {std::move(d)}});
}

CommandResult run_context_mode(const FileReads& reads, const VerifyArgs& args, const ProductionImages& images,
                               unsigned jobs) {
  json report = report_header(args);
  auto opened = open_compile_context(*args.context);
  if (!opened) return context_failure(reads, args, std::move(report), opened.error());
  const CompileContext& context = opened->context;
  const std::vector<std::filesystem::path>& scenes = context.scenes;
  VerifyReportTarget target{args.output, reads,
                            compile_input_paths(scenes, context.components_dir, std::nullopt,
                                                context.localization ? &*context.localization : nullptr)};
  target.inputs.push_back(*args.context);
  // The application is checked as the build that wrote the context checked it; the build
  // localises the scenes and gives the layout advice asked for.
  BuildOptions options = context_build_options(context);
  options.layout_advice = LayoutSwitches{args.layout_check, args.round_safe_area};
  const ProjectPlanInputs compile =
      plan_inputs(scenes, opened->profile, options, command_runner(images, reads, jobs), NoFilesLayout{});
  return verify_application(args, target, report, compile, {}, &context);
}

CommandResult run_direct_mode(const FileReads& reads, const VerifyArgs& args, const ProductionImages& images,
                              unsigned jobs) {
  auto profile = resolve_target_profile(args.target, args.resource_overrides, reads);
  if (!profile) return profile_failure(std::move(profile.error()));
  // The scenes as the user named them: the findings and the repairs name their files so.
  const std::vector<std::filesystem::path>& scenes = args.scenes;
  json report = report_header(args);
  auto localization = resolve_localization_args(args.i18n);
  if (!localization) return std::unexpected(std::move(localization.error()));
  const SlotLimits& slot_limits = args.slot_limits;
  VerifyReportTarget target{
      args.output, reads,
      compile_input_paths(args.scenes, args.components_dir, args.target.profile,
                          *localization ? &**localization : nullptr)};
  std::vector<Diagnostic> repaired;
  std::optional<FixedScenes> fixed;
  if (args.fix) {
    FixChecks checks{[&]() -> std::expected<std::vector<Diagnostic>, CommandError> {
      const BuildOptions stored{.components_dir = args.components_dir, .slot_limits = slot_limits};
      return diagnose_scene_list(reads, scenes, *profile, stored, images, jobs);
    }};
    // Localised sources are checked again by the compile below, so their repair findings go.
    if (*localization) checks.localized = [] { return std::expected<std::vector<Diagnostic>, CommandError>(); };
    auto done = fix_scenes_before_report(reads, args.output, target.inputs, scenes, args.components_dir, checks);
    if (!done) return std::unexpected(std::move(done.error()));
    fixed = std::move(*done);
    repaired = std::move(fixed->findings);
    if (fixed->report) target.judged = &*fixed->report;
  }
  // Every pass on, the limits of the options; the bundle is the one pack writes with the same
  // options (its runtime metadata only with --deployable), so the two agree on its size. The
  // build localises the scenes and gives the layout advice asked for.
  const BuildOptions options{.components_dir = args.components_dir,
                             .passes = PassOptions{true, true, true, true},
                             .slot_limits = slot_limits,
                             .project_limits = args.project_limits,
                             .deployable = args.deployable,
                             .layout_advice = LayoutSwitches{args.layout_check, args.round_safe_area},
                             .localization = *localization ? &**localization : nullptr};
  const ProjectPlanInputs compile =
      plan_inputs(scenes, *profile, options, command_runner(images, reads, jobs), NoFilesLayout{});
  return verify_application(args, target, report, compile, std::move(repaired), nullptr);
}

}  // namespace

CommandResult run_verify(const VerifyArgs& args, const ProductionImages& images, unsigned jobs) {
  if (!args.context && args.scenes.empty())
    return command_error("provide either --context <PATH> or one or more scene JSON files");
  // The files the compile reads are kept until the report is checked against them.
  const FileReads reads = FileReads().recorded();
  return args.context ? run_context_mode(reads, args, images, jobs) : run_direct_mode(reads, args, images, jobs);
}

}  // namespace kav::cli
