#pragma once
// The production services over a built-in catalog, the host profile and default options,
// for tests of the pipeline area.

#include <cstddef>

#include "compiler/filesystem/filesystem.h"
#include "compiler/font/font.h"
#include "compiler/image/payload_cache.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/pipeline/screen_compile.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "format/catalog.h"

namespace kav::pipeline_test {

/// The image compilers over one payload cache and one glyph cache that the tests of an
/// executable share.
inline const ProductionImages& production_images() {
  static PayloadCache cache;
  static FontRasterCache glyphs;
  static const ProductionImages images(cache, glyphs);
  return images;
}

inline const SceneServices& production_services() {
  static const FormatCatalog catalog = build_format_catalog();
  static const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  static const PassOptions passes{};
  static const SlotLimits slot_limits{};
  static const SceneServices services =
      production_scene_services(catalog, profile, passes, slot_limits, production_images(), FileReads());
  return services;
}

/// One scene text compiled in memory as a scene file would be: scene index 0, every draw-list
/// pass on, the CRC-32 of the text as seed and no inspection record; its gotos unchecked and
/// its findings as the compile made them. Findings go to `diagnostics`; the scene comes back
/// only when none of them is an error. The commands build a screen through the one build.
inline std::optional<CompiledScene> compile_scene_text(std::string_view text,
                                                       const std::optional<std::filesystem::path>& path,
                                                       const SceneServices& services,
                                                       std::vector<Diagnostic>& diagnostics) {
  static const PassOptions every_pass{};
  const SceneServices single{services.catalog, services.widgets, services.profile,  every_pass,
                             services.slot_limits, services.rigs, services.rig_images, services.lowering,
                             services.reads, nullptr};
  return compile_screen(ScreenJob{.text = std::string(text), .path = path, .alone = false}, single, diagnostics);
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
      production_scene_services(catalog, rgb565, passes, slot_limits, production_images(), FileReads());
  static const SceneServices services888 =
      production_scene_services(catalog, rgb888, passes, slot_limits, production_images(), FileReads());
  return format == PixelFormat::Rgb888 ? services888 : services565;
}

}  // namespace kav::pipeline_test
