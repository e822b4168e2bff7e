// The files of each layout, planned from a project that passed every check, in the order
// they are written. The checks planned the generated headers already; the layouts place them.

#include "compiler/output_plan/plan_internal.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "compiler/filesystem/filesystem.h"
#include "compiler/i18n/localization.h"
#include "compiler/output_plan/api_document.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/reports/scene_reports.h"
#include "compiler/support/parallel_work.h"
#include "compiler/support/path.h"
#include "format/catalog.h"

namespace kav {
namespace {

/// A generated file that C code or an editor reads: left as it is when unchanged.
PlannedFile kept_if_unchanged(PlannedFile file) {
  file.keep_if_unchanged = true;
  return file;
}

void add_headers(std::vector<PlannedFile>& files, std::vector<GeneratedFile> headers) {
  // Each text is let go once copied, so a large header is held twice only for a moment.
  for (GeneratedFile& header : headers)
    files.push_back(kept_if_unchanged(text_file(std::move(header.path), std::exchange(header.text, {}))));
}

/// The files of scene `index` of pack in its own folder under `gen_dir`: its member, fonts and
/// images, its component member when deployable, its reports and manifest.
std::expected<void, PlanFailure> plan_project_scene_files(std::vector<PlannedFile>& files, const LayoutPlanning& plan,
                                                          const std::filesystem::path& gen_dir, std::uint16_t index) {
  const ProjectPlanInputs& in = plan.in;
  const CompiledScene& scene = plan.build.project.scenes[index];
  const std::filesystem::path directory = gen_dir / ("scene" + std::to_string(index));
  // Every file of a scene in a project is named after the one stem its headers, reports and
  // bundle member take.
  const std::string& stem = scene.screen.screen_identifier;
  const std::size_t member = files.size();
  files.push_back({directory / (stem + ".ksb"), scene.ksb});
  add_scene_member_files(files, scene, directory, stem);
  if (in.options.deployable) {
    // The very bytes the bundle links, beside the scene member.
    const std::string name = scene_kmd_member_name(scene);
    const ByteBuffer* kmd = linked_member_bytes(plan.build.project.members, name);
    if (kmd == nullptr) return plan_failed("the linked bundle has no component member " + name);
    files.push_back({directory / name, *kmd});
  }
  const std::filesystem::path member_path = files[member].path;
  add_scene_reports(files, scene, plan.build.profile, member_path, in.scenes[index], index);
  add_scene_manifest(files, scene, plan.build.profile, directory, stem, member_path, scene.ksb.size(), in.scenes[index],
                     in.compiler_version);
  return {};
}

/// The application header's two sidecars: the api document ("<header>.api.json") and the
/// compile context ("<header>.context.json") that later commands recompile the project from.
std::expected<void, PlanFailure> plan_application_sidecars(std::vector<PlannedFile>& files, const LayoutPlanning& plan,
                                                           const std::filesystem::path& api_header,
                                                           const std::filesystem::path& bundle) {
  const LinkedBundle& project = plan.build.project;
  files.push_back(kept_if_unchanged(api_document_file(api_header, project, plan.in.options.inspect)));
  auto context = pack_compile_context_text(plan.in, plan.build.profile, bundle, api_header);
  if (!context) return std::unexpected(std::move(context.error()));
  files.push_back(kept_if_unchanged(text_file(header_sidecar_path(api_header, "context.json"), *context)));
  return {};
}

}  // namespace

PlannedLayout plan_scene_folder_files(const LayoutPlanning& plan, const SceneFoldersLayout& layout,
                                      const ProjectPlaces& places, std::vector<GeneratedFile> headers) {
  const ProjectPlanInputs& in = plan.in;
  const ProjectPlan& build = plan.build;
  const std::filesystem::path& bundle_path = places.bundle;
  const std::filesystem::path& gen_dir = places.reports;
  const std::size_t scene_count = build.project.scenes.size();

  // Every scene's files and the application's sidecars are made at once, each into its own
  // slot, read as the scenes were (localised texts included); they are then gathered, and their
  // failures judged, in the order of a run one after another.
  struct Part {
    std::vector<PlannedFile> files;
    std::expected<void, PlanFailure> outcome;
  };
  const std::size_t sidecars_part = scene_count;
  std::vector<Part> parts(sidecars_part + 1);
  // Every part reads through the build's reads, whichever thread makes it: what they read is
  // recorded, and they write nothing.
  const LayoutPlanning& worker = plan;
  for_each_item(parts.size(), work_threads(std::max(in.runner.jobs, 1u), parts.size()), [&](std::size_t i) {
    Part& part = parts[i];
    if (i < scene_count) {
      part.outcome = plan_project_scene_files(part.files, worker, gen_dir, static_cast<std::uint16_t>(i));
    } else if (layout.api_header) {
      part.outcome = plan_application_sidecars(part.files, worker, *layout.api_header, bundle_path);
    }
  });
  // What the build was named and what it read, as its record holds it once every part has
  // read what it reads: nothing is listed or scanned again, and no part's reading races it.
  std::vector<std::string> dependencies;
  if (layout.depfile) dependencies = project_dependency_paths(plan.reads, in.named_inputs);
  LayoutFiles planned;
  std::vector<PlannedFile>& files = planned.files;
  for (std::size_t i = 0; i < scene_count; ++i) {
    if (!parts[i].outcome) return std::unexpected(std::move(parts[i].outcome.error()));
    std::move(parts[i].files.begin(), parts[i].files.end(), std::back_inserter(files));
  }
  add_headers(files, std::move(headers));
  if (!parts[sidecars_part].outcome) return std::unexpected(std::move(parts[sidecars_part].outcome.error()));
  std::move(parts[sidecars_part].files.begin(), parts[sidecars_part].files.end(), std::back_inserter(files));
  // The bundle goes last but for the dependency file that names it: a run that fails on the
  // way leaves the older bundle as it was, and a dependency file that cannot be written stops
  // the run before anything is, so a build system never meets a fresh bundle without its rule.
  files.push_back({bundle_path, build.project.bundle});
  if (!layout.depfile) return planned;
  planned.depfile = DependencyFile{*layout.depfile, bundle_path, std::move(dependencies)};
  auto rule = plan_dependency_file(*planned.depfile);
  if (!rule) return std::unexpected(std::move(rule.error()));
  files.push_back(std::move(*rule));
  return planned;
}

std::expected<PlannedFile, PlanFailure> plan_dependency_file(const DependencyFile& depfile) {
  Result<std::string> rule = depfile_text(depfile.target, depfile.dependencies);
  if (!rule) return plan_failed("failed to write " + display_path(depfile.path), {rule.error().message});
  return text_file(depfile.path, *rule);
}

PlannedLayout plan_flat_scene_files(const LayoutPlanning& plan, const FlatSceneLayout& layout,
                                    const SceneUsage& placed, std::vector<GeneratedFile> headers) {
  const ProjectPlanInputs& in = plan.in;
  const ProjectPlan& build = plan.build;
  const CompiledScene& scene = build.project.scenes.front();
  const std::filesystem::path& scene_path = in.scenes.front();
  LayoutFiles planned;
  SceneUsage& usage = planned.usage.emplace(placed);
  const std::filesystem::path& directory = usage.output;
  const std::string& screen_name = scene.screen.screen;
  // The outputs of a single scene are named after the screen itself, unless that name could
  // reach outside the output folder.
  const std::string file_stem = screen_output_name(screen_name, scene.screen.screen_identifier, "");
  std::vector<PlannedFile>& files = planned.files;
  files.push_back({directory / (file_stem + ".ksb"), scene.ksb});
  const std::filesystem::path member = files.front().path;
  add_scene_member_files(files, scene, directory, file_stem);
  add_scene_reports(files, scene, build.profile, member, scene_path, layout.scene_id);
  add_scene_manifest(files, scene, build.profile, directory, file_stem, member, scene.ksb.size(), scene_path,
                     in.compiler_version);
  add_headers(files, std::move(headers));
  // The component member: the bundle's own bytes when a bundle is linked, so the file and the
  // bundle never differ.
  const bool linked = !build.project.bundle.empty();
  std::optional<ByteBuffer> kmd;
  if (in.options.deployable && linked) {
    const ByteBuffer* bytes = linked_member_bytes(build.project.members, scene_kmd_member_name(scene));
    if (bytes == nullptr) return plan_failed("the linked bundle has no component member for " + screen_name);
    kmd = *bytes;
  } else if (in.options.deployable) {
    auto built = build_scene_kmd(scene, build.profile, in.options.debug);
    if (!built) {
      std::vector<std::string> causes{built.error().message()};
      for (std::string& cause : built.error().causes()) causes.push_back(std::move(cause));
      return plan_failed("failed to build the component member of " + screen_name, std::move(causes));
    }
    kmd = std::move(*built);
  }
  const SceneStorage storage = scene_storage(scene);
  usage.stem = scene.screen.screen_identifier;
  usage.ksb_bytes = scene.ksb.size();
  usage.font_bytes = storage.font_bytes;
  usage.image_bytes = storage.image_bytes;
  usage.other_bytes = storage.other_bytes;
  usage.kmd_bytes = kmd ? kmd->size() : 0;
  usage.animation_frame_peak = scene.lowered.animation_workspace_bytes;
  if (kmd) files.push_back({directory / (file_stem + ".kmd"), std::move(*kmd)});
  if (layout.bundle) {
    // The bundle's api document beside it, under its stem.
    files.push_back(api_document_file(*layout.bundle, build.project, in.options.inspect));
    usage.bundle_bytes = build.project.bundle.size();
    files.push_back({*layout.bundle, build.project.bundle});
  }
  return planned;
}

PlannedLayout plan_bundle_folder_files(const LayoutPlanning& plan, const BundleFolderLayout& layout,
                                       const ProjectPlaces& places, std::vector<GeneratedFile> headers) {
  const LinkedBundle& project = plan.build.project;
  // The bundle where the plan placed it, and its api document beside it under its stem.
  const std::filesystem::path& bundle = places.bundle;
  LayoutFiles planned;
  planned.files.push_back({bundle, project.bundle});
  planned.files.push_back(api_document_file(bundle, project, plan.in.options.inspect));
  // The headers are written only for an application header; the checks planned them anyway.
  if (layout.symbol) add_headers(planned.files, std::move(headers));
  return planned;
}

}  // namespace kav
