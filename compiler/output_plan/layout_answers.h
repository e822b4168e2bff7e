#pragma once
// Private to compiler/output_plan/: what each layout answers of the build. plan_project asks
// its layout once, through one std::visit, and then reads the answers as plain steps; a layout
// added to PlanLayout does not compile until it has an answer here.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "compiler/checks/checks.h"
#include "compiler/output_plan/plan_internal.h"

namespace kav {

/// Which build a layout asks for.
enum class LayoutBuild {
  Project,         ///< every screen compiled together, checked as one project and linked
  OneScreen,       ///< the one screen compiled on its own and checked as a project of one
  ProjectPreview,  ///< each screen the editor changed compiled on its own; the project checked over all
  SchemaChecks,    ///< the one screen's root and schema checks; no compile
  MemberPack,      ///< member files compiled earlier packed as they are; no compile
};

/// How a screen compiled on its own is compiled: its scene id, and what its compile keeps.
struct SingleScreen {
  std::uint16_t scene_id = 0;
  bool authoring_geometry = false;
  std::uint32_t goto_scenes = 1;  ///< the screens its gotos may reach
};

/// Where the generated headers go. The checks plan them on every road, written or not.
struct HeaderPlace {
  std::filesystem::path screens_folder{};  ///< each screen's headers in "scene<i>/" below it
  std::optional<std::filesystem::path> application_header{};
  std::optional<std::string> symbol{};  ///< the application header's symbol
  std::optional<std::string> font_symbol{};
  bool image_cache_bytes = false;  ///< the application header carries the run's image cache budget
  bool beside_screen = false;      ///< the one screen's headers in its own output folder
};

/// Every question the build asks of its layout, answered once.
struct LayoutAnswers {
  LayoutBuild build = LayoutBuild::Project;
  /// Why the inputs cannot build this layout, checked before anything is read.
  std::optional<std::string> refusal{};
  bool needs_scenes = true;  ///< a build of no scene (and no editor's text) is refused
  /// The editor's texts stand in for the scenes' files: the build localises them itself.
  bool editor_texts = false;
  SingleScreen single{};  ///< how a screen compiled on its own is compiled
  bool bundle = false;    ///< linked into a bundle whatever the profile limits
  /// A previewed screen's project: the screens before it, whose screen names it must not share.
  std::span<const std::filesystem::path> earlier_screens{};
  /// A project preview's screens, one per scene.
  std::span<const ProjectPreviewLayout::Screen> preview_screens{};
  /// The member files a member pack packs.
  std::span<const std::filesystem::path> members{};
  /// The application header's symbol when one is written: its own C names join the check.
  std::optional<std::string> application_symbol{};
  /// Where the outputs go: the bundle and the generated-files folder of a project, or the one
  /// screen's folder; the build adds the figures.
  std::variant<ProjectUsage, SceneUsage> usage{};
  HeaderPlace headers{};
  /// The scenes as their author wrote them, where every finding is placed.
  std::vector<WrittenScene> written{};
  /// Files the layout reads besides the build's own, which no output may replace.
  std::vector<std::filesystem::path> inputs{};
  /// The layout's files, in the order they are written; none writes no file.
  std::function<PlannedLayout(const LayoutPlanning&, std::vector<GeneratedFile>)> files{};
};

/// The answers of `in.layout`, read with the rest of `in`; they refer to `in`, which must
/// outlive them.
[[nodiscard]] LayoutAnswers answer_layout(const ProjectPlanInputs& in);

}  // namespace kav
