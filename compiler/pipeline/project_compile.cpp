// The compile of a project's scenes, before the link (project_link.cpp): every scene loaded
// and checked at its root, the gotos checked against the project, the shared registry collected
// from expanded copies, each scene compiled with the registry in front of its objects (several
// at once on the jobs given), and every finding brought back to the author's numbering.

#include "compiler/pipeline/project_compile.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/frontend/components.h"
#include "compiler/frontend/findings_at_origins.h"
#include "compiler/frontend/frontend_services.h"
#include "compiler/frontend/object_sources.h"
#include "compiler/pipeline/layout_compile.h"
#include "compiler/pipeline/project_font_packs.h"
#include "compiler/pipeline/project_link_codes.h"
#include "compiler/pipeline/screen_compile.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/project/scene_load.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/scene/lower/scene_images.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/parallel_work.h"
#include "compiler/support/path.h"
#include "compiler/support/shared_results.h"
#include "format/catalog.h"

namespace kav {
namespace {

using json = nlohmann::json;

/// One scene between load and compile: its file and its document as loaded (component
/// definitions embedded when a components directory was given).
struct ProjectLoadedScene {
  std::filesystem::path path;
  std::size_t position = 0;  ///< its place in the project, which is its scene id
  json value;
  /// The scene's inspection record, made from its text as written, when inspection is asked.
  std::unique_ptr<InspectionSink> record;
  /// The components its file defines itself, which no other screen shares.
  std::set<std::string, std::less<>> own_definitions;
};

/// One scene loaded from the text the build read, or the findings that refuse it.
std::expected<std::optional<ProjectLoadedScene>, std::vector<Diagnostic>> load_project_scene(
    const ProjectCompileInputs& in, const FileReads& reads, const std::filesystem::path& path,
    std::expected<std::string, Diagnostic>& read) {
  std::expected<std::string, Diagnostic> text = std::move(read);
  if (!text) return std::unexpected(std::vector<Diagnostic>{std::move(text.error())});
  std::unique_ptr<InspectionSink> record = in.inspect ? in.inspect->make_record(reads, *text, path) : nullptr;
  std::expected<LoadedScreen, std::vector<Diagnostic>> loaded =
      load_screen(std::move(*text), path, in.components, record.get(), true);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  // Root warnings are reported again by the scene's own compile.
  if (has_error(loaded->root)) {
    // The scene stops here; what its component uses and their definitions hold is said now too.
    if (loaded->document) check_component_uses(*loaded->document, path, loaded->root);
    return std::unexpected(std::move(loaded->root));
  }
  if (!loaded->document) return std::nullopt;
  return ProjectLoadedScene{path, 0, std::move(*loaded->document), std::move(record),
                            std::move(loaded->own_definitions)};
}

/// Load: merge the components, check the root, the scenes on the compile's jobs, each
/// into its own slot, so the result is that of a load in order. Every scene is tried so the
/// author sees all load failures at once; the first one already refuses the project, but the
/// scenes that did load are still compiled for what they hold.
std::vector<ProjectLoadedScene> load_project_scenes(const ProjectCompileInputs& in, const FileReads& reads,
                                                    std::vector<Diagnostic>& diagnostics) {
  std::vector<std::expected<std::optional<ProjectLoadedScene>, std::vector<Diagnostic>>> slots(in.scenes.size());
  for_each_item(in.scenes.size(), work_threads(in.jobs, in.scenes.size()),
                [&](std::size_t i) { slots[i] = load_project_scene(in, reads, in.scenes[i], in.texts[i]); });
  std::vector<ProjectLoadedScene> loaded;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    auto& slot = slots[i];
    if (!slot) {
      append_findings(diagnostics, std::move(slot.error()));
    } else if (*slot) {
      (*slot)->position = i;
      loaded.push_back(std::move(**slot));
    }
  }
  return loaded;
}

/// Expanded copies of a project's scenes, as the project's own figures read them, and where
/// each copy's objects were written.
struct ExpandedCopies {
  std::vector<json> copies;
  std::vector<std::vector<ObjectSource>> sources;
  std::vector<ExpandedSceneCopy> views;
};

ExpandedCopies expand_scene_copies(const std::vector<ProjectLoadedScene>& scenes, unsigned jobs) {
  ExpandedCopies expanded{std::vector<json>(scenes.size()), std::vector<std::vector<ObjectSource>>(scenes.size()), {}};
  for_each_item(scenes.size(), work_threads(jobs, scenes.size()), [&](std::size_t i) {
    expanded.copies[i] = scenes[i].value;
    expanded.sources[i] = expand_screen_copy(expanded.copies[i]);
  });
  for (std::size_t i = 0; i < scenes.size(); ++i)
    expanded.views.push_back(ExpandedSceneCopy{scenes[i].path, &expanded.copies[i]});
  return expanded;
}

/// The shared registry of a project from expanded copies of its scenes.
std::expected<SharedRegistry, std::vector<Diagnostic>> project_registry(const FileReads& reads,
                                                                        ExpandedCopies expanded,
                                                                        std::uint32_t max_font_packs) {
  auto registry = collect_scene_resources(reads, expanded.views, max_font_packs);
  if (registry) registry->scene_sources = std::move(expanded.sources);
  return registry;
}

/// One scene's compile: its document with the registry in front, what its seed continues from,
/// and what came back.
struct ProjectSceneJob {
  json value;
  /// The scene as loaded, for the layout advice, which judges the author's objects alone; none
  /// without it.
  std::optional<json> advice_document;
  std::optional<SharedResourceSeed> shared_seed;
  std::optional<CompiledScene> compiled;
  std::vector<Diagnostic> diagnostics;
};

/// The scene's document becomes its job's: the registry's objects put in front of its own.
ProjectSceneJob prepare_scene_job(ProjectLoadedScene& scene, const SharedRegistry& registry, bool advice) {
  ProjectSceneJob job;
  // The seed continues over the scene as loaded, without the registry's objects in front.
  if (registry.has_resource_paths)
    job.shared_seed = SharedResourceSeed{crc32(write_json(scene.value, JsonStyle::Compact), registry.registry_seed)};
  if (advice) job.advice_document = scene.value;
  job.value = std::move(scene.value);
  scene.value = json();
  place_registry_objects(job.value, registry.objects);
  return job;
}

/// Compiles the jobs, several at once when allowed. Each job owns its output, so the
/// results do not depend on which thread ran which scene. Every worker reads through a copy of
/// `reads`: the texts that stand in for the scenes, the workspace, and the one record of the
/// files read, so a file one worker has read the others find there.
void run_scene_jobs(std::vector<ProjectSceneJob>& jobs, const std::vector<ProjectLoadedScene>& scenes,
                    const ProjectCompileInputs& in, const FileReads& reads) {
  // What several scenes make alike (the registry's renders, pictures, animations, clips, the
  // glyph packs and their fonts' files) is made once, by the first scene that asks, while the
  // others that need it wait for it: the scenes share one store of results, so all of them
  // start at once.
  SharedResults shared;
  SceneServices services =
      production_scene_services(format_catalog(), in.profile, in.passes, in.slot_limits, in.images, reads);
  SceneImageServices images = in.images.scene();
  images.rules.images.shared = &shared;
  services.lowering.images = &images;
  services.lowering.shared = &shared;
  for_each_item(jobs.size(), work_threads(in.jobs, jobs.size()), [&](std::size_t i) {
    // The screen is compiled from its document, not read again: its text is written for the
    // seed and to place the root checks' findings (placed against the file as written
    // afterwards). Each scene fills its own record, so scenes on several threads share none.
    // Its gotos were checked against the whole project at load.
    std::string text = write_json(jobs[i].value, JsonStyle::Compact);
    LoadedScreen loaded = load_screen_document(std::move(jobs[i].value), std::move(text), scenes[i].path);
    jobs[i].value = json();
    jobs[i].compiled = compile_screen(ScreenJob{.loaded = std::move(loaded),
                                                .path = scenes[i].path,
                                                .scene_id = static_cast<std::uint32_t>(scenes[i].position),
                                                .debug = in.debug,
                                                .shared_seed = std::move(jobs[i].shared_seed),
                                                .record = scenes[i].record.get(),
                                                .alone = false},
                                      services, jobs[i].diagnostics);
  });
}

}  // namespace

std::expected<CompiledProject, std::vector<Diagnostic>> compile_project_screens(const ProjectCompileInputs& in) {
  // Every file is read once for the whole compile: into the caller's record when it keeps
  // one, else into one of the compile's own. The scenes' workers read through it and write
  // nothing.
  const FileReads reads = in.reads.recorded();

  std::vector<Diagnostic> diagnostics;
  if (in.scenes.size() > kMaxProjectScreens) {
    diagnostics.push_back(make_diagnostic(
        kProjectSceneCountCode, "project has " + std::to_string(in.scenes.size()) +
                                    " scenes; scene ids are 16-bit, so one bundle holds at most " +
                                    std::to_string(kMaxProjectScreens) + " scenes"));
    return std::unexpected(std::move(diagnostics));
  }

  std::vector<ProjectLoadedScene> scenes = load_project_scenes(in, reads, diagnostics);
  // A project one of whose screens failed to load is refused. The others are compiled all
  // the same, each on its own without the shared registry: what only their compile finds (a
  // definition's fault among them) is told with the failure, not after it is mended.
  const bool refused = has_error(diagnostics);

  for (const ProjectLoadedScene& scene : scenes) {
    std::vector<Diagnostic> warnings;
    check_goto_targets(scene.value, goto_reachable_screens(in.scenes.size()), scene.path, warnings);
    append_findings(diagnostics, std::move(warnings));
  }

  // Two or more scenes share a registry. A refused project gets none, its scenes each
  // compiled on their own; what the scenes that loaded need together is still judged, as it
  // will be once the others load: their glyph packs against the limit.
  std::expected<SharedRegistry, std::vector<Diagnostic>> registry = SharedRegistry{};
  if (scenes.size() >= 2) {
    ExpandedCopies expanded = expand_scene_copies(scenes, in.jobs);
    if (!refused)
      registry = project_registry(reads, std::move(expanded), in.slot_limits.max_font_packs);
    else if (std::optional<Diagnostic> over =
                 project_font_limit_finding(reads, expanded.views, in.slot_limits.max_font_packs))
      diagnostics.push_back(std::move(*over));
  }
  if (!registry) {
    append_findings(diagnostics, std::move(registry.error()));
    return std::unexpected(std::move(diagnostics));
  }

  // The registry's objects stand in front of each scene's own; node ids count from them.
  for (ProjectLoadedScene& scene : scenes)
    if (scene.record) scene.record->set_object_offset(registry->objects.size());
  std::vector<ProjectSceneJob> jobs(scenes.size());
  for_each_item(scenes.size(), work_threads(in.jobs, scenes.size()), [&](std::size_t i) {
    jobs[i] = prepare_scene_job(scenes[i], *registry, in.layout_advice.any());
  });
  run_scene_jobs(jobs, scenes, in, reads);

  const std::uint64_t shift = registry->objects.size();
  // A registry object's finding is its origin's: it goes to the screen whose object brought it
  // in, named by that screen's file. The plan's placing step keeps it once, where that object
  // may already have reported it itself.
  std::vector<std::vector<Diagnostic>> moved(jobs.size());
  for (ProjectSceneJob& job : jobs)
    for (MovedRegistryFinding& found : take_registry_findings(job.diagnostics, *registry))
      if (found.scene < moved.size()) moved[found.scene].push_back(std::move(found.diagnostic));
  // A definition's fault is judged over every screen, before the findings leave the
  // numbering their screens' sources give.
  std::vector<ScreenFindings> judged;
  judged.reserve(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    ProjectSceneJob& job = jobs[i];
    judged.push_back(job.compiled ? ScreenFindings{job.diagnostics, job.compiled->front_end.source_map, true,
                                                   scenes[i].own_definitions}
                                  : ScreenFindings{job.diagnostics, {}, false, scenes[i].own_definitions});
  }
  point_faults_of_some_screens_at_uses(judged);
  // Advice on a project that does not compile would be about screens that may still change.
  const bool advise = !refused && in.layout_advice.any() && std::none_of(jobs.begin(), jobs.end(), [](const ProjectSceneJob& job) {
                        return !job.compiled || has_error(job.diagnostics);
                      });
  std::vector<CompiledScene> compiled;
  compiled.reserve(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    ProjectSceneJob& job = jobs[i];
    rebase_diagnostic_object_indexes(job.diagnostics, shift);
    if (advise)
      append_findings(job.diagnostics, scene_layout_advice(reads, *job.advice_document, scenes[i].path, *job.compiled,
                                                              in.layout_advice));
    for (Diagnostic& found : moved[i]) found = diagnostic_with_file(std::move(found), scenes[i].path);
    append_findings(job.diagnostics, std::move(moved[i]));
    if (job.compiled) {
      rebase_diagnostic_object_indexes(job.compiled->lowered.diagnostics, shift);
      rebase_image_objects(job.compiled->lowered, shift);
      compiled.push_back(std::move(*job.compiled));
      job.compiled.reset();
    }
    append_findings(diagnostics, std::move(job.diagnostics));
  }
  // The scenes' texts (and the advice's) are not needed by the link.
  std::vector<ProjectSceneJob>().swap(jobs);
  if (has_error(diagnostics)) return std::unexpected(std::move(diagnostics));
  return CompiledProject{std::move(compiled), std::move(diagnostics)};
}

}  // namespace kav
