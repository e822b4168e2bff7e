// The candidate payloads that the codec choices assemble around the plain
// encoders: JPEG with optional padding for hardware decoders, JPEG or RGB565
// run-length colour with an a8 plane behind it, and PNG with its RGB565
// pre-quantisation.

#include "compiler/image/image.h"

#include <cstring>

#include "compiler/codec/codec.h"

namespace kav {
namespace {

void put_le32(std::vector<std::uint8_t>& out, std::size_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The pixels widened to the next multiples of 16 by repeating the last
// column and the last row: hardware JPEG decoders work in whole 16 x 16 blocks.
std::vector<std::uint8_t> padded_to_blocks(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                           std::uint32_t height, std::uint32_t& padded_width,
                                           std::uint32_t& padded_height) {
  padded_width = (width + 15) / 16 * 16;
  padded_height = (height + 15) / 16 * 16;
  std::vector<std::uint8_t> out(std::size_t{padded_width} * padded_height * 4);
  for (std::uint32_t y = 0; y < padded_height; ++y) {
    const std::uint8_t* src = rgba.data() + std::size_t{std::min(y, height - 1)} * width * 4;
    std::uint8_t* dst = out.data() + std::size_t{y} * padded_width * 4;
    std::memcpy(dst, src, std::size_t{width} * 4);
    for (std::uint32_t x = width; x < padded_width; ++x) {
      std::memcpy(dst + std::size_t{x} * 4, src + std::size_t{width - 1} * 4, 4);
    }
  }
  return out;
}

std::vector<std::uint8_t> alpha_plane(std::span<const std::uint8_t> rgba) {
  std::vector<std::uint8_t> plane(rgba.size() / 4);
  for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = rgba[i * 4 + 3];
  return plane;
}

}  // namespace

bool jpeg_encodable(std::uint32_t width, std::uint32_t height, bool pad_for_hardware) {
  const auto side = [&](std::uint32_t v) -> std::uint64_t {
    return pad_for_hardware ? (std::uint64_t{v} + 15) / 16 * 16 : v;
  };
  return width > 0 && height > 0 && side(width) <= kJpegMaxSide && side(height) <= kJpegMaxSide;
}

std::vector<std::uint8_t> encode_jpeg_payload(std::span<const std::uint8_t> rgba,
                                              std::uint16_t width, std::uint16_t height,
                                              bool with_alpha, std::uint8_t quality,
                                              bool pad_for_hardware) {
  std::vector<std::uint8_t> jpeg;
  if (pad_for_hardware) {
    std::uint32_t w16 = 0, h16 = 0;
    const auto padded = padded_to_blocks(rgba, width, height, w16, h16);
    jpeg = encode_jpeg_rgb(padded, static_cast<std::uint16_t>(w16), static_cast<std::uint16_t>(h16),
                           quality);
  } else {
    jpeg = encode_jpeg_rgb(rgba, width, height, quality);
  }
  if (!with_alpha) return jpeg;
  // The alpha plane always comes from the unpadded pixels.
  const std::vector<std::uint8_t> alpha =
      rle8_encode_best(alpha_plane(rgba.first(std::size_t{width} * height * 4)));
  std::vector<std::uint8_t> out;
  out.reserve(4 + jpeg.size() + alpha.size());
  put_le32(out, jpeg.size());
  out.insert(out.end(), jpeg.begin(), jpeg.end());
  out.insert(out.end(), alpha.begin(), alpha.end());
  return out;
}

std::vector<std::uint8_t> assemble_rle16_a8(std::span<const std::uint8_t> rgb565_plane,
                                            std::span<const std::uint8_t> a8_plane) {
  const std::vector<std::uint8_t> colour = rle16_encode_best(rgb565_plane);
  const std::vector<std::uint8_t> alpha = rle8_encode_best(a8_plane);
  std::vector<std::uint8_t> out;
  out.reserve(4 + colour.size() + alpha.size());
  put_le32(out, colour.size());
  out.insert(out.end(), colour.begin(), colour.end());
  out.insert(out.end(), alpha.begin(), alpha.end());
  return out;
}

std::vector<std::uint8_t> encode_png_candidate(std::span<const std::uint8_t> rgba,
                                               std::uint32_t width, std::uint32_t height,
                                               SurfaceFormat surface, bool with_alpha,
                                               bool quantize, bool optimise) {
  std::vector<std::uint8_t> pixels(rgba.begin(), rgba.end());
  // On an RGB565 target, differences below its precision must not change the
  // payload: snap first (fully transparent pixels become black as well).
  if (surface == SurfaceFormat::Rgb565) snap_to_rgb565_grid(pixels, 4);
  if (!with_alpha) {
    std::size_t out = 0;
    for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
      pixels[out++] = pixels[i];
      pixels[out++] = pixels[i + 1];
      pixels[out++] = pixels[i + 2];
    }
    pixels.resize(out);
  }
  const unsigned channels = with_alpha ? 4 : 3;
  return quantize ? encode_png8(pixels, width, height, channels, optimise)
                  : encode_png_smallest(pixels, width, height, channels, optimise);
}

}  // namespace kav
