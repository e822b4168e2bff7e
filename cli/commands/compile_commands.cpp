// The compile family and the commands that write bundles and links: diagnose,
// bundle, runtime-link, font-link, pack, compile and build.
// pack, compile and diagnose resolve the target and localisation options first, in the
// build request, so that a bad profile or a localisation without a locale is reported
// before any scene compiles; the build localises the scenes (diagnose --context with the
// context's localisation) before it compiles them.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands/handlers.h"
#include "cli/build_policies.h"
#include "cli/compile_driver.h"
#include "cli/scene_repair.h"
#include "cli/target_profile.h"
#include "compiler/context/context.h"
#include "compiler/filesystem/filesystem.h"

namespace kav::cli {
namespace {

// pack and compile: the profile, then the localisation, then the driver, whose build localises
// the scenes (a failure there ends the run with status 2 and the diagnostics) and whose
// warnings the driver prints first. The build plans the files of `layout`.
CommandResult run_localized_compile(const PackOptions& options, PlanLayout layout, const ProductionImages& images,
                                    unsigned jobs) {
  // The files the build reads, the profile's artifacts among them, are kept until its outputs
  // are checked against them.
  const FileReads reads = FileReads().recorded();
  auto resolved = resolve_build_request(BuildAsk{.target = options.target,
                                                 .overrides = options.resource_overrides,
                                                 .options = build_options_of(options),
                                                 .scenes = options.scenes,
                                                 .localization = options.i18n},
                                        kPackBuild, reads);
  if (!resolved) return request_failure(std::move(resolved.error()));
  return run_planned_build(plan_inputs(resolved->scenes, resolved->profile, std::move(resolved->options),
                                       command_runner(images, reads, jobs), std::move(layout)));
}

/// The project's files as pack and compile are asked for them.
SceneFoldersLayout scene_folders_layout(const PackOptions& options) {
  return SceneFoldersLayout{options.output, options.gen_dir, options.depfile,
                            options.api_header, options.symbol, options.dynamic_font_symbol};
}

/// The diagnose report: every finding of the build, in the order the build tells them, as a
/// pretty JSON array and a line feed; it tells of a failure when it holds an error.
std::expected<PlannedReport, std::string> diagnose_report(ProjectCompileResult outcome) {
  std::vector<Diagnostic> findings = outcome ? std::move(outcome->diagnostics) : std::move(outcome.error());
  std::string text = diagnostics_to_pretty_json(findings) + "\n";
  const bool failed = has_error(findings);
  return PlannedReport{std::move(text), failed, std::move(findings)};
}

// diagnose over `scenes` for `profile` as `options` ask (the options written out, or a compile
// context's): the findings of the one build of them are its report, which the build plans as
// its one output, to the output file or standard output; status 1 once it is written when it
// holds an error. With --fix the build's repair step repairs the scenes first, each pass checked
// by this very build, and the report is the build of its last check.
CommandResult diagnose_scenes(const FileReads& reads, const Diagnose& args,
                              std::span<const std::filesystem::path> scenes, const TargetProfile& profile,
                              const BuildOptions& options, const ProductionImages& images, unsigned jobs) {
  const ProjectPlanInputs inputs = plan_inputs(scenes, profile, options, command_runner(images, reads, jobs),
                                               ReportLayout{.output = args.output, .report = diagnose_report});
  std::expected<PlannedReport, CommandError> report;
  if (!args.fix) {
    report = write_planned_report(plan_project(inputs));
  } else {
    auto repaired = fix_scenes(inputs);
    if (!repaired) return std::unexpected(std::move(repaired.error()));
    report = write_planned_report(std::move(repaired->plan));
  }
  if (!report) return std::unexpected(std::move(report.error()));
  // The report says why: the run ends with status 1 and no "Error:" line.
  if (report->failed) return quiet_failure(1);
  return {};
}

}  // namespace

CommandResult run_diagnose_command(Diagnose args, const ProductionImages& images, unsigned jobs) {
  if (args.format != "json") return command_error("only json diagnostics are supported");
  // The files the checks read are kept until the report is checked against them.
  const FileReads reads = FileReads().recorded();
  // A context supplies the profile, limits, components and localisation, as one more source of
  // the build's options; the scenes are the ones named, or else the context's own.
  auto resolved = resolve_build_request(BuildAsk{.context = args.compilation_context,
                                                 .target = args.target,
                                                 .overrides = args.resource_overrides,
                                                 .options = build_options_of(args),
                                                 .scenes = args.scenes,
                                                 .localization = args.i18n},
                                        kDiagnoseBuild, reads);
  if (!resolved) return request_failure(std::move(resolved.error()));
  // The build localises the scenes itself, as pack's does, and places its warnings with the rest.
  return diagnose_scenes(reads, args, resolved->scenes, resolved->profile, resolved->options, images, jobs);
}

CommandResult run_pack_command(Pack args, const ProductionImages& images, unsigned jobs) {
  return run_localized_compile(args, scene_folders_layout(args), images, jobs);
}

CommandResult run_compile_command(Compile args, const ProductionImages& images, unsigned jobs) {
  return run_localized_compile(
      args, compile_command_layout(args.scenes.size(), scene_folders_layout(args), args.default_disable_image_cache),
      images, jobs);
}

CommandResult run_build_command(Build args, const ProductionImages& images, unsigned jobs) {
  // The files the build reads, the profile's artifacts among them, are kept until its outputs
  // are checked against them.
  const FileReads reads = FileReads().recorded();
  const std::filesystem::path scene[] = {args.scene};
  auto resolved = resolve_build_request(
      BuildAsk{.target = args.target, .overrides = args.resource_overrides, .options = build_options_of(args), .scenes = scene},
      kBuildBuild, reads);
  if (!resolved) return request_failure(std::move(resolved.error()));
  return run_planned_build(plan_inputs(resolved->scenes, resolved->profile, std::move(resolved->options),
                                       command_runner(images, reads, jobs),
                                       FlatSceneLayout{args.output, args.bundle, args.scene_id}));
}

}  // namespace kav::cli
