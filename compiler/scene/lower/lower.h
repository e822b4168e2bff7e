#pragma once
// Scene lowering: one expanded scene becomes its lowered scene (SceneIr), the draw list in
// paint order and every side table. Stages run in a fixed order: set-up and pre-checks,
// fonts, the object walk, groups with paint order and the draw-list passes, templates and
// finishing. Lowering collects findings and stops at fixed points once any is an error.
//
//   const LowerInputs inputs{root, path, reads, catalog, profile, passes, limits, seed, 1, order};
//   std::expected<SceneIr, std::vector<Diagnostic>> lowered = lower_scene(inputs, services);
//
// The stages that belong to other subsystems (widget lowering, fonts, the draw-list passes
// and static bake, timelines and rigs) are reached through the interfaces of LowerServices,
// which the pipeline fills in.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/baked_image.h"
#include "compiler/scene/lower/scene_ir.h"
#include "compiler/scene/lower/text_measuring.h"
#include "compiler/scene/opt_command.h"

namespace kav {

struct FormatCatalog;
struct TargetProfile;
struct PassOptions;
struct SlotLimits;
class WidgetLowering;
struct SceneImageServices;
struct FontPackSet;
class FileReads;
class FontRasterCache;
class NameReach;
class SharedResults;

/// Where the font stages read the fonts and character files from, and keep rendered packs
/// (none keeps none).
struct FontSources {
  const FileReads& reads;
  FontRasterCache* cache = nullptr;
  /// The store of the compile whose scenes lower at once: a pack several need is made once.
  SharedResults* shared = nullptr;
};

/// The font stages of lowering: the character sets the scene's texts need, the glyph packs
/// (at most `pack_limit`) and the glyph checks. Appends its findings; false when lowering
/// must stop at once. `packs` receives the rendered packs; it stays empty in a build without
/// fonts, and lowering then refuses every text by name.
class SceneFonts {
 public:
  virtual ~SceneFonts() = default;
  [[nodiscard]] virtual bool prepare_fonts(const nlohmann::json& root, std::span<const nlohmann::json> objects,
                                           const std::vector<bool>& hidden, std::vector<Diagnostic>& diagnostics,
                                           const OptionalPath& file, std::uint64_t pack_limit,
                                           const FontSources& sources, std::unique_ptr<FontPackSet>& packs) const = 0;
};

/// What the draw-list passes report for every command they were given.
struct PassRun {
  std::vector<CommandMapEntry> index_map;  ///< one per record, by source index
  bool limit_refused = false;              ///< the list was too long and stays as it was
  PassCounts counts;                       ///< what each pass removed
};

/// The lowering tables the static bake reads and rewrites.
struct StaticBakeInput {
  std::vector<DrawItem>& items;
  std::vector<std::uint64_t>& owners;
  std::vector<ObjectCommandRange>& ranges;
  SceneContext& context;
  const nlohmann::json& root;
  const std::vector<bool>& runtime_objects;
  std::int32_t screen_w = 0;
  std::int32_t screen_h = 0;
  const TargetProfile& profile;
  const BakeSources& sources;                   ///< images, glyph packs and glyph runs to paint
  std::vector<SceneResourceRef>& res_refs;      ///< the tile's reference is appended
  std::vector<BakedImage>& baked_images;        ///< the tile's image is appended
  std::uint32_t next_resource_id = 0;           ///< the id the tile's image gets
  std::vector<CommandMapEntry>& command_map;    ///< the passes' map, carried on through the bake
  std::vector<Diagnostic>& diagnostics;         ///< findings below error (a capped canvas)
};

/// The draw-list optimiser and the static bake.
class DrawListPasses {
 public:
  virtual ~DrawListPasses() = default;
  /// Runs the switched-on passes over the records, compacting them in place.
  [[nodiscard]] virtual std::expected<PassRun, Diagnostic> run_command_passes(std::vector<OptCommand>& records,
                                                                              const PassOptions& options) const = 0;
  /// Bakes the static bottom of the list into one tile; its summary, or none when nothing is baked.
  [[nodiscard]] virtual std::expected<std::optional<std::string>, Diagnostic> bake_static_scene(
      StaticBakeInput& input) const = 0;
};

/// Timelines and rigs: the early name pass returns the scene's timeline name table (empty
/// without timelines), which lowering keeps for the timeline actions and hands to the motion
/// pass, or the one finding that stops lowering; the motion pass runs rig lowering then the
/// timeline compile over the finished scene (see compiler/scene/motion.h) and returns its
/// sections, or the findings that stop it (each broken timeline has its own).
class SceneAnimation {
 public:
  virtual ~SceneAnimation() = default;
  [[nodiscard]] virtual std::expected<TimelineNameTable, Diagnostic> collect_timeline_names(
      const nlohmann::json& root) const = 0;
  [[nodiscard]] virtual std::expected<SceneMotion, std::vector<Diagnostic>> lower_motion(
      const RigLowerInput& input, const TimelineNameTable& timelines, std::uint8_t pixel_format) const = 0;
};

/// The other subsystems lowering calls; references, so a record cannot miss one.
struct LowerServices {
  const WidgetLowering& widgets;
  const SceneFonts& fonts;
  const DrawListPasses& passes;
  const SceneAnimation& animation;
  /// Shapes and measures texts for their placement; refuses by name until fonts are wired in.
  const TextMeasuring& text = unavailable_text_measuring();
  /// Compiles and registers the scene's images; none refuses images by name.
  const SceneImageServices* images = nullptr;
  /// The rendered glyph packs whoever runs the compile keeps; none keeps none.
  FontRasterCache* glyph_cache = nullptr;
  /// What the scenes of one project compile make alike (their glyph packs), made once for all
  /// of them; none for a scene compiled on its own.
  SharedResults* shared = nullptr;
};

/// Stand-ins for subsystems this build does not contain: each reports, with the path of what
/// needs it, that its feature is not available, and never invents a result.
[[nodiscard]] const SceneFonts& unavailable_scene_fonts();
/// The fonts of a real compile: each scene's texts rendered into glyph packs of its fonts.
[[nodiscard]] const SceneFonts& glyph_pack_scene_fonts();
[[nodiscard]] const DrawListPasses& unavailable_draw_list_passes();
[[nodiscard]] const SceneAnimation& unavailable_scene_animation();

/// The inputs of one lowering, all borrowed.
struct LowerInputs {
  const nlohmann::json& root;  ///< the expanded scene; lowering never changes it
  const OptionalPath& path;    ///< the file of every finding
  const FileReads& reads;      ///< what the fonts, pictures and character files are read through
  const FormatCatalog& catalog;
  const TargetProfile& profile;  ///< pixel format and the target values
  const PassOptions& passes;
  const SlotLimits& slot_limits;
  std::uint32_t content_seed = 0;
  std::uint32_t first_resource_id = 1;
  std::span<const std::uint32_t> object_order;  ///< back to front, from the front end
  bool inspection_requested = false;
  /// The names the author wrote, from the front end, that a finding about a name that names
  /// nothing lists and offers, and the objects an index an event wrote counts; none lists none
  /// and counts every object.
  const NameReach* names = nullptr;
};

/// Lowers one scene: the lowered scene with its findings below error, or the findings that
/// stopped it.
[[nodiscard]] std::expected<SceneIr, std::vector<Diagnostic>> lower_scene(const LowerInputs& inputs,
                                                                          const LowerServices& services);

}  // namespace kav
