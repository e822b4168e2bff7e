/*
 * Checks the palette PNG encoder on small synthetic images, from pinned file bytes to properties
 * of the decoded result. The images sit on both sides of the 256-colour limit: up to it the output
 * must equal that of encode_png_smallest, above it the median cut runs. Files are decoded again so
 * that palette, transparency and indexes can be compared with the source pixels.
 */
#include "compiler/codec/codec.h"

#include <array>
#include <set>

#include <gtest/gtest.h>

#include "compiler/codec/codec_test_support.h"
#include "compiler/support/hash.h"

namespace kav {
namespace {

using testing::decode_png;
using testing::noise;
using testing::png_as_rgba;

// 24 x 16 with dirty transparent pixels and translucent columns: more than
// 256 visible colours.
ByteBuffer mixed_image() {
  ByteBuffer px;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      if ((x * 7 + y * 3) % 11 == 0) {
        // Blue 5 under alpha 0 makes these pixels differ in the input, yet they must all share one
        // transparent entry.
        px.insert(px.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 5, 0});
      } else {
        px.insert(px.end(), {static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 16),
                             static_cast<std::uint8_t>(x * y * 3),
                             static_cast<std::uint8_t>(x < 20 ? 255 : 100 + y)});
      }
    }
  return px;
}

// Red and green alone identify x and y, so the 20 x 20 pixels hold 400 distinct opaque colours and
// force quantisation.
ByteBuffer ramp_image() {
  ByteBuffer px;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      px.insert(px.end(), {static_cast<std::uint8_t>(x * 12), static_cast<std::uint8_t>(y * 12),
                           static_cast<std::uint8_t>((x + y) * 6)});
  return px;
}

TEST(EncodePng8, WritesTheExpectedFiles) {
  // Length and CRC-32 of files written by an independent reading of the
  // median-cut rules, with zlib at level 9.
  const ByteBuffer mixed = encode_png8(mixed_image(), 24, 16, 4, false);
  EXPECT_EQ(mixed.size(), 1260u);
  // The optimiser is off, so the bytes depend on the palette, row filters and zlib output; a
  // change in any of these moves the CRC.
  EXPECT_EQ(crc32(mixed), 0x25DCC00Au);
  const ByteBuffer ramp = encode_png8(ramp_image(), 20, 20, 3, false);
  EXPECT_EQ(ramp.size(), 1073u);
  EXPECT_EQ(crc32(ramp), 0x48FA36F3u);
}

TEST(EncodePng8, ReservesIndexZeroForTransparency) {
  const ByteBuffer pixels = mixed_image();
  const auto png = decode_png(encode_png8(pixels, 24, 16, 4, false));
  ASSERT_EQ(png.colour_type, 3);
  // 255 boxes from the median cut plus the reserved transparent entry.
  EXPECT_EQ(png.plte.size(), 3u * 256);
  ASSERT_FALSE(png.trns.empty());
  EXPECT_EQ(png.trns[0], 0);
  EXPECT_EQ(ByteBuffer(png.plte.begin(), png.plte.begin() + 3), (ByteBuffer{0, 0, 0}));
  for (std::size_t i = 1; i < png.trns.size(); ++i) EXPECT_NE(png.trns[i], 0) << i;
  // Here `png.pixels` holds palette indexes: index 0 must appear exactly where the source alpha is
  // 0.
  for (std::size_t i = 0; i < pixels.size() / 4; ++i)
    EXPECT_EQ(png.pixels[i] == 0, pixels[4 * i + 3] == 0) << i;
}

TEST(EncodePng8, MapsEveryPixelToItsNearestEntry) {
  const ByteBuffer pixels = ramp_image();
  const auto png = decode_png(encode_png8(pixels, 20, 20, 3, false));
  ASSERT_EQ(png.colour_type, 3);
  EXPECT_TRUE(png.trns.empty());
  const std::size_t entries = png.plte.size() / 3;
  for (std::size_t i = 0; i < pixels.size() / 3; ++i) {
    // Same channel weights as the encoder's search; alpha is left out because all pixels and
    // entries are opaque.
    auto distance = [&](std::size_t e) {
      long d = 0;
      const int w[3] = {2, 3, 1};
      for (int c = 0; c < 3; ++c) {
        const long diff = long{pixels[3 * i + c]} - png.plte[3 * e + c];
        d += w[c] * diff * diff;
      }
      return d;
    };
    // Less-or-equal accepts ties, so this does not fix which of two equally near entries is
    // picked.
    for (std::size_t e = 0; e < entries; ++e) ASSERT_LE(distance(png.pixels[i]), distance(e)) << i;
  }
}

TEST(EncodePng8, FewColoursStayLossless) {
  // 255 opaque colours and transparency: 256 histogram entries.
  ByteBuffer px;
  const ByteBuffer choice = noise(64 * 64, 21);
  for (std::size_t i = 0; i < choice.size(); ++i) {
    // The first 256 pixels run through every value once, so the colour count does not depend on
    // the noise.
    const std::size_t c = i < 256 ? i : choice[i];
    const auto a = static_cast<std::uint8_t>(c == 255 ? 0 : 255);
    px.insert(px.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c * 7),
                         static_cast<std::uint8_t>(c * 13), a});
  }
  EXPECT_EQ(encode_png8(px, 64, 64, 4, false), encode_png_smallest(px, 64, 64, 4, false));
  EXPECT_EQ(encode_png8(px, 64, 64, 4, true), encode_png_smallest(px, 64, 64, 4, true));
}

TEST(EncodePng8, QuantisesFromThe257thColourOn) {
  // 257 opaque colours: the median cut merges one pair into one entry.
  ByteBuffer px;
  const ByteBuffer choice = noise(64 * 64, 23);
  for (std::size_t i = 0; i < choice.size(); ++i) {
    const std::size_t c = i < 257 ? i : (choice[i] + i) % 257;
    // `c / 256` keeps colour 256 apart: it becomes (0, 1, 0), while without it the bytes would
    // wrap to (0, 0, 0), the same as colour 0.
    px.insert(px.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c * 7 + c / 256),
                         static_cast<std::uint8_t>(c * 13)});
  }
  const auto png = decode_png(encode_png8(px, 64, 64, 3, false));
  EXPECT_EQ(png.colour_type, 3);
  EXPECT_EQ(png.plte.size(), 3u * 256);
  EXPECT_TRUE(png.trns.empty());
  // Every colour but the merged pair keeps its exact value.
  const ByteBuffer rgba = png_as_rgba(png);
  std::set<std::array<std::uint8_t, 3>> changed;
  for (std::size_t i = 0; i < px.size() / 3; ++i)
    if (rgba[4 * i] != px[3 * i] || rgba[4 * i + 1] != px[3 * i + 1] || rgba[4 * i + 2] != px[3 * i + 2])
      changed.insert({px[3 * i], px[3 * i + 1], px[3 * i + 2]});
  // The mean of the merged pair may round to one of its two colours, so one or two colours change.
  EXPECT_LE(changed.size(), 2u);
  EXPECT_GE(changed.size(), 1u);
}

TEST(EncodePng8, EmptyAndSinglePixelImagesStayLossless) {
  EXPECT_EQ(encode_png8({}, 0, 0, 4, false), encode_png_smallest({}, 0, 0, 4, false));
  EXPECT_EQ(encode_png8(ByteBuffer{1, 2, 3}, 1, 1, 3, false), encode_png_smallest(ByteBuffer{1, 2, 3}, 1, 1, 3, false));
}

TEST(EncodePng8, IsDeterministicAndTheOptimiserOnlyShrinks) {
  const ByteBuffer pixels = noise(4 * 40 * 40, 8);
  const ByteBuffer first = encode_png8(pixels, 40, 40, 4, false);
  EXPECT_EQ(encode_png8(pixels, 40, 40, 4, false), first);
  const ByteBuffer optimised = encode_png8(pixels, 40, 40, 4, true);
  // The optimised stream replaces the zlib one only when strictly smaller, so equal sizes are
  // allowed.
  EXPECT_LE(optimised.size(), first.size());
  EXPECT_EQ(png_as_rgba(decode_png(optimised)), png_as_rgba(decode_png(first)));
}

}  // namespace
}  // namespace kav
