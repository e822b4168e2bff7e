#include "compiler/font/glyph_atlas.h"

#include <vector>

#include <gtest/gtest.h>

namespace kav {
namespace {

// A glyph whose every pixel is `fill`, so the atlas shows where it went.
RasterGlyph box(std::uint32_t code_point, std::uint8_t width, std::uint8_t height,
                std::uint8_t fill = 0xFF) {
  RasterGlyph glyph;
  glyph.code_point = code_point;
  glyph.width = width;
  glyph.height = height;
  glyph.bitmap.assign(static_cast<std::size_t>(width) * height, fill);
  return glyph;
}

using Positions = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

TEST(PackGlyphAtlas, PlacesTallestFirstThenByCodePoint) {
  const std::vector<RasterGlyph> glyphs{box('a', 10, 8), box('b', 12, 14), box('c', 5, 8),
                                        box(' ', 0, 0), box('d', 20, 14)};
  const auto layout = pack_glyph_atlas(glyphs, 64);
  ASSERT_TRUE(layout.has_value());
  // One shelf: b, d (both 14 tall, by code point), then a and c; the space takes no room.
  EXPECT_EQ(layout->positions, (Positions{{34, 0}, {0, 0}, {45, 0}, {0, 0}, {13, 0}}));
  EXPECT_EQ(layout->height, 15);
}

TEST(PackGlyphAtlas, OpensAShelfWhenTheRightEdgeWouldBeTouched) {
  // 31 + 33 = 64 = the width: b must not end on the edge, so it opens a shelf
  // one row below a; c does not fit beside b and opens the next one.
  const std::vector<RasterGlyph> glyphs{box('a', 30, 10), box('b', 33, 6), box('c', 32, 6)};
  const auto layout = pack_glyph_atlas(glyphs, 64);
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->positions, (Positions{{0, 0}, {0, 11}, {0, 18}}));
  EXPECT_EQ(layout->height, 25);
  // A glyph that does not fit a fresh atlas opens a shelf at once (row 1).
  const std::vector<RasterGlyph> wide{box('w', 70, 3)};
  EXPECT_EQ(pack_glyph_atlas(wide, 64), (AtlasLayout{5, Positions{{0, 1}}}));
}

TEST(PackGlyphAtlas, FailsBeforeACoordinateReaches65535) {
  // Every 255-pixel glyph needs its own shelf of 256 rows in a narrow atlas.
  std::vector<RasterGlyph> glyphs;
  for (std::uint32_t i = 0; i < 255; ++i) glyphs.push_back(box(i, 255, 255, 0));
  const auto fits = pack_glyph_atlas(glyphs, 64);
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(fits->height, 65281);  // shelves from row 1, 256 rows each
  glyphs.push_back(box(300, 255, 255, 0));
  EXPECT_FALSE(pack_glyph_atlas(glyphs, 64).has_value());
}

TEST(BuildGlyphAtlas, OneGlyphKeepsTheFirstWidth) {
  std::vector<RasterGlyph> glyphs{box('A', 10, 12)};
  const auto atlas = build_glyph_atlas(glyphs);
  ASSERT_TRUE(atlas.has_value());
  EXPECT_EQ(atlas->width, 64);  // 64 > 10 and 64 * 64 >= 11 * 13; 128 costs more
  EXPECT_EQ(atlas->height, 13);
  EXPECT_EQ(glyphs[0].atlas_x, 0);
  EXPECT_EQ(glyphs[0].atlas_y, 0);
  ASSERT_EQ(atlas->pixels.size(), 64u * 13u);
  for (std::size_t y = 0; y < 13; ++y) {
    for (std::size_t x = 0; x < 64; ++x) {
      SCOPED_TRACE(y * 64 + x);
      EXPECT_EQ(atlas->pixels[y * 64 + x], x < 10 && y < 12 ? 0xFF : 0);
    }
  }
}

std::vector<RasterGlyph> boxes(std::uint32_t count, std::uint8_t size) {
  std::vector<RasterGlyph> glyphs;
  for (std::uint32_t i = 0; i < count; ++i) glyphs.push_back(box(i, size, size));
  return glyphs;
}

TEST(BuildGlyphAtlas, ChoosesTheWidthThatWastesLeast) {
  struct Case {
    std::string name;
    std::vector<RasterGlyph> glyphs;
    std::uint16_t want_width;
    std::uint16_t want_height;
  };
  std::vector<RasterGlyph> wide_and_small = boxes(20, 8);
  wide_and_small.push_back(box(0x1000, 130, 9));
  const Case cases[] = {
      // 64 is not above the widest glyph; half of 128 is not either.
      {"a glyph as wide as 64", {box('W', 64, 10)}, 128, 11},
      {"a glyph one narrower than 64", {box('W', 63, 10)}, 64, 11},
      // 20 x 71 x 71 = 100820 needs 512; at 256 the atlas costs 498 x 256 =
      // 127488, at 512 214 x 512 = 109568, at 1024 143 x 1024 = 146432.
      {"the area decides", boxes(20, 70), 512, 213},
      // 100 x 21 x 21 = 44100 asks for 256 (cost 190 x 256 = 48640), but 128
      // costs 358 x 128 = 45824 and 512 costs 106 x 512 = 54272.
      {"half the width wastes less", boxes(100, 20), 128, 357},
      // The widest glyph (130) sets 256; 128 would be narrower than it.
      {"half is never narrower than the widest glyph", wide_and_small, 256, 19},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    const auto atlas = build_glyph_atlas(c.glyphs);
    ASSERT_TRUE(atlas.has_value());
    EXPECT_EQ(atlas->width, c.want_width);
    EXPECT_EQ(atlas->height, c.want_height);
  }
}

TEST(BuildGlyphAtlas, EmptyGlyphsTakeNoRoomButCountInTheArea) {
  std::vector<RasterGlyph> glyphs{box(' ', 0, 0), box('.', 2, 2), box(0xA0, 0, 0)};
  const auto atlas = build_glyph_atlas(glyphs);
  ASSERT_TRUE(atlas.has_value());
  EXPECT_EQ(atlas->width, 64);
  EXPECT_EQ(atlas->height, 3);
  for (const RasterGlyph& g : glyphs) {
    EXPECT_EQ(g.atlas_x, 0);
    EXPECT_EQ(g.atlas_y, 0);
  }
}

TEST(BuildGlyphAtlas, CopiesEveryBitmapToItsPlace) {
  std::vector<RasterGlyph> glyphs;
  for (std::uint32_t i = 0; i < 30; ++i)
    glyphs.push_back(box(0x41 + i, static_cast<std::uint8_t>(3 + i % 7),
                         static_cast<std::uint8_t>(4 + i % 5), static_cast<std::uint8_t>(i + 1)));
  const auto atlas = build_glyph_atlas(glyphs);
  ASSERT_TRUE(atlas.has_value());
  std::vector<std::uint8_t> expected(atlas->pixels.size(), 0);
  for (const RasterGlyph& g : glyphs) {
    ASSERT_LT(g.atlas_x + g.width, atlas->width);  // never touches the right edge
    ASSERT_LT(g.atlas_y + g.height, atlas->height);  // one empty row at the bottom
    for (std::size_t y = 0; y < g.height; ++y) {
      for (std::size_t x = 0; x < g.width; ++x) {
        std::uint8_t& pixel = expected[(g.atlas_y + y) * atlas->width + g.atlas_x + x];
        ASSERT_EQ(pixel, 0) << "glyphs overlap";
        pixel = g.bitmap[y * g.width + x];
      }
    }
  }
  EXPECT_EQ(atlas->pixels, expected);
}

TEST(BuildGlyphAtlas, RefusesAPackThatNeeds64KRows) {
  // 65535 glyphs of 255 x 255 pixels: even 65535 columns hold only 255 a shelf.
  std::vector<RasterGlyph> glyphs(65535);
  for (std::uint32_t i = 0; i < glyphs.size(); ++i) {
    glyphs[i].code_point = i;
    glyphs[i].width = 255;
    glyphs[i].height = 255;
  }
  EXPECT_FALSE(build_glyph_atlas(glyphs).has_value());
}

}  // namespace
}  // namespace kav
