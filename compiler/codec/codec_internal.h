#pragma once
// Private to compiler/codec: the stop for broken preconditions, the two
// DEFLATE engines behind their adapters, and the pieces the PNG encoders share.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compiler/codec/codec.h"

namespace kav::codec_detail {

/// Prints "internal error: {what}" and stops: a caller broke a precondition
/// that every caller guarantees, so no output could be trusted.
[[noreturn]] void internal_error(std::string_view what);

/// zlib's DEFLATE at level 9 in a zlib stream (zlib_adapter.cpp).
[[nodiscard]] Result<ByteBuffer> zlib_level9(ByteView bytes);
/// Zopfli's exhaustive DEFLATE in a zlib stream (zopfli_adapter.cpp).
[[nodiscard]] Result<ByteBuffer> zopfli_zlib(ByteView bytes, int iterations, int block_splits);

/// zlib_compress_best, stopping on the encoder's failure as PNG writing must.
[[nodiscard]] ByteBuffer compress_or_stop(ByteView bytes, bool allow_optimiser);

/// The most colours a PNG palette holds.
inline constexpr std::size_t kPaletteMax = 256;

/// A colour as r | g << 8 | b << 16 | a << 24.
using Rgba = std::uint32_t;
[[nodiscard]] constexpr Rgba pack_rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                       std::uint8_t a) {
  return Rgba{r} | Rgba{g} << 8 | Rgba{b} << 16 | Rgba{a} << 24;
}
[[nodiscard]] constexpr std::uint8_t channel(Rgba colour, unsigned index) {
  return static_cast<std::uint8_t>(colour >> (8 * index));
}
/// Palette order: alpha, then luma 30r + 59g + 11b, then red, green, blue.
[[nodiscard]] bool palette_before(Rgba x, Rgba y);

/// PLTE (r, g, b per entry) and tRNS (alphas without trailing 255s; empty
/// when nothing is left) of a palette.
struct PaletteChunks {
  ByteBuffer plte;
  ByteBuffer trns;
};
[[nodiscard]] PaletteChunks palette_chunks(std::span<const Rgba> palette);

/// One PNG candidate: its colour type, filtered rows and zlib stream.
struct PngCandidate {
  std::uint8_t colour_type = 2;
  ByteBuffer filtered;
  ByteBuffer zlib;
};
/// Palette indexes filtered without and with adaptive filters; the adaptive
/// stream is kept only when strictly shorter.
[[nodiscard]] PngCandidate palette_candidate(ByteView indexes, std::uint32_t width,
                                             std::uint32_t height);

/// width * height * bytes per pixel in 64 bits, stopping when it overflows or
/// does not match `size` (an input buffer of the wrong length is a caller's bug).
std::uint64_t checked_pixel_bytes(std::uint64_t width, std::uint64_t height,
                                  unsigned bytes_per_pixel, std::size_t size, std::string_view what);

}  // namespace kav::codec_detail
