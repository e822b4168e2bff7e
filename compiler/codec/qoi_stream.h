#pragma once
// Private to compiler/codec: the QOI chunk writer shared by the RGBA, native
// plane and collision-avoiding encoders. A template so that the per-pixel
// fetch inlines into the loop.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "compiler/codec/codec_internal.h"

namespace kav::codec_detail {

inline constexpr std::uint64_t kQoiMaxRun = 62;
inline constexpr std::size_t kQoiHeaderSize = 14;
inline constexpr std::size_t kQoiEndSize = 8;

[[nodiscard]] constexpr std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) {
  return a / b + (a % b != 0);
}

/// (3r + 5g + 7b + 11a) mod 64.
[[nodiscard]] constexpr std::uint32_t qoi_index_position(Rgba px) {
  return (channel(px, 0) * 3u + channel(px, 1) * 5u + channel(px, 2) * 7u + channel(px, 3) * 11u) %
         64u;
}

/// The lower bound every bounded QOI encoder checks first: one run chunk per
/// 62 pixels plus header and end marker.
[[nodiscard]] constexpr bool qoi_fits_at_all(std::uint64_t pixels, std::size_t limit) {
  return ceil_div(pixels, kQoiMaxRun) + kQoiHeaderSize + kQoiEndSize <= limit;
}

/// An RGB565 value widened to 8 bits per channel by bit replication.
[[nodiscard]] constexpr Rgba expand_rgb565(std::uint16_t value, std::uint8_t alpha) {
  const unsigned r5 = value >> 11 & 0x1F;
  const unsigned g6 = value >> 5 & 0x3F;
  const unsigned b5 = value & 0x1F;
  return pack_rgba(static_cast<std::uint8_t>(r5 << 3 | r5 >> 2),
                   static_cast<std::uint8_t>(g6 << 2 | g6 >> 4),
                   static_cast<std::uint8_t>(b5 << 3 | b5 >> 2), alpha);
}

/// A checked view of the device's planes: rows of `stride` bytes holding
/// RGB565 little-endian pixels, and an A8 plane at `alpha_offset` unless 0.
struct NativePlanes {
  ByteView buffer;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
  std::size_t alpha_offset = 0;

  [[nodiscard]] std::uint16_t rgb565(std::uint32_t x, std::uint32_t y) const {
    const std::size_t at = std::size_t{y} * stride + std::size_t{x} * 2;
    return static_cast<std::uint16_t>(buffer[at] | buffer[at + 1] << 8);
  }
  [[nodiscard]] std::uint8_t alpha(std::uint32_t x, std::uint32_t y) const {
    return alpha_offset != 0 ? buffer[alpha_offset + std::size_t{y} * width + x] : 0xFF;
  }
};

/// Stops on every broken precondition of the native encoders.
[[nodiscard]] NativePlanes check_native_planes(ByteView buffer, std::uint16_t width,
                                               std::uint16_t height, std::uint32_t stride,
                                               std::size_t alpha_offset);

/// Writes the QOI stream of `pixels` pixels, `source(i)` giving pixel i as
/// Rgba; it is called once per pixel, in order. With channels 3 alpha is taken as 255. With a limit the stream gives
/// up (none) as soon as it cannot end within the limit.
template <typename Source>
[[nodiscard]] std::optional<ByteBuffer> encode_qoi_pixels(std::uint32_t width,
                                                          std::uint32_t height, unsigned channels,
                                                          std::uint64_t pixels, Source&& source,
                                                          std::optional<std::size_t> limit) {
  constexpr std::uint8_t kOpIndex = 0x00, kOpDiff = 0x40, kOpLuma = 0x80, kOpRun = 0xC0,
                         kOpRgb = 0xFE, kOpRgba = 0xFF;
  if (limit && !qoi_fits_at_all(pixels, *limit)) return std::nullopt;
  ByteBuffer out;
  std::uint64_t room = pixels > (UINT64_MAX - kQoiHeaderSize) / 2 ? UINT64_MAX
                                                                  : 2 * pixels + kQoiHeaderSize;
  if (limit) room = std::min<std::uint64_t>(room, *limit);
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(room, SIZE_MAX / 2)));
  out.insert(out.end(), {'q', 'o', 'i', 'f'});
  for (std::uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<std::uint8_t>(value >> shift));
  out.push_back(static_cast<std::uint8_t>(channels));
  out.push_back(0);

  const auto wrap = [](int value) { return static_cast<std::int8_t>(static_cast<std::uint8_t>(value)); };
  std::array<Rgba, 64> index{};
  Rgba previous = pack_rgba(0, 0, 0, 255);
  std::uint64_t run = 0;
  for (std::uint64_t i = 0; i < pixels; ++i) {
    if (limit && out.size() + ceil_div(pixels - i, kQoiMaxRun) + kQoiEndSize > *limit)
      return std::nullopt;
    Rgba px = source(i);
    if (channels == 3) px |= Rgba{0xFF} << 24;
    if (px == previous) {
      if (++run == kQoiMaxRun) {
        out.push_back(static_cast<std::uint8_t>(kOpRun | (run - 1)));
        run = 0;
      }
      continue;
    }
    if (run > 0) {
      out.push_back(static_cast<std::uint8_t>(kOpRun | (run - 1)));
      run = 0;
    }
    const std::uint32_t position = qoi_index_position(px);
    if (index[position] == px) {
      out.push_back(static_cast<std::uint8_t>(kOpIndex | position));
    } else {
      index[position] = px;
      if (channel(px, 3) == channel(previous, 3)) {
        // Every difference wraps to a signed byte, the luma residues too, as
        // the reference encoder computes them.
        const std::int8_t dr = wrap(channel(px, 0) - channel(previous, 0));
        const std::int8_t dg = wrap(channel(px, 1) - channel(previous, 1));
        const std::int8_t db = wrap(channel(px, 2) - channel(previous, 2));
        const std::int8_t dr_dg = wrap(dr - dg);
        const std::int8_t db_dg = wrap(db - dg);
        if (dr >= -2 && dr <= 1 && dg >= -2 && dg <= 1 && db >= -2 && db <= 1) {
          out.push_back(static_cast<std::uint8_t>(kOpDiff | (dr + 2) << 4 | (dg + 2) << 2 | (db + 2)));
        } else if (dg >= -32 && dg <= 31 && dr_dg >= -8 && dr_dg <= 7 && db_dg >= -8 && db_dg <= 7) {
          out.push_back(static_cast<std::uint8_t>(kOpLuma | (dg + 32)));
          out.push_back(static_cast<std::uint8_t>((dr_dg + 8) << 4 | (db_dg + 8)));
        } else {
          out.insert(out.end(), {kOpRgb, channel(px, 0), channel(px, 1), channel(px, 2)});
        }
      } else {
        out.insert(out.end(),
                   {kOpRgba, channel(px, 0), channel(px, 1), channel(px, 2), channel(px, 3)});
      }
    }
    previous = px;
  }
  if (run > 0) out.push_back(static_cast<std::uint8_t>(kOpRun | (run - 1)));
  out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 1});
  if (limit && out.size() > *limit) return std::nullopt;
  return out;
}

}  // namespace kav::codec_detail
