// A baked SVG: render, bake opacity and dim for the automatic encoders, then
// encode and check the result against the resource and cache budgets.

#include "compiler/vector/svg_raster_resource.h"

#include <cstddef>

#include "format/common.h"

namespace kav {
namespace {

// An encoded baked SVG may not outgrow the raw pixels it replaces at the
// largest raster the budgets allow (1024 x 1024 at 32 bits).
constexpr std::size_t kMaxEncodedBytes = 4u * 1024 * 1024;

ImageError raster_error(std::string message) { return ImageError{ImageError::Vector{std::move(message), {}}}; }

}  // namespace

void bake_svg_raster_opacity_and_dim(RgbaRaster& raster, std::uint8_t opacity, std::uint8_t dim) {
  if (opacity == 255 && dim == 0) return;
  for (std::size_t i = 0; i + 3 < raster.pixels.size(); i += 4) {
    if (dim != 0) {
      for (std::size_t c = 0; c < 3; ++c) {
        raster.pixels[i + c] = static_cast<std::uint8_t>((raster.pixels[i + c] * (255u - dim) + 127u) / 255u);
      }
    }
    if (opacity != 255) {
      raster.pixels[i + 3] = static_cast<std::uint8_t>((raster.pixels[i + 3] * unsigned{opacity} + 127u) / 255u);
    }
  }
}

VectorResult<CompiledResource> compile_svg_raster_resource(const FileReads& reads, const std::filesystem::path& path,
                                                           const SvgRasterRequest& request,
                                                           const AutoCodecConfig& config,
                                                           const SvgRasterEncoders& encoders) {
  std::optional<std::string_view> element;
  if (request.element_id) element = *request.element_id;
  // Only RGB565 keeps two bytes a pixel (and its alpha in a plane of its own); the other
  // surfaces store a picture with alpha in four.
  const SurfaceFormat surface = request.surface;
  auto raster = rasterize_svg_for_resource(reads, path, request.width, request.height, surface != SurfaceFormat::Rgb565,
                                           request.row_alignment, request.fit, element);
  if (!raster) return std::unexpected(raster.error());

  ImageResult<CompiledResource> encoded;
  if (!request.codec || request.codec->is_selection_policy()) {
    bake_svg_raster_opacity_and_dim(*raster, request.opacity, request.dim);
    // Baked artwork keeps its exact colours: the policy may choose among the
    // lossless encoders only.
    AutoCodecConfig lossless = config;
    if (request.codec) {
      lossless.policy =
          request.codec->kind == ImageCodecChoice::Kind::Speed ? ImageCodecPolicy::Speed : ImageCodecPolicy::Size;
    }
    lossless.allow_lossy = false;
    encoded = encoders.encode_by_policy(path, *raster, surface, lossless, request.row_alignment);
  } else {
    encoded = encoders.encode_requested(path, *raster, surface, *request.codec, config, request.row_alignment,
                                        request.opacity, request.dim);
  }
  if (!encoded) return std::unexpected(encoded.error());

  if (encoded->payload.size() > kMaxEncodedBytes) {
    return std::unexpected(raster_error("SVG raster encoded bytes exceed the 4 MiB resource budget"));
  }
  if (encoded->codec != common::codec::store) {
    const bool fits_cache =
        config.cache_enabled && (config.cache_budget_bytes == 0 || config.cache_budget_bytes >= encoded->raw_size);
    if (!fits_cache) {
      return std::unexpected(raster_error(
          "SVG raster needs more decoded image-cache bytes; reduce w/h, increase the profile budget, or use "
          "codec=store"));
    }
  }
  encoded->source_path = path;
  return encoded;
}

}  // namespace kav
