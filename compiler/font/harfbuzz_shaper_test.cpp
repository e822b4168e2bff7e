/*
 * Shapes short texts through a ShapingContext and checks the glyph ids and pixel advances it
 * returns. Each test wraps font bytes in a shared buffer, hands that to the context and reads the
 * result from a vector the caller owns.
 */
#include "compiler/font/shaping_context.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/filesystem/fingerprint.h"
#include "compiler/font/font_test_support.h"

namespace kav {
namespace {

std::shared_ptr<const SharedFileBuffer> buffer_of(const std::string& bytes) {
  auto buffer = std::make_shared<SharedFileBuffer>();
  buffer->bytes.assign(bytes.begin(), bytes.end());
  return buffer;
}

TEST(ShapingContext, ShapesInDesignUnitsScaledToPixels) {
  testing::TestFontSpec spec;
  spec.units_per_em = 2000;
  // One unit is 16 / 2000 = 0.008 pixels, so 1250 gives 10, 333 gives 2.664 and 500 gives 4, with
  // no rounding to whole pixels.
  spec.glyphs = {{0, 0, 0, 0, 500}, {0, 0, 100, 100, 1250}, {0, 0, 100, 100, 333}};
  spec.cmap = {{'A', 1}, {'B', 2}};
  auto context = make_shaping_context(buffer_of(testing::build_test_font(spec)));
  std::vector<ShapedGlyph> out;
  context->shape("ABC", 16, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].glyph_id, 1u);
  EXPECT_DOUBLE_EQ(out[0].advance, 10.0);
  EXPECT_EQ(out[1].glyph_id, 2u);
  EXPECT_DOUBLE_EQ(out[1].advance, 2.664);
  EXPECT_EQ(out[2].glyph_id, 0u);  // no glyph: the font's glyph 0 and its advance
  EXPECT_DOUBLE_EQ(out[2].advance, 4.0);
  EXPECT_DOUBLE_EQ(out[2].x_offset, 0.0);
  // Empty text still clears the three glyphs left in `out`.
  context->shape("", 16, out);
  EXPECT_TRUE(out.empty());
}

TEST(ShapingContext, KeepsLigaturesApart) {
  auto context = make_shaping_context(buffer_of([] {
    std::ifstream in(testing::kDejaVuSans, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }()));
  std::vector<ShapedGlyph> out;
  // With ligatures on, the font could join these two letters into one glyph.
  context->shape("fi", 24, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NE(out[0].glyph_id, out[1].glyph_id);
}

TEST(ShapingContext, ShapesNothingUsefulButSafelyWithDataThatIsNoFont) {
  auto context = make_shaping_context(buffer_of("not a font"));
  std::vector<ShapedGlyph> out;
  context->shape("abc\xFF", 12, out);
  // The number of glyphs is left open; whatever comes back must be glyph 0.
  for (const ShapedGlyph& g : out) EXPECT_EQ(g.glyph_id, 0u);
}

}  // namespace
}  // namespace kav
