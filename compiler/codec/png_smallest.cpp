// The smallest lossless PNG of an RGB or RGBA image: truecolour first, then
// greyscale when every visible pixel is grey, then an exact palette when the
// image has at most 256 colours; earlier candidates win ties. Every candidate
// is compressed at level 9 only; Zopfli, when allowed, runs once on the winner.

#include "compiler/codec/codec.h"

#include <algorithm>

#include "compiler/codec/codec_internal.h"
#include "compiler/codec/colour_table.h"

namespace kav {
namespace {

using namespace codec_detail;

// File bytes besides the zlib stream: signature, IHDR, IDAT and IEND framing;
// a PLTE or tRNS chunk adds its data and 12 bytes of framing.
constexpr std::uint64_t kFileOverhead = 57;
constexpr std::uint64_t kChunkOverhead = 12;

struct ImageScan {
  bool has_alpha = false;
  bool dirty_transparent = false;  ///< some alpha-0 pixel carries a colour
  bool grey = true;                ///< every visible pixel has r = g = b
  bool over_palette = false;       ///< more than 256 distinct colours
  ColourTable colours{kPaletteMax + 1};
};

ImageScan scan_image(ByteView pixels, unsigned channels) {
  ImageScan scan;
  bool have_previous = false;
  Rgba previous = 0;
  for (std::size_t at = 0; at < pixels.size(); at += channels) {
    const std::uint8_t* p = pixels.data() + at;
    const std::uint8_t a = channels == 4 ? p[3] : 0xFF;
    if (a < 0xFF) scan.has_alpha = true;
    if (a == 0 && (p[0] | p[1] | p[2]) != 0) scan.dirty_transparent = true;
    if (a != 0 && (p[0] != p[1] || p[1] != p[2])) scan.grey = false;
    const Rgba colour = a == 0 ? 0 : pack_rgba(p[0], p[1], p[2], a);
    if (scan.over_palette || (have_previous && colour == previous)) continue;
    have_previous = true;
    previous = colour;
    // The 257th colour is inserted, then collection stops.
    if (scan.colours.insert(colour, 0) && scan.colours.size() > kPaletteMax) scan.over_palette = true;
  }
  return scan;
}

ByteBuffer pick_channels(ByteView pixels, unsigned channels, std::initializer_list<unsigned> keep) {
  ByteBuffer out;
  out.reserve(pixels.size() / channels * keep.size());
  for (std::size_t at = 0; at < pixels.size(); at += channels)
    for (unsigned c : keep) out.push_back(pixels[at + c]);
  return out;
}

PngCandidate filtered_candidate(std::uint8_t colour_type, ByteView data, std::uint32_t width,
                                std::uint32_t height, unsigned bpp) {
  PngCandidate candidate{colour_type, png_filter_rows(data, width, height, bpp, true), {}};
  candidate.zlib = compress_or_stop(candidate.filtered, false);
  return candidate;
}

}  // namespace

ByteBuffer encode_png_smallest(ByteView input, std::uint32_t width, std::uint32_t height,
                               unsigned channels, bool allow_optimiser) {
  if (channels != 3 && channels != 4) internal_error("PNG channels must be 3 or 4");
  checked_pixel_bytes(width, height, channels, input.size(), "PNG");
  ImageScan scan = scan_image(input, channels);

  // Transparent pixels all become (0, 0, 0, 0): their colour is invisible and
  // one value compresses better than many.
  ByteBuffer cleaned;
  ByteView pixels = input;
  if (scan.dirty_transparent) {
    cleaned.assign(input.begin(), input.end());
    for (std::size_t at = 0; at < cleaned.size(); at += 4)
      if (cleaned[at + 3] == 0) cleaned[at] = cleaned[at + 1] = cleaned[at + 2] = 0;
    pixels = cleaned;
  }

  PngCandidate best;
  if (channels == 3) {
    best = filtered_candidate(2, pixels, width, height, 3);
  } else if (scan.has_alpha) {
    best = filtered_candidate(6, pixels, width, height, 4);
  } else {
    best = filtered_candidate(2, pick_channels(pixels, 4, {0, 1, 2}), width, height, 3);
  }

  if (scan.grey) {
    PngCandidate grey = scan.has_alpha
                            ? filtered_candidate(4, pick_channels(pixels, channels, {0, 3}), width, height, 2)
                            : filtered_candidate(0, pick_channels(pixels, channels, {0}), width, height, 1);
    if (grey.zlib.size() < best.zlib.size()) best = std::move(grey);
  }

  std::optional<PaletteChunks> chunks;
  const std::size_t colour_count = scan.colours.size();
  if (!scan.over_palette && colour_count >= 1) {
    std::vector<Rgba> palette = scan.colours.colours();
    std::stable_sort(palette.begin(), palette.end(), palette_before);
    ColourTable position(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) position.insert(palette[i], static_cast<std::uint32_t>(i));
    ByteBuffer indexes;
    indexes.reserve(pixels.size() / channels);
    for (std::size_t at = 0; at < pixels.size(); at += channels) {
      const std::uint8_t* p = pixels.data() + at;
      const std::uint8_t a = channels == 4 ? p[3] : 0xFF;
      const std::uint32_t* index = position.find(a == 0 ? 0 : pack_rgba(p[0], p[1], p[2], a));
      if (index == nullptr) internal_error("PNG palette lacks a colour of the image");
      indexes.push_back(static_cast<std::uint8_t>(*index));
    }
    PngCandidate indexed = palette_candidate(indexes, width, height);
    PaletteChunks palette_bytes = palette_chunks(palette);
    std::uint64_t palette_cost = kFileOverhead + kChunkOverhead + palette_bytes.plte.size() + indexed.zlib.size();
    if (!palette_bytes.trns.empty()) palette_cost += palette_bytes.trns.size() + kChunkOverhead;
    if (palette_cost < kFileOverhead + best.zlib.size()) {
      best = std::move(indexed);
      chunks = std::move(palette_bytes);
    }
  }

  if (allow_optimiser) {
    ByteBuffer optimised = compress_or_stop(best.filtered, true);
    if (optimised.size() < best.zlib.size()) best.zlib = std::move(optimised);
  }
  std::optional<ByteView> plte, trns;
  if (chunks) {
    plte = ByteView(chunks->plte);
    if (!chunks->trns.empty()) trns = ByteView(chunks->trns);
  }
  return write_png_container(width, height, best.colour_type, plte, trns, best.zlib);
}

}  // namespace kav
