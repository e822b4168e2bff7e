#pragma once
// The production services over a built-in catalog, the host profile and default options,
// for tests of the pipeline area.

#include "compiler/pipeline/pipeline.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "format/catalog.h"

namespace kav::pipeline_test {

inline const SceneServices& production_services() {
  static const FormatCatalog catalog = build_format_catalog();
  static const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  static const PassOptions passes{};
  static const SlotLimits slot_limits{};
  static const SceneServices services = production_scene_services(catalog, profile, passes, slot_limits);
  return services;
}

}  // namespace kav::pipeline_test
