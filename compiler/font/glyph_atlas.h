#pragma once
// Private to compiler/font/: shelf packing of a pack's glyphs into one 8-bit
// coverage atlas, choosing the width that wastes least among three candidates.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compiler/font/font.h"

namespace kav {

/// One packing attempt: the atlas height and one position per glyph, in input order.
struct AtlasLayout {
  std::uint16_t height = 0;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> positions;  ///< (x, y)
  friend bool operator==(const AtlasLayout&, const AtlasLayout&) = default;
};

/// Shelves of glyphs, tallest first, one empty pixel between glyphs and
/// shelves; none when a coordinate would reach 65535.
[[nodiscard]] std::optional<AtlasLayout> pack_glyph_atlas(std::span<const RasterGlyph> glyphs,
                                                          std::uint16_t atlas_width);

/// The atlas of the chosen layout, with atlas_x/atlas_y of every glyph set.
struct GlyphAtlas {
  std::vector<std::uint8_t> pixels;  ///< width x height bytes, row-major
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

/// Packs `glyphs` (at least one) and copies their bitmaps; none when no
/// layout exists (the atlas would need 64K rows).
[[nodiscard]] std::optional<GlyphAtlas> build_glyph_atlas(std::vector<RasterGlyph>& glyphs);

}  // namespace kav
