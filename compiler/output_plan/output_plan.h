#pragma once
// One road from a project to its outputs. Every command and daemon request that compiles a
// project reads its options into BuildOptions (a compile context's through
// context_build_options), has plan_inputs make its ProjectPlanInputs of them, and calls
// plan_project, which
//
//   localises the scenes and the components folder's definitions when a localisation is
//     given: their texts stand in for the files
//   refuses inputs that cannot build (no scene, a cache conflict, a symbol that is no C name)
//   compiles the project, or for the layouts of one screen that screen on its own, on the
//     jobs given; every screen through the one screen compile, its content seed by the rule
//     of its road; a project that compiled without an error gets the layout advice asked for
//     (the editor's project preview compiles each screen it previews on its own, into its own
//     bundle; the editor's schema checks compile nothing and check the one screen's root; a
//     member pack compiles nothing and packs the member files as they are)
//   places every finding once: its file, path, object and range in the user's own file (as
//     written, before any localisation); a finding that repeats another is kept once
//   checks the compiled project, on every road alike:
//     screen-name conflicts and the requirement limits (reported together)
//     the generated C names (the headers are planned even when none is written)
//   links it, once its names are apart
//   plans every file of the layout asked for, in the order it is written; a report road
//     (diagnose, verify) plans its report of the outcome, whether the build passed or stopped
//   refuses a planned file that is one of the files the build read
//
// and returns the plan. The roads differ only in their layout, which answers every question
// the steps ask of it in one place (layout_answers.cpp). Nothing is written until the caller
// commits the plan (commit_plan); a road that only checks asks for no file, and the editor's
// preview keeps its bundle in memory. Every file the build reads, it reads through the inputs' `reads` (the caller's
// workspace, or the disk), remembering each one; a caller that hands in reads with texts of
// its own has them stand in for the scenes. An editor's text (`screen_text`) is localised by
// the build itself.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "compiler/binary/binary.h"
#include "compiler/bundle/bundle.h"
#include "compiler/codegen/codegen.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/i18n/localization.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/support/atomic_write.h"
#include "compiler/tools/tools.h"

namespace kav {

struct OpenedContext;

/// No file: the build only checks.
struct NoFilesLayout {};

/// `kavc bundle` and the daemon's compile/pack of members: member files compiled earlier packed
/// as they are into one bundle (no scene compiles), written to `output` when one is given.
struct MemberPackLayout {
  std::vector<std::filesystem::path> members{};
  std::optional<std::filesystem::path> output{};
};

/// pack and the project form of compile: "scene<i>/" under the generated-files folder with
/// each scene's members, reports and headers, the application header with its api.json and
/// context.json sidecars, then the bundle and the dependency file that names it.
struct SceneFoldersLayout {
  std::optional<std::filesystem::path> output{};  ///< the bundle, or a folder for "<symbol>.kavb"
  std::optional<std::filesystem::path> gen_dir{};
  std::optional<std::filesystem::path> depfile{};
  std::optional<std::filesystem::path> api_header{};
  std::string symbol{kDefaultApplicationSymbol};
  std::optional<std::string> dynamic_font_symbol{};
};

/// build and the single-scene form of compile: the one scene's member, members, reports and
/// headers in one folder (the scene's own without `output`), and a bundle on request.
struct FlatSceneLayout {
  std::optional<std::filesystem::path> output{};
  std::optional<std::filesystem::path> bundle{};
  std::uint16_t scene_id = 0;
};

/// The daemon's compile/build: "bundle.kavb" and "bundle.api.json" in `directory`, and with a
/// symbol every scene's headers in "scene<i>/" and the application header "<symbol>_kav.h".
struct BundleFolderLayout {
  std::filesystem::path directory{};
  std::optional<std::string> symbol{};
};

/// The daemon's compile/pack with an output: the bundle alone, its folder made as pack makes it.
struct BundleFileLayout {
  std::filesystem::path path;
};

/// The editor's preview: the one screen compiled on its own and linked into a bundle that the
/// plan keeps in memory; no file.
struct InMemoryBundleLayout {
  bool authoring_geometry = false;  ///< keeps the lowered screen's authoring geometry entries
  /// The screens of the project the screen is previewed in, as its compile context names them,
  /// and the screen's place among them: its gotos may reach any of them, and its screen name
  /// must differ from those of the screens before it, which a pack of the project refuses as
  /// it refuses it. None for a screen previewed on its own.
  std::vector<std::filesystem::path> project_scenes{};
  std::size_t place = 0;
};

/// The editor's project preview: the open project's screens (`scenes`, in path order), each
/// one the editor changed compiled on its own from the text the editor holds into a one-screen
/// bundle kept in memory (its gotos may reach every screen of the project), the others as their
/// last good compile left them. The whole is checked as pack checks a project, once every
/// screen compiled: the glyph packs the screens draw with together, then the screen names, the
/// generated C names and the summed requirement limits; a project they refuse hands back no
/// bundle. A warning is told once over the screens, on the first that reports it; an error on
/// every screen it refuses. No file.
struct ProjectPreviewLayout {
  struct Screen {
    std::optional<std::string> text{};  ///< the editor's text of a screen previewed now
    const CompiledScene* kept = nullptr;  ///< else its last good compile, when it has one
  };
  std::vector<Screen> screens{};  ///< one per scene
};

/// A question about one screen (its runtime properties): the screen compiled on its own and
/// checked as a project of that one screen; no file, and no bundle unless the profile limits
/// a bundle's size.
struct OneScreenLayout {};

/// What an editor asks on every keystroke: the one screen's root and schema checks, its
/// components merged in first, without a compile or a localisation; no file. An error among
/// the findings stops the build with them; else the plan's project carries them.
struct SchemaChecksLayout {};

/// What a report road's report holds: its text, whether it tells of a failure (the run fails
/// once the report is written), and the findings it tells of.
struct PlannedReport {
  std::string text;
  bool failed = false;
  std::vector<Diagnostic> findings{};
};

/// Makes a report road's report of its build's outcome: the linked project, taken whole so that
/// the report keeps what it needs and lets the rest go, or every finding that stopped the build.
/// Fails with why no report can be made.
using ReportMaker = std::function<std::expected<PlannedReport, std::string>(ProjectCompileResult)>;

/// diagnose and verify: the scenes checked as pack checks them, and no file but the report that
/// `report` makes of the outcome, whether the build passed or stopped on its findings: written
/// to `output`, or kept for standard output without one. A report of no scene (a compile context
/// that could not be opened) compiles nothing and tells of a build that found nothing.
struct ReportLayout {
  std::optional<std::filesystem::path> output{};
  ReportMaker report{};
  /// `output` as judge_report_output judged it before the run wrote anything (the repairs of a
  /// --fix run): borrowed, and spent by the commit. None: the commit judges it.
  JudgedOutput* judged = nullptr;
};

/// Each layout answers the build's questions of it in one place (compiler/output_plan/layout_answers.cpp):
/// a layout added here does not compile until it answers them all.
using PlanLayout = std::variant<NoFilesLayout, SceneFoldersLayout, FlatSceneLayout, BundleFolderLayout,
                                BundleFileLayout, InMemoryBundleLayout, ProjectPreviewLayout, OneScreenLayout,
                                SchemaChecksLayout, MemberPackLayout, ReportLayout>;

/// What a command's or a request's options ask of a build, beside its scenes, its profile and its
/// layout. Every road fills this one record from its own options (a compile context's through
/// context_build_options) and has plan_inputs make the build's inputs of it.
struct BuildOptions {
  std::optional<std::filesystem::path> components_dir{};
  PassOptions passes{};
  SlotLimits slot_limits{};
  ProjectRequirementLimits project_limits{};
  bool debug = false;
  bool deployable = false;
  bool inspect = false;  ///< keeps each scene's inspection; the api document carries it
  /// The layout advice of a project's screens (diagnose and verify ask for it); the layouts of
  /// one screen give none.
  LayoutSwitches layout_advice{};
  bool default_disable_image_cache = false;
  std::optional<std::uint32_t> image_cache_bytes{};
  /// The localisation the build applies to every scene before it compiles (it must outlive the
  /// build): its catalogs are files the build read, and the compile context records it.
  const Localization* localization = nullptr;
  /// How the road that filled these options is given a catalog, which a build given none names
  /// when its texts are "$i18n:" keys.
  CatalogRoad catalog_road = CatalogRoad::Context;
  std::optional<std::filesystem::path> profile_file{};  ///< read, and a dependency of the bundle
  /// Other files the options were read from or the request read (its compile context, an
  /// editor's open screens), which no output may replace.
  std::vector<std::filesystem::path> read_files{};
};

/// Who runs a build: their image compilers and caches, what they read through, how many
/// scenes they compile at once, and the build identifier their compile context records.
struct BuildRunner {
  /// The image compilers and caches of whoever runs the build; they must outlive it.
  const ProductionImages& images;
  /// What the build reads through; none of its texts need stand in for the scenes, which the
  /// build localises itself from the options' localisation.
  FileReads reads{};
  unsigned jobs = 1;  ///< scenes compiled and planned at once; the bytes do not change
  std::string build_commit{};
  /// Told where each scene's compile starts; none watches nothing.
  const SceneCompileWatcher* watcher = nullptr;
};

/// What one build is asked to do, made by plan_inputs alone. The references and spans must
/// outlive the call.
struct ProjectPlanInputs {
  std::span<const std::filesystem::path> scenes{};  ///< a scene's position is its scene id
  /// The one screen's text as an editor holds it, compiled in place of its file by the layouts
  /// of one screen (`scenes` then names its file, or is empty for a text without one). It is
  /// localised here with the options' localisation: no file stands behind it for the caller to
  /// replace.
  std::optional<std::string> screen_text{};
  const TargetProfile& profile;  ///< as resolved; the build makes its effective copy
  BuildOptions options;
  /// The files the build was named, as named: the scenes, the components folder, the
  /// localisation's catalog and the profile file (compile_input_paths), made once here. Its
  /// dependency file lists them before what it read, and no output may replace one of them.
  std::vector<std::filesystem::path> named_inputs{};
  BuildRunner runner;
  std::string compiler_version{};  ///< the manifests' compiler line
  PlanLayout layout{};
};

/// The inputs of one build: `scenes` (which must outlive it) for `profile` as `options` ask,
/// run by `runner`, planned in `layout`; the manifests name this compiler's version. Every
/// road makes its inputs here, so no two roads fill them differently.
[[nodiscard]] ProjectPlanInputs plan_inputs(std::span<const std::filesystem::path> scenes,
                                            const TargetProfile& profile, BuildOptions options, BuildRunner runner,
                                            PlanLayout layout);
/// The same for the one screen an editor holds as `screen_text`, standing for the file `scenes`
/// names (none for a text without a file).
[[nodiscard]] ProjectPlanInputs plan_inputs(std::span<const std::filesystem::path> scenes, std::string screen_text,
                                            const TargetProfile& profile, BuildOptions options, BuildRunner runner,
                                            PlanLayout layout);

/// The layout `kavc compile` plans for `scene_count` scenes: the single scene's files
/// (FlatSceneLayout, in `project`'s output) for exactly one scene with none of a project's
/// outputs asked for (no generated-files folder, dependency file, application header or
/// dynamic font symbol, the image cache left as the profile has it) and an output that is
/// absent or whose extension is not exactly "kavb"; else pack's files (`project`).
[[nodiscard]] PlanLayout compile_command_layout(std::size_t scene_count, SceneFoldersLayout project,
                                                bool default_disable_image_cache);

/// What a compile context records of the build that wrote it: its components folder, passes,
/// slot and project limits, deployable switch and localisation (borrowed from `opened`), with
/// the context file among the files read. A context is read so on every road, as one more
/// source of a build's options.
[[nodiscard]] BuildOptions context_build_options(const OpenedContext& opened);

/// One file of a plan: where it goes and its whole content.
struct PlannedFile {
  std::filesystem::path path;
  ByteBuffer bytes;
  /// A generated header or sidecar: when the file there holds these very bytes already, the
  /// commit leaves it as it is, so the C files that include it are not compiled again. The
  /// bundle and the dependency file are always written: they tell a build system its target
  /// was made.
  bool keep_if_unchanged = false;
  /// The file as judged before the run wrote anything (a report judged before a --fix run's
  /// repairs): borrowed, and spent by the commit.
  JudgedOutput* judged = nullptr;
};

/// The make-style dependency file: the last of the plan's files, after the bundle it names as
/// its target, and committed with them in one batch.
struct DependencyFile {
  std::filesystem::path path;
  std::filesystem::path target;
  std::vector<std::string> dependencies;
};

/// What a project build produced, for its one-line summary.
struct ProjectUsage {
  std::filesystem::path bundle;
  std::uint64_t bundle_bytes = 0;
  std::uint64_t scenes = 0;
  std::uint32_t animation_frame_peak = 0;  ///< the largest over the scenes
  std::filesystem::path reports;           ///< the generated-files folder
  std::uint64_t runtime_image_targets = 0;  ///< the largest over the scenes, grid cells included
};

/// What a single-scene build produced, for its one-line summary.
struct SceneUsage {
  std::string stem;  ///< the screen's file stem
  std::uint64_t ksb_bytes = 0;
  std::uint64_t image_bytes = 0;
  std::uint64_t font_bytes = 0;
  std::uint64_t kmd_bytes = 0;
  std::uint64_t other_bytes = 0;
  std::uint32_t animation_frame_peak = 0;
  std::optional<std::uint64_t> bundle_bytes;  ///< only when a bundle file is written
  std::filesystem::path output;
};

/// One screen of an editor's project preview: its one-screen bundle with its findings below
/// error, or the findings that refuse it, placed on the screen whose file they name (those of
/// no screen of the project refuse every screen previewed). A warning is listed once over the
/// screens, on the first that reports it; an error on every screen it refuses, so a screen
/// refused always lists why.
struct PreviewedScreen {
  std::size_t scene = 0;  ///< its place in the plan's scenes
  std::expected<LinkedBundle, std::vector<Diagnostic>> outcome;
  /// The files its compile read, as its own record holds them (none for a screen not compiled now).
  std::vector<std::filesystem::path> read_files{};
};

/// The plan of a build that passed every check.
struct ProjectPlan {
  TargetProfile profile;  ///< the effective profile every step saw
  /// The compiled scenes, the linked members and bundle (none for a single scene built without
  /// a bundle), every finding below error and the project's requirements. The findings hold
  /// the localisation's warnings, after the compile's own, each of its stage: a road that
  /// prints them apart takes them out (take_localization_warnings).
  LinkedBundle project;
  std::vector<PlannedFile> files{};  ///< in the order they are committed
  std::optional<DependencyFile> depfile{};
  std::vector<Diagnostic> notes{};  ///< warnings about the outputs as a whole (the image cache)
  std::variant<ProjectUsage, SceneUsage> usage{};
  /// A project preview's screens, in scene order: those previewed now.
  std::vector<PreviewedScreen> previews{};
  /// Every file the build read, as its record holds them: what the build depends on.
  std::vector<std::filesystem::path> read_files{};
  /// A report road's report (ReportLayout): among `files` when it has a file, else for
  /// standard output. The report holds what the build found; `project` then holds nothing.
  std::optional<PlannedReport> report{};
};

/// Why a build stopped.
enum class PlanStop {
  Findings,         ///< the compile or the project checks found errors: `diagnostics` lists them
  Refused,          ///< one check refused the project: `message`, whose finding ends `diagnostics`
  Invalid,          ///< the inputs themselves cannot build: `message`
  OutputOverInput,  ///< a planned file is a file the build read: `message`
  Failed,           ///< a file or a record could not be made: `message` and its causes
  Unpacked,         ///< the member files of a MemberPackLayout form no bundle: `message`, `unpacked`
};

struct PlanFailure {
  PlanStop stop = PlanStop::Failed;
  /// The findings; the localisation's warnings among them (before a failed compile's
  /// findings), whatever stopped the build: a stop that is not about findings holds them alone.
  std::vector<Diagnostic> diagnostics;
  std::string message;
  std::vector<std::string> causes;  ///< nearest first
  /// A project preview stopped by findings: its screens, in scene order, those previewed now
  /// and those a project check refused; `diagnostics` lists their findings as pack would.
  std::vector<PreviewedScreen> previews{};
  /// Why the member files of a MemberPackLayout form no bundle.
  std::optional<MemberPackError> unpacked{};
};

[[nodiscard]] std::expected<ProjectPlan, PlanFailure> plan_project(const ProjectPlanInputs& inputs);

/// The report file of `inputs` (a ReportLayout's `output`) judged before the run writes anything
/// (a --fix run repairs its scenes first): refused as the build refuses a planned file that is
/// one of its inputs (those named and read so far), and as the commit refuses a target no report
/// can be written to. None for standard output, or for a layout that is no report's.
[[nodiscard]] std::expected<std::optional<JudgedOutput>, PlanFailure> judge_report_output(
    const ProjectPlanInputs& inputs);

/// The one screen of `inputs` (its file first in `scenes`, its text in `screen_text` when an
/// editor holds it) built through plan_project with a OneScreenLayout, whatever layout the
/// inputs name: the compiled screen, or the findings that stopped it (a stop that found none
/// says why in one).
[[nodiscard]] std::expected<CompiledScene, std::vector<Diagnostic>> plan_one_screen(const ProjectPlanInputs& inputs);

/// Where a commit stopped: the file (or the dependency file), the step, the error.
struct PlanCommitFailure {
  AtomicCommitFailure::Step step = AtomicCommitFailure::Step::Write;
  std::filesystem::path path;
  Error error;
};

/// What a failed commit tells its user: the file and the step that failed, with the error as
/// the cause where the step alone does not say what went wrong.
[[nodiscard]] PlanFailure plan_commit_failure(const PlanCommitFailure& failure);

/// Writes the plan's files through the one atomic commit (their folders first, every file
/// whole, renamed in order; a header or sidecar that is unchanged stays as it is; a FIFO or
/// device written as it stands), the dependency file among them, so that nothing is written
/// when any of them fails and no folder the commit made is left. `before_renames` as
/// write_files_atomic takes it.
[[nodiscard]] std::expected<void, PlanCommitFailure> commit_plan(const ProjectPlan& build,
                                                                  void (*before_renames)() = nullptr);

/// A file named after the application header: its extension replaced by `extension`
/// ("api.json", "context.json"); a header without an extension gets it appended.
[[nodiscard]] std::filesystem::path header_sidecar_path(const std::filesystem::path& header,
                                                        std::string_view extension);

/// The bytes one compiled scene stores, by what they hold: its font packs, its image member,
/// and of the image member the tiles the static bake made.
struct SceneStorage {
  std::uint64_t font_bytes = 0;
  std::uint64_t image_bytes = 0;
  std::uint64_t baked_bytes = 0;
  std::uint64_t other_bytes = 0;  ///< members whose name ends neither ".krb" nor ".kfb"
};
[[nodiscard]] SceneStorage scene_storage(const CompiledScene& scene);

}  // namespace kav
