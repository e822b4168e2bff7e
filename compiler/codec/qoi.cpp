// QOI over RGBA pixels and straight from the device's RGB565 plane with its
// optional A8 plane. The native view widens each pixel by bit replication, so
// the stream decodes to exactly what the device shows.

#include "compiler/codec/codec.h"

#include "compiler/codec/codec_internal.h"
#include "compiler/codec/qoi_stream.h"

namespace kav {

namespace codec_detail {

// Stops the program unless both planes lie inside the buffer, so that later pixel reads need no
// checks of their own. An alpha_offset of 0 means that there is no alpha plane.
NativePlanes check_native_planes(ByteView buffer, std::uint16_t width, std::uint16_t height,
                                 std::uint32_t stride, std::size_t alpha_offset) {
  std::uint64_t main_plane = 0;
  if (__builtin_mul_overflow(std::uint64_t{stride}, std::uint64_t{height}, &main_plane))
    internal_error("QOI native stride overflow");
  if (width == 0 || height == 0) internal_error("QOI native planes need a non-zero size");
  // RGB565 takes two bytes per pixel, so a width of 100 needs a stride of at least 200; a larger
  // stride leaves padding after each row.
  if (stride < std::uint32_t{width} * 2) internal_error("QOI native stride is shorter than a row");
  if (buffer.size() < main_plane) internal_error("QOI native main plane is truncated");
  if (alpha_offset != 0) {
    // The alpha plane may start right where the main plane ends, or later. Its size is width *
    // height, one byte per pixel without row padding.
    if (alpha_offset < main_plane) internal_error("QOI native planes overlap");
    std::uint64_t alpha_end = 0;
    if (__builtin_add_overflow(std::uint64_t{alpha_offset},
                               std::uint64_t{width} * std::uint64_t{height}, &alpha_end))
      internal_error("QOI alpha range overflow");
    if (buffer.size() < alpha_end) internal_error("QOI alpha plane is truncated");
  }
  return NativePlanes{buffer, width, height, stride, alpha_offset};
}

}  // namespace codec_detail

using codec_detail::encode_qoi_pixels;
using codec_detail::internal_error;
using codec_detail::pack_rgba;

ByteBuffer qoi_encode_rgba(ByteView rgba, std::uint32_t width, std::uint32_t height,
                           unsigned channels) {
  if (channels != 3 && channels != 4) internal_error("QOI channels must be 3 or 4");
  // The input has four bytes per pixel even when channels is 3, so the length is checked against 4
  // and then divided back into a pixel count.
  const std::uint64_t pixels = codec_detail::checked_pixel_bytes(width, height, 4, rgba.size(), "QOI RGBA") / 4;
  const std::uint8_t* data = rgba.data();
  auto source = [data](std::uint64_t i) {
    const std::uint8_t* p = data + i * 4;
    return pack_rgba(p[0], p[1], p[2], p[3]);
  };
  // No limit is passed, and the dereference relies on the encoder returning a stream in that case.
  return *encode_qoi_pixels(width, height, channels, pixels, source, std::nullopt);
}

// Reads pixels the same way as qoi_encode_rgba but hands the size limit to the encoder, so callers
// must be ready for an empty result.
std::optional<ByteBuffer> qoi_encode_rgba_within(ByteView rgba, std::uint32_t width,
                                                 std::uint32_t height, unsigned channels,
                                                 std::size_t limit) {
  if (channels != 3 && channels != 4) internal_error("QOI channels must be 3 or 4");
  const std::uint64_t pixels = codec_detail::checked_pixel_bytes(width, height, 4, rgba.size(), "QOI RGBA") / 4;
  const std::uint8_t* data = rgba.data();
  auto source = [data](std::uint64_t i) {
    const std::uint8_t* p = data + i * 4;
    return pack_rgba(p[0], p[1], p[2], p[3]);
  };
  return encode_qoi_pixels(width, height, channels, pixels, source, limit);
}

std::optional<ByteBuffer> qoi_encode_native_planes(ByteView buffer, std::uint16_t width,
                                                   std::uint16_t height, std::uint32_t stride,
                                                   std::size_t alpha_offset, std::size_t limit) {
  const codec_detail::NativePlanes planes =
      codec_detail::check_native_planes(buffer, width, height, stride, alpha_offset);
  // Pixels are asked for in order, so a cursor replaces a division per pixel.
  std::uint32_t x = 0, y = 0;
  // The index argument is ignored and x and y carry the position, so the encoder has to call this
  // exactly once per pixel in ascending order. A repeated or skipped call would shift all later
  // pixels.
  auto source = [&](std::uint64_t) {
    const codec_detail::Rgba px = codec_detail::expand_rgb565(planes.rgb565(x, y), planes.alpha(x, y));
    if (++x == width) {
      x = 0;
      ++y;
    }
    return px;
  };
  // The header announces four channels only when an alpha plane exists. Widening width first keeps
  // the pixel count in 64-bit arithmetic.
  return encode_qoi_pixels(width, height, alpha_offset != 0 ? 4 : 3, std::uint64_t{width} * height,
                           source, limit);
}

}  // namespace kav
