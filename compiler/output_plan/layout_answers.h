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
  /// The one screen's headers in this folder of its own (its output folder), not a project's.
  std::optional<std::filesystem::path> beside_screen{};
};

/// A layout's files, in the order they are written, planned from the checked build and where
/// its outputs go (`Place`).
template <typename Place>
using LayoutFilesOf = std::function<PlannedLayout(const LayoutPlanning&, const Place&, std::vector<GeneratedFile>)>;

/// Every screen compiled together, checked as one project and linked into its bundle.
struct ProjectBuild {
  ProjectPlaces places{};  ///< the bundle and the generated-files folder
  LayoutFilesOf<ProjectPlaces> files{};  ///< none writes no file
};

/// The one screen compiled on its own and checked as a project of that one screen.
struct OneScreenBuild {
  SingleScreen single{};
  bool bundle = false;  ///< linked into a bundle whatever the profile limits
  SceneUsage usage{};  ///< the screen's own folder; the build adds the figures
  LayoutFilesOf<SceneUsage> files{};  ///< none writes no file
};

/// Each screen the editor changed compiled on its own into its own bundle; the project checked
/// over them all.
struct ProjectPreviewBuild {
  SingleScreen single{};  ///< how each screen previewed is compiled
  std::span<const ProjectPreviewLayout::Screen> screens{};  ///< one per scene
};

/// The one screen's root and schema checks; no compile.
struct SchemaChecksBuild {};

/// Member files compiled earlier packed as they are; no compile.
struct MemberPackBuild {
  std::span<const std::filesystem::path> members{};
  ProjectPlaces places{};  ///< the bundle, when one is written
  LayoutFilesOf<ProjectPlaces> files{};
};

/// A report of no scene: nothing compiles, and the report tells of a build that found nothing.
struct NoSceneBuild {};

/// The build a layout asks for, with what that build alone needs of the layout.
using LayoutBuild =
    std::variant<ProjectBuild, OneScreenBuild, ProjectPreviewBuild, SchemaChecksBuild, MemberPackBuild, NoSceneBuild>;

/// Every question the build asks of its layout, answered once.
struct LayoutAnswers {
  LayoutBuild build{};
  /// Why the inputs cannot build this layout, whatever its scenes: checked before anything compiles.
  std::optional<LayoutRefusal> refusal{};
  bool needs_scenes = true;  ///< a build of no scene (and no editor's text) is refused
  /// The editor's texts stand in for the scenes' files: the build localises them itself.
  bool editor_texts = false;
  bool localized = true;  ///< the options' localisation applies (the schema checks take none)
  /// The run's image cache options apply: a screen built on its own has never taken them, and
  /// keeps the profile's cache as it is.
  bool takes_cache_options = true;
  /// The application header's symbol when one is written: its own C names join the check.
  std::optional<std::string> application_symbol{};
  HeaderPlace headers{};
  /// The scenes as their author wrote them, where every finding is placed.
  std::vector<WrittenScene> written{};
  /// A screen previewed in its project: the screens before it, whose screen names it must not
  /// share, and the first of which that uses a definition names that definition's fault.
  std::span<const std::filesystem::path> earlier_screens{};
  /// A report road's layout: its report is planned of the outcome, passed or stopped.
  const ReportLayout* report = nullptr;
};

/// The answers of `in.layout`, read with the rest of `in`; they refer to `in`, which must
/// outlive them.
[[nodiscard]] LayoutAnswers answer_layout(const ProjectPlanInputs& in);

}  // namespace kav
