#pragma once
// One screen prepared and compiled, the same way on every road: its components merged in, its
// content seed decided by the one rule for how it is compiled, compiled, and its inspection
// finished. A screen compiled on its own is checked as a project of that one screen is (its
// gotos); the project compile checks its screens' gotos against the whole project itself.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/pipeline/pipeline.h"

namespace kav {

/// A screen's content seed when its project shares resources by path: the shared registry's
/// CRC-32 continued over the screen's own compact text, as loaded, before the registry's
/// objects are put in front.
struct SharedResourceSeed {
  std::uint32_t seed = 0;
};

/// One screen to compile. `text` is the screen as it is compiled (localised); the build's
/// `components`, when given, are merged into it first. A screen its caller loaded already
/// comes as `loaded` (a project's, its registry's objects in front): it is not loaded again,
/// and `text` and `components` are not read.
struct ScreenJob {
  std::string text{};
  std::optional<LoadedScreen> loaded{};
  std::optional<std::filesystem::path> path{};
  const ComponentFolder* components = nullptr;
  std::uint32_t scene_id = 0;
  bool debug = false;
  bool authoring_geometry = false;  ///< SceneCompileSettings::authoring_geometry
  /// None for a screen on its own, and for a project screen when the project shares no
  /// resource by path.
  std::optional<SharedResourceSeed> shared_seed{};
  /// The screen's inspection record, made from its text as written; filled, then finished
  /// with the content seed. Null inspects nothing.
  InspectionSink* record = nullptr;
  /// The screen is all that is compiled: its gotos are checked against a project of
  /// `goto_scenes` screens (one, unless an editor previews it as one screen of an open project).
  /// A project compile checks them against the whole project itself.
  bool alone = true;
  std::uint32_t goto_scenes = 1;
};

/// The content seed of a screen: the CRC-32 of the very text compiled (components merged, the
/// registry's objects in front), or, when the project shares resources by path, the registry's
/// CRC-32 continued over the screen's own compact text. It becomes the content id of the
/// screen's members, so two compiles of one screen on one road give the same bytes.
[[nodiscard]] std::uint32_t screen_content_seed(std::string_view compiled_text,
                                                const std::optional<SharedResourceSeed>& shared);

/// The screen compiled: findings (below error, or those that stopped it) are appended to
/// `diagnostics`, each naming where its author wrote what it is about; the build places them
/// in the files as written once it is done. The services' own inspection record is ignored:
/// the job's is used.
[[nodiscard]] std::optional<CompiledScene> compile_screen(ScreenJob job, const SceneServices& services,
                                                          std::vector<Diagnostic>& diagnostics);

}  // namespace kav
