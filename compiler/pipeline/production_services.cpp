// The services of a real compile, composed in this one place. Tests build their own records
// with their own doubles; nothing here is global state beyond stateless, immutable objects and
// the one decode budget that every job of the process shares.

#include "compiler/pipeline/pipeline.h"

#include <algorithm>
#include <cstdint>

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

/// The image area's animation resource compile behind the image rules' interface.
class AnimationImport final : public AnimationCompiler {
 public:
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
    input.shared = request.shared;
    return ::kav::compile_animation_resource(input);
  }
  ImageResult<CompiledResource> probe_animation_resource(const std::filesystem::path& path, std::uint64_t width,
                                                         std::uint64_t height) const override {
    return ::kav::probe_animation_resource(path, static_cast<std::int64_t>(std::min<std::uint64_t>(width, 65536)),
                                           static_cast<std::int64_t>(std::min<std::uint64_t>(height, 65536)),
                                           SurfaceFormat::Rgb565, 0, false, 85);
  }
};

/// The image compilers of this build: a container's frames are read by the animation area
/// and animated sources compiled by the image area's animation import. Nothing here depends
/// on where the compiler runs: authored image paths resolve from the scene that names them.
/// The pictures that the jobs decode at once share one bound, that of a single picture.
const SceneImageServices& production_image_services() {
  static DecodeBudget decode_budget(kDecodeByteLimit);
  static const AnimationImport animations;
  static const SceneImageServices images{
      ImageRuleServices{ImageServices{&animation_container_reader(), &decode_budget}, &animations}};
  return images;
}

}  // namespace

const ImageServices& production_image_compilers() { return production_image_services().rules.images; }

const AnimationCompiler& production_animation_compiler() { return *production_image_services().rules.animations; }

const RigTargetScan& production_rig_target_scan() {
  static const RigAreaTargetScan scan;
  return scan;
}

SceneServices production_scene_services(const FormatCatalog& catalog, const TargetProfile& profile,
                                        const PassOptions& passes, const SlotLimits& slot_limits) {
  const LowerServices lowering{widget_lowering(), glyph_pack_scene_fonts(), scene_draw_list_passes(),
                               scene_motion_animation(),
                               unavailable_text_measuring(), &production_image_services()};
  return SceneServices{catalog,     widget_registry(),           profile,  passes,
                       slot_limits, production_rig_target_scan(), lowering, nullptr};
}

}  // namespace kav
