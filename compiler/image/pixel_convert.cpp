// From RGBA8 to the device's native layouts, and the pixel operations applied
// before encoding: ordered dithering for RGB565 targets, alpha trim, baked
// opacity and pressed dim. Every operation is one pass without per-pixel
// allocation; the conversions run over every compiled image.

#include "compiler/image/image.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "compiler/support/pixel.h"
#include "format/common.h"

namespace kav {
namespace {

struct Codes {
  std::uint8_t pixel_format = 0;
  std::uint8_t alpha_mode = 0;
};

constexpr Codes codes_of(std::uint32_t pixel_format, std::uint32_t alpha_mode) {
  // Every code of these two groups fits the record's byte (checked below).
  return Codes{static_cast<std::uint8_t>(pixel_format), static_cast<std::uint8_t>(alpha_mode)};
}
// The casts in codes_of would drop high bits silently, so a value above 255 for either of these
// two codes stops the build.
static_assert(common::pixel_format::rgb565_a8 <= 0xFF && common::alpha_mode::a8_plane <= 0xFF);

// A zero-filled buffer of `height` rows of `stride` bytes plus `extra` bytes.
ConvertedPixels blank(Codes codes, std::uint16_t width, std::uint16_t height,
                      unsigned bytes_per_pixel, std::uint32_t alignment, std::size_t extra) {
  // Rounds the row up first, since each row starts at a multiple of this stride: three 2-byte
  // pixels with alignment 4 take 6 bytes and get 8.
  const std::uint64_t stride = aligned_stride(std::uint64_t{width} * bytes_per_pixel, alignment);
  assert(stride * height + extra <= 0xFFFFFFFFu && "callers bound the native size to 32 bits");
  ConvertedPixels out;
  out.stride = static_cast<std::uint32_t>(stride);
  out.pixel_format = codes.pixel_format;
  out.alpha_mode = codes.alpha_mode;
  // The converters write pixel bytes and leave row padding as it is, so this fill keeps the
  // padding at zero and the output equal for equal input.
  out.bytes.assign(stride * height + extra, 0);
  return out;
}

// Writes blue, green, red (and alpha when `four`) of every pixel.
void write_bgr(ConvertedPixels& out, std::span<const std::uint8_t> rgba, std::uint16_t width,
               std::uint16_t height, bool four) {
  const unsigned bpp = four ? 4 : 3;
  for (std::size_t y = 0; y < height; ++y) {
    // Source rows are packed at width x 4 bytes while destination rows start at multiples of the
    // stride, so both pointers are set anew for each row.
    const std::uint8_t* src = rgba.data() + y * width * 4;
    std::uint8_t* dst = out.bytes.data() + y * out.stride;
    for (std::size_t x = 0; x < width; ++x, src += 4, dst += bpp) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      if (four) dst[3] = src[3];
    }
  }
}

// The 4 x 4 Bayer matrix, row-major.
constexpr std::array<std::uint32_t, 16> kBayer{0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// One channel of `levels` steps (31 or 63) dithered against threshold `t`.
// A value the grid holds exactly (its bit-replicated expansion, or the evenly
// spread value (q x 255 + levels / 2) div levels) is kept.
std::uint8_t expand_level(std::uint32_t q, std::uint32_t levels) {
  return levels == 31 ? from_5bit(static_cast<std::uint8_t>(q)) : from_6bit(static_cast<std::uint8_t>(q));
}

// Rounds the value to its nearest level and compares it with both spellings of that level, which
// can differ: level 3 of 31 is 24 by bit replication and (3 x 255 + 15) / 31 = 25 when spread
// evenly, and both count as exact.
bool channel_exact(std::uint8_t c, std::uint32_t levels) {
  const std::uint32_t q = (c * levels + 127) / 255;
  return c == expand_level(q, levels) || c == (q * 255 + levels / 2) / levels;
}

bool pixel_exact(const std::uint8_t* p) {
  return channel_exact(p[0], 31) && channel_exact(p[1], 63) && channel_exact(p[2], 31);
}

// Splits c x levels / 255 into a whole level and a remainder of 0 to 254, and goes one level up
// when the remainder exceeds the threshold. Value 100 on 31 levels gives 3100 = 12 x 255 + 40:
// threshold 8 lifts it to level 13 (107), threshold 136 leaves it at level 12 (99).
std::uint8_t dither_channel(std::uint8_t c, std::uint32_t t, std::uint32_t levels) {
  const auto expand = [&](std::uint32_t q) { return expand_level(q, levels); };
  // Without this return the value 25, which counts as level 3, would have remainder 10 and jump to
  // level 4 under threshold 8.
  if (channel_exact(c, levels)) return c;
  std::uint32_t f = c * levels / 255;
  const std::uint32_t r = c * levels - f * 255;
  if (r > t) ++f;
  return expand(std::min(f, levels));
}

// Only opaque pixels in a gentle gradient are dithered: the largest colour
// distance to the four neighbours (clamped at the edges) lies in 1..24.
bool dither_eligible(const std::vector<std::uint8_t>& in, std::uint32_t width,
                     std::uint32_t height, std::uint32_t x, std::uint32_t y) {
  const auto at = [&](std::uint32_t px, std::uint32_t py) {
    return in.data() + (std::size_t{py} * width + px) * 4;
  };
  const std::uint8_t* p = at(x, y);
  const std::uint8_t* neighbours[] = {
      at(x > 0 ? x - 1 : x, y), at(x + 1 < width ? x + 1 : x, y),
      at(x, y > 0 ? y - 1 : y), at(x, y + 1 < height ? y + 1 : y)};
  if (p[3] != 255) return false;
  int largest = 0;
  // A neighbour clamped at the edge is the pixel itself, with distance 0, so the border neither
  // qualifies a pixel nor rules it out.
  for (const std::uint8_t* n : neighbours) {
    if (n[3] != 255) return false;
    const int distance = std::abs(n[0] - p[0]) + std::abs(n[1] - p[1]) + std::abs(n[2] - p[2]);
    largest = std::max(largest, distance);
  }
  // The distance sums three channels, so a grey step of 8 (24) still qualifies and a step of 9
  // (27) does not. Zero means a flat area, which keeps one colour instead of getting a pattern.
  return largest >= 1 && largest <= 24;
}

}  // namespace

// Divides instead of masking bits, so the alignment need not be a power of two. Alignments 0 and 1
// both mean no padding, and the early return keeps 0 out of the division.
std::uint64_t aligned_stride(std::uint64_t row_bytes, std::uint32_t alignment) {
  if (alignment <= 1) return row_bytes;
  return (row_bytes + alignment - 1) / alignment * alignment;
}

// Gives no value when the buffer would pass 32 bits. A padded row times the height can exceed 64
// bits even with both sides below 2^32, hence the 128-bit total. 32768 x 32767 at 4 bytes is
// 4294836224 and fits; 65535 x 65535 does not.
std::optional<std::uint32_t> native_buffer_size(std::uint64_t width, std::uint64_t height,
                                                unsigned bytes_per_pixel, bool a8_plane,
                                                std::uint32_t alignment) {
  if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu) return std::nullopt;
  const unsigned __int128 total =
      static_cast<unsigned __int128>(aligned_stride(width * bytes_per_pixel, alignment)) * height +
      (a8_plane ? static_cast<unsigned __int128>(width) * height : 0);
  if (total > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(total);
}

// The alpha plane follows the last padded colour row and has no row padding of its own: 3 x 1
// pixels with alignment 4 give 8 colour bytes, aux 8 and 3 alpha bytes, 11 in all. The source must
// hold width x height x 4 bytes.
ConvertedPixels convert_rgb565(std::span<const std::uint8_t> rgba,
                                                          std::uint16_t width, std::uint16_t height,
                                                          bool with_alpha,
                                                          std::uint32_t stride_alignment) {
  const Codes codes = with_alpha ? codes_of(common::pixel_format::rgb565_a8, common::alpha_mode::a8_plane)
                          : codes_of(common::pixel_format::rgb565, common::alpha_mode::opaque);
  const std::size_t pixels = std::size_t{width} * height;
  ConvertedPixels out = blank(codes, width, height, 2, stride_alignment, with_alpha ? pixels : 0);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* src = rgba.data() + y * width * 4;
    std::uint8_t* dst = out.bytes.data() + y * out.stride;
    for (std::size_t x = 0; x < width; ++x, src += 4, dst += 2) {
      const std::uint16_t v = rgb565_value(src[0], src[1], src[2]);
      // Low byte first, whatever the host's byte order: pure red, 0xF800, is stored as 00 F8.
      dst[0] = static_cast<std::uint8_t>(v);
      dst[1] = static_cast<std::uint8_t>(v >> 8);
    }
  }
  if (with_alpha) {
    out.aux = static_cast<std::uint32_t>(std::size_t{out.stride} * height);
    std::uint8_t* plane = out.bytes.data() + out.aux;
    for (std::size_t i = 0; i < pixels; ++i) plane[i] = rgba[i * 4 + 3];
  }
  return out;
}

// Three bytes have no room for alpha, so an image with alpha becomes straight-alpha ARGB8888, with
// the same bytes that convert_argb8888 writes.
ConvertedPixels convert_rgb888(std::span<const std::uint8_t> rgba,
                                                          std::uint16_t width, std::uint16_t height,
                                                          bool with_alpha,
                                                          std::uint32_t stride_alignment) {
  const Codes codes = with_alpha ? codes_of(common::pixel_format::argb8888, common::alpha_mode::straight)
                          : codes_of(common::pixel_format::rgb888, common::alpha_mode::opaque);
  ConvertedPixels out = blank(codes, width, height, with_alpha ? 4 : 3, stride_alignment, 0);
  write_bgr(out, rgba, width, height, with_alpha);
  return out;
}

// The flag picks the alpha code alone. The fourth byte is copied from the source in both cases, so
// an alpha of 128 stays 128 even under the opaque code.
ConvertedPixels convert_argb8888(std::span<const std::uint8_t> rgba,
                                                            std::uint16_t width,
                                                            std::uint16_t height, bool with_alpha,
                                                            std::uint32_t stride_alignment) {
  const Codes codes = codes_of(common::pixel_format::argb8888,
                                with_alpha ? common::alpha_mode::straight : common::alpha_mode::opaque);
  ConvertedPixels out = blank(codes, width, height, 4, stride_alignment, 0);
  write_bgr(out, rgba, width, height, true);
  return out;
}

// The returned view borrows the buffer when its rows are already tight and otherwise points into
// storage, so whichever it uses must outlive it and stay unresized.
std::span<const std::uint8_t> pack_rows(std::span<const std::uint8_t> buffer, std::size_t stride,
                                        std::size_t row_bytes, std::size_t height,
                                        std::vector<std::uint8_t>& storage) {
  // The last row may lack its padding, so one stride fewer than the height is counted. Testing
  // height 0 first stops height - 1 from wrapping.
  assert(height == 0 || buffer.size() >= (height - 1) * stride + row_bytes);
  if (stride == row_bytes) return buffer.first(row_bytes * height);
  storage.resize(row_bytes * height);
  for (std::size_t y = 0; y < height; ++y) {
    std::memcpy(storage.data() + y * row_bytes, buffer.data() + y * stride, row_bytes);
  }
  return storage;
}

bool has_alpha(std::span<const std::uint8_t> rgba) {
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    if (rgba[i] != 255) return true;
  }
  return false;
}

// Alpha is not looked at, and a trailing partial pixel is ignored.
bool is_rgb565_exact(std::span<const std::uint8_t> rgba) {
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
    if (snap_5bit(rgba[i]) != rgba[i] || snap_6bit(rgba[i + 1]) != rgba[i + 1] ||
        snap_5bit(rgba[i + 2]) != rgba[i + 2]) {
      return false;
    }
  }
  return true;
}

// Lets a caller skip the copy that alpha_trim makes when no fully transparent pixel carries
// colour.
bool needs_alpha_trim(std::span<const std::uint8_t> rgba) {
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
    if (rgba[i + 3] == 0 && (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0) return true;
  }
  return false;
}

std::vector<std::uint8_t> alpha_trim(std::span<const std::uint8_t> rgba) {
  std::vector<std::uint8_t> out(rgba.begin(), rgba.end());
  for (std::size_t i = 0; i + 4 <= out.size(); i += 4) {
    if (out[i + 3] == 0) out[i] = out[i + 1] = out[i + 2] = 0;
  }
  return out;
}

// Adding 127 before the division rounds to nearest, and opacity 255 changes nothing. Opacity 128
// turns alpha 255 into 128 and leaves alpha 1 at (128 + 127) / 255 = 1.
void bake_opacity(std::span<std::uint8_t> rgba, std::uint8_t opacity) {
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    rgba[i] = static_cast<std::uint8_t>((opacity * rgba[i] + 127u) / 255u);
  }
}

// Scales colour by (255 - dim) / 255 and leaves alpha alone: dim 40 keeps 215, so 200 becomes
// (43000 + 127) / 255 = 169.
void apply_pressed_dim(std::span<std::uint8_t> rgba, std::uint8_t dim) {
  const unsigned keep = 255u - dim;
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      rgba[i + c] = static_cast<std::uint8_t>((keep * rgba[i + c] + 127u) / 255u);
    }
  }
}

std::vector<AnimatedFrame> round_frames_to_rgb565(const std::vector<AnimatedFrame>& frames) {
  std::vector<AnimatedFrame> out = frames;
  for (AnimatedFrame& frame : out) snap_rgba_to_rgb565(frame.rgba);
  return out;
}

// The first pass reads neighbours in all frames while the pixels are still untouched; the second
// writes. Thresholds depend on position alone, so a position with the same colour in two frames
// gets the same result and does not flicker. Each frame must hold width x height x 4 bytes.
bool dither_animation_frames_rgb565(std::vector<AnimatedFrame>& frames, std::uint16_t width, std::uint16_t height) {
  const std::size_t pixels = std::size_t{width} * height;
  // One mask for every frame: a position stays eligible only when it is opaque or
  // transparent in each frame and, wherever opaque, exact or inside a gentle gradient.
  std::vector<std::uint8_t> eligible(pixels, 1);
  for (const AnimatedFrame& frame : frames) {
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::size_t at = std::size_t{y} * width + x;
        const std::uint8_t* p = frame.rgba.data() + at * 4;
        if (p[3] != 0 && p[3] != 255) eligible[at] = 0;
        else if (p[3] == 255 && eligible[at] != 0 && !pixel_exact(p) &&
                 !dither_eligible(frame.rgba, width, height, x, y))
          eligible[at] = 0;
      }
    }
  }
  bool changed = false;
  for (AnimatedFrame& frame : frames) {
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::size_t at = std::size_t{y} * width + x;
        std::uint8_t* p = frame.rgba.data() + at * 4;
        if (eligible[at] == 0 || p[3] != 255) continue;
        // Maps the matrix entries 0 to 15 onto thresholds 8 to 248, inside the remainder range 0
        // to 254 that dither_channel compares them with.
        const std::uint32_t t = kBayer[(y % 4) * 4 + x % 4] * 16 + 8;
        const std::uint8_t r = dither_channel(p[0], t, 31), g = dither_channel(p[1], t, 63),
                           b = dither_channel(p[2], t, 31);
        // A pixel whose packed value would stay the same keeps its original 8-bit colour, unlike
        // in dither_rgb565.
        if (rgb565_value(r, g, b) == rgb565_value(p[0], p[1], p[2])) continue;
        p[0] = r;
        p[1] = g;
        p[2] = b;
        changed = true;
      }
    }
  }
  return changed;
}

// Reads from a copy, so that neither eligibility nor value depends on neighbours already dithered.
// Returns how many pixels got another RGB565 value than they would have had undithered.
std::size_t dither_rgb565(std::span<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  const std::vector<std::uint8_t> in(rgba.begin(), rgba.end());
  std::size_t changed = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      if (!dither_eligible(in, width, height, x, y)) continue;
      const std::uint32_t t = kBayer[(y % 4) * 4 + x % 4] * 16 + 8;
      const std::size_t at = (std::size_t{y} * width + x) * 4;
      std::uint8_t* p = rgba.data() + at;
      p[0] = dither_channel(in[at], t, 31);
      p[1] = dither_channel(in[at + 1], t, 63);
      p[2] = dither_channel(in[at + 2], t, 31);
      // Counts changes of the packed value, not of the bytes: a red of 104 written back as 107 is
      // level 13 either way.
      if (rgb565_value(p[0], p[1], p[2]) != rgb565_value(in[at], in[at + 1], in[at + 2])) ++changed;
    }
  }
  // Eligible pixels were written in expanded form even where the packed value stayed the same.
  // When nothing really changed, this gives the caller its input back byte for byte.
  if (changed == 0) std::copy(in.begin(), in.end(), rgba.begin());
  return changed;
}

}  // namespace kav
