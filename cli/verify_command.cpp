// kavc verify: the two modes (a compile context, or scene files with target options), the
// preparation both share (localised sources, repairs, layout checks), the one compile of the
// application, and the report the compiler makes of it written where it was asked to go.

#include "cli/verify_command.h"

#include <optional>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "cli/build_policies.h"
#include "cli/commands/handlers.h"
#include "cli/compile_driver.h"
#include "cli/scene_repair.h"
#include "cli/target_profile.h"
#include "compiler/bundle/bundle_codes.h"
#include "compiler/context/context.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/i18n/localization.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/project/profile.h"
#include "compiler/project/scene_load.h"
#include "compiler/support/path.h"
#include "compiler/verify/verify.h"

namespace kav::cli {
namespace {

using nlohmann::json;

json report_header(const VerifyArgs& args) {
  return verify_report_header(VerifyEntry{.context = args.context ? std::optional(display_path(*args.context))
                                                                  : std::nullopt,
                                          .budget_flash = args.budget_flash});
}

/// The report the compiler makes of the compiled application: `header` (its header keys)
/// completed from the outcome for `profile`, with, in context mode, the context's API cards.
ReportMaker verify_report(const VerifyArgs& args, json header, const TargetProfile& profile,
                          const CompileContext* context) {
  return [&args, header = std::move(header), &profile,
          context](ProjectCompileResult compiled) -> std::expected<PlannedReport, std::string> {
    const VerifyRequest request{.profile = profile,
                                .budget_flash = args.budget_flash,
                                .include_api = args.include_api,
                                .layout_check = args.layout_check,
                                .context = context};
    auto verdict = verify_compiled_application(header, std::move(compiled), request);
    if (!verdict) return std::unexpected(std::move(verdict.error()));
    std::string text = verify_report_text(*verdict);
    const bool failed = verdict->status != VerifyStatus::Ok;
    return PlannedReport{std::move(text), failed, std::move(verdict->diagnostics)};
  };
}

/// The report written where the build planned it; the run fails unless its status is "ok".
CommandResult write_verify_report(BuildOutcome built) {
  auto report = write_planned_report(std::move(built));
  if (!report) return std::unexpected(std::move(report.error()));
  if (report->failed) return command_error("application verification failed");
  return {};
}

/// A context that could not be opened: a report of no compile, which tells why, and which no
/// context file may be replaced by.
CommandResult context_failure(const FileReads& reads, const VerifyArgs& args, json header,
                              const CompileContextError& error, const ProductionImages& images, unsigned jobs) {
  Diagnostic d = diagnostic_with_file(make_diagnostic(kVerifyContext, error.message()), *args.context);
  const ReportMaker report = [&](ProjectCompileResult) -> std::expected<PlannedReport, std::string> {
    VerifyReport verdict{std::move(header), VerifyStatus::ContextError, {std::move(d)}};
    std::string text = verify_report_text(verdict);
    return PlannedReport{std::move(text), true, std::move(verdict.diagnostics)};
  };
  // The command's options as its one reader reads them; the context file is one the report
  // must not replace.
  BuildOptions options = build_options_of(args);
  options.read_files.push_back(*args.context);
  const TargetProfile none;
  return write_verify_report(plan_project(plan_inputs({}, none, std::move(options), command_runner(images, reads, jobs),
                                                      ReportLayout{.output = args.output, .report = report})));
}

/// The application checked as the build that wrote its context checked it, or the scenes named
/// with the target options (every pass on, the limits of the options; the bundle is the one
/// pack writes with the same options, its runtime metadata only with --deployable, so the two
/// agree on its size). The build localises the scenes and gives the layout advice asked for.
CommandResult verify_build(const FileReads& reads, const VerifyArgs& args, const ProductionImages& images,
                           unsigned jobs) {
  json header = report_header(args);
  auto resolved = resolve_build_request(BuildAsk{.context = args.context,
                                                 .target = args.target,
                                                 .overrides = args.resource_overrides,
                                                 .options = build_options_of(args),
                                                 .scenes = args.scenes,
                                                 .localization = args.i18n},
                                        kVerifyBuild, reads);
  if (!resolved) {
    // A context that could not be opened is told in a report of no compile.
    if (const auto* context = std::get_if<CompileContextError>(&resolved.error().detail))
      return context_failure(reads, args, std::move(header), *context, images, jobs);
    return request_failure(std::move(resolved.error()));
  }
  const CompileContext* context = resolved->context ? &resolved->context->context : nullptr;
  const ReportMaker report = verify_report(args, std::move(header), resolved->profile, context);
  const ProjectPlanInputs inputs =
      plan_inputs(resolved->scenes, resolved->profile, std::move(resolved->options),
                  command_runner(images, reads, jobs), ReportLayout{.output = args.output, .report = report});
  if (!args.fix) return write_verify_report(plan_project(inputs));
  // The build's repair step repairs the scenes first, each pass checked by this very build: the
  // report is the build of its last check.
  auto repaired = fix_scenes(inputs);
  if (!repaired) return std::unexpected(std::move(repaired.error()));
  return write_verify_report(std::move(repaired->plan));
}

}  // namespace

CommandResult run_verify(const VerifyArgs& args, const ProductionImages& images, unsigned jobs) {
  if (!args.context && args.scenes.empty())
    return command_error("provide either --context <PATH> or one or more scene JSON files");
  // The files the compile reads are kept until the report is checked against them.
  const FileReads reads = FileReads().recorded();
  return verify_build(reads, args, images, jobs);
}

}  // namespace kav::cli
