#pragma once
// The layouts a build plans its files in, one record a road's shape, and the report a report
// road plans. Part of output_plan.h, which every user includes.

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
/// last good compile of the text the editor holds left them. Every screen is judged by the text
/// the editor holds, never by its file: the first screen that uses a definition is found there. The whole is checked as pack checks a project: the glyph packs
/// the screens draw with together before any screen compiles, then, once every screen
/// compiled, the screen names, the generated C names and the summed requirement limits; a
/// project they refuse hands back no
/// bundle. A warning is told once over the screens, on the first that reports it; an error on
/// every screen it refuses. No file.
struct ProjectPreviewLayout {
  struct Screen {
    std::string text{};  ///< the text the editor holds
    bool now = true;     ///< compiled now from `text`; else as `kept` left it
    const CompiledScene* kept = nullptr;  ///< the last good compile of a screen not compiled now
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

}  // namespace kav
