/*
 * Pins the 5-6-5 rounding and the palette order with hand-worked values, and compares the
 * division-free snap functions with the plain round-and-expand pair over the full channel range.
 * The rounding tests go from single channels to a whole buffer; the order tests go from pairs to a
 * sorted palette.
 */
#include "compiler/support/pixel.h"

#include <algorithm>
#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace kav {
namespace {

using Colour = std::array<std::uint8_t, 4>;

TEST(Rgb565Rounding, RoundsToNearestWhereTruncationWouldNot) {
  EXPECT_EQ(rgb565_value(255, 255, 255), 0xFFFF);
  EXPECT_EQ(rgb565_value(0, 0, 0), 0x0000);
  EXPECT_EQ(to_5bit(5), 1);  // 5 x 31 / 255 truncates to 0
  EXPECT_EQ(to_6bit(3), 1);
  // These are the last inputs that round down: 4 x 31 + 127 = 251 and 2 x 63 + 127 = 253, both
  // still under 255.
  EXPECT_EQ(to_5bit(4), 0);
  EXPECT_EQ(to_6bit(2), 0);
  EXPECT_EQ(rgb565_value(5, 3, 0), (1 << 11) | (1 << 5));
}

TEST(Rgb565Rounding, SnapsAsTheDeviceShowsTheColour) {
  struct Case {
    std::uint8_t in;
    std::uint8_t red_blue;
    std::uint8_t green;
  };
  // Input 5 reaches level 1 in both widths, but widening gives 1 << 3 = 8 for red and blue and 1
  // << 2 = 4 for green.
  const Case cases[] = {{0, 0, 0}, {255, 255, 255}, {4, 0, 4}, {5, 8, 4}, {2, 0, 0}, {3, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.in));
    EXPECT_EQ(snap_5bit(c.in), c.red_blue);
    EXPECT_EQ(snap_6bit(c.in), c.green);
  }
}

TEST(Rgb565Rounding, DivisionFreeFormAgreesForEveryChannelValue) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int v = 0; v < 256; ++v) {
    SCOPED_TRACE(v);
    const auto c = static_cast<std::uint8_t>(v);
    EXPECT_EQ(snap_5bit(c), from_5bit(to_5bit(c)));
    EXPECT_EQ(snap_6bit(c), from_6bit(to_6bit(c)));
  }
}

TEST(Rgb565Rounding, SnapKeepsAlphaAndPartialPixels) {
  // Two pixels and one spare byte. Blue 200 rounds to level 24, which widens to 192 | 6 = 198; the
  // alphas 0 and 17 and the spare 9 stay.
  std::vector<std::uint8_t> rgba{4, 2, 5, 0, 255, 3, 200, 17, 9};
  snap_rgba_to_rgb565(rgba);
  EXPECT_EQ(rgba, (std::vector<std::uint8_t>{0, 0, 8, 0, 255, 4, 198, 17, 9}));
}

TEST(PaletteOrder, AlphaThenLumaThenChannels) {
  struct Case {
    Colour before;
    Colour after;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {255, 255, 255, 128}},     // transparent first
      {{255, 255, 255, 128}, {0, 0, 0, 255}},   // then by alpha, whatever the colour
      {{0, 0, 255, 255}, {255, 0, 0, 255}},     // luma 2805 before 7650
      {{255, 0, 0, 255}, {0, 255, 0, 255}},     // 7650 before 15045
      {{0, 5, 0, 255}, {10, 0, 0, 255}},        // 295 before 300
      {{0, 0, 30, 255}, {11, 0, 0, 255}},       // equal luma 330: smaller R first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before) + " < " + ::testing::PrintToString(c.after));
    EXPECT_TRUE(palette_colour_less(c.before, c.after));
    EXPECT_FALSE(palette_colour_less(c.after, c.before));
  }
  // std::stable_sort requires a strict order, so a colour must not be less than itself.
  EXPECT_FALSE(palette_colour_less({1, 2, 3, 4}, {1, 2, 3, 4}));
}

TEST(PaletteOrder, SortsAPaletteTheSameWayFromAnyStart) {
  std::vector<Colour> palette{{0, 255, 0, 255}, {0, 0, 0, 0}, {255, 0, 0, 255},
                              {255, 255, 255, 128}, {0, 0, 255, 255}};
  const std::vector<Colour> want{{0, 0, 0, 0}, {255, 255, 255, 128}, {0, 0, 255, 255},
                                 {255, 0, 0, 255}, {0, 255, 0, 255}};
  std::stable_sort(palette.begin(), palette.end(),
                   [](const Colour& a, const Colour& b) { return palette_colour_less(a, b); });
  EXPECT_EQ(palette, want);
  // Starts again from the exact opposite order; with no ties between distinct colours, the result
  // cannot depend on the input order.
  std::reverse(palette.begin(), palette.end());
  std::stable_sort(palette.begin(), palette.end(),
                   [](const Colour& a, const Colour& b) { return palette_colour_less(a, b); });
  EXPECT_EQ(palette, want);
}

}  // namespace
}  // namespace kav
