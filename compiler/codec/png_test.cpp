/*
 * Checks the PNG encoder, its building blocks, the zlib compressor and a QOI round trip in two
 * ways. Small images are compared byte for byte with stored files, which pins every encoding
 * choice, while larger ones are decoded again and compared as RGBA pixels. The image builders feed
 * both kinds of check, and expected_rgba supplies the decoded form for PNG, in which hidden colour
 * under zero alpha is gone. Other tests call the compressor, row filter, container writer and
 * RGB565 snap directly, and the last one expects broken preconditions to end the process.
 */
#include "compiler/codec/codec.h"

#include <gtest/gtest.h>

#include "compiler/codec/codec_test_support.h"

namespace kav {
namespace {

using testing::decode_png;
using testing::noise;
using testing::png_as_rgba;

// Files written by an independent reading of the encoding rules, with zlib at level 9.
const ByteBuffer kEmptyPng{
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x02, 0x00, 0x00, 0x00, 0xB4, 0xE9, 0xEB,
    0x45, 0x00, 0x00, 0x00, 0x08, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x6F, 0xDD, 0xC9, 0x91, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60,
    0x82};
// Expected for red given either as RGB or as RGBA with alpha 255, so both inputs must end in the
// same bytes.
const ByteBuffer kRedPixelPng{
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53,
    0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0x00,
    0x00, 0x03, 0x01, 0x01, 0x00, 0xF7, 0x03, 0x41, 0x43, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E,
    0x44, 0xAE, 0x42, 0x60, 0x82};
const ByteBuffer kTranslucentPixelPng{
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4,
    0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xE0, 0x12, 0x91, 0x6B,
    0x00, 0x00, 0x01, 0x25, 0x00, 0xBD, 0x31, 0x18, 0x2B, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
    0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
// 8 x 8: four colours and dirty transparent pixels; the palette wins, with
// (0, 0, 0, 0) first and tRNS 00 80.
const ByteBuffer kPalettePng{
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x03, 0x00, 0x00, 0x00, 0xF3, 0xD1, 0x4E,
    0xB9, 0x00, 0x00, 0x00, 0x0C, 0x50, 0x4C, 0x54, 0x45, 0x00, 0x00, 0x00, 0x14, 0x28, 0xC8, 0xC8,
    0x1E, 0x28, 0x5A, 0x5A, 0x5A, 0xFC, 0x88, 0x18, 0x5D, 0x00, 0x00, 0x00, 0x02, 0x74, 0x52, 0x4E,
    0x53, 0x00, 0x80, 0x9B, 0x2B, 0x4E, 0x18, 0x00, 0x00, 0x00, 0x29, 0x49, 0x44, 0x41, 0x54, 0x78,
    0xDA, 0x25, 0xCA, 0xC1, 0x0D, 0x00, 0x30, 0x0C, 0xC2, 0x40, 0x03, 0xFB, 0xEF, 0x5C, 0x68, 0x5E,
    0x67, 0x09, 0xC0, 0xB6, 0x90, 0xA6, 0xEB, 0x8F, 0xB9, 0xC0, 0x93, 0xEA, 0x84, 0xB0, 0xAD, 0xE6,
    0xCE, 0xB9, 0x98, 0x79, 0x0C, 0xE2, 0x00, 0x69, 0x90, 0x6F, 0xD2, 0xE2, 0x00, 0x00, 0x00, 0x00,
    0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
// 16 x 16 RGB gradient: truecolour, first row Sub, the others Paeth.
const ByteBuffer kGradientPng{
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x91, 0x68,
    0x36, 0x00, 0x00, 0x00, 0x80, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x95, 0xCE, 0x0D, 0x0E, 0x83,
    0x20, 0x0C, 0x86, 0x61, 0x74, 0xE0, 0xDC, 0xEA, 0xCF, 0x29, 0xBE, 0xB3, 0xF4, 0xFE, 0x37, 0xB2,
    0xD2, 0x8D, 0x20, 0xB2, 0xC2, 0x92, 0x27, 0x0D, 0x11, 0xDE, 0xD4, 0xC1, 0x39, 0x87, 0xF0, 0x07,
    0x4F, 0xEC, 0x28, 0x0C, 0xFD, 0x52, 0x30, 0x76, 0xCA, 0x83, 0x87, 0x0D, 0x71, 0x16, 0x81, 0x57,
    0xD0, 0x03, 0xFB, 0xF4, 0x25, 0xB9, 0x07, 0xC1, 0x56, 0x0D, 0x26, 0x43, 0x25, 0xC0, 0x79, 0xF1,
    0x2C, 0xE0, 0x7B, 0xC8, 0x02, 0xCE, 0x37, 0xC8, 0xDD, 0x5C, 0xF5, 0xEB, 0x97, 0x34, 0x78, 0xDD,
    0x95, 0x01, 0xCA, 0xE0, 0x2D, 0x10, 0xA7, 0x6A, 0x6E, 0x90, 0x47, 0x44, 0x4C, 0xE7, 0x8C, 0xFA,
    0x82, 0xB0, 0x24, 0xED, 0x00, 0x9F, 0x60, 0x55, 0x97, 0x00, 0xD6, 0x06, 0x79, 0xBD, 0x89, 0xDA,
    0x06, 0x36, 0x82, 0xFD, 0x00, 0xA7, 0x79, 0x1C, 0x42, 0xD9, 0x6E, 0x9E, 0x40, 0x00, 0x00, 0x00,
    0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// The 12 pixels on the diagonals where x + y is 0, 5 or 10 are transparent, with red values from 0
// to 70. Unless those hidden reds are cleared first, the image has 11 distinct RGBA values instead
// of four.
ByteBuffer palette_image() {
  ByteBuffer px;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      if ((x + y) % 5 == 0) {
        px.insert(px.end(), {static_cast<std::uint8_t>(x * 10), 0, 0, 0});
      } else if (x < 4) {
        px.insert(px.end(), {200, 30, 40, 255});
      } else if (y < 4) {
        px.insert(px.end(), {20, 40, 200, 128});
      } else {
        px.insert(px.end(), {90, 90, 90, 255});
      }
    }
  return px;
}

// The casts keep the low eight bits, so channels wrap instead of saturating: at x = 15, y = 0 red
// is 555, stored as 43. Blue peaks at 225 and never wraps.
ByteBuffer gradient_image() {
  ByteBuffer px;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      px.insert(px.end(), {static_cast<std::uint8_t>(x * 37 + y * 11), static_cast<std::uint8_t>(x * 5 + y * 71),
                           static_cast<std::uint8_t>(x * y)});
  return px;
}

TEST(EncodePngSmallest, WritesTheExpectedFiles) {
  // An image without pixels is valid input, and the channel count must leave no trace in its file.
  EXPECT_EQ(encode_png_smallest({}, 0, 0, 3, false), kEmptyPng);
  EXPECT_EQ(encode_png_smallest({}, 0, 0, 4, false), kEmptyPng);
  EXPECT_EQ(encode_png_smallest(ByteBuffer{255, 0, 0}, 1, 1, 3, false), kRedPixelPng);
  EXPECT_EQ(encode_png_smallest(ByteBuffer{255, 0, 0, 255}, 1, 1, 4, false), kRedPixelPng);
  // An alpha of 128 has to survive, so this pixel cannot take the opaque route of the case above.
  EXPECT_EQ(encode_png_smallest(ByteBuffer{10, 20, 30, 128}, 1, 1, 4, false), kTranslucentPixelPng);
  EXPECT_EQ(encode_png_smallest(palette_image(), 8, 8, 4, false), kPalettePng);
  EXPECT_EQ(encode_png_smallest(gradient_image(), 16, 16, 3, false), kGradientPng);
}

// The pixels a lossless PNG must give back: alpha-0 pixels read as (0, 0, 0, 0).
ByteBuffer expected_rgba(ByteView pixels, unsigned channels) {
  // Three-channel input counts as opaque, so both layouts can be compared with the decoder's RGBA
  // output. The step through the input is the channel count, but four bytes are appended per
  // pixel.
  ByteBuffer out;
  for (std::size_t at = 0; at < pixels.size(); at += channels) {
    const std::uint8_t a = channels == 4 ? pixels[at + 3] : 255;
    if (a == 0) {
      out.insert(out.end(), {0, 0, 0, 0});
    } else {
      out.insert(out.end(), {pixels[at], pixels[at + 1], pixels[at + 2], a});
    }
  }
  return out;
}

// One input image plus the PNG colour type the encoder should pick for it: 0 grey, 2 RGB, 3
// palette, 4 grey with alpha, 6 RGBA. Cases are filled by position, so a change in field order
// must be carried into image_cases. The pixel buffer must hold width * height * channels bytes.
struct ImageCase {
  const char* name;
  ByteBuffer pixels;
  std::uint32_t width;
  std::uint32_t height;
  unsigned channels;
  std::uint8_t colour_type;
};

std::vector<ImageCase> image_cases() {
  std::vector<ImageCase> cases;
  cases.push_back({"noise rgb", noise(3 * 40 * 30, 1), 40, 30, 3, 2});
  ByteBuffer rgba = noise(4 * 40 * 30, 2);
  cases.push_back({"noise rgba", rgba, 40, 30, 4, 6});
  // The previous case already holds its own copy of the buffer, so overwriting the alpha bytes
  // here changes only the next case. Every alpha becomes 255, which lets the encoder go from type
  // 6 to type 2.
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  cases.push_back({"opaque rgba drops alpha", rgba, 40, 30, 4, 2});
  ByteBuffer grey;
  // Each noise byte is repeated as r, g and b, so 4096 bytes give 4096 grey pixels and one channel
  // is enough to restore them.
  for (std::uint8_t v : noise(64 * 64, 3)) grey.insert(grey.end(), {v, v, v});
  cases.push_back({"grey", grey, 64, 64, 3, 0});
  ByteBuffer grey_alpha;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Grey runs from 0 to 240 and alpha from 255 down to 135. Alpha never reaches 0, so no pixel
      // loses its grey value, and the 256 pairs are all different.
      const auto v = static_cast<std::uint8_t>(x * 16);
      grey_alpha.insert(grey_alpha.end(), {v, v, v, static_cast<std::uint8_t>(255 - y * 8)});
    }
  cases.push_back({"grey with alpha", grey_alpha, 16, 16, 4, 4});
  cases.push_back({"palette", palette_image(), 8, 8, 4, 3});
  ByteBuffer tall;
  // Dropping the low four bits leaves 16 levels per channel. With one pixel per row there is no
  // left neighbour, so only the row above can help a filter.
  for (std::uint8_t v : noise(3 * 1 * 300, 4)) tall.push_back(v & 0xF0);
  cases.push_back({"one column", tall, 1, 300, 3, 2});
  return cases;
}

TEST(EncodePngSmallest, RoundTripsThroughInflateAndUnfilter) {
  for (const ImageCase& c : image_cases()) {
    SCOPED_TRACE(c.name);
    const ByteBuffer file = encode_png_smallest(c.pixels, c.width, c.height, c.channels, false);
    const auto png = decode_png(file);
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    EXPECT_EQ(png.colour_type, c.colour_type);
    EXPECT_EQ(png_as_rgba(png), expected_rgba(c.pixels, c.channels));
    // The order is built from the decoded file: PLTE is required for type 3, while tRNS is
    // expected only where the decoder found one. The test thus fixes the position of tRNS, not
    // whether it is present.
    std::vector<std::string> order{"IHDR"};
    if (c.colour_type == 3) order.push_back("PLTE");
    if (!png.trns.empty()) order.push_back("tRNS");
    order.insert(order.end(), {"IDAT", "IEND"});
    EXPECT_EQ(png.chunk_order, order);
  }
}

TEST(EncodePngSmallest, TransparentPixelsLoseTheirColour) {
  ByteBuffer dirty = noise(4 * 50 * 20, 9);
  // A step of 16 bytes is four pixels, so at least every fourth pixel becomes transparent while
  // its noisy colour stays in place.
  for (std::size_t i = 3; i < dirty.size(); i += 16) dirty[i] = 0;
  ByteBuffer clean = dirty;
  for (std::size_t i = 0; i < clean.size(); i += 4)
    if (clean[i + 3] == 0) clean[i] = clean[i + 1] = clean[i + 2] = 0;
  // Comparing files rather than decoded pixels shows that the hidden colour does not influence the
  // encoder's choices or its compressed size either.
  EXPECT_EQ(encode_png_smallest(dirty, 50, 20, 4, false), encode_png_smallest(clean, 50, 20, 4, false));
}

// 128 x 128 pixels, each one of the first `colours` colours of a fixed list
// (every colour at least once), chosen at random so that a palette pays off.
ByteBuffer random_colours(std::size_t colours, std::optional<std::size_t> transparent) {
  ByteBuffer px;
  const ByteBuffer choice = noise(128 * 128, 11);
  for (std::size_t i = 0; i < 128 * 128; ++i) {
    // The first pixels run through the list in order, which guarantees that each colour occurs;
    // later ones take a noise byte modulo the list length.
    const std::size_t c = i < colours ? i : choice[i] % colours;
    const auto a = static_cast<std::uint8_t>(transparent && c == *transparent ? 0 : 255);
    // Red and green wrap for large c, for example 52 * 5 = 260 is stored as 4, but blue is c
    // itself. For up to 256 colours the entries therefore stay distinct.
    px.insert(px.end(), {static_cast<std::uint8_t>(c * 5), static_cast<std::uint8_t>(c * 3), static_cast<std::uint8_t>(c), a});
  }
  return px;
}

TEST(EncodePngSmallest, PaletteNeedsAtMost256Colours) {
  const auto with_256 = decode_png(encode_png_smallest(random_colours(256, {}), 128, 128, 4, false));
  EXPECT_EQ(with_256.colour_type, 3);
  // PLTE holds three bytes per entry, so 768 bytes mean that all 256 colours got their own entry.
  EXPECT_EQ(with_256.plte.size(), 3u * 256);
  EXPECT_TRUE(with_256.trns.empty());  // every entry opaque: no tRNS chunk

  ByteBuffer over = random_colours(256, {});
  over[0] = 1;  // (1, 0, 0) is a 257th colour, and (0, 0, 0) is still there
  const auto with_257 = decode_png(encode_png_smallest(over, 128, 128, 4, false));
  EXPECT_NE(with_257.colour_type, 3);
  EXPECT_EQ(png_as_rgba(with_257), expected_rgba(over, 4));

  // One transparent colour among opaque ones sorts first: a one-byte tRNS.
  const ByteBuffer transparent_image = random_colours(256, 7);
  const auto transparent = decode_png(encode_png_smallest(transparent_image, 128, 128, 4, false));
  EXPECT_EQ(transparent.colour_type, 3);
  EXPECT_EQ(transparent.trns, ByteBuffer{0});
  // Colour 7 would be (35, 21, 7), but with alpha 0 it is cleared to black. Opaque black from c =
  // 0 is also present and must remain a separate entry, told apart by alpha alone.
  EXPECT_EQ(ByteBuffer(transparent.plte.begin(), transparent.plte.begin() + 3), (ByteBuffer{0, 0, 0}));
  EXPECT_EQ(png_as_rgba(transparent), expected_rgba(transparent_image, 4));
}

TEST(EncodePngSmallest, PaletteOrderIsAlphaThenLumaThenChannels) {
  // Opaque (0, 0, 255), (255, 0, 0), (0, 255, 0) by luma; (10, 0, 0) and
  // (0, 5, 0) have luma 300 and 295; (0, 0, 30) and (11, 0, 0) tie at 330.
  const std::vector<std::array<std::uint8_t, 4>> colours{
      {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, {10, 0, 0, 255}, {0, 5, 0, 255},
      {11, 0, 0, 255},  {0, 0, 30, 255},  {255, 255, 255, 128}, {0, 0, 0, 0}};
  ByteBuffer px;
  const ByteBuffer choice = noise(64 * 64, 13);
  for (std::size_t i = 0; i < choice.size(); ++i) {
    // The first nine pixels take each listed colour once, so none can be missing from the palette
    // whatever the noise holds.
    const auto& c = colours[i < colours.size() ? i : choice[i] % colours.size()];
    px.insert(px.end(), c.begin(), c.end());
  }
  const auto png = decode_png(encode_png_smallest(px, 64, 64, 4, false));
  // The palette checks below mean nothing for another colour type, so the test stops here if a
  // palette was not chosen.
  ASSERT_EQ(png.colour_type, 3);
  // White comes second despite the highest luma, because its alpha of 128 sorts before 255. The
  // opaque entries follow with lumas 295, 300, 330, 330, 2805, 7650 and 15045. At the tie on 330
  // the smaller red, 0 against 11, puts (0, 0, 30) first.
  EXPECT_EQ(png.plte, (ByteBuffer{0, 0, 0, 255, 255, 255, 0, 5, 0, 10, 0, 0, 0, 0, 30, 11, 0, 0,
                                  0, 0, 255, 255, 0, 0, 0, 255, 0}));
  EXPECT_EQ(png.trns, (ByteBuffer{0, 128}));
}

TEST(EncodePngSmallest, TheOptimiserNeverMakesAFileLarger) {
  for (const ImageCase& c : image_cases()) {
    SCOPED_TRACE(c.name);
    const ByteBuffer plain = encode_png_smallest(c.pixels, c.width, c.height, c.channels, false);
    const ByteBuffer optimised = encode_png_smallest(c.pixels, c.width, c.height, c.channels, true);
    // Equal sizes are allowed, since the optimiser may find nothing shorter; the decoded pixels
    // must match in either case.
    EXPECT_LE(optimised.size(), plain.size());
    EXPECT_EQ(png_as_rgba(decode_png(optimised)), expected_rgba(c.pixels, c.channels));
  }
}

// `size` bytes repeating one 800-byte block of 6-bit noise: level 9 gets it
// below 1:32, and Zopfli still finds a shorter stream.
ByteBuffer repeated_block(std::size_t size) {
  ByteBuffer block = noise(800, 11);
  for (std::uint8_t& b : block) b &= 0x3F;
  ByteBuffer out(size);
  // The block wraps around, and the last copy may be cut short: 65536 bytes are 81 full blocks and
  // 736 bytes of another.
  for (std::size_t i = 0; i < size; ++i) out[i] = block[i % block.size()];
  return out;
}

TEST(ZlibCompressBest, SkipsTheOptimiserForLargeVeryCompressibleInput) {
  const ByteBuffer large = repeated_block(65537);
  const auto level9 = zlib_compress_best(large, false);
  ASSERT_TRUE(level9.has_value());
  // Confirms the premise before the real check: for 65537 bytes the level 9 stream may take at
  // most 2048 bytes, as 2048 * 32 = 65536 is still below the input size.
  ASSERT_LT(level9->size() * 32, large.size());
  EXPECT_EQ(zlib_compress_best(large, true), level9);

  // At 65536 bytes the optimiser runs, and wins on such regular data.
  const ByteBuffer limit = repeated_block(65536);
  const auto limit9 = zlib_compress_best(limit, false);
  const auto optimised = zlib_compress_best(limit, true);
  ASSERT_TRUE(limit9 && optimised);
  // The strict comparison proves that the optimiser ran, because a skipped run would return the
  // level 9 stream with an equal size.
  EXPECT_LT(optimised->size(), limit9->size());
  EXPECT_EQ(testing::inflate_all(*optimised, limit.size()), limit);
  EXPECT_EQ(testing::inflate_all(*limit9, limit.size()), limit);
}

TEST(ZlibCompressBest, EmptyInputIsAValidStream) {
  // No input still gives a complete eight-byte stream, not an empty buffer or a missing value.
  EXPECT_EQ(zlib_compress_best({}, true), (ByteBuffer{0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
  const ByteBuffer text = noise(5000, 5);
  const auto stream = zlib_compress_best(text, true);
  ASSERT_TRUE(stream.has_value());
  EXPECT_LE(stream->size(), zlib_compress_best(text, false)->size());
  EXPECT_EQ(testing::inflate_all(*stream, text.size()), text);
}

// Every output row is one filter byte followed by the row, so two rows of three bytes become eight
// bytes.
TEST(PngFilterRows, PlainFilteringCopiesRows) {
  const ByteBuffer rows{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(png_filter_rows(rows, 1, 2, 3, false), (ByteBuffer{0, 1, 2, 3, 0, 4, 5, 6}));
  // Adaptive: the second row equals the first, so Up leaves only zeros.
  EXPECT_EQ(png_filter_rows(ByteBuffer{9, 9, 9, 9}, 2, 2, 1, true), (ByteBuffer{1, 9, 0, 2, 0, 0}));
  // Rows of zero width still produce their filter byte. All filters cost 0 there, and None is kept
  // because a later filter must be strictly cheaper.
  EXPECT_EQ(png_filter_rows({}, 0, 3, 4, true), (ByteBuffer{0, 0, 0}));
}

TEST(WritePngContainer, OrdersChunksAndFramesThem) {
  const ByteBuffer plte{1, 2, 3};
  const ByteBuffer trns{7};
  // The two zero bytes are the whole filtered image: filter None, then palette index 0 for the
  // single pixel. Decoding must therefore give entry 0 with the alpha from tRNS.
  const ByteBuffer stream = *zlib_compress_best(ByteBuffer{0, 0}, false);
  const auto png = decode_png(write_png_container(1, 1, 3, ByteView(plte), ByteView(trns), stream));
  EXPECT_EQ(png.chunk_order, (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
  EXPECT_EQ(png.plte, plte);
  EXPECT_EQ(png.trns, trns);
  EXPECT_EQ(png_as_rgba(png), (ByteBuffer{1, 2, 3, 7}));
}

TEST(SnapToRgb565Grid, RoundsToWhatTheDisplayShows) {
  // Four RGBA pixels and two spare bytes that must stay as they are. Red 4 rounds down to 0 and 5
  // rounds up to level 1, stored as 8; green switches between 2 and 3. The pixel with alpha 0
  // becomes black, while alpha itself is left alone.
  ByteBuffer px{0, 255, 255, 9, 4, 2, 5, 77, 5, 3, 4, 1, 200, 100, 50, 0, 1, 2};
  snap_to_rgb565_grid(px, 4);
  EXPECT_EQ(px, (ByteBuffer{0, 255, 255, 9, 0, 0, 8, 77, 8, 4, 0, 1, 0, 0, 0, 0, 1, 2}));
  ByteBuffer rgb{4, 3, 5};
  snap_to_rgb565_grid(rgb, 3);
  EXPECT_EQ(rgb, (ByteBuffer{0, 4, 8}));
  for (unsigned v = 0; v < 256; ++v) {
    ByteBuffer one{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)};
    snap_to_rgb565_grid(one, 3);
    // Computes the same rounding by multiply and shift, independent of the division in the code
    // under test. For v = 4 the five-bit form gives 2010 >> 11 = 0, and for v = 5 it gives 2259 >>
    // 11 = 1.
    const unsigned q5 = (v * 249 + 1014) >> 11, q6 = (v * 253 + 505) >> 10;
    EXPECT_EQ(one[0], (q5 << 3 | q5 >> 2)) << v;
    EXPECT_EQ(one[1], (q6 << 2 | q6 >> 4)) << v;
    EXPECT_EQ(one[2], (q5 << 3 | q5 >> 2)) << v;
  }
}

TEST(EncodePngSmallest, WidestAndTallestImagesRoundTrip) {
  // A resource side is at most 65535 pixels: one full row, one full column.
  const ByteBuffer row = noise(3 * 65535, 31);
  EXPECT_EQ(png_as_rgba(decode_png(encode_png_smallest(row, 65535, 1, 3, false))), expected_rgba(row, 3));
  const ByteBuffer column = noise(4 * 65535, 32);
  EXPECT_EQ(png_as_rgba(decode_png(encode_png_smallest(column, 1, 65535, 4, false))), expected_rgba(column, 4));
  // QOI keeps the colour of pixels with alpha 0, so the result is compared with the raw input and
  // not with expected_rgba.
  EXPECT_EQ(testing::decode_qoi(qoi_encode_rgba(column, 1, 65535, 4)).rgba, column);
}

TEST(PngDeathTest, BrokenPreconditionsStopTheProgram) {
  // Six bytes would also miss the length for five channels, so the expected message shows that the
  // channel count is checked first.
  EXPECT_DEATH((void)encode_png_smallest(ByteBuffer(6), 1, 1, 5, false), "PNG channels must be 3 or 4");
  EXPECT_DEATH((void)encode_png_smallest(ByteBuffer(5), 1, 1, 4, false), "PNG input length mismatch");
  // The pixel size is a divisor, so zero has to be refused even when the span holds no pixels.
  EXPECT_DEATH(snap_to_rgb565_grid(std::span<std::uint8_t>{}, 0), "non-zero pixel size");
  // The product of both sides still fits in 64 bits; the factor of four channels is what makes it
  // overflow.
  EXPECT_DEATH((void)encode_png_smallest(ByteBuffer(4), 0xFFFFFFFF, 0xFFFFFFFF, 4, false),
               "PNG dimensions overflow");
}

}  // namespace
}  // namespace kav
