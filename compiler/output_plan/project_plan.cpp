// plan_project: the inputs refused or compiled, the compiled project checked, its files
// planned and checked against what the build read. The steps run in this order on every road,
// so a project one road refuses, every road refuses, with the same finding first. The editor's
// project preview, built of the same steps, is in project_preview.cpp; what a build reads
// through in build_reads.cpp; the commit of a plan in plan_commit.cpp.

#include "compiler/output_plan/build_steps.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/authoring/authoring.h"
#include "compiler/checks/checks.h"
#include "compiler/codegen/codegen.h"
#include "compiler/filesystem/dependency_record.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/output_targets.h"
#include "compiler/i18n/localization.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/pipeline/pipeline_codes.h"
#include "compiler/pipeline/project_c_names.h"
#include "compiler/pipeline/screen_compile.h"
#include "compiler/project/scene_load.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "format/catalog.h"

namespace kav {
namespace {

/// Whether the build leaves the profile's decoded-image cache on: the run's options switch it
/// off only where the layout takes them.
bool image_cache_left_on(const ProjectPlanInputs& in, const LayoutAnswers& layout) {
  return in.profile.image_cache_enabled && !(layout.takes_cache_options && in.options.default_disable_image_cache);
}

/// What cannot build whatever the scenes hold, in the order pack has always checked it.
std::optional<BuildStop> refuse_inputs(const ProjectPlanInputs& in, const LayoutAnswers& layout) {
  const auto invalid = [](std::string message) { return plan_stopped(PlanStop::Invalid, std::move(message)).error(); };
  // An editor's text may stand for a screen that has no file yet.
  if (layout.needs_scenes && in.scenes.empty() && !in.screen_text)
    return invalid("bundle compilation requires at least one scene");
  if (layout.takes_cache_options && in.options.image_cache_bytes.value_or(0) > 0 && !image_cache_left_on(in, layout))
    return invalid(
        "disabled image cache conflicts with a positive --image-cache-bytes; select cached or region decoding");
  if (layout.refusal) {
    BuildStop refused = invalid(layout.refusal->message);
    refused.refused_setting = layout.refusal->setting;
    return refused;
  }
  return std::nullopt;
}

/// The project's scenes compiled together; linked once the project's checks pass.
std::expected<LinkedBundle, BuildStop> compile_all_screens(const ProjectPlanInputs& in, const BuildReads& sources,
                                                           const TargetProfile& profile) {
  // Each scene's text as the build read it, localised when the build localised it.
  std::vector<ProjectScreenSource> screens(in.scenes.size());
  for (std::size_t k = 0; k < in.scenes.size(); ++k) {
    std::expected<std::string, Diagnostic> text = sources.compiled_text(k);
    if (text) screens[k].text = std::move(*text);
    else screens[k].text = std::unexpected(std::vector<Diagnostic>{std::move(text.error())});
  }
  const ProjectCompileInputs compile{in.scenes,
                                     screens,
                                     sources.components.get(),
                                     profile,
                                     in.options.passes,
                                     in.options.slot_limits,
                                     in.runner.images,
                                     sources.reads,
                                     in.options.debug,
                                     in.options.deployable,
                                     in.runner.jobs,
                                     in.options.inspect ? &inspection_record_maker() : nullptr,
                                     in.options.layout_advice};
  std::expected<CompiledProject, std::vector<Diagnostic>> compiled = compile_project_screens(compile);
  if (!compiled) {
    std::vector<Diagnostic> found = sources.localization_warnings;
    append_findings(found, std::move(compiled.error()));
    return plan_findings(std::move(found));
  }
  LinkedBundle project;
  project.requirements = merged_requirements(compiled->scenes);
  project.scenes = std::move(compiled->scenes);
  // The localisation was done before the compile, and is told first.
  project.diagnostics = sources.localization_warnings;
  append_findings(project.diagnostics, std::move(compiled->diagnostics));
  return project;
}

/// The one screen's path, when it has one.
std::optional<std::filesystem::path> single_screen_path(const ProjectPlanInputs& in) {
  if (in.scenes.empty()) return std::nullopt;
  return in.scenes.front();
}

/// The one screen of a layout of one screen, read (the editor's text, or its file) and
/// compiled on its own.
std::expected<LinkedBundle, BuildStop> compile_one_screen(const ProjectPlanInputs& in, const BuildReads& sources,
                                                          const TargetProfile& profile, const SingleScreen& single) {
  const std::optional<std::filesystem::path> path = single_screen_path(in);
  std::expected<ScreenText, BuildStop> screen = screen_text_of(sources, 0, path, in.screen_text);
  if (!screen) return std::unexpected(std::move(screen.error()));
  return compile_loaded_screen(in, sources, profile, single, path,
                               load_screen_text(in, sources, path, std::move(*screen)));
}

/// A screen previewed within its project: the finding a pack of the project gives it when a
/// screen before it in the project (`earlier`, as the build read them) bears its name; none
/// else. A screen that cannot be read is judged where it is built.
std::optional<Diagnostic> name_met_in_project(const CompiledScene& scene, const std::filesystem::path& path,
                                              std::span<const WrittenScene> earlier) {
  for (const WrittenScene& before : earlier) {
    if (!before.text || !before.path) continue;
    JsonResult<nlohmann::json> root = parse_json(*before.text);
    if (!root) continue;
    const ScreenValues both[] = {screen_names_of(*root), scene.screen};
    const std::filesystem::path files[] = {*before.path, path};
    std::vector<Diagnostic> found = check_screen_name_conflicts(std::span<const ScreenValues>(both), files);
    if (!found.empty()) return std::move(found.front());
  }
  return std::nullopt;
}

/// The one screen's root and schema checks, its components merged in first; no compile.
std::expected<ProjectPlan, BuildStop> plan_schema_checks(const ProjectPlanInputs& in, const BuildReads& sources,
                                                         TargetProfile profile) {
  const std::optional<std::filesystem::path> path = single_screen_path(in);
  std::expected<ScreenText, BuildStop> screen = screen_text_of(sources, 0, path, in.screen_text);
  if (!screen) return std::unexpected(std::move(screen.error()));
  std::expected<LoadedScreen, std::vector<Diagnostic>> loaded =
      load_screen(std::move(screen->text), path, sources.components.get(), nullptr);
  if (!loaded) return plan_findings(std::move(loaded.error()));
  std::vector<Diagnostic> found = std::move(loaded->root);
  if (has_error(found)) return plan_findings(std::move(found));
  ProjectPlan plan{.profile = std::move(profile), .project = LinkedBundle{}};
  plan.project.diagnostics = std::move(found);
  return plan;
}

/// The figures of a linked project's summary.
ProjectFigures project_figures(const LinkedBundle& project) {
  ProjectFigures figures;
  figures.bundle_bytes = project.bundle.size();
  figures.scenes = project.scenes.size();
  for (const CompiledScene& scene : project.scenes)
    figures.animation_frame_peak = std::max(figures.animation_frame_peak, scene.lowered.animation_workspace_bytes);
  figures.runtime_image_targets = project.requirements.dynamic_image_slots;
  return figures;
}

/// A warning with no location: the project as a whole.
Diagnostic runtime_image_cache_warning(std::uint64_t targets) {
  return make_diagnostic(
      kRuntimeImageCacheCode,
      std::to_string(targets) +
          " runtime image target(s) but the decoded image cache is disabled (no PSRAM and no IMAGE_CACHE_BYTES, or "
          "image_cache_enabled: false); runtime PNG/JPEG replacements will be rejected. Encoded image submissions "
          "can use QOI matching the placeholder dimensions; prepared resources also support STORE/RLE. To use "
          "PNG/JPEG, enable CONFIG_MUB_KAV_ENABLE_IMAGE_CACHE and set image_cache_enabled: true in an explicit "
          "profile, then omit --default-disable-image-cache and set IMAGE_CACHE_BYTES in kav_add_bundle (or "
          "--image-cache-bytes in the CLI) to a suitable decoded-image budget");
}

/// The generated headers of the layout, planned before any file: the generated C names of the
/// whole project are checked here, on every road, whether or not the headers are written. The
/// screens' headers are those the name check planned, moved into their output folders.
Result<std::vector<GeneratedFile>> plan_layout_headers(const ProjectPlanInputs& in, const HeaderPlace& place,
                                                       const ProjectPlan& plan,
                                                       std::vector<PlannedSceneHeaders> checked) {
  const std::vector<CompiledScene>& scenes = plan.project.scenes;
  if (place.beside_screen) {
    const std::filesystem::path& output = *place.beside_screen;
    if (checked.size() != 1) return plan_compiled_scene_headers(scenes.front(), output);
    // The check named the files after the stem in a folder of its own; only the folder changes.
    std::vector<GeneratedFile> files = std::move(checked.front().files);
    for (GeneratedFile& file : files) file.path = output / file.path.filename();
    return files;
  }
  BundleApiHeaderInput api;
  if (place.symbol) api.symbol = *place.symbol;
  api.font_symbol = place.font_symbol;
  if (place.image_cache_bytes) api.image_cache_bytes = in.options.image_cache_bytes;
  api.image_cache_disabled = !plan.profile.image_cache_enabled;
  // The project's one figure, which the requirements member and the capacity check read too.
  api.dynamic_image_slots = plan.project.requirements.dynamic_image_slots;
  return plan_compiled_project_headers(scenes, place.screens_folder, place.application_header, std::move(api),
                                       std::move(checked));
}

/// Refuses a target that is one of the files the build read, or two of them that are one
/// file: what it read before it began and every file it recorded reading so far (a member
/// pack's members and sidecars among them).
std::optional<BuildStop> check_targets_against_inputs(const ProjectPlanInputs& in, const FileReads& reads,
                                                      std::span<const std::filesystem::path> targets) {
  if (targets.empty()) return std::nullopt;
  if (Result<void> apart = check_outputs_apart(reads, targets, named_and_recorded_inputs(reads, in.named_inputs));
      !apart)
    return plan_stopped(PlanStop::OutputOverInput, std::move(apart.error().message)).error();
  return std::nullopt;
}

/// Refuses a planned file that is one of the files the build read, or two of them that are one
/// file.
std::optional<BuildStop> check_outputs_against_inputs(const ProjectPlanInputs& in, const FileReads& reads,
                                                      const ProjectPlan& plan) {
  std::vector<std::filesystem::path> targets;
  targets.reserve(plan.files.size());
  for (const PlannedFile& file : plan.files) targets.push_back(file.path);
  return check_targets_against_inputs(in, reads, targets);
}

/// The layout's files planned from the checked build, its outputs placed as `place` says, the
/// plan's summary `usage`, and refused when one of them is a file the build read.
template <typename Place, typename Usage>
std::expected<ProjectPlan, BuildStop> plan_layout_files(const ProjectPlanInputs& in, const FileReads& reads,
                                                        ProjectPlan plan, const LayoutFilesOf<Place>& files,
                                                        const Place& place, Usage usage,
                                                        std::vector<GeneratedFile> headers) {
  plan.usage = std::move(usage);
  if (files) {
    PlannedLayout planned = files(LayoutPlanning{in, reads, plan}, place, std::move(headers));
    if (!planned) return std::unexpected(std::move(planned.error()));
    plan.files = std::move(planned->files);
    plan.depfile = std::move(planned->depfile);
    if (planned->usage) plan.usage = std::move(*planned->usage);
  }
  if (std::optional<BuildStop> over = check_outputs_against_inputs(in, reads, plan))
    return std::unexpected(std::move(*over));
  return plan;
}

/// A build whose screens compiled, checked and linked, and the headers its checks planned.
struct CheckedBuild {
  ProjectPlan plan;
  std::vector<GeneratedFile> headers;
};

/// The compiled screens checked as one project (a previewed screen against the screens before
/// it in its project, as the layout answers them), linked once their names are apart (into a bundle whatever
/// the profile limits with `bundle`), and their headers planned: what every build that
/// compiles does after its compile.
std::expected<CheckedBuild, BuildStop> check_and_link(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                                      const BuildReads& sources, TargetProfile profile,
                                                      LinkedBundle compiled, bool bundle) {
  std::optional<Diagnostic> met;
  if (!in.scenes.empty() && !compiled.scenes.empty())
    met = name_met_in_project(compiled.scenes.front(), in.scenes.front(), sources.scenes->earlier);
  std::expected<std::vector<PlannedSceneHeaders>, BuildStop> checked =
      check_project_and_plan_headers(compiled, in, layout, in.scenes, std::move(met));
  if (!checked) return std::unexpected(std::move(checked.error()));
  // Linked once the names are apart: a link builds the component members, which refuse names
  // that meet with a finding that says less than the name check's.
  if (std::optional<BuildStop> failed = link_checked(compiled, in, profile, bundle))
    return std::unexpected(std::move(*failed));
  ProjectPlan plan{.profile = std::move(profile), .project = std::move(compiled)};
  Result<std::vector<GeneratedFile>> headers = plan_layout_headers(in, layout.headers, plan, std::move(*checked));
  if (!headers) return plan_refused(plan.project, make_diagnostic(kGeneratedHeadersCode, headers.error().message));
  return CheckedBuild{std::move(plan), std::move(*headers)};
}

/// The project's screens compiled together, checked, linked into its bundle, and its files
/// planned.
std::expected<ProjectPlan, BuildStop> plan_project_build(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                                         const ProjectBuild& project, const BuildReads& sources,
                                                         TargetProfile profile) {
  std::expected<LinkedBundle, BuildStop> compiled = compile_all_screens(in, sources, profile);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  std::expected<CheckedBuild, BuildStop> checked =
      check_and_link(in, layout, sources, std::move(profile), std::move(*compiled), true);
  if (!checked) return std::unexpected(std::move(checked.error()));
  ProjectPlan& plan = checked->plan;
  const ProjectFigures figures = project_figures(plan.project);
  // The scene compile has held every screen's targets to the limit already.
  if (!plan.profile.image_cache_enabled && figures.runtime_image_targets > 0)
    plan.notes.push_back(runtime_image_cache_warning(figures.runtime_image_targets));
  return plan_layout_files(in, sources.reads, std::move(plan), project.files, project.places,
                           ProjectUsage{project.places, figures}, std::move(checked->headers));
}

/// The one screen compiled on its own, checked as a project of that screen, linked when asked
/// or limited, and its files planned.
std::expected<ProjectPlan, BuildStop> plan_one_screen_build(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                                            const OneScreenBuild& one, const BuildReads& sources,
                                                            TargetProfile profile) {
  std::expected<LinkedBundle, BuildStop> compiled = compile_one_screen(in, sources, profile, one.single);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  std::expected<CheckedBuild, BuildStop> checked =
      check_and_link(in, layout, sources, std::move(profile), std::move(*compiled), one.bundle);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return plan_layout_files(in, sources.reads, std::move(checked->plan), one.files, one.usage, one.usage,
                           std::move(checked->headers));
}

/// Member files compiled earlier packed into one bundle as they are, and its file planned.
std::expected<ProjectPlan, BuildStop> plan_member_pack(const ProjectPlanInputs& in, const MemberPackBuild& pack,
                                                       const BuildReads& sources, TargetProfile profile) {
  std::expected<ByteBuffer, MemberPackError> packed = pack_member_files(sources.reads, pack.members);
  if (!packed) {
    BuildStop failure = plan_stopped(PlanStop::Unpacked, member_pack_error_text(packed.error())).error();
    failure.unpacked = std::move(packed.error());
    return std::unexpected(std::move(failure));
  }
  ProjectPlan plan{.profile = std::move(profile), .project = LinkedBundle{}};
  plan.project.bundle = std::move(*packed);
  return plan_layout_files(in, sources.reads, std::move(plan), pack.files, pack.places,
                           ProjectUsage{.places = pack.places, .figures = {}}, {});
}

/// The plan of a build that previews no screen, as the steps hand a plan on.
std::expected<BuiltPlan, BuildStop> without_previews(std::expected<ProjectPlan, BuildStop> plan) {
  if (!plan) return std::unexpected(std::move(plan.error()));
  return BuiltPlan{std::move(*plan)};
}

/// The steps of plan_project after the scenes were localised: the build the layout asks for,
/// each with the records of its own kind.
std::expected<BuiltPlan, BuildStop> plan_read_project(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                                      const BuildReads& sources) {
  if (std::optional<BuildStop> invalid = refuse_inputs(in, layout)) return std::unexpected(std::move(*invalid));
  // Every later step sees the cache as this build leaves it.
  TargetProfile profile = in.profile;
  profile.image_cache_enabled = image_cache_left_on(in, layout);
  using Built = std::expected<BuiltPlan, BuildStop>;
  struct Builds {
    const ProjectPlanInputs& in;
    const LayoutAnswers& layout;
    const BuildReads& sources;
    TargetProfile profile;
    Built operator()(const ProjectBuild& b) {
      return without_previews(plan_project_build(in, layout, b, sources, std::move(profile)));
    }
    Built operator()(const OneScreenBuild& b) {
      return without_previews(plan_one_screen_build(in, layout, b, sources, std::move(profile)));
    }
    Built operator()(const ProjectPreviewBuild& b) {
      return plan_project_preview(in, layout, b, sources, std::move(profile));
    }
    Built operator()(const SchemaChecksBuild&) {
      return without_previews(plan_schema_checks(in, sources, std::move(profile)));
    }
    Built operator()(const MemberPackBuild& b) {
      return without_previews(plan_member_pack(in, b, sources, std::move(profile)));
    }
    Built operator()(const NoSceneBuild&) { return plan_findings({}); }
  };
  return std::visit(Builds{in, layout, sources, std::move(profile)}, layout.build);
}

/// A report road's plan: the report made of the build's outcome, passed or stopped (its
/// findings placed already), as the plan's one file or kept for standard output, and refused
/// when its file is one the build read. A report that cannot be made stops the build.
BuildOutcome plan_report(const ProjectPlanInputs& in, const LayoutAnswers& layout, const FileReads& reads,
                         BuildOutcome built) {
  ProjectPlan plan{.profile = built.plan ? std::move(built.plan->profile) : in.profile, .project = LinkedBundle{}};
  // The report holds what the build found.
  ProjectCompileResult outcome = std::unexpected(built.findings);
  if (built.plan) {
    outcome = std::move(built.plan->project);
    outcome->diagnostics = built.findings;
  }
  const auto stopped = [&](PlanFailure why) {
    return BuildOutcome{.read_files = std::move(built.read_files), .plan = std::unexpected(std::move(why))};
  };
  std::expected<PlannedReport, std::string> report = layout.report->report(std::move(outcome));
  if (!report) return stopped(plan_failed(std::move(report.error())).error());
  if (const std::optional<std::filesystem::path>& output = layout.report->output) {
    PlannedFile file = text_file(*output, report->text);
    file.judged = layout.report->judged;
    plan.files.push_back(std::move(file));
  }
  plan.report = std::move(*report);
  if (std::optional<BuildStop> over = check_outputs_against_inputs(in, reads, plan)) return stopped(std::move(*over));
  built.plan = std::move(plan);
  return built;
}

/// The build's one outcome: what its steps handed on, and the files it read.
BuildOutcome build_outcome(std::expected<BuiltPlan, BuildStop> built, std::vector<std::filesystem::path> read_files) {
  BuildOutcome outcome{.read_files = std::move(read_files), .plan = std::unexpected(PlanFailure{})};
  if (built) {
    outcome.findings = std::move(built->plan.project.diagnostics);
    built->plan.project.diagnostics.clear();
    outcome.previews = std::move(built->previews);
    outcome.plan = std::move(built->plan);
  } else {
    outcome.findings = std::move(built.error().diagnostics);
    outcome.previews = std::move(built.error().previews);
    outcome.plan = std::unexpected(static_cast<PlanFailure&&>(std::move(built.error())));
  }
  return outcome;
}

/// Every finding of the build placed once, in the files as their author wrote them (before any
/// localisation, component merge or shared object put in front): one that repeats another in
/// its report (a component's fault reached by several uses, one fault of several generated
/// parts, a shared glyph pack's on several screens) is reported once, where it was written.
void place_build_findings(const LayoutAnswers& layout, const BuildScenes& scenes, const FileReads& reads,
                          const ComponentFolder* components, std::span<std::vector<Diagnostic>* const> reports) {
  // Placed in the texts the build read, not read again. A screen previewed in its project
  // names a definition's fault after the project's first screen that uses it, as the
  // project's own build does.
  place_findings(reads.as_written(), scenes.written, components, reports, scenes.earlier);
}

}  // namespace

std::unexpected<BuildStop> plan_stopped(PlanStop why, std::string message, std::vector<Diagnostic> diagnostics,
                                        std::vector<std::string> causes) {
  BuildStop stopped{PlanFailure{.stop = why, .message = std::move(message), .causes = std::move(causes)}};
  stopped.diagnostics = std::move(diagnostics);
  return std::unexpected(std::move(stopped));
}

std::unexpected<BuildStop> plan_findings(std::vector<Diagnostic> diagnostics) {
  return plan_stopped(PlanStop::Findings, std::string(), std::move(diagnostics));
}

std::unexpected<BuildStop> plan_refused(const LinkedBundle& project, Diagnostic refusal) {
  std::vector<Diagnostic> found = project.diagnostics;
  std::string message = refusal.message;
  found.push_back(std::move(refusal));
  return plan_stopped(PlanStop::Refused, std::move(message), std::move(found));
}

LoadedScreenText load_screen_text(const ProjectPlanInputs& in, const BuildReads& sources,
                                  const std::optional<std::filesystem::path>& path, ScreenText screen) {
  std::unique_ptr<InspectionSink> record =
      in.options.inspect ? inspection_record_maker().make_record(sources.reads, screen.text, path) : nullptr;
  std::expected<LoadedScreen, std::vector<Diagnostic>> loaded =
      load_screen(std::move(screen.text), path, sources.components.get(), record.get(), true);
  return LoadedScreenText{std::move(screen.localization), std::move(record), std::move(loaded)};
}

std::expected<LinkedBundle, BuildStop> compile_loaded_screen(const ProjectPlanInputs& in, const BuildReads& sources,
                                                             const TargetProfile& profile, const SingleScreen& single,
                                                             const std::optional<std::filesystem::path>& path,
                                                             LoadedScreenText screen) {
  std::vector<Diagnostic> diagnostics;
  std::optional<CompiledScene> scene;
  if (!screen.loaded) {
    diagnostics = std::move(screen.loaded.error());
  } else {
    const SceneServices services = production_scene_services(format_catalog(), profile, in.options.passes,
                                                              in.options.slot_limits, in.runner.images, sources.reads);
    scene = compile_screen(ScreenJob{.loaded = std::move(*screen.loaded),
                                     .path = path,
                                     .scene_id = single.scene_id,
                                     .debug = in.options.debug,
                                     .authoring_geometry = single.authoring_geometry,
                                     .record = screen.record.get(),
                                     .goto_scenes = single.goto_scenes},
                           services, diagnostics);
  }
  // The localisation was done before the compile, and is told first.
  append_findings(screen.localization, std::move(diagnostics));
  if (!scene || has_error(screen.localization)) return plan_findings(std::move(screen.localization));
  LinkedBundle one;
  one.scenes.push_back(std::move(*scene));
  one.requirements = merged_requirements(one.scenes);
  one.diagnostics = std::move(screen.localization);
  return one;
}

std::optional<BuildStop> link_checked(LinkedBundle& project, const ProjectPlanInputs& in,
                                      const TargetProfile& profile, bool bundle) {
  if (!bundle && profile.bundle_max_bytes == 0) return std::nullopt;
  auto linked = link_bundle_members(std::move(project.scenes), {}, project.requirements, profile, in.options.debug,
                                    in.options.deployable);
  if (!linked) {
    std::vector<Diagnostic> found = std::move(project.diagnostics);
    append_findings(found, std::move(linked.error()));
    return plan_findings(std::move(found)).error();
  }
  project.scenes = std::move(linked->scenes);
  project.members = std::move(linked->members);
  project.bundle = std::move(linked->bundle);
  return std::nullopt;
}

std::expected<std::vector<PlannedSceneHeaders>, BuildStop> check_project_and_plan_headers(
    const LinkedBundle& project, const ProjectPlanInputs& in, const LayoutAnswers& layout,
    std::span<const std::filesystem::path> paths, std::optional<Diagnostic> met_in_project) {
  ProjectNamesCheck names = check_project_names(project.scenes, paths, layout.application_symbol);
  // Two screens of one name also meet in every C name: that is said once.
  if (met_in_project) names.findings = {std::move(*met_in_project)};
  std::optional<Diagnostic> capacity = project_capacity_finding(project.requirements, in.options.project_limits);
  if (names.findings.empty() && !capacity) return std::move(names.headers);
  if (names.findings.empty()) return std::unexpected(plan_refused(project, std::move(*capacity)).error());
  std::vector<Diagnostic> found = project.diagnostics;
  append_findings(found, std::move(names.findings));
  if (capacity) found.push_back(std::move(*capacity));
  return plan_findings(std::move(found));
}

std::unexpected<PlanFailure> plan_failed(std::string message, std::vector<std::string> causes) {
  return std::unexpected(
      PlanFailure{.stop = PlanStop::Failed, .message = std::move(message), .causes = std::move(causes)});
}

BuildOutcome plan_project(const ProjectPlanInputs& in) {
  // The layout is asked once; every step reads its answers.
  return plan_answered_project(in, answer_layout(in));
}

BuildOutcome plan_answered_project(const ProjectPlanInputs& in, const LayoutAnswers& layout) {
  // The files the build reads are remembered until the planned files are checked against them.
  const FileReads reads = in.runner.reads.recorded();
  // The components folder is read once for the whole build: every screen's load and every
  // reader of its definitions take it.
  const std::shared_ptr<const ComponentFolder> components = load_build_components(in, layout, reads);
  // Each scene is read once for the whole build: every later step takes its text.
  const std::shared_ptr<const BuildScenes> scenes = read_build_scenes(in, layout, reads);
  std::expected<BuildReads, BuildStop> sources = build_reads(in, layout, reads, components, scenes);
  if (!sources) {
    std::vector<Diagnostic>* const stopped[] = {&sources.error().diagnostics};
    place_build_findings(layout, *scenes, reads, components.get(), stopped);
    BuildOutcome outcome = build_outcome(std::unexpected(std::move(sources.error())), dependency_recorded_paths(reads));
    if (layout.report) return plan_report(in, layout, reads, std::move(outcome));
    return outcome;
  }
  std::expected<BuiltPlan, BuildStop> planned = plan_read_project(in, layout, *sources);
  // The findings of a build stopped by findings hold the localisation's warnings already; a
  // build stopped otherwise hands back those warnings alone.
  if (!planned && !planned.error().stopped_on_findings())
    planned.error().diagnostics = std::move(sources->localization_warnings);
  // Each report the build hands back: the project's findings and those of each screen
  // previewed, placed together.
  std::vector<std::vector<Diagnostic>*> reports{planned ? &planned->plan.project.diagnostics
                                                        : &planned.error().diagnostics};
  for (PreviewedScreen& screen : planned ? planned->previews : planned.error().previews)
    reports.push_back(screen.outcome ? &screen.outcome->diagnostics : &screen.outcome.error());
  place_build_findings(layout, *scenes, sources->reads, components.get(), reports);
  // A preview's screens make one answer: a warning several of them reached (a definition they
  // share) is told once, on the first screen that reports it; an error (the project's own
  // limits) on each screen it refuses.
  keep_findings_once_across(std::span(reports).subspan(1));
  BuildOutcome outcome = build_outcome(std::move(planned), dependency_recorded_paths(sources->reads));
  if (layout.report) return plan_report(in, layout, sources->reads, std::move(outcome));
  return outcome;
}

std::expected<std::optional<JudgedOutput>, PlanFailure> judge_report_output(const ProjectPlanInputs& inputs,
                                                                             const ReportLayout& report) {
  if (!report.output) return std::nullopt;
  const std::filesystem::path& output = *report.output;
  const FileReads reads = inputs.runner.reads.recorded();
  if (std::optional<BuildStop> over = check_targets_against_inputs(inputs, reads, std::span(&output, 1)))
    return std::unexpected(std::move(*over));
  std::expected<JudgedOutput, AtomicCommitFailure> judged = judge_commit_target(output);
  if (!judged)
    return std::unexpected(plan_commit_failure(PlanCommitFailure{judged.error().step, output, std::move(judged.error().error)}));
  return std::optional<JudgedOutput>(std::move(*judged));
}

ProjectCompileResult compile_result_of(BuildOutcome built) {
  if (built.plan) {
    built.plan->project.diagnostics = std::move(built.findings);
    return std::move(built.plan->project);
  }
  PlanFailure& failure = built.plan.error();
  // A stop on what the scenes hold is told by its findings; a build stopped otherwise says why
  // after the warnings it hands back, which are not why.
  if (!failure.stopped_on_findings()) {
    std::string why = std::move(failure.message);
    for (const std::string& cause : failure.causes) why += ": " + cause;
    built.findings.push_back(make_diagnostic(kBinaryCode, std::move(why)));
  }
  return std::unexpected(std::move(built.findings));
}

std::expected<CompiledScene, std::vector<Diagnostic>> plan_one_screen(const ProjectPlanInputs& inputs) {
  ProjectPlanInputs one = inputs;
  one.layout = OneScreenLayout{};
  ProjectCompileResult built = compile_result_of(plan_project(one));
  if (!built) return std::unexpected(std::move(built.error()));
  if (built->scenes.empty())
    return std::unexpected(std::vector<Diagnostic>{make_diagnostic(kBinaryCode, "the screen was not compiled")});
  return std::move(built->scenes.front());
}

}  // namespace kav
