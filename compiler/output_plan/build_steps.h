#pragma once
// Private to compiler/output_plan/: the steps of plan_project that its builds share, for the
// files that hold the builds (project_plan.cpp, and project_preview.cpp for the editor's
// project preview).

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compiler/i18n/i18n.h"
#include "compiler/output_plan/layout_answers.h"
#include "compiler/pipeline/pipeline.h"

namespace kav {

/// A build stopped, as its steps hand it on: why, with the findings that stopped it (for a stop
/// that is not about findings, the localisation's warnings alone) and a project preview's
/// screens, all of which the build's outcome takes.
struct BuildStop : PlanFailure {
  BuildStop() = default;
  /// A stop that found nothing: a file or a record of the plan's own.
  BuildStop(PlanFailure why) : PlanFailure(std::move(why)) {}  // NOLINT(google-explicit-constructor)
  std::vector<Diagnostic> diagnostics{};
  std::vector<PreviewedScreen> previews{};
};

/// A plan as the build's steps hand it on: its findings still in its project, and a project
/// preview's screens.
struct BuiltPlan {
  ProjectPlan plan;
  std::vector<PreviewedScreen> previews{};
};

/// plan_project with its layout answered already (`layout`, of `in`): a step that plans the
/// build several times (the repair step's checks) asks its layout once.
[[nodiscard]] BuildOutcome plan_answered_project(const ProjectPlanInputs& in, const LayoutAnswers& layout);

/// The report file of `inputs` (`report`'s `output`) judged before the run writes anything (a
/// --fix run repairs its scenes first): refused as the build refuses a planned file that is one
/// of its inputs (those named and read so far), and as the commit refuses a target no report
/// can be written to. None for standard output.
[[nodiscard]] std::expected<std::optional<JudgedOutput>, PlanFailure> judge_report_output(
    const ProjectPlanInputs& inputs, const ReportLayout& report);

/// A build stopped `why`, with `message`, the findings and the causes, nearest first.
[[nodiscard]] std::unexpected<BuildStop> plan_stopped(PlanStop why, std::string message,
                                                      std::vector<Diagnostic> diagnostics = {},
                                                      std::vector<std::string> causes = {});
/// A build stopped by its findings.
[[nodiscard]] std::unexpected<BuildStop> plan_findings(std::vector<Diagnostic> diagnostics);
/// The compile's findings so far with `refusal` after them: what a refused project reports.
[[nodiscard]] std::unexpected<BuildStop> plan_refused(const LinkedBundle& project, Diagnostic refusal);

/// The scenes of a build as their author wrote them, each file read once for the whole build
/// (an editor's text as it is held): the localisation and its scan, the load, the seed and the
/// ranges of the findings all take these texts, so a file edited during the build is judged as
/// it was compiled.
struct BuildScenes {
  std::vector<WrittenScene> written;  ///< in the order of the build's scenes; a text for each read
  /// Why the file of a scene without a text could not be read, by its place.
  std::vector<std::optional<Error>> unread;
  /// A screen previewed in its project: the screens before it, each file read once (no text
  /// for one that could not be read), for the screen names they hold and the first of them that
  /// uses a definition.
  std::vector<WrittenScene> earlier;
};

/// The scenes of the layout's `written`, those without a text read through `reads`.
[[nodiscard]] std::shared_ptr<const BuildScenes> read_build_scenes(const ProjectPlanInputs& in,
                                                                  const LayoutAnswers& layout, const FileReads& reads);

/// What the build reads through: the caller's reads, remembering every file, with the
/// localised texts standing in for the scenes and the components folder's definitions; and
/// the localisation's warnings.
struct BuildReads {
  FileReads reads;
  std::vector<Diagnostic> localization_warnings;
  /// The localisation the build applies, none where the layout takes none.
  const Localization* localization = nullptr;
  /// Its catalog, loaded once through `reads`: an editor's texts are localised with it.
  std::shared_ptr<const I18nCatalog> catalog{};
  /// The components folder, loaded once through `reads` (its definitions localised with the
  /// build): every screen's load takes it; null without a folder.
  std::shared_ptr<const ComponentFolder> components{};
  /// The build's scenes, read once.
  std::shared_ptr<const BuildScenes> scenes{};

  /// The text the scene at `place` is compiled from (its localised text when the build
  /// localised its file), or the finding of why its file could not be read.
  [[nodiscard]] std::expected<std::string, Diagnostic> compiled_text(std::size_t place) const;
};

/// The build's components folder, read once through `reads` as written (null without one): a
/// build that localises it reads the files as their author wrote them.
[[nodiscard]] std::shared_ptr<const ComponentFolder> load_build_components(const ProjectPlanInputs& in,
                                                                           const LayoutAnswers& layout,
                                                                           const FileReads& reads);
/// What the build reads through, from `reads` (recorded) and its `components`; a catalog,
/// scene or localisation failure stops the build with its findings.
[[nodiscard]] std::expected<BuildReads, BuildStop> build_reads(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                                               FileReads reads,
                                                               std::shared_ptr<const ComponentFolder> components,
                                                               std::shared_ptr<const BuildScenes> scenes);

/// A build given no localisation builds the "$i18n:" texts of the scenes `written` (and of the
/// components folder's definitions) as written, which one warning says; the schema checks,
/// which take no localisation, say nothing. A scene that could not be read is left to its load.
[[nodiscard]] std::vector<Diagnostic> unlocalized_texts(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                                        std::span<const WrittenScene> written,
                                                        const ComponentFolder* components);

/// One screen's text as it is compiled (localised), with the localisation's warnings so far.
struct ScreenText {
  std::string text;
  std::vector<Diagnostic> localization;
};

/// The screen at `place` among the build's scenes, at `path` (when it has one): the editor's
/// `editor_text`, or its file as the build read it (localised when the build localised it); a
/// failure to read or localise it stops the build.
[[nodiscard]] std::expected<ScreenText, BuildStop> screen_text_of(const BuildReads& sources, std::size_t place,
                                                                  const std::optional<std::filesystem::path>& path,
                                                                  const std::optional<std::string>& editor_text);

/// One screen's text loaded once for its compile on its own: its inspection record made from
/// the text when the build inspects, its components merged in, its root checked and its own
/// definitions read; or the findings that refuse it.
struct LoadedScreenText {
  std::vector<Diagnostic> localization;
  std::unique_ptr<InspectionSink> record;
  std::expected<LoadedScreen, std::vector<Diagnostic>> loaded;
};

/// The text of the screen at `path` loaded as its compile loads it.
[[nodiscard]] LoadedScreenText load_screen_text(const ProjectPlanInputs& in, const BuildReads& sources,
                                                const std::optional<std::filesystem::path>& path, ScreenText screen);

/// The screen at `path`, loaded, compiled on its own, as `single` says; not linked yet. The
/// findings of a compile that stops follow the localisation's warnings; those of one that
/// passes lead them, as a project's do.
[[nodiscard]] std::expected<LinkedBundle, BuildStop> compile_loaded_screen(
    const ProjectPlanInputs& in, const BuildReads& sources, const TargetProfile& profile, const SingleScreen& single,
    const std::optional<std::filesystem::path>& path, LoadedScreenText screen);

/// The checked scenes linked into one bundle: when the build asks for one (`bundle`), and
/// whenever the profile limits a bundle's size (a bundle over that limit stops the build before
/// anything is written). A link that fails refuses the project as its checks do: the scenes'
/// findings (their warnings, the localisation's) stay, and the link's come after them.
[[nodiscard]] std::optional<BuildStop> link_checked(LinkedBundle& project, const ProjectPlanInputs& in,
                                                    const TargetProfile& profile, bool bundle);

/// Screen-name conflicts, C names that meet and the requirement limits, reported together as
/// one check of the whole project; the requirement limit alone refuses the project with its
/// text. A project that passes gets back the screens' headers the name check planned.
/// `paths` are the files of the project's scenes, in their order; `met_in_project`, a screen
/// name that a preview's screen shares with an earlier screen of its project, is said as the
/// project's own conflict would be.
[[nodiscard]] std::expected<std::vector<PlannedSceneHeaders>, BuildStop> check_project_and_plan_headers(
    const LinkedBundle& project, const ProjectPlanInputs& in, const LayoutAnswers& layout,
    std::span<const std::filesystem::path> paths, std::optional<Diagnostic> met_in_project = std::nullopt);

/// The editor's project preview (compiler/output_plan/project_preview.cpp): the glyph packs
/// of the whole project judged first; each screen previewed now compiled on its own and linked
/// into its own bundle; once every one compiled, the project's checks over them and the
/// screens kept.
[[nodiscard]] std::expected<BuiltPlan, BuildStop> plan_project_preview(const ProjectPlanInputs& in,
                                                                       const LayoutAnswers& layout,
                                                                       const ProjectPreviewBuild& preview,
                                                                       const BuildReads& sources,
                                                                       TargetProfile profile);

}  // namespace kav
