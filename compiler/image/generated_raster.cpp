// Resources stored raw in the device's native layout, read straight from
// flash: pixels the compiler renders itself (glass backdrops, effect
// textures) and the alpha masks that scenes attach to images. They bypass
// the codec choice and the payload cache.

#include "compiler/image/image.h"

#include <cassert>

#include "compiler/codec/compiled_resource.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/image/decoders.h"
#include "compiler/image/encode_steps.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "format/common.h"

namespace kav {
namespace {

// A `store` resource over `payload`, read in place on the device.
ImageResult<CompiledResource> stored(const std::filesystem::path& path,
                                     std::vector<std::uint8_t> payload, std::uint32_t stride,
                                     std::uint32_t aux, std::uint8_t pixel_format,
                                     std::uint8_t alpha_mode, std::uint32_t width,
                                     std::uint32_t height) {
  // Taken before the move below empties the payload. Both callers have by then refused any size
  // that native_buffer_size rejects.
  const auto raw_size = static_cast<std::uint32_t>(payload.size());
  // The fields are filled by position, so their order must follow ResourceFields: swapping stride
  // with aux, or pixel format with alpha mode, would still compile.
  return make_resource(path, std::move(payload), width, height,
                       ResourceFields{"store", "mmap_direct", stride, aux, raw_size,
                                      pixel_format, alpha_mode, false, false});
}

}  // namespace

ImageResult<CompiledResource> store_rgba_image_resource(
    const std::filesystem::path& path, const GeneratedRaster& raster,
    SurfaceFormat surface, std::uint32_t stride_alignment) {
  const std::size_t bytes = std::size_t{raster.width} * raster.height * 4;
  assert(raster.rgba.size() >= bytes && "a generated raster holds width x height pixels");
  // The alpha scan covers width x height pixels, 16 bytes for a 2 x 2 raster, so bytes after them
  // have no say in the format. first() requires the buffer to hold at least that many.
  return store_generated_raster(path, raster, surface, stride_alignment,
                                has_alpha(std::span(raster.rgba).first(bytes)));
}

ImageResult<CompiledResource> store_generated_raster(
    const std::filesystem::path& path, const GeneratedRaster& raster,
    SurfaceFormat surface, std::uint32_t stride_alignment, bool with_alpha) {
  const bool rgb565 = surface == SurfaceFormat::Rgb565;
  // Argb8888 shares the Rgb888 path here: 4 bytes a pixel with alpha, 3 without, whereas
  // native_size_fits counts 4 for it in both cases. The size is checked before any pixel is
  // converted.
  if (!native_buffer_size(raster.width, raster.height, rgb565 ? 2 : (with_alpha ? 4 : 3),
                          rgb565 && with_alpha, stride_alignment)) {
    return std::unexpected(ImageError{ImageError::SizeRange{path}});
  }
  auto converted = rgb565 ? convert_rgb565(raster.rgba, raster.width, raster.height,
                                           with_alpha, stride_alignment)
                          : convert_rgb888(raster.rgba, raster.width, raster.height,
                                           with_alpha, stride_alignment);
  // Moving the bytes out leaves the other members of converted intact, so they can be read in the
  // same call.
  return stored(path, std::move(converted.bytes), converted.stride, converted.aux,
                converted.pixel_format, converted.alpha_mode, raster.width, raster.height);
}

ImageResult<CompiledResource> compile_alpha_mask(const FileReads& reads, const std::filesystem::path& path,
                                                               std::uint32_t width,
                                                               std::uint32_t height,
                                                               std::uint32_t stride_alignment) {
  const auto extension = path_extension(path);
  if (!extension || !eq_ignore_ascii_case(*extension, "png")) {
    return std::unexpected(ImageError{ImageError::InvalidAlphaMask{}});
  }
  auto file = read_tracked_file(reads, path, FileKind::Picture);
  if (!file) return std::unexpected(ImageError{ImageError::Io{path, file.error()}});
  auto decoded = decode_png((*file)->bytes, kDecodeByteLimit);
  if (!decoded) return std::unexpected(ImageError{ImageError::Decode{path, decoded.error()}});
  // The mask is not resampled, so the file has to match the requested size exactly; a picture
  // without an alpha channel is refused rather than taken as opaque.
  if (!has_alpha_channel(decoded->layout) || decoded->width != width || decoded->height != height) {
    return std::unexpected(ImageError{ImageError::InvalidAlphaMask{}});
  }
  const auto size = native_buffer_size(width, height, 1, false, stride_alignment);
  // A size that does not fit is refused before the plane is allocated, and *size is read only
  // after this test.
  if (width > 0xFFFF || height > 0xFFFF || !size) {
    return std::unexpected(ImageError{ImageError::SizeRange{path}});
  }
  const std::uint32_t stride = static_cast<std::uint32_t>(aligned_stride(width, stride_alignment));
  const DecodedImage rgba = to_rgba8(std::move(*decoded));
  // Starting from zeros keeps the padding at the end of each row at 0, since the loop writes only
  // width bytes of every stride.
  std::vector<std::uint8_t> plane(*size, 0);
  for (std::size_t y = 0; y < height; ++y) {
    // Byte 3 of an RGBA pixel is its alpha. With width 3 and stride 4, the pixel at x = 2, y = 1
    // is read from (1 * 3 + 2) * 4 + 3 = 23 and written to 1 * 4 + 2 = 6.
    for (std::size_t x = 0; x < width; ++x) plane[y * stride + x] = rgba.samples[(y * width + x) * 4 + 3];
  }
  return stored(path, std::move(plane), stride, 0,
                static_cast<std::uint8_t>(common::pixel_format::a8),
                static_cast<std::uint8_t>(common::alpha_mode::straight), width, height);
}

}  // namespace kav
