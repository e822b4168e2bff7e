// The services of a real compile, composed in this one place. Tests build their own records
// with their own doubles; nothing here is global state beyond stateless, immutable objects.
// The payload and glyph caches belong to whoever runs the compiles, and reach them through the
// services made over them, with the one decode budget that all of its jobs share.

#include "compiler/pipeline/pipeline.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "compiler/font/font.h"
#include "compiler/image/decode_budget.h"
#include "compiler/image/image.h"
#include "compiler/scene/lower/scene_images.h"
#include "compiler/scene/motion.h"
#include "compiler/scene/passes/draw_list_passes.h"
#include "compiler/scene/rig/rig_targets.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/widgets.h"

namespace kav {
namespace {

/// The rigs area's scan behind the front end's interface.
class RigAreaTargetScan final : public RigTargetScan {
 public:
  void scan_rig_targets(nlohmann::json& objects, const nlohmann::json* rigs, std::int64_t screen_w,
                        std::int64_t screen_h) const override {
    ::kav::scan_rig_targets(objects, rigs, screen_w, screen_h);
  }
};

/// The image area's animation resource compile behind the image rules' interface, memoising
/// its OXA4 encodings in one payload cache (null: nowhere).
class AnimationImport final : public AnimationCompiler {
 public:
  explicit AnimationImport(PayloadCache* cache) : cache_(cache) {}

  ImageResult<CompiledResource> compile_animation_resource(const AnimationCompileRequest& request) const override {
    const auto side = [](std::uint64_t v) {
      return static_cast<std::int64_t>(std::min<std::uint64_t>(v, static_cast<std::uint64_t>(INT64_MAX)));
    };
    AnimationCompileInput input;
    input.path = request.source;
    input.width = side(request.width);
    input.height = side(request.height);
    input.surface = request.surface;
    input.max_fps = request.max_fps;
    input.jpeg_frames = request.frames_jpeg;
    input.jpeg_quality = request.frame_quality;
    // The registry's encoding classes are the animation policies' codes.
    input.policy = static_cast<AnimationPolicy>(request.encoding_class);
    input.bound = request.bound;
    input.config = request.settings;
    input.video = request.video;
    input.strip_allowed = request.strip_allowed;
    input.payload_cache = cache_;
    input.shared = request.shared;
    input.reads = request.reads;
    return ::kav::compile_animation_resource(input);
  }
  ImageResult<CompiledResource> probe_animation_resource(const FileReads& reads, const std::filesystem::path& path,
                                                         std::uint64_t width, std::uint64_t height) const override {
    return ::kav::probe_animation_resource(
        reads, path, static_cast<std::int64_t>(std::min<std::uint64_t>(width, 65536)),
        static_cast<std::int64_t>(std::min<std::uint64_t>(height, 65536)), SurfaceFormat::Rgb565, 0, false, 85);
  }

 private:
  PayloadCache* cache_;
};

}  // namespace

struct ProductionImages::Parts {
  Parts(PayloadCache& cache, FontRasterCache& glyphs)
      : cache(cache),
        glyphs(glyphs),
        animations(std::make_unique<const AnimationImport>(&cache)),
        scene{ImageRuleServices{ImageServices{&animation_container_reader(), &decode_budget, &cache},
                                animations.get()}} {}
  PayloadCache& cache;
  FontRasterCache& glyphs;
  /// The pictures that all the jobs of whoever runs the compiles decode at once share one
  /// bound, that of a single picture.
  DecodeBudget decode_budget{kDecodeByteLimit};
  std::unique_ptr<const AnimationCompiler> animations;
  SceneImageServices scene;  ///< refers to `animations` above
};

ProductionImages::ProductionImages(PayloadCache& cache, FontRasterCache& glyphs)
    : parts_(std::make_unique<const Parts>(cache, glyphs)) {}

ProductionImages::~ProductionImages() = default;

const SceneImageServices& ProductionImages::scene() const { return parts_->scene; }

const ImageServices& ProductionImages::compilers() const { return parts_->scene.rules.images; }

const AnimationCompiler& ProductionImages::animations() const { return *parts_->animations; }

PayloadCache& ProductionImages::payload_cache() const { return parts_->cache; }

FontRasterCache& ProductionImages::glyph_cache() const { return parts_->glyphs; }

const AnimationCompiler& production_animation_compiler() {
  static const AnimationImport animations(nullptr);
  return animations;
}

const RigTargetScan& production_rig_target_scan() {
  static const RigAreaTargetScan scan;
  return scan;
}

SceneServices production_scene_services(const FormatCatalog& catalog, const TargetProfile& profile,
                                        const PassOptions& passes, const SlotLimits& slot_limits,
                                        const ProductionImages& images, const FileReads& reads) {
  const LowerServices lowering{widget_lowering(),        glyph_pack_scene_fonts(), scene_draw_list_passes(),
                               scene_motion_animation(), unavailable_text_measuring(), &images.scene(),
                               &images.glyph_cache()};
  return SceneServices{catalog,  widget_registry(),        profile,  passes, slot_limits, production_rig_target_scan(),
                       file_rig_target_images(), lowering, reads,  nullptr};
}

}  // namespace kav
