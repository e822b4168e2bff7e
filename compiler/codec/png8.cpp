// Lossy palette PNGs: images of more than 256 colours are reduced to at most
// 256 palette entries by a count-weighted median cut and written as colour
// type 3. Everything below is deterministic: the same pixels always give the
// same palette and the same file. Images that fit a palette stay lossless.

#include "compiler/codec/codec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "compiler/codec/codec_internal.h"
#include "compiler/codec/colour_table.h"

namespace kav {
namespace {

using namespace codec_detail;

constexpr Rgba kTransparent = 0;

struct Weighted {
  Rgba colour;
  std::uint64_t count;
};

struct Box {
  std::size_t start = 0;
  std::size_t end = 0;
  unsigned axis = 0;  ///< 0 red, 1 green, 2 blue, 3 alpha
  std::uint64_t priority = 0;
};

std::uint64_t floor_sqrt(std::uint64_t value) {
  auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(value)));
  while (root > 0 && root * root > value) --root;
  while ((root + 1) * (root + 1) <= value) ++root;
  return root;
}

// Channel ranges are weighted 2 : 3 : 1 : 4 (red, green, blue, alpha): the
// eye is most sensitive to green and to alpha edges. Ties go to red, then
// green, then blue.
Box make_box(const std::vector<Weighted>& list, std::size_t start, std::size_t end) {
  std::array<unsigned, 4> low{255, 255, 255, 255}, high{0, 0, 0, 0};
  std::uint64_t total = 0;
  for (std::size_t i = start; i < end; ++i) {
    for (unsigned c = 0; c < 4; ++c) {
      low[c] = std::min<unsigned>(low[c], channel(list[i].colour, c));
      high[c] = std::max<unsigned>(high[c], channel(list[i].colour, c));
    }
    total += list[i].count;
  }
  Box box{start, end, 0, 0};
  if (start >= end) return box;
  const std::uint64_t r = 2 * (high[0] - low[0]), g = 3 * (high[1] - low[1]),
                      b = high[2] - low[2], a = 4 * (high[3] - low[3]);
  if (a > r && a > g && a > b) {
    box.axis = 3;
  } else if (b > r && b > g) {
    box.axis = 2;
  } else if (g > r) {
    box.axis = 1;
  }
  const std::uint64_t largest = std::max({r, g, b, a});
  if (end - start >= 2 && largest > 0)
    box.priority = largest * largest * std::max<std::uint64_t>(1, floor_sqrt(total));
  return box;
}

std::tuple<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t> rgba_key(Rgba c) {
  return {channel(c, 0), channel(c, 1), channel(c, 2), channel(c, 3)};
}

void split_boxes(std::vector<Weighted>& list, std::vector<Box>& boxes, std::size_t target) {
  while (boxes.size() < target) {
    std::size_t chosen = boxes.size();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const Box& box = boxes[i];
      // ">=" lets the latest of equal priorities win.
      if (box.priority > 0 && box.end - box.start >= 2 &&
          (chosen == boxes.size() || box.priority >= boxes[chosen].priority))
        chosen = i;
    }
    if (chosen == boxes.size()) return;
    const Box box = boxes[chosen];
    boxes[chosen] = boxes.back();
    boxes.pop_back();

    // By the axis channel, then (red, green, blue, alpha): one 64-bit key.
    const unsigned axis = box.axis;
    auto key = [axis](Rgba c) {
      return std::uint64_t{channel(c, axis)} << 32 | std::uint64_t{channel(c, 0)} << 24 |
             std::uint64_t{channel(c, 1)} << 16 | std::uint64_t{channel(c, 2)} << 8 | channel(c, 3);
    };
    std::sort(list.begin() + static_cast<std::ptrdiff_t>(box.start),
              list.begin() + static_cast<std::ptrdiff_t>(box.end),
              [&key](const Weighted& x, const Weighted& y) { return key(x.colour) < key(y.colour); });
    std::uint64_t total = 0;
    for (std::size_t i = box.start; i < box.end; ++i) total += list[i].count;
    const std::uint64_t half = total / 2;
    std::size_t split = box.end - 1;
    std::uint64_t running = 0;
    for (std::size_t i = box.start; i < box.end; ++i) {
      running += list[i].count;
      if (running >= half) {
        split = i + 1;
        break;
      }
    }
    split = std::clamp(split, box.start + 1, box.end - 1);
    boxes.push_back(make_box(list, box.start, split));
    boxes.push_back(make_box(list, split, box.end));
  }
}

Rgba box_mean(const std::vector<Weighted>& list, const Box& box) {
  std::array<std::uint64_t, 4> sum{};
  std::uint64_t total = 0;
  for (std::size_t i = box.start; i < box.end; ++i) {
    for (unsigned c = 0; c < 4; ++c) sum[c] += std::uint64_t{channel(list[i].colour, c)} * list[i].count;
    total += list[i].count;
  }
  std::array<std::uint8_t, 4> mean{};
  for (unsigned c = 0; c < 4; ++c) mean[c] = static_cast<std::uint8_t>((sum[c] + total / 2) / total);
  return pack_rgba(mean[0], mean[1], mean[2], mean[3]);
}

// The first entry of least 2 dr^2 + 3 dg^2 + db^2 + 4 da^2, skipping `skip`.
// A sum already at the best so far cannot win (only a strictly smaller one
// replaces it), so each sum stops early; an exact match ends the search.
std::uint8_t nearest_entry(Rgba colour, const std::vector<Rgba>& palette, std::size_t skip) {
  constexpr int kWeights[4] = {2, 3, 1, 4};
  std::uint32_t best = UINT32_MAX;
  std::uint8_t index = 0;
  for (std::size_t i = 0; i < palette.size() && best != 0; ++i) {
    if (i == skip) continue;
    std::uint32_t sum = 0;
    for (unsigned c = 0; c < 4 && sum < best; ++c) {
      const int d = int{channel(colour, c)} - int{channel(palette[i], c)};
      sum += static_cast<std::uint32_t>(kWeights[c] * d * d);
    }
    if (sum < best) {
      best = sum;
      index = static_cast<std::uint8_t>(i);
    }
  }
  return index;
}

}  // namespace

ByteBuffer encode_png8(ByteView pixels, std::uint32_t width, std::uint32_t height,
                       unsigned channels, bool allow_optimiser) {
  if (channels != 3 && channels != 4) internal_error("PNG channels must be 3 or 4");
  checked_pixel_bytes(width, height, channels, pixels.size(), "PNG");

  // Counts fit 32 bits: an image has at most 65535 x 65535 pixels.
  ColourTable histogram(4096);
  bool transparency = false;
  for (std::size_t at = 0; at + channels <= pixels.size(); at += channels) {
    const std::uint8_t* p = pixels.data() + at;
    const std::uint8_t a = channels == 4 ? p[3] : 0xFF;
    if (a == 0) transparency = true;
    ++histogram.try_insert(a == 0 ? kTransparent : pack_rgba(p[0], p[1], p[2], a), 0).first;
  }
  if (histogram.size() <= kPaletteMax)
    return encode_png_smallest(pixels, width, height, channels, allow_optimiser);

  // The list starts in colour order so that nothing depends on pixel order.
  std::vector<Weighted> list;
  list.reserve(histogram.size());
  for (Rgba colour : histogram.colours())
    if (!(transparency && colour == kTransparent)) list.push_back({colour, *histogram.find(colour)});
  std::sort(list.begin(), list.end(),
            [](const Weighted& x, const Weighted& y) { return rgba_key(x.colour) < rgba_key(y.colour); });

  // One slot stays free for the transparent entry.
  const std::size_t target = transparency ? kPaletteMax - 1 : kPaletteMax;
  std::vector<Box> boxes{make_box(list, 0, list.size())};
  boxes.reserve(target + 1);
  split_boxes(list, boxes, target);

  std::vector<Rgba> palette;
  if (transparency) palette.push_back(kTransparent);
  for (const Box& box : boxes) palette.push_back(box_mean(list, box));
  std::stable_sort(palette.begin(), palette.end(), palette_before);
  palette.erase(std::unique(palette.begin(), palette.end()), palette.end());

  std::size_t transparent_index = 0;
  for (std::size_t i = 0; i < palette.size(); ++i)
    if (channel(palette[i], 3) == 0) {
      transparent_index = i;
      break;
    }

  ColourTable nearest(4096);
  ByteBuffer indexes;
  indexes.reserve(pixels.size() / channels);
  for (std::size_t at = 0; at + channels <= pixels.size(); at += channels) {
    const std::uint8_t* p = pixels.data() + at;
    const std::uint8_t a = channels == 4 ? p[3] : 0xFF;
    if (a == 0) {
      indexes.push_back(static_cast<std::uint8_t>(transparent_index));
      continue;
    }
    const Rgba colour = pack_rgba(p[0], p[1], p[2], a);
    auto [memo, fresh] = nearest.try_insert(colour, 0);
    if (fresh) memo = nearest_entry(colour, palette, transparency ? transparent_index : palette.size());
    indexes.push_back(static_cast<std::uint8_t>(memo));
  }

  PngCandidate chosen = palette_candidate(indexes, width, height);
  if (allow_optimiser) {
    ByteBuffer optimised = compress_or_stop(chosen.filtered, true);
    if (optimised.size() < chosen.zlib.size()) chosen.zlib = std::move(optimised);
  }
  const PaletteChunks chunks = palette_chunks(palette);
  std::optional<ByteView> trns;
  if (!chunks.trns.empty()) trns = ByteView(chunks.trns);
  return write_png_container(width, height, 3, ByteView(chunks.plte), trns, chosen.zlib);
}

}  // namespace kav
