// Single glyphs of a pack: what the scaler renders, cut to what a glyph
// record can hold (255 pixels each way, bearings in a signed byte, advance in
// an unsigned byte) while the offsets where it stands and its advance are kept
// whole for the glyph runs, and the fallback box.

#include "compiler/font/glyph_raster.h"

#include <algorithm>
#include <cmath>

#include "compiler/support/number.h"

namespace kav {
namespace {

constexpr std::uint32_t kMaxGlyphExtent = 255;

std::int8_t clamp_bearing(std::int32_t value) {
  return static_cast<std::int8_t>(std::clamp<std::int32_t>(value, -128, 127));
}

std::int32_t whole_advance(double advance) {
  // Negative and not-a-number advances count as 0.
  return std::max<std::int32_t>(round_to<std::int32_t>(advance), 0);
}

}  // namespace

FontResult<RasterGlyph> rasterize_glyph_a8(FontScaler& scaler,
                                           const std::filesystem::path& font_path,
                                           std::uint16_t pixel_size, std::uint32_t code_point,
                                           std::uint32_t glyph_id) {
  ScaledGlyph scaled = scaler.render(glyph_id, kMaxGlyphExtent);
  RasterGlyph glyph;
  glyph.code_point = code_point;
  glyph.pen_advance = whole_advance(scaled.advance);
  glyph.advance = static_cast<std::uint8_t>(std::min<std::int32_t>(glyph.pen_advance, 255));
  if (scaled.oversized)
    return std::unexpected(FontError{FontError::GlyphTooLarge{font_path, pixel_size, code_point}});
  if (scaled.coverage.empty() || scaled.width == 0 || scaled.height == 0) return glyph;
  glyph.bitmap = std::move(scaled.coverage);
  glyph.width = static_cast<std::uint8_t>(scaled.width);
  glyph.height = static_cast<std::uint8_t>(scaled.height);
  glyph.left = scaled.left;
  glyph.top = scaled.top;
  glyph.bearing_x = clamp_bearing(scaled.left);
  glyph.bearing_y = clamp_bearing(scaled.top);
  return glyph;
}

bool glyph_record_places(const RasterGlyph& glyph) {
  return glyph.left == glyph.bearing_x && glyph.top == glyph.bearing_y && glyph.pen_advance == glyph.advance;
}

RasterGlyph fallback_box_glyph(std::uint16_t pixel_size) {
  const std::uint32_t half = pixel_size / 2u;
  const std::uint32_t width = half < 4 ? 3 : std::min<std::uint32_t>(half, 127);
  const std::uint32_t height = pixel_size < 4 ? 3 : std::min<std::uint32_t>(pixel_size, 127);
  RasterGlyph box;
  box.code_point = U'?';
  box.width = static_cast<std::uint8_t>(width);
  box.height = static_cast<std::uint8_t>(height);
  box.top = static_cast<std::int32_t>(height);
  box.bearing_y = static_cast<std::int8_t>(height);
  box.advance = static_cast<std::uint8_t>(width + 1);
  box.pen_advance = box.advance;
  box.bitmap.assign(width * height, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool edge = y == 0 || y + 1 == height || x == 0 || x + 1 == width;
      box.bitmap[y * width + x] = edge ? 255 : 0;
    }
  }
  return box;
}

}  // namespace kav
