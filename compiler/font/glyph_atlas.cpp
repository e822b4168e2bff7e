// Glyph atlas packing. Glyphs go onto shelves, tallest first, with one empty
// column between neighbours and one empty row between shelves (the runtime
// samples a glyph's rectangle exactly, and the gaps keep filtering from
// bleeding). The width starts at the smallest power of two that holds the
// widest glyph and the total area, and halving or doubling it is kept only
// when that wastes strictly less.

#include "compiler/font/glyph_atlas.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace kav {
namespace {

constexpr std::uint32_t kCoordinateLimit = 65535;  // a coordinate must stay below this

// Adds and checks that the result stays a usable 16-bit coordinate.
bool advance_coordinate(std::uint32_t& value, std::uint32_t by) {
  value += by;
  return value < kCoordinateLimit;
}

std::vector<std::uint32_t> packing_order(std::span<const RasterGlyph> glyphs) {
  std::vector<std::uint32_t> order(glyphs.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (glyphs[a].height != glyphs[b].height) return glyphs[a].height > glyphs[b].height;
    return glyphs[a].code_point < glyphs[b].code_point;
  });
  return order;
}

std::uint64_t layout_cost(const AtlasLayout& layout, std::uint32_t width) {
  return (static_cast<std::uint64_t>(layout.height) + 1) * width;
}

}  // namespace

std::optional<AtlasLayout> pack_glyph_atlas(std::span<const RasterGlyph> glyphs,
                                            std::uint16_t atlas_width) {
  AtlasLayout layout;
  layout.positions.assign(glyphs.size(), {0, 0});
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t shelf = 0;
  for (std::uint32_t index : packing_order(glyphs)) {
    const RasterGlyph& glyph = glyphs[index];
    if (glyph.width == 0 || glyph.height == 0) continue;
    std::uint32_t end = x;
    if (!advance_coordinate(end, glyph.width)) return std::nullopt;
    if (end >= atlas_width) {
      if (!advance_coordinate(y, shelf)) return std::nullopt;
      y += 1;
      x = 0;
      shelf = 0;
    }
    layout.positions[index] = {static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
    if (!advance_coordinate(x, glyph.width)) return std::nullopt;
    x += 1;
    shelf = std::max<std::uint32_t>(shelf, glyph.height);
  }
  std::uint32_t height = y;
  if (!advance_coordinate(height, shelf)) return std::nullopt;
  // One empty row closes the last shelf; 65535 itself still fits the field.
  layout.height = static_cast<std::uint16_t>(height + 1);
  return layout;
}

std::optional<GlyphAtlas> build_glyph_atlas(std::vector<RasterGlyph>& glyphs) {
  std::uint32_t widest = 0;
  std::uint64_t area = 0;
  for (const RasterGlyph& glyph : glyphs) {
    widest = std::max<std::uint32_t>(widest, glyph.width);
    area += (static_cast<std::uint64_t>(glyph.width) + 1) * (glyph.height + 1);
  }
  // The estimate is a 32-bit value; it saturates rather than wrapping to a small one.
  area = std::min<std::uint64_t>(area, UINT32_MAX);
  const auto doubled = [](std::uint32_t w) { return w >= 32768 ? 65535u : w * 2; };
  std::uint32_t initial = 64;
  while (initial <= widest && initial < 65535) initial = doubled(initial);
  while (static_cast<std::uint64_t>(initial) * initial < area && initial < 65535)
    initial = doubled(initial);

  auto best = pack_glyph_atlas(glyphs, static_cast<std::uint16_t>(initial));
  if (!best) return std::nullopt;
  std::uint32_t best_width = initial;
  const auto try_width = [&](std::uint32_t width) {
    auto candidate = pack_glyph_atlas(glyphs, static_cast<std::uint16_t>(width));
    if (candidate && layout_cost(*candidate, width) < layout_cost(*best, best_width)) {
      best = std::move(candidate);
      best_width = width;
    }
  };
  if (initial >= 128 && initial / 2 > widest) try_width(initial / 2);
  if (initial < 32768) try_width(initial * 2);

  GlyphAtlas atlas;
  atlas.width = static_cast<std::uint16_t>(best_width);
  atlas.height = best->height;
  atlas.pixels.assign(static_cast<std::size_t>(atlas.width) * atlas.height, 0);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    RasterGlyph& glyph = glyphs[i];
    std::tie(glyph.atlas_x, glyph.atlas_y) = best->positions[i];
    if (glyph.width == 0 || glyph.height == 0 || glyph.bitmap.size() < glyph.width * glyph.height)
      continue;
    for (std::size_t row = 0; row < glyph.height; ++row) {
      std::memcpy(&atlas.pixels[(glyph.atlas_y + row) * atlas.width + glyph.atlas_x],
                  &glyph.bitmap[row * glyph.width], glyph.width);
    }
  }
  return atlas;
}

}  // namespace kav
