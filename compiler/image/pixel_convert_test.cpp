/*
 * Checks the pixel conversions, predicates, dithering and resizing on pictures small enough to
 * work out by hand, mostly against exact bytes. The conversion tests compare whole results, so
 * stride, plane offset, codes and padding are pinned along with the pixels. The dither tests check
 * both the returned count and the buffer, because a count of zero promises an unchanged picture.
 * Several functions work in place, so those tests keep a copy or write out the expected bytes.
 */
#include <gtest/gtest.h>

#include "compiler/image/image.h"
#include "compiler/image/image_fixtures.h"

namespace kav {
namespace {

using testing::Bytes;

Bytes greys(std::initializer_list<int> values, int alpha = 255) {
  Bytes out;
  for (int v : values) {
    const auto c = static_cast<std::uint8_t>(v);
    out.insert(out.end(), {c, c, c, static_cast<std::uint8_t>(alpha)});
  }
  return out;
}

TEST(ConvertPixels, NativeLayoutsAndCodes) {
  // Red, green, half-transparent blue.
  const Bytes rgba{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128};
  struct Case {
    std::string name;
    ConvertedPixels got;
    ConvertedPixels want;
  };
  // The four numbers before the bytes are stride, aux, pixel format code and alpha mode code.
  // Trailing zeros are row padding: 6 colour bytes grow to 8 at alignment 4, and 12 grow to 16 at
  // alignment 16.
  const Case cases[] = {
      {"rgb565", convert_rgb565(rgba, 3, 1, false, 4),
       {8, 0, 0, 0, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0}}},
      {"rgb565_a8", convert_rgb565(rgba, 3, 1, true, 4),
       {8, 8, 7, 3, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0, 255, 255, 128}}},
      {"rgb888", convert_rgb888(rgba, 3, 1, false, 4),
       {12, 0, 1, 0, {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}}},
      {"rgb888 with alpha", convert_rgb888(rgba, 3, 1, true, 1),
       {12, 0, 2, 1, {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 128}}},
      {"argb8888", convert_argb8888(rgba, 3, 1, true, 1),
       {12, 0, 2, 1, {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 128}}},
      {"argb8888 opaque", convert_argb8888(rgba, 3, 1, false, 16),
       {16, 0, 2, 0, {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 128, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(ConvertPixels, RoundsToNearestFiveSixFive) {
  const Bytes rgba{255, 255, 255, 255, 5, 3, 0, 255, 4, 2, 0, 255};
  const ConvertedPixels got = convert_rgb565(rgba, 3, 1, false, 1);
  // 0xFFFF; red 5 -> 1 and green 3 -> 1 (truncation would give 0); 4 and 2 round down.
  EXPECT_EQ(got.bytes, (Bytes{0xFF, 0xFF, 0x20, 0x08, 0x00, 0x00}));
}

TEST(ConvertPixels, StridesFollowTheAlignment) {
  const Bytes rgba = testing::solid_rgba(3, 1, 2, 3);
  EXPECT_EQ(convert_rgb565(rgba, 3, 1, false, 4).stride, 8u);
  EXPECT_EQ(convert_rgb888(rgba, 3, 1, false, 4).stride, 12u);
  EXPECT_EQ(convert_rgb565(rgba, 3, 1, false, 1).stride, 6u);
  EXPECT_EQ(convert_rgb888(rgba, 3, 1, false, 1).stride, 9u);
  // Rows of 4 bytes are padded to 8, so the alpha plane starts at 16 and its 4 unpadded bytes end
  // the buffer at 20.
  auto plane = convert_rgb565(testing::solid_rgba(4, 1, 2, 3, 7), 2, 2, true, 8);
  EXPECT_EQ(plane.aux, 16u);
  EXPECT_EQ(plane.bytes.size(), 20u);
  EXPECT_EQ(aligned_stride(9, 0), 9u);
  EXPECT_EQ(native_buffer_size(2, 2, 2, true, 8), 20u);
  EXPECT_EQ(native_buffer_size(3, 1, 3, false, 4), 12u);
  EXPECT_EQ(native_buffer_size(65535, 65535, 4, false, 1), std::nullopt);
  // The alignment causes the refusal here: a 2-byte row grows to 2^31 bytes, and two such rows
  // already pass 32 bits.
  EXPECT_EQ(native_buffer_size(1, 65535, 2, false, 1u << 31), std::nullopt);
  // This lies 131072 bytes below 2^32, so it must still be accepted.
  EXPECT_EQ(native_buffer_size(32768, 32767, 4, false, 1), 4294836224u);
  EXPECT_EQ(aligned_stride(0, 64), 0u);
}

TEST(PackRows, BorrowsUnpaddedBuffersAndCopiesPaddedOnes) {
  const Bytes padded{1, 2, 0, 0, 3, 4, 0, 0};
  Bytes storage;
  auto packed = pack_rows(padded, 4, 2, 2, storage);
  EXPECT_EQ(Bytes(packed.begin(), packed.end()), (Bytes{1, 2, 3, 4}));
  // The fifth byte lies past the two rows and must not appear in the view. Equal data pointers
  // prove that nothing was copied.
  const Bytes tight{1, 2, 3, 4, 9};
  Bytes unused;
  auto same = pack_rows(tight, 2, 2, 2, unused);
  EXPECT_EQ(same.data(), tight.data());
  EXPECT_EQ(same.size(), 4u);
  EXPECT_TRUE(unused.empty());
}

TEST(PixelPredicates, AlphaExactnessAndTrim) {
  EXPECT_FALSE(has_alpha(greys({1, 2, 3})));
  EXPECT_TRUE(has_alpha(greys({1}, 254)));
  // The odd alpha of 17 shows that alpha plays no part; the next two checks each move one colour
  // channel off the grid.
  EXPECT_TRUE(is_rgb565_exact(Bytes{255, 4, 8, 17, 0, 0, 0, 0}));
  EXPECT_FALSE(is_rgb565_exact(Bytes{255, 4, 9, 255}));
  EXPECT_FALSE(is_rgb565_exact(Bytes{255, 5, 8, 255}));
  EXPECT_FALSE(needs_alpha_trim(Bytes{0, 0, 0, 0, 9, 9, 9, 1}));
  EXPECT_TRUE(needs_alpha_trim(Bytes{0, 0, 1, 0}));
  EXPECT_EQ(alpha_trim(Bytes{5, 6, 7, 0, 5, 6, 7, 1}), (Bytes{0, 0, 0, 0, 5, 6, 7, 1}));
}

TEST(PixelOptions, BakedOpacityAndPressedDim) {
  Bytes alpha{9, 9, 9, 255, 9, 9, 9, 1, 9, 9, 9, 0};
  bake_opacity(alpha, 128);
  EXPECT_EQ(alpha, (Bytes{9, 9, 9, 128, 9, 9, 9, 1, 9, 9, 9, 0}));
  Bytes same{9, 9, 9, 77};
  bake_opacity(same, 255);
  EXPECT_EQ(same, (Bytes{9, 9, 9, 77}));

  // The calls run on one buffer in turn, so the last one starts from 169, 84, 1, and alpha 50 must
  // survive them all.
  Bytes colours{200, 100, 1, 50};
  apply_pressed_dim(colours, 0);
  EXPECT_EQ(colours, (Bytes{200, 100, 1, 50}));
  apply_pressed_dim(colours, 40);  // x 215 / 255, rounded
  EXPECT_EQ(colours, (Bytes{169, 84, 1, 50}));
  apply_pressed_dim(colours, 255);
  EXPECT_EQ(colours, (Bytes{0, 0, 0, 50}));
}

TEST(Dither, GentleGradientGetsTheBayerPattern) {
  // Grey steps of 4 give a distance of 12, so all four pixels are eligible, yet two change. In red
  // and blue the first goes up to level 13 where rounding gives 12, and the last stays at 13 where
  // rounding gives 14.
  Bytes rgba = greys({100, 104, 108, 112});
  EXPECT_EQ(dither_rgb565(rgba, 4, 1), 2u);
  // Thresholds 8, 136, 40 and 168 for x = 0..3 on the first row.
  EXPECT_EQ(rgba, (Bytes{107, 101, 107, 255, 107, 105, 107, 255,  //
                         107, 109, 107, 255, 107, 113, 107, 255}));
}

TEST(Dither, LeavesPicturesItCannotImproveExactlyAsTheyWere) {
  struct Case {
    std::string name;
    Bytes rgba;
    std::uint32_t width;
  };
  // Each case stops at a different rule: distance 0, values already on the grid (their distance of
  // 20 is eligible), distance 300, a transparent neighbour, and alpha below 255.
  const Case cases[] = {
      {"flat", greys({100, 100, 100, 100}), 4},
      {"exact 5-6-5 values", Bytes{99, 101, 99, 255, 107, 105, 107, 255, 115, 109, 115, 255}, 3},
      {"sharp edge", greys({100, 200, 100, 200}), 4},
      {"next to transparency", Bytes{100, 100, 100, 255, 104, 104, 104, 0}, 2},
      {"translucent", greys({100, 104, 108}, 254), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes rgba = c.rgba;
    EXPECT_EQ(dither_rgb565(rgba, c.width, 1), 0u);
    EXPECT_EQ(rgba, c.rgba);
  }
}

TEST(Dither, PixelBesideTransparencyIsNeverTouched) {
  // The first pixel's neighbour is transparent; the third is dithered.
  Bytes rgba{100, 100, 100, 255, 104, 104, 104, 0, 0, 0, 0, 0};
  Bytes gradient = greys({100, 104, 108, 112});
  Bytes mixed = rgba;
  mixed.insert(mixed.end(), gradient.begin(), gradient.end());  // a 4 x 2 picture
  // Fills the first row up to four pixels. Without it the gradient would start at the end of that
  // row instead of on the second.
  mixed.insert(mixed.begin() + 12, {0, 0, 0, 0});
  const Bytes before = mixed;
  dither_rgb565(mixed, 4, 2);
  EXPECT_EQ(Bytes(mixed.begin(), mixed.begin() + 4), Bytes(before.begin(), before.begin() + 4));
}

TEST(RoundFrames, SnapsColoursAndKeepsEverythingElse) {
  // Blue 5 rounds up to level 1 and comes back as 8, while red 4 and green 2 fall to 0. The first
  // pixel is fully transparent and is snapped all the same; the durations 40 and 1 stay.
  const std::vector<AnimatedFrame> frames{
      {{4, 2, 5, 0, 255, 3, 0, 17}, 40},
      {{1, 1, 1, 255, 9}, 1},  // a trailing partial pixel keeps its byte
  };
  const std::vector<AnimatedFrame> want{
      {{0, 0, 8, 0, 255, 4, 0, 17}, 40},
      {{0, 0, 0, 255, 9}, 1},
  };
  EXPECT_EQ(round_frames_to_rgb565(frames), want);
}

TEST(Resize, KeepsFlatAreasAndOpaqueAlphaExact) {
  Bytes gradient;
  for (int i = 0; i < 64; ++i) {
    gradient.insert(gradient.end(), {static_cast<std::uint8_t>(i * 4), 30, 200, 255});
  }
  const DecodedImage source{8, 8, ChannelLayout::Rgba, gradient};
  EXPECT_EQ(resize_lanczos3(source, 8, 8), source);
  // The sizes shrink both sides, widen one while shrinking the other, and reduce to a single
  // pixel. Lanczos has negative weights, so flat channels hold their value only if the weights are
  // normalised for each output pixel.
  for (auto [w, h] : {std::pair{3u, 3u}, std::pair{13u, 5u}, std::pair{1u, 1u}}) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h);
    const DecodedImage out = resize_lanczos3(source, w, h);
    ASSERT_EQ(out.samples.size(), std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < out.samples.size(); i += 4) {
      EXPECT_EQ(out.samples[i + 1], 30);
      EXPECT_EQ(out.samples[i + 2], 200);
      EXPECT_EQ(out.samples[i + 3], 255);
    }
  }
}

}  // namespace
}  // namespace kav
