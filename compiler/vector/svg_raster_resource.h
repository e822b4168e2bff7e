#pragma once
// A baked SVG image resource: the drawing rendered at build time within its
// budgets, then encoded like a still picture. The encoders belong to the
// image area, which sits above this one, so the caller passes them in.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "compiler/codec/compiled_resource.h"
#include "compiler/project/codec_policy.h"
#include "compiler/vector/vector.h"

namespace kav {

/// What a scene asks of one baked SVG.
struct SvgRasterRequest {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  SurfaceFormat surface = SurfaceFormat::Rgb565;  ///< the scene's pixels, which the encoders write
  std::uint32_t row_alignment = 1;  ///< bytes; 0 counts as 1
  SvgFit fit;
  std::optional<std::string> element_id;
  /// A codec, a selection policy (Speed, Size) or nothing (the target's policy).
  std::optional<ImageCodecChoice> codec;
  std::uint8_t opacity = 255;  ///< baked into alpha; 255 leaves it
  std::uint8_t dim = 0;        ///< darkens colour; 0 leaves it
};

/// The still-image encoders a baked SVG goes through.
class SvgRasterEncoders {
 public:
  virtual ~SvgRasterEncoders() = default;
  /// The automatic codec choice over straight RGBA pixels under `config`.
  [[nodiscard]] virtual ImageResult<CompiledResource> encode_by_policy(const std::filesystem::path& source,
                                                                       const RgbaRaster& pixels,
                                                                       SurfaceFormat surface,
                                                                       const AutoCodecConfig& config,
                                                                       std::uint32_t row_alignment) const = 0;
  /// The requested-codec encoder; it bakes `opacity` and `dim` itself.
  [[nodiscard]] virtual ImageResult<CompiledResource> encode_requested(
      const std::filesystem::path& source, const RgbaRaster& pixels, SurfaceFormat surface,
      ImageCodecChoice codec, const AutoCodecConfig& config, std::uint32_t row_alignment, std::uint8_t opacity,
      std::uint8_t dim) const = 0;
};

/// Renders `path` for `request` and encodes the pixels. The native size is
/// checked before rendering; the encoded payload must stay within 4 MiB, and
/// a compressed result must fit the target's decoded-image cache.
[[nodiscard]] VectorResult<CompiledResource> compile_svg_raster_resource(const FileReads& reads,
                                                                         const std::filesystem::path& path,
                                                                         const SvgRasterRequest& request,
                                                                         const AutoCodecConfig& config,
                                                                         const SvgRasterEncoders& encoders);

/// Bakes `opacity` into alpha and `dim` into red, green and blue of straight
/// RGBA pixels, as the automatic encoders expect them already applied.
void bake_svg_raster_opacity_and_dim(RgbaRaster& raster, std::uint8_t opacity, std::uint8_t dim);

}  // namespace kav
