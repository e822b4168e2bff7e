#pragma once
// Small picture files made inside the tests: PNG by hand (so that chunks can
// be added, cut or damaged at will), JPEG, GIF and WebP through their
// libraries, BMP by hand; and a workspace holding them.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/filesystem/workspace.h"

namespace kav::testing {

using Bytes = std::vector<std::uint8_t>;

/// One PNG chunk: length, type, data and CRC.
Bytes png_chunk(std::string_view type, std::span<const std::uint8_t> data);

struct PngSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint8_t colour_type = 6;  ///< 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  std::uint8_t bit_depth = 8;
  Bytes samples;  ///< packed rows without filter bytes
  Bytes palette;  ///< RGB triples (colour type 3)
  Bytes trns;     ///< the tRNS chunk's data, when not empty
  bool animation_control = false;  ///< an acTL chunk (one frame) before the image data
};
Bytes png_file(const PngSpec& spec);
/// An RGBA PNG of the given pixels.
Bytes rgba_png(std::uint32_t width, std::uint32_t height, const Bytes& rgba);

/// A baseline JPEG of grey (1 channel) or RGB (3 channels) samples.
Bytes jpeg_file(std::uint32_t width, std::uint32_t height, unsigned channels, const Bytes& samples,
                int quality = 95);

struct GifFrameSpec {
  int left = 0, top = 0, width = 1, height = 1;
  Bytes indices;
  int transparent = -1;
  bool interlaced = false;
};
/// A GIF with a global palette (RGB triples, a power of two long) and the given frames, each
/// shown for 100 ms; `disposals` gives frame i the disposal method disposals[i] (1 keeps it, 2
/// clears its area, 3 restores what it covered), unspecified past its end.
Bytes gif_file(int width, int height, const Bytes& palette, const std::vector<GifFrameSpec>& frames,
               const std::vector<int>& disposals = {});

/// A lossless WebP of RGBA pixels.
Bytes webp_lossless(int width, int height, const Bytes& rgba);
/// An animated lossless WebP, one RGBA frame per entry, 100 ms each.
Bytes webp_animation(int width, int height, const std::vector<Bytes>& frames);

/// A 24-bit bottom-up BMP of RGB samples.
Bytes bmp24(std::uint32_t width, std::uint32_t height, const Bytes& rgb);
/// A 32-bit top-down BMP with alpha bit fields (V4 header) of RGBA pixels.
Bytes bmp32_alpha(std::uint32_t width, std::uint32_t height, const Bytes& rgba);
/// An 8-bit palette BMP (palette as RGB triples).
Bytes bmp8(std::uint32_t width, std::uint32_t height, const Bytes& palette, const Bytes& indices);

/// A workspace whose inputs are (virtual path, bytes) pairs.
std::shared_ptr<VirtualWorkspace> workspace_with(std::vector<std::pair<std::string, Bytes>> files);

/// `count` RGBA pixels all of one colour.
Bytes solid_rgba(std::size_t count, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                 std::uint8_t a = 255);

}  // namespace kav::testing
