// The editor's project preview: each screen the editor changed compiled on its own from the
// editor's text into its own bundle, through the steps of the project's compile in their one
// order (compile_screens_alone): the glyph packs of the whole project counted before any
// compiles, over those screens' texts and the others as their last good compile left them,
// a project over the limit refused on every screen previewed (beside a screen that does not
// load, after each compiled, with its own findings), and a definition's fault judged over
// every screen. Once every screen compiled, the project is checked as pack checks it: the
// screen names, the C names and the summed requirement limits. A finding of those checks
// refuses the screen whose file it names, one of the project as a whole every screen
// previewed; the placing step of plan_project then tells each warning once over the screens,
// and each error on every screen it refuses.

#include "compiler/output_plan/build_steps.h"

#include <algorithm>
#include <map>
#include <utility>

#include "compiler/authoring/authoring.h"
#include "compiler/checks/checks.h"
#include "compiler/filesystem/dependency_record.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

/// A screen of a project preview: compiled and linked into its own bundle, or its findings.
using ScreenOutcome = std::expected<LinkedBundle, std::vector<Diagnostic>>;

/// The screens a project preview compiled now, by scene, and the files each one read.
struct PreviewCompiles {
  std::map<std::size_t, ScreenOutcome> screens;
  std::map<std::size_t, std::vector<std::filesystem::path>> read_files;
  bool failed = false;  ///< a screen did not compile
  /// A finding of the project as a whole refused every screen before any compiled.
  std::optional<Diagnostic> refused{};
};

/// The localisation's warnings of the screen `k` previewed on its own, as its own build tells
/// them: without a localisation, the one that says its own texts (or the components folder's)
/// are keys as written; with one, those of the components folder, before its own text's.
std::vector<Diagnostic> screen_localization_warnings(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                                     const BuildReads& sources, std::size_t k) {
  if (sources.localization != nullptr || k >= sources.scenes->written.size()) return sources.localization_warnings;
  return unlocalized_texts(in, layout, std::span(sources.scenes->written).subspan(k, 1), sources.components.get());
}

/// Where each screen of the preview comes from: the text the editor holds for a screen
/// previewed now (localised, read through reads of its own, apart from the others, so that
/// what it read is what it depends on), the last good compile of one that is not.
std::vector<ProjectScreenSource> preview_sources(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                                 const ProjectPreviewBuild& preview, const BuildReads& sources) {
  std::vector<ProjectScreenSource> screens(in.scenes.size());
  for (std::size_t k = 0; k < in.scenes.size(); ++k) {
    ProjectScreenSource& screen = screens[k];
    screen.now = preview.screens[k].now;
    if (!screen.now) {
      screen.kept = preview.screens[k].kept;
      continue;
    }
    BuildReads own{sources.reads.recorded_apart(), screen_localization_warnings(in, layout, sources, k),
                   sources.localization, sources.catalog, sources.components, sources.scenes};
    std::expected<ScreenText, BuildStop> text =
        screen_text_of(own, k, in.scenes[k], std::optional(preview.screens[k].text));
    if (text) {
      screen.text = std::move(text->text);
      screen.told_first = std::move(text->localization);
    } else {
      screen.text = std::unexpected(std::move(text.error().diagnostics));
    }
    screen.reads = std::move(own.reads);
  }
  return screens;
}

/// Each screen previewed now, compiled on its own through the project compile's steps, as
/// the project's compile would judge it: its compile, or the findings that refuse it (the
/// project's glyph packs over the limit refuse every one of them before any compiles).
PreviewCompiles compile_previewed_screens(const ProjectPlanInputs& in, const ProjectPreviewBuild& preview,
                                          std::span<ProjectScreenSource> screens, const BuildReads& sources,
                                          const TargetProfile& profile, std::optional<Diagnostic>& over) {
  const ProjectCompileInputs compile{.scenes = in.scenes,
                                     .sources = screens,
                                     .components = sources.components.get(),
                                     .profile = profile,
                                     .passes = in.options.passes,
                                     .slot_limits = in.options.slot_limits,
                                     .images = in.runner.images,
                                     .reads = sources.reads,
                                     .debug = in.options.debug,
                                     .deployable = in.options.deployable,
                                     .jobs = in.runner.jobs,
                                     .inspect = in.options.inspect ? &inspection_record_maker() : nullptr,
                                     .each_alone = EachScreenAlone{.scene_id = preview.single.scene_id,
                                                                   .authoring_geometry =
                                                                       preview.single.authoring_geometry}};
  ScreensAlone alone = compile_screens_alone(compile);
  PreviewCompiles compiled;
  for (std::size_t k = 0; k < screens.size(); ++k)
    if (screens[k].now && screens[k].reads)
      compiled.read_files.emplace(k, dependency_recorded_paths(*screens[k].reads));
  if (alone.refused) {
    // Refused as a whole: each screen previewed carries the refusal alone.
    compiled.failed = true;
    for (const auto& [k, files] : compiled.read_files)
      compiled.screens.emplace(k, std::unexpected(std::vector<Diagnostic>{*alone.refused}));
    compiled.refused = std::move(alone.refused);
    return compiled;
  }
  over = std::move(alone.over);
  for (ScreenAlone& screen : alone.screens) {
    const bool passed = screen.compiled && !has_error(screen.diagnostics);
    compiled.failed = compiled.failed || !passed;
    if (!passed) {
      compiled.screens.emplace(screen.scene, std::unexpected(std::move(screen.diagnostics)));
      continue;
    }
    LinkedBundle one;
    one.scenes.push_back(std::move(*screen.compiled));
    one.requirements = merged_requirements(one.scenes);
    one.diagnostics = std::move(screen.diagnostics);
    compiled.screens.emplace(screen.scene, std::move(one));
  }
  return compiled;
}

/// Every screen's findings in scene order, as the project's compile lists them.
std::vector<Diagnostic> findings_in_scene_order(const std::map<std::size_t, ScreenOutcome>& screens) {
  std::vector<Diagnostic> found;
  for (const auto& [k, outcome] : screens) {
    const std::vector<Diagnostic>& own = outcome ? outcome->diagnostics : outcome.error();
    found.insert(found.end(), own.begin(), own.end());
  }
  return found;
}

/// Each screen that compiled linked into its own bundle, beside another's failure too.
void link_each_screen(std::map<std::size_t, ScreenOutcome>& screens, const ProjectPlanInputs& in,
                      const TargetProfile& profile) {
  for (auto& [k, outcome] : screens) {
    if (!outcome) continue;
    if (std::optional<BuildStop> unlinked = link_checked(*outcome, in, profile, true))
      outcome = std::unexpected(std::move(unlinked->diagnostics));
  }
}

/// The screens as the preview hands them back, in scene order, each with the files it read.
std::vector<PreviewedScreen> previewed_screens(PreviewCompiles compiled) {
  std::vector<PreviewedScreen> previews;
  for (auto& [k, outcome] : compiled.screens) {
    auto files = compiled.read_files.find(k);
    previews.push_back(PreviewedScreen{k, std::move(outcome),
                                       files != compiled.read_files.end() ? std::move(files->second)
                                                                          : std::vector<std::filesystem::path>{}});
  }
  return previews;
}

/// A project preview that findings stopped: `diagnostics` lists them as pack would, each
/// screen previewed the findings placed on it, each linked where it can be.
std::unexpected<BuildStop> refused_preview(std::vector<Diagnostic> diagnostics, PreviewCompiles compiled,
                                           const ProjectPlanInputs& in, const TargetProfile& profile) {
  link_each_screen(compiled.screens, in, profile);
  BuildStop failure = plan_findings(std::move(diagnostics)).error();
  failure.previews = previewed_screens(std::move(compiled));
  return std::unexpected(std::move(failure));
}

/// What the project's checks made of a preview's screens.
struct PreviewCheck {
  std::vector<Diagnostic> diagnostics;  ///< every screen's findings, in scene order
  ProjectRequirements requirements;
  /// The checks' refusal, when they refused: every finding as pack lists them, the screens'
  /// own (`diagnostics`) first.
  std::optional<std::vector<Diagnostic>> refused;
};

/// The project's checks over every screen of a preview, those compiled now and the others as
/// they were kept, as pack makes them once its screens compiled: the screen names, C names and
/// requirement limits. The screens compiled now get back their scenes as the
/// checks saw them.
PreviewCheck check_previewed_project(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                     const ProjectPreviewBuild& preview,
                                     std::map<std::size_t, ScreenOutcome>& screens) {
  LinkedBundle whole;
  whole.diagnostics = findings_in_scene_order(screens);
  std::vector<std::filesystem::path> paths;
  for (std::size_t k = 0; k < in.scenes.size(); ++k) {
    const auto now = screens.find(k);
    if (now != screens.end()) whole.scenes.push_back(std::move(now->second->scenes.front()));
    else if (preview.screens[k].kept) whole.scenes.push_back(*preview.screens[k].kept);
    else continue;
    paths.push_back(in.scenes[k]);
  }
  whole.requirements = merged_requirements(whole.scenes);
  std::expected<std::vector<PlannedSceneHeaders>, BuildStop> checked =
      check_project_and_plan_headers(whole, in, layout, paths);
  for (std::size_t at = 0, k = 0; k < in.scenes.size(); ++k) {
    const auto now = screens.find(k);
    if (now != screens.end()) now->second->scenes.front() = std::move(whole.scenes[at]);
    if (now != screens.end() || preview.screens[k].kept) ++at;
  }
  PreviewCheck check{std::move(whole.diagnostics), whole.requirements, std::nullopt};
  if (!checked) check.refused = std::move(checked.error().diagnostics);
  return check;
}

/// The screens of a preview the project's checks refused: a finding of the checks (`found`)
/// refuses the screen whose file it names (a kept screen joins the list); one that names no
/// screen of the project, every screen previewed.
void refuse_named_screens(std::map<std::size_t, ScreenOutcome>& screens, const ProjectPlanInputs& in,
                          std::span<const Diagnostic> found) {
  std::map<std::size_t, std::vector<Diagnostic>> refusals;
  std::vector<Diagnostic> project_wide;
  for (const Diagnostic& finding : found) {
    const auto named = std::find_if(in.scenes.begin(), in.scenes.end(), [&](const std::filesystem::path& scene) {
      return finding.file && paths_equal(*finding.file, scene);
    });
    if (named == in.scenes.end()) project_wide.push_back(finding);
    else refusals[static_cast<std::size_t>(named - in.scenes.begin())].push_back(finding);
  }
  for (auto& [k, outcome] : screens)
    if (!project_wide.empty() || refusals.contains(k)) {
      std::vector<Diagnostic> own = outcome ? std::move(outcome->diagnostics) : std::move(outcome.error());
      append_findings(own, project_wide);
      outcome = std::unexpected(std::move(own));
    }
  for (auto& [k, refusal] : refusals) {
    auto [at, added] = screens.try_emplace(k, std::unexpected(std::vector<Diagnostic>{}));
    if (added || !at->second) at->second.error().insert(at->second.error().end(), refusal.begin(), refusal.end());
  }
}

}  // namespace

/// The editor's project preview: the screens previewed now compiled each on its own through
/// the project compile's steps (the glyph packs of the whole project judged first, a
/// definition's fault over every screen) and linked into its own bundle, as a project's
/// screens each report their own findings; once every one compiled, the project's checks over
/// them and the screens kept, whose findings refuse the screens they name (those of no screen,
/// every screen previewed).
std::expected<BuiltPlan, BuildStop> plan_project_preview(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                                             const ProjectPreviewBuild& preview, const BuildReads& sources,
                                                             TargetProfile profile) {
  if (preview.screens.size() != in.scenes.size())
    return plan_stopped(PlanStop::Invalid, "a project preview names one screen for every scene");
  if (std::none_of(preview.screens.begin(), preview.screens.end(),
                   [](const ProjectPreviewLayout::Screen& screen) { return screen.now; }))
    return plan_stopped(PlanStop::Invalid, "a project preview previews at least one screen");
  std::vector<ProjectScreenSource> screens = preview_sources(in, layout, preview, sources);
  std::optional<Diagnostic> over;
  PreviewCompiles compiled = compile_previewed_screens(in, preview, screens, sources, profile, over);
  if (compiled.refused) {
    std::vector<Diagnostic> found{*compiled.refused};
    return refused_preview(std::move(found), std::move(compiled), in, profile);
  }
  // A project whose screen does not compile is never checked as a whole; the glyph packs of
  // those that loaded are told beside it, on every screen previewed.
  if (compiled.failed) {
    std::vector<Diagnostic> found = findings_in_scene_order(compiled.screens);
    if (over) {
      found.push_back(*over);
      refuse_named_screens(compiled.screens, in, std::span(&*over, 1));
    }
    return refused_preview(std::move(found), std::move(compiled), in, profile);
  }
  PreviewCheck checked = check_previewed_project(in, layout, preview, compiled.screens);
  if (checked.refused) {
    refuse_named_screens(compiled.screens, in, std::span(*checked.refused).subspan(checked.diagnostics.size()));
    return refused_preview(std::move(*checked.refused), std::move(compiled), in, profile);
  }
  link_each_screen(compiled.screens, in, profile);
  BuiltPlan build{ProjectPlan{.profile = std::move(profile), .project = LinkedBundle{}}};
  build.plan.project.requirements = checked.requirements;
  build.plan.project.diagnostics = std::move(checked.diagnostics);
  build.previews = previewed_screens(std::move(compiled));
  return build;
}

}  // namespace kav
