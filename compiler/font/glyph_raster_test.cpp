#include "compiler/font/glyph_raster.h"

#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/font/font_test_support.h"

namespace kav {
namespace {

using testing::build_test_font;
using testing::TestFontSpec;

// The span only points into `text`, so the string has to outlive it; the tests declare the font
// string before the scaler, which is therefore destroyed first.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(FallbackBoxGlyph, IsAnOutlinedRectangleOfHalfTheSize) {
  struct Case {
    std::uint16_t size;
    std::uint8_t width;
    std::uint8_t height;
  };
  // Width is half the size, or 3 while that half is below 4; height is the size itself, or 3 below
  // 4. Both stop at 127, which keeps bearing_y within a signed byte. Size 7 halves to 3, size 8 to
  // 4, and 1000 to 500, which is cut to 127.
  const Case cases[] = {{16, 8, 16}, {5, 3, 5}, {255, 127, 127}, {7, 3, 7},
                        {8, 4, 8},   {3, 3, 3}, {0, 3, 3},       {1000, 127, 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const RasterGlyph box = fallback_box_glyph(c.size);
    EXPECT_EQ(box.code_point, 0x3Fu);
    EXPECT_EQ(box.width, c.width);
    EXPECT_EQ(box.height, c.height);
    EXPECT_EQ(box.bearing_x, 0);
    EXPECT_EQ(box.bearing_y, c.height);
    EXPECT_EQ(box.top, c.height);
    // Holds at every size here, because neither the height nor the advance (at most 128) is cut
    // when stored in its byte.
    EXPECT_TRUE(glyph_record_places(box));
    EXPECT_EQ(box.advance, c.width + 1);
    EXPECT_EQ(box.atlas_x, 0);
    ASSERT_EQ(box.bitmap.size(), static_cast<std::size_t>(c.width) * c.height);
  }
  const RasterGlyph box = fallback_box_glyph(10);  // 5 x 10
  const std::vector<std::uint8_t> want{
      255, 255, 255, 255, 255,  //
      255, 0,   0,   0,   255,  //
      255, 0,   0,   0,   255,  //
      255, 0,   0,   0,   255,  //
      255, 0,   0,   0,   255,  //
      255, 0,   0,   0,   255,  //
      255, 0,   0,   0,   255,  //
      255, 0,   0,   0,   255,  //
      255, 0,   0,   0,   255,  //
      255, 255, 255, 255, 255,
  };
  EXPECT_EQ(box.bitmap, want);
}

// Glyph 1: a 10 x 14 pixel block at 20 px (50 design units a pixel), one
// pixel right of the pen and two below the baseline; glyph 2: a space.
TestFontSpec block_font() {
  // Each entry gives left, bottom, right, top and advance in design units; glyph 0 stays empty.
  // The block is (550 - 50) / 50 = 10 pixels wide and (600 + 100) / 50 = 14 tall.
  TestFontSpec spec;
  spec.glyphs = {{}, {50, -100, 550, 600, 600}, {0, 0, 0, 0, 250}};
  spec.cmap = {{' ', 2}, {'A', 1}};
  return spec;
}

TEST(RasterizeGlyphA8, RendersCoverageWithBearingsAndAdvance) {
  const std::string font = build_test_font(block_font());
  auto scaler = FontScaler::open(bytes_of(font));
  ASSERT_TRUE(scaler.has_value());
  scaler->set_pixel_size(20);
  // The glyph is scaled by the size set on the scaler; the 20 passed here, like the path, is used
  // only to describe an error.
  const auto glyph = rasterize_glyph_a8(*scaler, "t.ttf", 20, 'A', 1);
  ASSERT_TRUE(glyph.has_value()) << glyph.error().message();
  RasterGlyph want;
  want.code_point = 'A';
  want.width = 10;
  want.height = 14;
  want.bearing_x = 1;
  want.bearing_y = 12;
  want.advance = 12;
  want.left = 1;
  want.top = 12;
  want.pen_advance = 12;
  want.bitmap.assign(140, 255);
  EXPECT_EQ(*glyph, want);
  EXPECT_TRUE(glyph_record_places(*glyph));
}

TEST(RasterizeGlyphA8, ASpaceIsAnEmptyGlyphWithItsAdvance) {
  const std::string font = build_test_font(block_font());
  auto scaler = FontScaler::open(bytes_of(font));
  ASSERT_TRUE(scaler.has_value());
  scaler->set_pixel_size(20);
  const auto glyph = rasterize_glyph_a8(*scaler, "t.ttf", 20, ' ', 2);
  ASSERT_TRUE(glyph.has_value());
  // Without coverage the function returns after setting the advance but before any size or offset,
  // so 250 / 50 = 5 is the only measure that is not 0.
  RasterGlyph want;
  want.code_point = ' ';
  want.advance = 5;
  want.pen_advance = 5;
  EXPECT_EQ(*glyph, want);
}

// The record's bytes are clamped; where the glyph stands and how far it moves the pen are
// kept whole for the glyph runs.
TEST(RasterizeGlyphA8, ClampsBearingsAndAdvanceToTheirBytes) {
  TestFontSpec spec;
  // At 200 px (5 units a pixel): 40 pixels wide, 300 px right of the pen, 300 px advance;
  // 'W' stands within the record's bytes and advances 260 px.
  spec.glyphs = {{}, {1500, 1000, 1700, 1200, 1500}, {-1000, -1200, -900, -1000, 0}, {50, 0, 1250, 500, 1300}};
  spec.cmap = {{'A', 1}, {'B', 2}, {'W', 3}};
  const std::string font = build_test_font(spec);
  auto scaler = FontScaler::open(bytes_of(font));
  ASSERT_TRUE(scaler.has_value());
  scaler->set_pixel_size(200);
  struct Case {
    char32_t character;
    std::uint32_t glyph;
    int bearing_x, bearing_y, advance;  // the record's bytes
    int left, top, pen_advance;         // what the runs carry
  };
  // A's left edge, 1500 / 5 = 300, is cut to 127 and its advance of 300 to 255; B's edges at -200
  // become -128. W's offsets fit, so its advance of 1300 / 5 = 260 is all that makes
  // glyph_record_places false.
  const Case cases[] = {
      {'A', 1, 127, 127, 255, 300, 240, 300},
      {'B', 2, -128, -128, 0, -200, -200, 0},
      {'W', 3, 10, 100, 255, 10, 100, 260},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.character));
    const auto glyph = rasterize_glyph_a8(*scaler, "t.ttf", 200, c.character, c.glyph);
    ASSERT_TRUE(glyph.has_value());
    EXPECT_EQ(glyph->bearing_x, c.bearing_x);
    EXPECT_EQ(glyph->bearing_y, c.bearing_y);
    EXPECT_EQ(glyph->advance, c.advance);
    EXPECT_EQ(glyph->left, c.left);
    EXPECT_EQ(glyph->top, c.top);
    EXPECT_EQ(glyph->pen_advance, c.pen_advance);
    EXPECT_FALSE(glyph_record_places(*glyph));
  }
  EXPECT_EQ(rasterize_glyph_a8(*scaler, "t.ttf", 200, 'A', 1)->width, 40);
  EXPECT_EQ(rasterize_glyph_a8(*scaler, "t.ttf", 200, 'W', 3)->width, 240);
}

TEST(RasterizeGlyphA8, RefusesGlyphsLargerThan255Pixels) {
  TestFontSpec spec;
  // At 510 px, 500 units make exactly 255 pixels, while 520 make 265.2, so glyph 2 is too large in
  // width alone.
  spec.glyphs = {{}, {0, 0, 500, 500, 500}, {0, 0, 520, 100, 500}};
  spec.cmap = {{'A', 1}, {0xE9, 2}};
  const std::string font = build_test_font(spec);
  auto scaler = FontScaler::open(bytes_of(font));
  ASSERT_TRUE(scaler.has_value());
  scaler->set_pixel_size(510);  // glyph 1 is exactly 255 x 255 pixels
  const auto fits = rasterize_glyph_a8(*scaler, "t.ttf", 510, 'A', 1);
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(fits->width, 255);
  EXPECT_EQ(fits->height, 255);
  const auto wide = rasterize_glyph_a8(*scaler, "fonts/t.ttf", 510, 0xE9, 2);
  ASSERT_FALSE(wide.has_value());
  EXPECT_EQ(wide.error().message(), "fonts/t.ttf @510px: U+00E9 exceeds 255px glyph limit");
  // At the largest size a glyph is refused before it is rendered at all.
  scaler->set_pixel_size(65535);
  const auto huge = rasterize_glyph_a8(*scaler, "fonts/t.ttf", 65535, 'A', 1);
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error(), (FontError{FontError::GlyphTooLarge{"fonts/t.ttf", 65535, 'A'}}));
}

TEST(FontScaler, OpensOnlyFonts) {
  EXPECT_FALSE(FontScaler::open({}).has_value());
  const std::string text = "this is not a font, just some text that is long enough";
  EXPECT_FALSE(FontScaler::open(bytes_of(text)).has_value());
  const std::string font = build_test_font(block_font());
  // Twelve bytes hold just the header of a TrueType file, without the table records that follow
  // it.
  EXPECT_FALSE(FontScaler::open(bytes_of(font).first(12)).has_value());
  const auto scaler = FontScaler::open(bytes_of(font));
  ASSERT_TRUE(scaler.has_value());
  EXPECT_EQ(scaler->units_per_em(), 1000);
  EXPECT_EQ(scaler->ascender(), 800);
  EXPECT_EQ(scaler->descender(), 200);
  EXPECT_EQ(scaler->glyph_for('A'), 1u);
  // A character outside the map yields glyph 0, not an error.
  EXPECT_EQ(scaler->glyph_for('B'), 0u);
  EXPECT_FALSE(scaler->is_symbol_map());
}

TEST(FontScaler, ReadsSymbolMaps) {
  TestFontSpec spec = block_font();
  // Symbol fonts keep their characters in the private use area from U+F000, so 'A' (0x41) is
  // looked up at 0xF041.
  spec.cmap = {{0xF041, 1}};
  spec.symbol = true;
  const std::string font = build_test_font(spec);
  const auto scaler = FontScaler::open(bytes_of(font));
  ASSERT_TRUE(scaler.has_value());
  EXPECT_TRUE(scaler->is_symbol_map());
  EXPECT_EQ(scaler->glyph_for(0xF041), 1u);
}

TEST(FontScaler, SizeZeroRendersNothing) {
  const std::string font = build_test_font(block_font());
  auto scaler = FontScaler::open(bytes_of(font));
  ASSERT_TRUE(scaler.has_value());
  scaler->set_pixel_size(0);
  // Glyph 1 has an outline and an advance of 600 units, so the empty result comes from the size
  // alone.
  const ScaledGlyph glyph = scaler->render(1, 255);
  EXPECT_EQ(glyph.advance, 0);
  EXPECT_TRUE(glyph.coverage.empty());
  EXPECT_FALSE(glyph.oversized);
}

}  // namespace
}  // namespace kav
