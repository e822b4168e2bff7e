#pragma once
// The production services over a built-in catalog, the host profile and default options,
// for tests of the pipeline area.

#include "compiler/image/payload_cache.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "format/catalog.h"

namespace kav::pipeline_test {

/// The image compilers over one payload cache that the tests of an executable share.
inline const ProductionImages& production_images() {
  static PayloadCache cache;
  static const ProductionImages images(cache);
  return images;
}

inline const SceneServices& production_services() {
  static const FormatCatalog catalog = build_format_catalog();
  static const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  static const PassOptions passes{};
  static const SlotLimits slot_limits{};
  static const SceneServices services =
      production_scene_services(catalog, profile, passes, slot_limits, production_images());
  return services;
}

/// The production services for `format` with every draw-list pass switched off, so that
/// tests see the commands as lowering made them.
inline const SceneServices& services_without_passes(PixelFormat format) {
  static const FormatCatalog catalog = build_format_catalog();
  static const TargetProfile rgb565 = default_host_profile(PixelFormat::Rgb565);
  static const TargetProfile rgb888 = default_host_profile(PixelFormat::Rgb888);
  static const PassOptions passes{false, false, false, false};
  static const SlotLimits slot_limits{};
  static const SceneServices services565 =
      production_scene_services(catalog, rgb565, passes, slot_limits, production_images());
  static const SceneServices services888 =
      production_scene_services(catalog, rgb888, passes, slot_limits, production_images());
  return format == PixelFormat::Rgb888 ? services888 : services565;
}

}  // namespace kav::pipeline_test
