#pragma once
// Private to compiler/font/: one glyph rendered for a pack, and the box that
// stands in for "?" when the font has none.

#include <cstdint>
#include <filesystem>

#include "compiler/font/font.h"
#include "compiler/font/font_scaler.h"

namespace kav {

/// Glyph `glyph_id` of the scaler's font, rendered for `code_point`. Fails
/// with GlyphTooLarge when its image is wider or taller than 255 pixels.
[[nodiscard]] FontResult<RasterGlyph> rasterize_glyph_a8(FontScaler& scaler,
                                                         const std::filesystem::path& font_path,
                                                         std::uint16_t pixel_size,
                                                         std::uint32_t code_point,
                                                         std::uint32_t glyph_id);

/// An outlined rectangle about half as wide as the size and as tall, for
/// code point U+003F in a font without "?".
[[nodiscard]] RasterGlyph fallback_box_glyph(std::uint16_t pixel_size);

}  // namespace kav
