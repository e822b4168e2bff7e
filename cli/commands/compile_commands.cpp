// The compile family and the commands that write bundles and links: diagnose,
// bundle, runtime-link, font-link, pack, compile and build.
// pack, compile and diagnose take the target and localisation options first,
// so that a bad profile or a localisation without a locale is reported before
// any scene compiles; each hands the localisation to the build (diagnose --context
// the context's), which localises the scenes before it compiles them.
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands/handlers.h"
#include "cli/compile_driver.h"
#include "compiler/binary/compatibility.h"
#include "compiler/context/context.h"
#include "cli/scene_repair.h"
#include "cli/localized_run.h"
#include "cli/output.h"
#include "cli/target_profile.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/pipeline/generated_outputs.h"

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
  auto profile = resolve_target_profile(options.target, options.resource_overrides, reads);
  if (!profile) return profile_failure(std::move(profile.error()));
  auto localization = resolve_localization_args(options.i18n);
  if (!localization) return std::unexpected(std::move(localization.error()));
  return run_planned_build(plan_inputs(options.scenes, *profile,
                                       build_options_of(options, *localization ? &**localization : nullptr),
                                       command_runner(images, reads, jobs), std::move(layout)));
}

/// The project's files as pack and compile are asked for them.
SceneFoldersLayout scene_folders_layout(const PackOptions& options) {
  return SceneFoldersLayout{options.output, options.gen_dir, options.depfile,
                            options.api_header, options.symbol, options.dynamic_font_symbol};
}

// The diagnose report: the pretty JSON array and a line feed, to the output
// file or standard output; status 1 once it is written when it holds an error.
// A report file that is one of the files the run read is refused. `judged` is the report file
// as a --fix run judged it before its repairs.
CommandResult write_diagnose_report(const FileReads& reads, const std::vector<Diagnostic>& diagnostics,
                                    const std::optional<std::filesystem::path>& output,
                                    std::span<const std::filesystem::path> inputs, JudgedOutput* judged = nullptr) {
  if (auto apart = check_output_apart(reads, output, inputs); !apart) return apart;
  if (auto written = write_output(output, diagnostics_to_pretty_json(diagnostics) + "\n", judged); !written)
    return written;
  // The report says why: the run ends with status 1 and no "Error:" line.
  if (has_error(diagnostics)) return told_failure(1);
  return {};
}

/// The report of a --fix run, written to the file it judged before the repairs.
CommandResult write_fixed_report(const FileReads& reads, FixedScenes& fixed,
                                 const std::optional<std::filesystem::path>& output,
                                 std::span<const std::filesystem::path> inputs) {
  return write_diagnose_report(reads, fixed.findings, output, inputs, fixed.report ? &*fixed.report : nullptr);
}

// diagnose --context: the context supplies the profile, limits, components and localisation;
// the scenes are the ones named on the command line, or else the context's own.
CommandResult run_diagnose_context(const FileReads& reads, const Diagnose& args, const ProductionImages& images,
                                   unsigned jobs) {
  auto opened = open_compile_context(*args.compilation_context);
  if (!opened) return std::unexpected(CommandError{opened.error().message(), opened.error().causes()});
  const CompileContext* context = &opened->context;
  const std::vector<std::filesystem::path> scenes =
      args.scenes.empty() ? context->scenes : std::vector<std::filesystem::path>(args.scenes.begin(), args.scenes.end());
  std::vector<std::filesystem::path> inputs =
      compile_input_paths(scenes, context->components_dir, std::nullopt,
                          context->localization ? &*context->localization : nullptr);
  inputs.push_back(*args.compilation_context);
  // The context is one more source of the build's options, which localises the scenes itself
  // as with the options written out.
  BuildOptions options = context_build_options(*context);
  options.layout_advice = LayoutSwitches{args.layout_check, args.round_safe_area};
  const FixCheckStep check_context = [&]() -> std::expected<std::vector<Diagnostic>, CommandError> {
    return diagnose_scene_list(reads, scenes, opened->profile, options, images, jobs);
  };
  if (!args.fix) return write_diagnose_report(reads, *check_context(), args.output, inputs);
  // Without a localisation the report is the last check the repair passes made; with one, the
  // repairs are checked on the texts as stored and the report is the localised check after them.
  FixChecks checks{check_context};
  if (context->localization) {
    checks.stored = [&]() -> std::expected<std::vector<Diagnostic>, CommandError> {
      const BuildOptions stored{.components_dir = context->components_dir, .slot_limits = context->slot_limits};
      return diagnose_scene_list(reads, scenes, opened->profile, stored, images, jobs);
    };
    checks.localized = check_context;
  }
  auto fixed = fix_scenes_before_report(reads, args.output, inputs, scenes, context->components_dir, checks);
  if (!fixed) return std::unexpected(std::move(fixed.error()));
  return write_fixed_report(reads, *fixed, args.output, inputs);
}

}  // namespace


CommandResult run_diagnose_command(Diagnose args, const ProductionImages& images, unsigned jobs) {
  if (args.format != "json") return command_error("only json diagnostics are supported");
  // The files the checks read are kept until the report is checked against them.
  const FileReads reads = FileReads().recorded();
  if (args.compilation_context) return run_diagnose_context(reads, args, images, jobs);
  auto profile = resolve_target_profile(args.target, args.resource_overrides, reads);
  if (!profile) return profile_failure(std::move(profile.error()));
  auto localization = resolve_localization_args(args.i18n);
  if (!localization) return std::unexpected(std::move(localization.error()));
  const std::vector<std::filesystem::path> inputs =
      compile_input_paths(args.scenes, args.components_dir, args.target.profile,
                          *localization ? &**localization : nullptr);
  // A catalog, scene or localisation failure is the report itself; the
  // warnings of a localisation would open the findings of the scene checks.
  const SlotLimits& limits = args.slot_limits;
  const LayoutSwitches layout{args.layout_check, args.round_safe_area};
  // The build localises the scenes itself, as pack's does, and places its warnings with the rest.
  const FixCheckStep check_localized = [&]() -> std::expected<std::vector<Diagnostic>, CommandError> {
    const BuildOptions options{.components_dir = args.components_dir,
                               .slot_limits = limits,
                               .layout_advice = layout,
                               .localization = *localization ? &**localization : nullptr};
    return diagnose_scene_list(reads, args.scenes, *profile, options, images, jobs);
  };
  if (!args.fix) return write_diagnose_report(reads, *check_localized(), args.output, inputs);
  // Repairs apply to the scene texts as stored, so they run before any localisation. Without
  // one, the repairs' last check is the report, so it carries the layout advice.
  FixChecks checks{[&]() -> std::expected<std::vector<Diagnostic>, CommandError> {
    const BuildOptions stored{.components_dir = args.components_dir,
                              .slot_limits = limits,
                              .layout_advice = *localization ? LayoutSwitches{} : layout};
    return diagnose_scene_list(reads, args.scenes, *profile, stored, images, jobs);
  }};
  if (*localization) checks.localized = check_localized;
  auto fixed = fix_scenes_before_report(reads, args.output, inputs, args.scenes, args.components_dir, checks);
  if (!fixed) return std::unexpected(std::move(fixed.error()));
  return write_fixed_report(reads, *fixed, args.output, inputs);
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
  auto profile = resolve_target_profile(args.target, args.resource_overrides, reads);
  if (!profile) return profile_failure(std::move(profile.error()));
  const std::filesystem::path scenes[] = {args.scene};
  return run_planned_build(plan_inputs(scenes, *profile, build_options_of(args), command_runner(images, reads, jobs),
                                       FlatSceneLayout{args.output, args.bundle, args.scene_id}));
}

}  // namespace kav::cli
