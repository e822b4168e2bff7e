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
#include "compiler/context/context.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/project/profile.h"
#include "compiler/support/kavc_version.h"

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

/// The findings of a build without the localisation's warnings, which the command line prints
/// on their own, first.
std::vector<Diagnostic> without_localization_warnings(std::vector<Diagnostic> found,
                                                      std::span<const Diagnostic> warnings) {
  erase_known_diagnostics(found, warnings);
  return found;
}

/// A build that stopped: the localisation's warnings, then its findings as a JSON array and
/// status 2, anything else as an error.
CommandResult plan_failure_result(PlanFailure failure) {
  print_localization_warnings(failure.localization_warnings);
  if (failure.stop == PlanStop::Findings)
    return exit_with_diagnostics(
        without_localization_warnings(std::move(failure.diagnostics), failure.localization_warnings));
  return std::unexpected(CommandError{std::move(failure.message), std::move(failure.causes)});
}

/// Writes the plan's files through the one commit.
CommandResult commit_planned(const ProjectPlan& build) {
  const bool stop = std::getenv("KAVC_STOP_BEFORE_RENAME") != nullptr;
  auto committed = commit_plan(build, stop ? &stop_before_renames : nullptr);
  if (committed) return {};
  PlanFailure failed = plan_commit_failure(committed.error());
  return std::unexpected(CommandError{std::move(failed.message), std::move(failed.causes)});
}

/// The inputs every compile of the command line shares.
ProjectPlanInputs plan_inputs_of(const CompileRun& run, const TargetProfile& profile, const ProductionImages& images,
                              PlanLayout layout) {
  return ProjectPlanInputs{.scenes = run.scenes,
                            .components_dir = run.components_dir,
                            .profile = profile,
                            .images = images,
                            .reads = run.reads,
                            .passes = run.passes,
                            .slot_limits = run.slot_limits,
                            .project_limits = run.project_limits,
                            .debug = run.debug,
                            .deployable = run.deployable,
                            .inspect = run.inspect,
                            .jobs = run.jobs,
                            .localization = run.localization,
                            .profile_file = run.profile_file,
                            .compiler_version = std::string(kKavcVersion),
                            .build_commit = std::string(build_commit()),
                            .layout = std::move(layout)};
}

}  // namespace

SlotLimits slot_limits_from_args(const SlotLimitArgs& args) {
  SlotLimits limits;
  limits.list_max_slots = args.list_max_slots;
  limits.list_text_slots = args.list_text_slots;
  limits.instance_states_per_slot = args.instance_states_per_slot;
  limits.max_dynamic_image_targets = args.max_dynamic_image_targets;
  limits.max_font_packs = args.max_font_packs;
  return limits;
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

ProjectRequirementLimits project_limits_from_args(const ProjectRequirementArgs& args) {
  ProjectRequirementLimits limits;
  limits.scene_count = args.project_max_scenes;
  limits.list_count = args.project_max_lists;
  limits.list_max_slots = args.project_list_max_slots;
  limits.list_text_slots = args.project_list_text_slots;
  limits.text_slots = args.project_text_slots;
  limits.dynamic_image_slots = args.project_dynamic_image_slots;
  limits.component_instances = args.project_component_instances;
  limits.stack_view_max_depth = args.project_stack_view_max_depth;
  limits.glyph_run_slots = args.project_glyph_run_slots;
  limits.instance_states_per_slot = args.project_instance_states_per_slot;
  limits.asset_anims = args.project_max_asset_anims;
  return limits;
}

std::vector<Diagnostic> diagnose_scene_list(const FileReads& reads, std::span<const std::filesystem::path> scenes,
                                            const std::optional<std::filesystem::path>& components_dir,
                                            const TargetProfile& profile, const SlotLimits& limits,
                                            const ProductionImages& images, unsigned jobs, LayoutSwitches layout,
                                            const Localization* localization) {
  if (scenes.empty()) return {};
  // The one build judges the scenes as pack would, with the layout advice the switches ask for;
  // a build that passes reports its warnings as one that stops reports its errors.
  std::expected<ProjectPlan, PlanFailure> built = plan_project(ProjectPlanInputs{.scenes = scenes,
                                                                                 .components_dir = components_dir,
                                                                                 .profile = profile,
                                                                                 .images = images,
                                                                                 .reads = reads,
                                                                                 .slot_limits = limits,
                                                                                 .jobs = jobs,
                                                                                 .layout_advice = layout,
                                                                                 .localization = localization,
                                                                                 .layout = NoFilesLayout{}});
  std::vector<Diagnostic> warnings = built ? std::move(built->localization_warnings)
                                           : std::move(built.error().localization_warnings);
  std::vector<Diagnostic> found = built ? std::move(built->project.diagnostics) : std::move(built.error().diagnostics);
  // The localisation's warnings open the report; the build's findings hold them too.
  erase_known_diagnostics(found, warnings);
  warnings.insert(warnings.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return warnings;
}

std::expected<std::vector<Diagnostic>, CommandError> diagnose_context_scenes(
    const FileReads& reads, const CompileContext& context, std::span<const std::filesystem::path> scenes,
    LayoutSwitches layout, const ProductionImages& images, unsigned jobs) {
  // The layout advice comes with the build's findings, for a project that compiles cleanly.
  auto found = check_context_scenes_report(reads, context, scenes, [&](const ContextCapacityInputs& in) {
    ProjectPlanInputs inputs = context_check_inputs(in, images, jobs);
    inputs.layout_advice = layout;
    return check_project_build(inputs);
  });
  if (!found) return std::unexpected(CommandError{found.error().message(), found.error().causes()});
  return std::move(*found);
}

ProjectCompileResult check_project_build(const ProjectPlanInputs& inputs) {
  std::expected<ProjectPlan, PlanFailure> built = plan_project(inputs);
  if (!built) return std::unexpected(std::move(built.error().diagnostics));
  return std::move(built->project);
}

ProjectCompileResult build_screen_bundle(const FileReads& reads, std::string_view text,
                                         const std::filesystem::path& path, const TargetProfile& profile,
                                         const ProductionImages& images) {
  const std::filesystem::path scenes[] = {path};
  ProjectPlanInputs inputs{
      .scenes = scenes, .profile = profile, .images = images, .reads = reads, .layout = InMemoryBundleLayout{}};
  inputs.screen_text = std::string(text);
  return check_project_build(inputs);
}

ProjectPlanInputs context_check_inputs(const ContextCapacityInputs& in, const ProductionImages& images,
                                       unsigned jobs) {
  const CompileContext& context = in.context;
  return ProjectPlanInputs{.scenes = in.scenes,
                            .components_dir = context.components_dir,
                            .profile = in.profile,
                            .images = images,
                            .reads = in.reads,
                            .passes = context.passes,
                            .slot_limits = context.slot_limits,
                            .project_limits = context.project_limits,
                            .deployable = context.deployable,
                            .jobs = jobs,
                            .layout = NoFilesLayout{}};
}

CommandResult run_compile_scene(const CompileRun& run, const TargetProfile& profile, const ProductionImages& images) {
  const ProjectPlanInputs inputs = plan_inputs_of(run, profile, images, FlatSceneLayout{run.output, run.bundle, run.scene_id});
  std::expected<ProjectPlan, PlanFailure> built = plan_project(inputs);
  if (!built) return plan_failure_result(std::move(built.error()));
  print_localization_warnings(built->localization_warnings);
  if (auto committed = commit_planned(*built); !committed) return committed;
  print_warning_diagnostics(
      without_localization_warnings(built->project.diagnostics, built->localization_warnings));
  std::printf("%s\n", scene_resource_usage_line(std::get<SceneUsage>(built->usage), built->profile).c_str());
  return {};
}

CommandResult run_compile_bundle(const CompileRun& run, const TargetProfile& profile, const ProductionImages& images) {
  ProjectPlanInputs inputs = plan_inputs_of(
      run, profile, images,
      SceneFoldersLayout{run.output, run.gen_dir, run.depfile, run.api_header, run.symbol, run.dynamic_font_symbol});
  inputs.default_disable_image_cache = run.default_disable_image_cache;
  inputs.image_cache_bytes = run.image_cache_bytes;
  std::expected<ProjectPlan, PlanFailure> built = plan_project(inputs);
  if (!built) return plan_failure_result(std::move(built.error()));
  print_localization_warnings(built->localization_warnings);
  if (auto committed = commit_planned(*built); !committed) return committed;
  print_warning_diagnostics(
      without_localization_warnings(built->project.diagnostics, built->localization_warnings));
  for (const Diagnostic& note : built->notes) print_warning_diagnostics({note});
  print_project_summary(std::get<ProjectUsage>(built->usage), built->profile, built->project.requirements);
  return {};
}

}  // namespace kav::cli
