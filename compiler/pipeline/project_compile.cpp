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
  /// A screen compiled on its own: the text it was loaded from, which seeds it, and the
  /// warnings of its root checks, which its compile tells. A screen compiled with the others
  /// whose components were merged in: the compact text of its document as the load wrote it,
  /// which the shared resources' seed continues over.
  std::string text;
  std::vector<Diagnostic> root;
};

/// A scene that did not load: the findings that refuse it, and the components its text
/// defines itself when it was read that far.
struct UnloadedScene {
  std::vector<Diagnostic> findings;
  std::set<std::string, std::less<>> own_definitions{};
};

/// What a screen reads through: its own reads when it is compiled apart, else the compile's.
const FileReads& screen_reads(const ProjectCompileInputs& in, const FileReads& reads, std::size_t i) {
  return in.sources[i].reads ? *in.sources[i].reads : reads;
}

/// One scene loaded from the text the build holds, or the findings that refuse it.
std::expected<std::optional<ProjectLoadedScene>, UnloadedScene> load_project_scene(const ProjectCompileInputs& in,
                                                                                  const FileReads& reads,
                                                                                  std::size_t i) {
  const std::filesystem::path& path = in.scenes[i];
  std::expected<std::string, std::vector<Diagnostic>> text = std::move(in.sources[i].text);
  if (!text) return std::unexpected(UnloadedScene{std::move(text.error())});
  std::unique_ptr<InspectionSink> record = in.inspect ? in.inspect->make_record(reads, *text, path) : nullptr;
  std::expected<LoadedScreen, std::vector<Diagnostic>> loaded =
      load_screen(std::move(*text), path, in.components, record.get(), true);
  if (!loaded) return std::unexpected(UnloadedScene{std::move(loaded.error())});
  if (has_error(loaded->root)) {
    // The scene stops here; what its component uses and their definitions hold is said now too.
    if (loaded->document) check_component_uses(*loaded->document, path, loaded->root);
    return std::unexpected(UnloadedScene{std::move(loaded->root), std::move(loaded->own_definitions)});
  }
  if (!loaded->document) return std::nullopt;
  ProjectLoadedScene scene{path, i, std::move(*loaded->document), std::move(record),
                           std::move(loaded->own_definitions), {}, {}};
  // A screen compiled with the others has its root checked again by its own compile, its
  // registry's objects in front; one compiled on its own is compiled as it was loaded.
  if (in.each_alone) {
    scene.text = std::move(loaded->text);
    scene.root = std::move(loaded->root);
  } else if (in.components != nullptr) {
    scene.text = std::move(loaded->text);
  }
  return scene;
}

/// The scenes compiled now loaded on the compile's jobs, each into its own slot, so the result
/// is that of a load in order: merge the components, check the root. Every scene is tried so
/// the author sees all load failures at once; the first one already refuses the project, but
/// the scenes that did load are still compiled for what they hold.
struct LoadedScenes {
  std::vector<ProjectLoadedScene> loaded;
  /// By scene: the findings of a scene that did not load.
  std::vector<std::optional<UnloadedScene>> unloaded;
};

LoadedScenes load_project_scenes(const ProjectCompileInputs& in, const FileReads& reads) {
  std::vector<std::expected<std::optional<ProjectLoadedScene>, UnloadedScene>> slots(in.scenes.size());
  for_each_item(in.scenes.size(), work_threads(in.jobs, in.scenes.size()), [&](std::size_t i) {
    if (in.sources[i].now) slots[i] = load_project_scene(in, screen_reads(in, reads, i), i);
    else slots[i] = std::optional<ProjectLoadedScene>();
  });
  LoadedScenes scenes{{}, std::vector<std::optional<UnloadedScene>>(slots.size())};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    auto& slot = slots[i];
    if (!slot) scenes.unloaded[i] = std::move(slot.error());
    else if (*slot) scenes.loaded.push_back(std::move(**slot));
  }
  return scenes;
}

/// Expanded copies of a project's scenes, as the project's own figures read them, and where
/// each copy's objects were written; a screen kept from an earlier compile, as that compile
/// expanded it, in its place among them.
struct ExpandedCopies {
  std::vector<json> copies;
  std::vector<std::vector<ObjectSource>> sources;
  std::vector<ExpandedSceneCopy> views;
};

ExpandedCopies expand_scene_copies(const ProjectCompileInputs& in, const std::vector<ProjectLoadedScene>& scenes) {
  ExpandedCopies expanded{std::vector<json>(scenes.size()), std::vector<std::vector<ObjectSource>>(scenes.size()), {}};
  for_each_item(scenes.size(), work_threads(in.jobs, scenes.size()), [&](std::size_t i) {
    expanded.copies[i] = scenes[i].value;
    expanded.sources[i] = expand_screen_copy(expanded.copies[i]);
  });
  for (std::size_t k = 0, at = 0; k < in.scenes.size(); ++k) {
    if (at < scenes.size() && scenes[at].position == k) {
      expanded.views.push_back(ExpandedSceneCopy{scenes[at].path, &expanded.copies[at]});
      ++at;
    } else if (!in.sources[k].now && in.sources[k].kept != nullptr) {
      expanded.views.push_back(ExpandedSceneCopy{in.scenes[k], &in.sources[k].kept->document});
    }
  }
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
  // The seed continues over the scene as loaded, without the registry's objects in front: the
  // compact text its load wrote of it, or, for a screen loaded as its author wrote it, that
  // text written now.
  if (registry.has_resource_paths) {
    if (scene.text.empty()) scene.text = write_json(scene.value, JsonStyle::Compact);
    job.shared_seed = SharedResourceSeed{crc32(scene.text, registry.registry_seed)};
  }
  std::string().swap(scene.text);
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

/// Compiles each screen on its own, as it was loaded, through its own reads and services: what
/// it read is what it depends on, so it shares no result with another screen.
void run_scenes_alone(std::vector<ProjectSceneJob>& jobs, std::vector<ProjectLoadedScene>& scenes,
                      const ProjectCompileInputs& in, const FileReads& reads, const EachScreenAlone& alone) {
  for_each_item(jobs.size(), work_threads(in.jobs, jobs.size()), [&](std::size_t i) {
    ProjectLoadedScene& scene = scenes[i];
    const SceneServices services = production_scene_services(format_catalog(), in.profile, in.passes,
                                                              in.slot_limits, in.images,
                                                              screen_reads(in, reads, scene.position));
    LoadedScreen loaded{std::move(scene.text), std::move(scene.value), std::move(scene.root), {}};
    scene.value = json();
    jobs[i].compiled = compile_screen(ScreenJob{.loaded = std::move(loaded),
                                                .path = scene.path,
                                                .scene_id = alone.scene_id,
                                                .debug = in.debug,
                                                .authoring_geometry = alone.authoring_geometry,
                                                .record = scene.record.get(),
                                                .alone = false},
                                      services, jobs[i].diagnostics);
  });
}

/// What the project's steps made of its screens, before each road lists it its own way.
struct ProjectSteps {
  /// The finding that refuses the project before anything loads (its number of scenes).
  std::optional<Diagnostic> too_many;
  /// By scene: the findings of a scene compiled now that did not load.
  std::vector<std::optional<UnloadedScene>> unloaded;
  /// A screen compiled now did not load: the project is refused.
  bool refused = false;
  /// By scene: the goto warnings of a scene that loaded, when the screens compile together
  /// (compiled on its own, a screen's own findings begin with them).
  std::vector<std::vector<Diagnostic>> gotos;
  /// The glyph packs of the project over the limit, or another finding of the shared
  /// registry's collection.
  std::vector<Diagnostic> registry_findings;
  /// The registry's findings stopped the project before any screen compiled.
  bool stopped = false;
  /// The screens that loaded, in scene order, with what their compiles made.
  std::vector<ProjectLoadedScene> scenes;
  std::vector<ProjectSceneJob> jobs;
};

/// The steps of a project's compile over its screens, in their one order: the number of scenes,
/// the load of each screen compiled now, the gotos against the project, the glyph packs of
/// the project (those kept from an earlier compile counted with them) and its shared registry,
/// each screen's compile, a definition's fault judged over every screen, and the findings
/// brought back to the author's numbering.
ProjectSteps run_project_steps(const ProjectCompileInputs& in, const FileReads& reads) {
  ProjectSteps steps;
  if (in.scenes.size() > kMaxProjectScreens) {
    steps.too_many = make_diagnostic(kProjectSceneCountCode,
                                     "project has " + std::to_string(in.scenes.size()) +
                                         " scenes; scene ids are 16-bit, so one bundle holds at most " +
                                         std::to_string(kMaxProjectScreens) + " scenes");
    return steps;
  }

  LoadedScenes loaded = load_project_scenes(in, reads);
  steps.unloaded = std::move(loaded.unloaded);
  steps.scenes = std::move(loaded.loaded);
  // A project one of whose screens failed to load is refused. The others are compiled all
  // the same, each on its own without the shared registry: what only their compile finds (a
  // definition's fault among them) is told with the failure, not after it is mended.
  steps.refused = std::any_of(steps.unloaded.begin(), steps.unloaded.end(), [](const auto& unloaded) {
    return unloaded && has_error(unloaded->findings);
  });
  // A screen compiled on its own tells its own findings, those of its build first.
  if (in.each_alone)
    for (std::size_t i = 0; i < steps.unloaded.size(); ++i)
      if (steps.unloaded[i]) {
        std::vector<Diagnostic> found = std::move(in.sources[i].told_first);
        append_findings(found, std::move(steps.unloaded[i]->findings));
        steps.unloaded[i]->findings = std::move(found);
      }

  steps.gotos.resize(steps.scenes.size());
  for (std::size_t i = 0; i < steps.scenes.size(); ++i)
    check_goto_targets(steps.scenes[i].value, goto_reachable_screens(in.scenes.size()), steps.scenes[i].path,
                       steps.gotos[i]);

  // Two or more scenes share a registry. A refused project gets none, its scenes each
  // compiled on their own, and so does a project whose screens are compiled on their own; what
  // the scenes that loaded need together is still judged, as it will be once the others load:
  // their glyph packs against the limit. Over it, a project whose screens all loaded stops.
  SharedRegistry registry;
  ExpandedCopies expanded = expand_scene_copies(in, steps.scenes);
  if (expanded.views.size() >= 2) {
    if (!steps.refused && !in.each_alone) {
      std::expected<SharedRegistry, std::vector<Diagnostic>> collected =
          project_registry(reads, std::move(expanded), in.slot_limits.max_font_packs);
      if (collected) registry = std::move(*collected);
      else steps.registry_findings = std::move(collected.error());
    } else if (std::optional<Diagnostic> over =
                   project_font_limit_finding(reads, expanded.views, in.slot_limits.max_font_packs)) {
      steps.registry_findings.push_back(std::move(*over));
    }
  }
  steps.stopped = !steps.registry_findings.empty() && !steps.refused;
  if (steps.stopped) return steps;

  // The registry's objects stand in front of each scene's own; node ids count from them.
  for (ProjectLoadedScene& scene : steps.scenes)
    if (scene.record) scene.record->set_object_offset(registry.objects.size());
  steps.jobs.resize(steps.scenes.size());
  if (in.each_alone) {
    for (std::size_t i = 0; i < steps.scenes.size(); ++i) {
      steps.jobs[i].diagnostics = std::move(in.sources[steps.scenes[i].position].told_first);
      append_findings(steps.jobs[i].diagnostics, std::move(steps.gotos[i]));
    }
    run_scenes_alone(steps.jobs, steps.scenes, in, reads, *in.each_alone);
  } else {
    for_each_item(steps.scenes.size(), work_threads(in.jobs, steps.scenes.size()), [&](std::size_t i) {
      steps.jobs[i] = prepare_scene_job(steps.scenes[i], registry, in.layout_advice.any());
    });
    run_scene_jobs(steps.jobs, steps.scenes, in, reads);
  }

  const std::uint64_t shift = registry.objects.size();
  // A registry object's finding is its origin's: it goes to the screen whose object brought it
  // in, named by that screen's file. The plan's placing step keeps it once, where that object
  // may already have reported it itself.
  std::vector<std::vector<Diagnostic>> moved(steps.jobs.size());
  for (ProjectSceneJob& job : steps.jobs)
    for (MovedRegistryFinding& found : take_registry_findings(job.diagnostics, registry))
      if (found.scene < moved.size()) moved[found.scene].push_back(std::move(found.diagnostic));
  // A definition's fault is judged over every screen, before the findings leave the
  // numbering their screens' sources give; a screen compiled on its own names its file in
  // each of its findings, and those of a screen that did not load are judged with them.
  std::vector<ScreenFindings> judged;
  judged.reserve(steps.jobs.size());
  for (std::size_t i = 0, at = 0; i < in.scenes.size(); ++i) {
    std::vector<Diagnostic>* found = nullptr;
    const ProjectSceneJob* job = nullptr;
    const std::set<std::string, std::less<>>* own = nullptr;
    if (at < steps.scenes.size() && steps.scenes[at].position == i) {
      job = &steps.jobs[at];
      found = &steps.jobs[at].diagnostics;
      own = &steps.scenes[at].own_definitions;
      ++at;
    } else if (in.each_alone && steps.unloaded[i]) {
      found = &steps.unloaded[i]->findings;
      own = &steps.unloaded[i]->own_definitions;
    } else {
      continue;
    }
    if (in.each_alone)
      for (Diagnostic& d : *found)
        if (!d.file) d = diagnostic_with_file(std::move(d), in.scenes[i]);
    // A screen compiled on its own went through every check when nothing stopped it.
    const bool through = job != nullptr && job->compiled && !(in.each_alone && has_error(*found));
    judged.push_back(through ? ScreenFindings{*found, job->compiled->front_end.source_map, true, *own}
                             : ScreenFindings{*found, {}, false, *own});
  }
  point_faults_of_some_screens_at_uses(judged);
  // Advice on a project that does not compile would be about screens that may still change.
  const bool advise = !steps.refused && in.layout_advice.any() &&
                      std::none_of(steps.jobs.begin(), steps.jobs.end(), [](const ProjectSceneJob& job) {
                        return !job.compiled || has_error(job.diagnostics);
                      });
  for (std::size_t i = 0; i < steps.jobs.size(); ++i) {
    ProjectSceneJob& job = steps.jobs[i];
    rebase_diagnostic_object_indexes(job.diagnostics, shift);
    if (advise)
      append_findings(job.diagnostics, scene_layout_advice(reads, *job.advice_document, steps.scenes[i].path,
                                                           *job.compiled, in.layout_advice));
    job.advice_document.reset();
    for (Diagnostic& found : moved[i]) found = diagnostic_with_file(std::move(found), steps.scenes[i].path);
    append_findings(job.diagnostics, std::move(moved[i]));
    if (job.compiled) {
      rebase_diagnostic_object_indexes(job.compiled->lowered.diagnostics, shift);
      rebase_image_objects(job.compiled->lowered, shift);
    }
  }
  return steps;
}

}  // namespace

std::expected<CompiledProject, std::vector<Diagnostic>> compile_project_screens(const ProjectCompileInputs& in) {
  // Every file is read once for the whole compile: into the caller's record when it keeps
  // one, else into one of the compile's own. The scenes' workers read through it and write
  // nothing.
  const FileReads reads = in.reads.recorded();
  ProjectSteps steps = run_project_steps(in, reads);
  if (steps.too_many) return std::unexpected(std::vector<Diagnostic>{std::move(*steps.too_many)});
  // The load's failures in scene order, every goto warning, the registry's findings, then
  // each screen's own.
  std::vector<Diagnostic> diagnostics;
  for (std::optional<UnloadedScene>& unloaded : steps.unloaded)
    if (unloaded) append_findings(diagnostics, std::move(unloaded->findings));
  for (std::vector<Diagnostic>& gotos : steps.gotos) append_findings(diagnostics, std::move(gotos));
  append_findings(diagnostics, std::move(steps.registry_findings));
  if (steps.stopped) return std::unexpected(std::move(diagnostics));
  std::vector<CompiledScene> compiled;
  compiled.reserve(steps.jobs.size());
  for (ProjectSceneJob& job : steps.jobs) {
    if (job.compiled) compiled.push_back(std::move(*job.compiled));
    job.compiled.reset();
    append_findings(diagnostics, std::move(job.diagnostics));
  }
  // The scenes' texts are not needed by the link.
  std::vector<ProjectSceneJob>().swap(steps.jobs);
  if (has_error(diagnostics)) return std::unexpected(std::move(diagnostics));
  return CompiledProject{std::move(compiled), std::move(diagnostics)};
}

ScreensAlone compile_screens_alone(const ProjectCompileInputs& in) {
  const FileReads reads = in.reads.recorded();
  ProjectSteps steps = run_project_steps(in, reads);
  ScreensAlone alone;
  if (steps.too_many) {
    alone.refused = std::move(steps.too_many);
    return alone;
  }
  if (steps.stopped) {
    alone.refused = std::move(steps.registry_findings.front());
    return alone;
  }
  if (!steps.registry_findings.empty()) alone.over = std::move(steps.registry_findings.front());
  for (std::size_t i = 0, at = 0; i < in.scenes.size(); ++i) {
    if (at < steps.scenes.size() && steps.scenes[at].position == i) {
      ProjectSceneJob& job = steps.jobs[at++];
      alone.screens.push_back(ScreenAlone{i, std::move(job.compiled), std::move(job.diagnostics)});
    } else if (steps.unloaded[i]) {
      alone.screens.push_back(ScreenAlone{i, std::nullopt, std::move(steps.unloaded[i]->findings)});
    }
  }
  return alone;
}

}  // namespace kav
