// The services of a real compile, composed in this one place. Tests build their own records
// with their own doubles; nothing here is global state beyond stateless, immutable objects and
// the one decode budget that every job of the process shares.

#include "compiler/pipeline/pipeline.h"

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

/// The image compilers of this build. A container's frames are read by the animation area;
/// animated sources are still refused by the rules with a finding naming the file. Authored
/// image paths stay inside the folder the compiler runs in (the project's). The pictures that
/// the jobs decode at once share one bound, that of a single picture.
const SceneImageServices& production_image_services() {
  static DecodeBudget decode_budget(kDecodeByteLimit);
  static const SceneImageServices images{
      ImageRuleServices{ImageServices{&animation_container_reader(), &decode_budget}, nullptr},
                                         [] {
                                           std::error_code ec;
                                           std::filesystem::path here = std::filesystem::current_path(ec);
                                           return ec ? std::optional<std::filesystem::path>()
                                                     : std::optional<std::filesystem::path>(here);
                                         }()};
  return images;
}

}  // namespace

const ImageServices& production_image_compilers() { return production_image_services().rules.images; }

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
