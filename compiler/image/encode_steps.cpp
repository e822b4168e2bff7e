/*
 * Checks a requested image size, turns a source into RGBA pixels of that size, converts such
 * pixels to a surface's native layout and wraps a finished payload in a resource record. Nothing
 * here keeps state between calls: refusals and failures come back as values. The record's 16-bit
 * sides rest on the callers, since make_resource narrows them without a check.
 */
#include "compiler/image/encode_steps.h"

#include <cstring>

#include "compiler/image/decoders.h"
#include "compiler/support/hash.h"

namespace kav {

std::optional<ImageError> target_size_refusal(const std::filesystem::path& path,
                                              std::int64_t width, std::int64_t height) {
  // The signed values are tested before the casts below: -1 is refused here, while as an unsigned
  // 64-bit number it would be a huge side.
  if (width < 1 || height < 1) return ImageError{ImageError::ZeroSize{path}};
  if (width > 65535 || height > 65535) return ImageError{ImageError::SizeRange{path}};
  // Any side up to 65535 is valid, but a 65535 x 65535 working copy alone would take
  // 16 GiB: the resampled copy is held to the working limit before it is made.
  return working_size_refusal(path, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
}

ImageResult<DecodedImage> prepare_rgba(const ImageServices& services,
                                       const std::filesystem::path& path, RasterSource source,
                                       std::uint32_t width, std::uint32_t height) {
  // A GIF's screen may be declared far larger than its frame: it is resized from the frame.
  if (std::optional<ImageResult<DecodedImage>> resized = resized_gif_screen(source, path, width, height))
    return std::move(*resized);
  // The source is moved out here, so the GIF attempt has to read it first. A filled optional from
  // that attempt has already ended the call, whether it held pixels or an error.
  auto decoded = materialize_raster_source(std::move(source), path, services.containers);
  if (!decoded) return decoded;
  DecodedImage rgba = to_rgba8(std::move(*decoded));
  if (rgba.width == width && rgba.height == height) return rgba;
  return resize_lanczos3(rgba, width, height);
}

ConvertedPixels convert_for_surface(SurfaceFormat surface,
                                                 std::span<const std::uint8_t> rgba,
                                                 std::uint16_t width, std::uint16_t height,
                                                 bool with_alpha, std::uint32_t stride_alignment) {
  switch (surface) {
    case SurfaceFormat::Rgb565:
      return convert_rgb565(rgba, width, height, with_alpha, stride_alignment);
    case SurfaceFormat::Rgb888:
      return convert_rgb888(rgba, width, height, with_alpha, stride_alignment);
    case SurfaceFormat::Argb8888:
      return convert_argb8888(rgba, width, height, with_alpha, stride_alignment);
  }
  return convert_argb8888(rgba, width, height, with_alpha, stride_alignment);
}

bool native_size_fits(SurfaceFormat surface, std::uint32_t width, std::uint32_t height,
                      bool with_alpha, std::uint32_t stride_alignment) {
  const bool rgb565 = surface == SurfaceFormat::Rgb565;
  // Rgb888 takes 3 bytes a pixel when opaque and 4 with alpha; Argb8888 takes 4 either way. Rgb565
  // stays at 2, its alpha being passed as the separate flag below.
  const unsigned bpp = rgb565 ? 2 : (surface == SurfaceFormat::Rgb888 && !with_alpha ? 3 : 4);
  return native_buffer_size(width, height, bpp, rgb565 && with_alpha, stride_alignment).has_value();
}

std::string_view surface_debug_name(SurfaceFormat surface) {
  switch (surface) {
    case SurfaceFormat::Rgb565: return "Rgb565";
    case SurfaceFormat::Rgb888: return "Rgb888";
    case SurfaceFormat::Argb8888: return "Argb8888";
  }
  return "Rgb565";
}

std::vector<std::uint8_t> packed_colour_plane(const ConvertedPixels& converted,
                                              std::uint32_t width, std::uint32_t height,
                                              unsigned bytes_per_pixel) {
  std::vector<std::uint8_t> storage;
  const auto rows = pack_rows(converted.bytes, converted.stride,
                              std::size_t{width} * bytes_per_pixel, height, storage);
  // pack_rows hands back a view. When it points into storage, that vector is returned; otherwise
  // the viewed bytes are copied, so the result owns its memory in both cases.
  if (rows.data() == storage.data()) return storage;
  return std::vector<std::uint8_t>(rows.begin(), rows.end());
}

ImageResult<CompiledResource> make_resource(const std::filesystem::path& path,
                                            std::vector<std::uint8_t> payload, std::uint32_t width,
                                            std::uint32_t height, const ResourceFields& f) {
  auto codec = resource_code(ResourceCodeGroup::Codec, f.codec);
  if (!codec) return std::unexpected(codec.error());
  auto policy = resource_code(ResourceCodeGroup::CachePolicy, f.cache_policy);
  if (!policy) return std::unexpected(policy.error());
  CompiledResource r;
  r.source_path = path;
  // The checksum has to be taken before the next line moves the payload away.
  r.content_hash = crc32(payload);
  r.payload = std::move(payload);
  r.stride = f.stride;
  r.aux = f.aux;
  r.raw_size = f.raw_size;
  // Both sides must be at most 65535 by now: the casts keep the low 16 bits, so 65536 would be
  // recorded as 0.
  r.width = static_cast<std::uint16_t>(width);
  r.height = static_cast<std::uint16_t>(height);
  r.decode_dither = f.decode_dither;
  r.dithered = f.dithered;
  r.pixel_format = f.pixel_format;
  r.alpha_mode = f.alpha_mode;
  r.codec = *codec;
  r.cache_policy = *policy;
  return r;
}

}  // namespace kav
