// The editor's project preview: each screen the editor changed compiled on its own from the
// editor's text into its own bundle, as a project's screens each report their own findings.
// Before any compiles, the glyph packs of the whole project are counted as pack counts them,
// over those screens' texts and the others as their last good compile left them; a project
// over the limit is refused on every screen previewed (beside a screen that does not load,
// after each compiled, with its own findings). Once every screen compiled, the project
// is checked as pack checks it: the screen names, the C names and the summed requirement
// limits. A finding of those checks refuses the screen whose file it names, one of the
// project as a whole every screen previewed; the placing step of plan_project then tells each
// warning once over the screens, and each error on every screen it refuses.

#include "compiler/output_plan/build_steps.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/filesystem/dependency_record.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/frontend/findings_at_origins.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/pipeline/project_font_packs.h"
#include "compiler/project/scene_load.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

using json = nlohmann::json;

/// A screen of a project preview: compiled and linked into its own bundle, or its findings.
using ScreenOutcome = std::expected<LinkedBundle, std::vector<Diagnostic>>;

/// The screens a project preview compiled now, by scene, and the files each one read.
struct PreviewCompiles {
  std::map<std::size_t, ScreenOutcome> screens;
  std::map<std::size_t, std::vector<std::filesystem::path>> read_files;
  bool failed = false;  ///< a screen did not compile
  /// The components each screen's text defines itself.
  std::map<std::size_t, std::set<std::string, std::less<>>> own_definitions;
};

/// A screen the editor changed, before its compile: what it reads through, apart from the
/// others, so that what it read is what it depends on, and its text as it is compiled, loaded
/// once for the project's glyph packs and its compile.
struct PreviewedText {
  BuildReads sources;
  std::expected<LoadedScreenText, BuildStop> text;
};

/// The localisation's warnings of the screen `k` previewed on its own, as its own build tells
/// them: without a localisation, the one that says its own texts (or the components folder's)
/// are keys as written; with one, those of the components folder, before its own text's.
std::vector<Diagnostic> screen_localization_warnings(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                                     const BuildReads& sources, std::size_t k) {
  if (sources.localization != nullptr || k >= sources.scenes->written.size()) return sources.localization_warnings;
  return unlocalized_texts(in, layout, std::span(sources.scenes->written).subspan(k, 1), sources.components.get());
}

/// The text of each screen the editor changed, by scene, loaded.
std::map<std::size_t, PreviewedText> previewed_texts(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                                     const ProjectPreviewBuild& preview, const BuildReads& sources) {
  std::map<std::size_t, PreviewedText> texts;
  for (std::size_t k = 0; k < in.scenes.size(); ++k) {
    if (!preview.screens[k].now) continue;
    BuildReads screen_sources{sources.reads.recorded_apart(), screen_localization_warnings(in, layout, sources, k),
                              sources.localization, sources.catalog, sources.components, sources.scenes};
    std::expected<ScreenText, BuildStop> text =
        screen_text_of(screen_sources, k, in.scenes[k], std::optional(preview.screens[k].text));
    std::expected<LoadedScreenText, BuildStop> loaded =
        text ? std::expected<LoadedScreenText, BuildStop>(
                   load_screen_text(in, screen_sources, in.scenes[k], std::move(*text)))
             : std::unexpected(std::move(text.error()));
    texts.emplace(k, PreviewedText{std::move(screen_sources), std::move(loaded)});
  }
  return texts;
}

/// A copy of a screen's document as a project's compile loads it: its components merged in and
/// its root checked; none when it does not load, which its own compile then tells.
std::optional<json> loaded_screen(const PreviewedText& screen) {
  if (!screen.text || !screen.text->loaded || has_error(screen.text->loaded->root)) return std::nullopt;
  return screen.text->loaded->document;
}

/// The glyph packs of the whole project, judged as pack judges them: over an expanded copy of
/// each screen changed now that loads and the others as their last compile expanded them.
struct ProjectFontPacks {
  std::optional<Diagnostic> over;  ///< none when they fit, or for a screen alone
  /// A screen changed now does not load: pack compiles every screen on its own then and tells
  /// the limit beside what they tell, where it would otherwise stop before any compiles.
  bool screen_unloaded = false;
};

ProjectFontPacks project_font_packs_over(const ProjectPlanInputs& in, const ProjectPreviewBuild& preview,
                                         const std::map<std::size_t, PreviewedText>& texts, const BuildReads& sources) {
  ProjectFontPacks judged;
  std::vector<json> copies;
  copies.reserve(texts.size());
  std::vector<ExpandedSceneCopy> views;
  for (std::size_t k = 0; k < in.scenes.size(); ++k) {
    if (const auto now = texts.find(k); now != texts.end()) {
      std::optional<json> loaded = loaded_screen(now->second);
      if (!loaded) {
        judged.screen_unloaded = true;
        continue;
      }
      copies.push_back(std::move(*loaded));
      (void)expand_screen_copy(copies.back());
      views.push_back(ExpandedSceneCopy{in.scenes[k], &copies.back()});
    } else if (preview.screens[k].kept) {
      views.push_back(ExpandedSceneCopy{in.scenes[k], &preview.screens[k].kept->document});
    }
  }
  if (views.size() >= 2)
    judged.over = project_font_limit_finding(sources.reads, views, in.options.slot_limits.max_font_packs);
  return judged;
}

/// The screens changed now, refused by a finding of the project as a whole before any of them
/// compiled: each carries it, with the files it read.
PreviewCompiles refused_before_compile(std::map<std::size_t, PreviewedText>& texts, const Diagnostic& refusal) {
  PreviewCompiles refused;
  refused.failed = true;
  for (auto& [k, screen] : texts) {
    refused.read_files.emplace(k, dependency_recorded_paths(screen.sources.reads));
    refused.screens.emplace(k, std::unexpected(std::vector<Diagnostic>{refusal}));
  }
  return refused;
}

/// Each screen the editor changed, compiled on its own from its text.
PreviewCompiles compile_previewed_screens(const ProjectPlanInputs& in, const ProjectPreviewBuild& preview,
                                          std::map<std::size_t, PreviewedText>& texts, const TargetProfile& profile) {
  PreviewCompiles compiled;
  for (auto& [k, screen] : texts) {
    if (screen.text && screen.text->loaded)
      compiled.own_definitions.emplace(k, std::move(screen.text->loaded->own_definitions));
    std::expected<LinkedBundle, BuildStop> one =
        screen.text ? compile_loaded_screen(in, screen.sources, profile, preview.single, in.scenes[k],
                                            std::move(*screen.text))
                    : std::unexpected(std::move(screen.text.error()));
    compiled.read_files.emplace(k, dependency_recorded_paths(screen.sources.reads));
    // Each screen's findings name it: the placing step finds the screen they belong to by its file.
    for (Diagnostic& d : one ? one->diagnostics : one.error().diagnostics)
      if (!d.file) d = diagnostic_with_file(std::move(d), in.scenes[k]);
    compiled.failed = compiled.failed || !one;
    if (one) compiled.screens.emplace(k, std::move(*one));
    else compiled.screens.emplace(k, std::unexpected(std::move(one.error().diagnostics)));
  }
  // A definition's fault is judged over the screens compiled now, as a project's compile
  // judges it over all of them.
  std::vector<ScreenFindings> judged;
  for (auto& [k, outcome] : compiled.screens)
    judged.push_back(outcome && !outcome->scenes.empty()
                         ? ScreenFindings{outcome->diagnostics, outcome->scenes.front().front_end.source_map, true,
                                          compiled.own_definitions[k]}
                         : ScreenFindings{outcome ? outcome->diagnostics : outcome.error(), {}, false,
                                          compiled.own_definitions[k]});
  point_faults_of_some_screens_at_uses(judged);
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

/// The editor's project preview: the glyph packs of the whole project judged first; then each
/// screen previewed now compiled on its own and linked into its own bundle, as a project's
/// screens each report their own findings; once every one compiled, the project's checks over
/// them and the screens kept, whose findings refuse the screens they name (those of no screen,
/// every screen previewed).
std::expected<BuiltPlan, BuildStop> plan_project_preview(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                                             const ProjectPreviewBuild& preview, const BuildReads& sources,
                                                             TargetProfile profile) {
  if (preview.screens.size() != in.scenes.size())
    return plan_stopped(PlanStop::Invalid, "a project preview names one screen for every scene");
  std::map<std::size_t, PreviewedText> texts = previewed_texts(in, layout, preview, sources);
  if (texts.empty()) return plan_stopped(PlanStop::Invalid, "a project preview previews at least one screen");
  // The glyph packs of the whole project first, as pack counts them before it compiles a
  // screen: a project over the limit is judged no further, unless a screen does not load.
  const ProjectFontPacks packs = project_font_packs_over(in, preview, texts, sources);
  if (packs.over && !packs.screen_unloaded)
    return refused_preview({*packs.over}, refused_before_compile(texts, *packs.over), in, profile);
  PreviewCompiles compiled = compile_previewed_screens(in, preview, texts, profile);
  // A project whose screen does not compile is never checked as a whole; the glyph packs of
  // those that loaded are told beside it, on every screen previewed.
  if (compiled.failed) {
    std::vector<Diagnostic> found = findings_in_scene_order(compiled.screens);
    if (packs.over) {
      found.push_back(*packs.over);
      refuse_named_screens(compiled.screens, in, std::span(&*packs.over, 1));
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
