#pragma once
// The top of the compiler: the scene compile as one readable list of named passes over one
// scene source, with the services every pass may use gathered in one record that the caller
// builds once. This area is the only one that includes every stage; nothing below it knows
// the order in which the stages run.
//
//   const SceneServices services = production_scene_services(catalog, profile, passes, limits, images, reads);
//   std::vector<Diagnostic> findings;
//   std::optional<CompiledScene> scene = compile_scene(source, {}, services, findings);

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/binary/binary.h"
#include "compiler/codegen/component_records.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/frontend/frontend.h"
#include "compiler/frontend/frontend_services.h"
#include "compiler/scene/lower/lower.h"

namespace kav {

struct FormatCatalog;
struct WidgetRegistry;
struct TargetProfile;
struct PassOptions;
struct SlotLimits;
struct ImageServices;
struct SceneImageServices;
class AnimationCompiler;
class RigTargetImages;
class PayloadCache;
class FontRasterCache;

/// Everything a scene compile uses from outside the scene, built once by the caller and
/// shared read-only by every pass. Required services are references, so a record with one
/// missing cannot be built; only the inspection sink is optional. `reads` is what the compile
/// reads every file through (scene files, components, fonts, pictures, character files): a
/// caller that compiles several scenes at once hands each worker the same reads.
struct SceneServices {
  const FormatCatalog& catalog;
  const WidgetRegistry& widgets;
  const TargetProfile& profile;
  const PassOptions& passes;
  const SlotLimits& slot_limits;
  /// Gives rig targets their movable ranges inside the front end.
  const RigTargetScan& rigs;
  /// Measures the pictures that rig targets turn (and trimmed native images), before expansion.
  const RigTargetImages& rig_images;
  /// Widget lowering and the other subsystems scene lowering calls.
  LowerServices lowering;
  FileReads reads;
  /// The editor's provenance record; null when no one asked for it.
  InspectionSink* inspection = nullptr;
};

/// The caches of real compiles and the image compilers over them: the image compilers of this
/// build (a container's frames read by the animation area, animated sources compiled by the
/// image area's animation import), memoising what they encode in `cache`, and the glyph packs
/// kept in `glyphs`. Whoever runs compiles (the command line's run, the daemon's state) keeps
/// one beside its caches; the services records made from it refer to all of them, so they
/// outlive them. Nothing here depends on where the compiler runs: authored image paths resolve
/// from the scene that names them.
class ProductionImages {
 public:
  ProductionImages(PayloadCache& cache, FontRasterCache& glyphs);
  ~ProductionImages();
  ProductionImages(const ProductionImages&) = delete;
  ProductionImages& operator=(const ProductionImages&) = delete;

  /// What scene lowering compiles images with.
  [[nodiscard]] const SceneImageServices& scene() const;
  /// The image compilers, for tools that compile images outside a scene.
  [[nodiscard]] const ImageServices& compilers() const;
  /// The animation import, also asked for quick samples by the asset probe.
  [[nodiscard]] const AnimationCompiler& animations() const;
  /// The cache the compilers memoise in, for its owner's statistics and settings.
  [[nodiscard]] PayloadCache& payload_cache() const;
  /// The rendered glyph packs the compiles keep.
  [[nodiscard]] FontRasterCache& glyph_cache() const;

 private:
  struct Parts;
  std::unique_ptr<const Parts> parts_;
};

/// The services of a real compile: the registry of built-in widgets, the rig target scan and
/// the pictures its targets turn, widget lowering, the scene fonts (glyph packs over the glyph cache of `images`), the
/// draw-list passes with the static bake and the image compilers of `images`, all reading
/// through `reads`; timelines and rigs are the stand-ins of this build, which report them as
/// not available. The references passed in must outlive the record.
[[nodiscard]] SceneServices production_scene_services(const FormatCatalog& catalog, const TargetProfile& profile,
                                                      const PassOptions& passes, const SlotLimits& slot_limits,
                                                      const ProductionImages& images, const FileReads& reads);

/// The animation import without a payload cache, for the asset probe's quick samples: their
/// fixed settings never ask for an encoding the cache would keep. A stateless object.
[[nodiscard]] const AnimationCompiler& production_animation_compiler();

/// The rig target scan of the rigs area, as the front end calls it.
[[nodiscard]] const RigTargetScan& production_rig_target_scan();

/// One scene as the compile receives it. `path` only names the file in findings and anchors
/// relative asset references; `components_dir`, when given, is loaded for this one scene and
/// merged into it first (a build hands its screens the folder it loaded once instead).
struct SceneSource {
  std::string text;
  std::optional<std::filesystem::path> path;
  std::optional<std::filesystem::path> components_dir;
};

/// Scene ids are 16-bit: a project, and the bundle it links, holds at most this many screens.
inline constexpr std::size_t kMaxProjectScreens = 0x10000;

/// How many screens a goto of a project of `screens` screens may reach, ids 0 up: every one of
/// them, at least the screen itself (a screen compiled alone is a project of one), and never
/// more than a project holds.
[[nodiscard]] constexpr std::uint32_t goto_reachable_screens(std::size_t screens) {
  return static_cast<std::uint32_t>(std::clamp<std::size_t>(screens, 1, kMaxProjectScreens));
}

/// A screen loaded once, as every road that compiles, counts or checks a screen takes it: its
/// components merged in, its root checked, its document parsed. Nothing writes the document
/// back to text to read it again.
struct LoadedScreen {
  /// The text the screen stands for: as written, or with the components merged in. A screen
  /// compiled alone is seeded from it.
  std::string text;
  /// The document the root checks parsed; none when the text is no JSON.
  std::optional<nlohmann::json> document;
  /// What the root checks found; an error among them refuses the screen.
  std::vector<Diagnostic> root;
  /// The components the screen as written defines itself, which no other screen shares; read
  /// only when asked for.
  std::set<std::string, std::less<>> own_definitions;
};

/// Loads the screen written as `text`: the build's components folder, when it has one, merged
/// in first (whose failure is what is returned), then the root checks. `sink` receives where
/// the merged components were written; `own_definitions` asks for the screen's own definitions.
[[nodiscard]] std::expected<LoadedScreen, std::vector<Diagnostic>> load_screen(
    std::string text, const std::optional<std::filesystem::path>& path, const ComponentFolder* components,
    ComponentSourceSink* sink, bool own_definitions = false);

/// A screen already parsed, loaded as load_screen loads a text: `text` is what `document` is
/// written as, which seeds a screen compiled alone and places the root checks' findings. The
/// document is first made what that text reads back as; one the reader would refuse is read
/// from the text, which then tells why. A project's screen, its registry's objects in front,
/// is compiled from it.
[[nodiscard]] LoadedScreen load_screen_document(nlohmann::json document, std::string text,
                                                const std::optional<std::filesystem::path>& path);

/// Where a scene sits in its project and how its content identifiers are seeded.
struct SceneCompileSettings {
  std::uint32_t scene_index = 0;
  std::uint32_t content_id_seed = 0;
  bool debug = false;  ///< sets the debug flag of the scene member's header
  /// Builds the lowered scene's inspection nodes (its authoring geometry) even without an
  /// inspection record; a record always asks for them.
  bool authoring_geometry = false;
};

/// The screen values of the scene root the scene member carries.
struct ScreenValues {
  std::string screen = "scene";      ///< "screen", or "scene" when absent or not a string
  std::string screen_identifier;     ///< `screen` as a lower-case identifier: member and file name stem
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t background = 0;      ///< in the target's pixel format
  std::optional<std::uint8_t> background_alpha;  ///< only from an eight-digit colour
  bool swipe = true;
  bool swipe_target = true;
};

/// The name a scene's root gives its screen and that name's identifier, as its compile reads
/// them; the other screen values stay unset. A project keeps its screens' names apart by them.
[[nodiscard]] ScreenValues screen_names_of(const nlohmann::json& root);

/// The grid of a screen's tile index, for reports.
struct TileSummary {
  std::uint64_t entries = 0;  ///< command entries over all tile lists
  std::uint16_t tile_width = 0;
  std::uint16_t tile_height = 0;
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
  friend bool operator==(const TileSummary&, const TileSummary&) = default;
};

/// What the passes built so far produce: the scene document after the front end, where each
/// object came from and in which order lowering visits them, and the lowered scene.
struct CompiledScene {
  std::uint32_t scene_index = 0;
  std::uint32_t content_id_seed = 0;
  nlohmann::json document;  ///< the expanded and laid-out scene
  FrontEndResult front_end;
  SceneIr lowered;  ///< empty after expand_scene_source, which stops before lowering
  ScreenValues screen;
  std::optional<TileSummary> tile_summary;  ///< present when the screen got a tile index
  std::vector<std::uint8_t> ksb;  ///< the scene member; empty until compile_scene writes it
  ProjectRequirements requirements;  ///< what this screen needs of the runtime's pools
  /// The screen's runtime-addressable components, in table order, for its component member.
  std::vector<RetainedComponent> components;
  /// Where every object, value and layout decision came from: present only when the compile
  /// was asked to inspect and the front end found no error.
  std::optional<nlohmann::json> inspection;
};

/// The runtime pools one screen needs, from its component table (lists, grids, stack views),
/// its lowered templates and text binds, its image objects and its image member's plan. A
/// template that a list recycles counts in the list counters, not in the scene's text slots.
[[nodiscard]] ProjectRequirements scene_requirement_counts(const CompiledScene& scene);

/// The runtime image targets one screen needs: its image objects plus, for every grid that
/// shows a picture per cell, the cells of its visible rows and of three rows more. The one
/// figure the requirement record, the headers and the capacity checks read.
[[nodiscard]] std::uint32_t scene_dynamic_image_slots(const CompiledScene& scene);

/// The screen's font members that its own texts draw with (list rows and templates
/// included), in member order; a member only other screens of the project use is left out.
[[nodiscard]] std::vector<const SceneFontMember*> scene_referenced_fonts(const CompiledScene& scene);

/// The passes up to the front end: load, checks, expansion and layout. Every finding goes to
/// `diagnostics`; the scene comes back only when none of them is an error.
[[nodiscard]] std::optional<CompiledScene> expand_scene_source(const SceneSource& source,
                                                               const SceneCompileSettings& settings,
                                                               const SceneServices& services,
                                                               std::vector<Diagnostic>& diagnostics);

/// The same passes from a screen already loaded; `source` names its file and folder.
[[nodiscard]] std::optional<CompiledScene> expand_loaded_scene(LoadedScreen loaded, const SceneSource& source,
                                                               const SceneCompileSettings& settings,
                                                               const SceneServices& services,
                                                               std::vector<Diagnostic>& diagnostics);

/// Compiles one scene: the front end, the screen values, lowering, the dynamic image capacity
/// check and the scene member. Every finding goes to `diagnostics`
/// (lowering's warnings also stay in the lowered scene); the compiled scene comes back only
/// when none of them is an error. File reads count as dependencies of this scene.
[[nodiscard]] std::optional<CompiledScene> compile_scene(const SceneSource& source,
                                                         const SceneCompileSettings& settings,
                                                         const SceneServices& services,
                                                         std::vector<Diagnostic>& diagnostics);
/// The same compile of a screen already loaded; `source` names its file and folder.
[[nodiscard]] std::optional<CompiledScene> compile_loaded_scene(LoadedScreen loaded, const SceneSource& source,
                                                                const SceneCompileSettings& settings,
                                                                const SceneServices& services,
                                                                std::vector<Diagnostic>& diagnostics);

}  // namespace kav
