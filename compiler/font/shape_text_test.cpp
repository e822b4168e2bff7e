#include "compiler/font/font.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fs_test_support.h"
#include "compiler/font/font_test_support.h"

namespace kav {
namespace {

using testing::build_test_font;
using testing::kDejaVuSans;
using testing::TestFontSpec;

class ShapeTextRun : public ::testing::Test {
 protected:
  // A pack of `font` at `size` with the characters of `charset`.
  const RasterizedFontPack& pack(const std::filesystem::path& font, std::uint16_t size,
                                 std::string_view charset) {
    auto key = register_font_pack_text(set_, font, size, charset, std::nullopt, std::nullopt, false);
    EXPECT_TRUE(key.has_value());
    const auto done = rasterize_font_packs(set_, 16, FileReads(), nullptr);
    EXPECT_TRUE(done.has_value()) << done.error().message();
    return font_for_pack(set_, *key);
  }

  // Block font: "A" is a 10 x 14 block one pixel right of the pen at 20 px,
  // advance 12; "?" a 5 x 10 block, advance 6; glyph 0 advances 14.
  const RasterizedFontPack& block_pack(std::string_view charset) {
    TestFontSpec spec;
    spec.glyphs = {{0, 0, 0, 0, 700}, {50, -100, 550, 600, 600}, {0, 0, 250, 500, 300}};
    spec.cmap = {{'?', 2}, {'A', 1}};
    return pack(dir_.write("block.ttf", build_test_font(spec)), 20, charset);
  }

  std::uint16_t index_of(const RasterizedFontPack& p, char32_t c) { return p.cmap->at(c); }

  FontPackSet set_;
  testing::TempDir dir_;
};

TEST_F(ShapeTextRun, AnEmptyTextHasNothing) {
  const ShapedRun run = shape_text_run(block_pack("A"), "");
  EXPECT_TRUE(run.glyphs.empty());
  EXPECT_FALSE(run.ink_bounds.has_value());
  EXPECT_EQ(run.advance, 0);
}

TEST_F(ShapeTextRun, PlacesEachGlyphAtItsPenAndBearing) {
  const RasterizedFontPack& p = block_pack("A");
  const ShapedRun run = shape_text_run(p, "AA");
  const std::uint16_t a = index_of(p, 'A');
  EXPECT_EQ(run.glyphs, (std::vector<PositionedGlyph>{{a, 1, -12}, {a, 13, -12}}));
  EXPECT_EQ(run.ink_bounds, (InkBounds{1, -12, 23, 2}));
  EXPECT_EQ(run.advance, 24);
}

TEST_F(ShapeTextRun, AMissingCharacterDrawsTheFallbackWithTheFontsOwnAdvance) {
  const RasterizedFontPack& p = block_pack("AB");
  const ShapedRun run = shape_text_run(p, "BA");
  const std::uint16_t question = index_of(p, '?');
  EXPECT_EQ(p.fallback_glyph, question);
  // "B" has no glyph: the "?" block is drawn, the pen moves by glyph 0's 14 px.
  EXPECT_EQ(run.glyphs, (std::vector<PositionedGlyph>{{question, 0, -10}, {index_of(p, 'A'), 15, -12}}));
  EXPECT_EQ(run.advance, 26);
}

TEST_F(ShapeTextRun, ClampsFarPositionsButNotTheInkBounds) {
  const RasterizedFontPack& p = block_pack("A");
  const ShapedRun run = shape_text_run(p, std::string(3000, 'A'));
  ASSERT_EQ(run.glyphs.size(), 3000u);
  EXPECT_EQ(run.glyphs[2730].x, 1 + 2730 * 12);
  EXPECT_EQ(run.glyphs[2731].x, 32767);  // 32773 would pass the 16-bit range
  EXPECT_EQ(run.glyphs.back().x, 32767);
  EXPECT_EQ(run.ink_bounds, (InkBounds{1, -12, 1 + 2999 * 12 + 10, 2}));
  EXPECT_EQ(run.advance, 36000);
}

// At 200 px (5 design units a pixel) "H" stands 180 px above the baseline and "x" starts
// 150 px left of its pen: neither offset fits the glyph record's byte, and the run carries
// both, so each glyph's foot stands on the baseline and its left side where the font puts it.
TEST_F(ShapeTextRun, PlacesAGlyphWhereItStandsWhenItsRecordCannotSay) {
  TestFontSpec spec;
  spec.glyphs = {{0, 0, 0, 0, 600}, {50, 0, 550, 900, 600}, {-750, 0, -250, 500, 600}};
  spec.cmap = {{'H', 1}, {'x', 2}};
  const RasterizedFontPack& p = pack(dir_.write("tall.ttf", build_test_font(spec)), 200, "Hx");
  const std::uint16_t h = index_of(p, 'H');
  const std::uint16_t x = index_of(p, 'x');
  EXPECT_EQ((*p.glyphs)[h].bearing_y, 127);  // the record keeps its clamped byte
  EXPECT_EQ((*p.glyphs)[x].bearing_x, -128);
  const ShapedRun run = shape_text_run(p, "Hx");
  EXPECT_EQ(run.glyphs, (std::vector<PositionedGlyph>{{h, 10, -180}, {x, 120 - 150, -100}}));
  EXPECT_EQ(run.ink_bounds, (InkBounds{-30, -180, 110, 0}));
  for (const PositionedGlyph& g : run.glyphs) EXPECT_EQ(g.y + (*p.glyphs)[g.glyph_index].height, 0);
}

TEST_F(ShapeTextRun, MeasuresLatinText) {
  const RasterizedFontPack& p = pack(kDejaVuSans, 24, "Hello fi");
  // Advances of 1540, 1260, 569, 569 and 1253 units at 24 px per 2048,
  // each rounded: 18 + 15 + 7 + 7 + 15.
  const ShapedRun hello = shape_text_run(p, "Hello");
  ASSERT_EQ(hello.glyphs.size(), 5u);
  EXPECT_EQ(hello.advance, 62);
  const std::vector<RasterGlyph>& glyphs = *p.glyphs;
  const std::int32_t pens[] = {0, 18, 33, 40, 47};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const RasterGlyph& g = glyphs[hello.glyphs[i].glyph_index];
    EXPECT_EQ(g.code_point, static_cast<std::uint32_t>("Hello"[i]));
    EXPECT_EQ(hello.glyphs[i].x, pens[i] + g.left);
    EXPECT_EQ(hello.glyphs[i].y, -g.top);
  }
  // The ink reaches from H's stem to o's right side, and up to the "l" (1556 units: 18.2 px).
  ASSERT_TRUE(hello.ink_bounds.has_value());
  const RasterGlyph& o = glyphs[hello.glyphs[4].glyph_index];
  EXPECT_EQ(hello.ink_bounds->min_x, glyphs[hello.glyphs[0].glyph_index].bearing_x);
  EXPECT_EQ(hello.ink_bounds->max_x, 47 + o.bearing_x + o.width);
  EXPECT_EQ(hello.ink_bounds->min_y, -glyphs[index_of(p, 'l')].bearing_y);
  EXPECT_LE(hello.ink_bounds->min_y, -18);

  // No ligature glyph: "fi" stays two glyphs, f and i.
  const ShapedRun fi = shape_text_run(p, "fi");
  ASSERT_EQ(fi.glyphs.size(), 2u);
  EXPECT_EQ(fi.glyphs[0].glyph_index, index_of(p, 'f'));
  EXPECT_EQ(fi.glyphs[1].glyph_index, index_of(p, 'i'));

  // Spaces advance without ink: 651 units is 7.6 px, rounded to 8.
  const ShapedRun spaces = shape_text_run(p, "   ");
  EXPECT_EQ(spaces.glyphs.size(), 3u);
  EXPECT_FALSE(spaces.ink_bounds.has_value());
  EXPECT_EQ(spaces.advance, 24);
}

TEST_F(ShapeTextRun, ShapesArabicInVisualOrder) {
  const std::string salam = "\u0633\u0644\u0627\u0645";
  const RasterizedFontPack& p = pack(kDejaVuSans, 20, salam);
  const ShapedRun run = shape_text_run(p, salam);
  // Meem (isolated), lam-alef (final), seen (initial), left to right.
  ASSERT_EQ(run.glyphs.size(), 3u);
  EXPECT_EQ(run.glyphs[0].glyph_index, index_of(p, 0xFEE1));
  EXPECT_EQ(run.glyphs[1].glyph_index, index_of(p, 0xFEFC));
  EXPECT_EQ(run.glyphs[2].glyph_index, index_of(p, 0xFEB3));
  EXPECT_LT(run.glyphs[0].x, run.glyphs[1].x);
  EXPECT_LT(run.glyphs[1].x, run.glyphs[2].x);
  std::int32_t sum = 0;
  for (const PositionedGlyph& g : run.glyphs) sum += (*p.glyphs)[g.glyph_index].advance;
  EXPECT_EQ(run.advance, sum);
}

TEST_F(ShapeTextRun, ReordersHebrewWithDigits) {
  const std::string text = "\u05D0\u05D1 12";
  const RasterizedFontPack& p = pack(kDejaVuSans, 20, text);
  const ShapedRun run = shape_text_run(p, text);
  ASSERT_EQ(run.glyphs.size(), 5u);
  const char32_t visual[] = {'1', '2', ' ', 0x05D1, 0x05D0};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.glyphs[i].glyph_index, index_of(p, visual[i]));
    if (i > 0) {
      EXPECT_GT(run.glyphs[i].x, run.glyphs[i - 1].x);
    }
  }
}

TEST_F(ShapeTextRun, ToleratesAnyText) {
  const RasterizedFontPack& p = block_pack("A");
  for (const char* text : {"\xFF\xFE", "A\x01\x02\t\r", "\xED\xA0\x80", "\u200F\u200E"}) {
    SCOPED_TRACE(text);
    const ShapedRun run = shape_text_run(p, text);
    for (const PositionedGlyph& g : run.glyphs) EXPECT_LT(g.glyph_index, p.glyphs->size());
  }
}

TEST_F(ShapeTextRun, RefusesReentrantUse) {
  const RasterizedFontPack& p = block_pack("A");
  p.font.in_use = true;
  EXPECT_DEATH(static_cast<void>(shape_text_run(p, "A")), "");
  p.font.in_use = false;
  EXPECT_EQ(shape_text_run(p, "A").glyphs.size(), 1u);
}

}  // namespace
}  // namespace kav
