#pragma once
// What one build is asked to do: the options every road fills, who runs it, and the inputs
// plan_inputs alone makes of them. Part of output_plan.h, which every user includes.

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
#include "compiler/output_plan/plan_layout.h"

namespace kav {

struct OpenedContext;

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
  /// What the build read before it began, made once here: the files it was named, as named
  /// (the scenes, the components folder, the localisation's catalog and the profile file:
  /// compile_input_paths), then those its options were read from (`options.read_files`). Its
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

}  // namespace kav
