/*
 * Checks the payload builders by taking their output apart: JPEG parts are split at the
 * little-endian length in front and decoded or compared with the plain encoders, and PNG payloads
 * are decoded or compared with each other. Lossy JPEG colours are checked against loose
 * thresholds, while alpha planes and PNG pixels must match exactly. The last test runs a table of
 * sizes around the JPEG side limit, with and without padding.
 */
#include <gtest/gtest.h>

#include "compiler/codec/codec.h"
#include "compiler/image/image.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/support/pixel.h"

namespace kav {
namespace {

using testing::Bytes;

std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Pixels whose last column is red and everything else blue, alpha rising.
Bytes red_edge(std::uint32_t width, std::uint32_t height) {
  Bytes rgba;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool edge = x + 1 == width;
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(edge ? 250 : 0), 0,
                               static_cast<std::uint8_t>(edge ? 0 : 250),
                               static_cast<std::uint8_t>(y * width + x)});
    }
  }
  return rgba;
}

TEST(JpegPayload, HardwarePaddingRepeatsTheLastColumnAndRow) {
  // Neither side is a multiple of 16, so both get padded: 17 to 32 and 3 to 16.
  const Bytes rgba = red_edge(17, 3);
  const Bytes payload = encode_jpeg_payload(rgba, 17, 3, true, 90, true);
  const std::uint32_t jpeg_length = le32(payload, 0);
  const Bytes jpeg(payload.begin() + 4, payload.begin() + 4 + jpeg_length);
  auto decoded = decode_image_bytes("p.jpg", jpeg, nullptr);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width, 32u);
  EXPECT_EQ(decoded->height, 16u);
  // Columns 16..31 of every row are the red edge; rows 3..15 repeat row 2.
  for (std::uint32_t y = 0; y < 16; ++y) {
    // Column 16 is the source's own red edge, so the check starts at the first repeated column.
    for (std::uint32_t x = 17; x < 32; ++x) {
      const std::uint8_t* p = decoded->samples.data() + (y * 32 + x) * 3;
      EXPECT_GT(p[0], 200) << x << "," << y;
      EXPECT_LT(p[2], 60) << x << "," << y;
    }
  }
  // The alpha plane holds the 51 unpadded alphas, run-length coded.
  Bytes alphas;
  for (std::size_t i = 3; i < rgba.size(); i += 4) alphas.push_back(rgba[i]);
  ASSERT_EQ(alphas.size(), 51u);
  EXPECT_EQ(Bytes(payload.begin() + 4 + jpeg_length, payload.end()), rle8_encode_best(alphas));
}

TEST(JpegPayload, WholeBlocksAreNotPaddedAndOpaqueAlphaIsCheap) {
  // Both sides are already multiples of 16, so asking for padding must give the same bytes as not
  // asking.
  const Bytes rgba = testing::solid_rgba(16 * 16, 30, 60, 90);
  EXPECT_EQ(encode_jpeg_payload(rgba, 16, 16, false, 80, true),
            encode_jpeg_payload(rgba, 16, 16, false, 80, false));
  EXPECT_EQ(encode_jpeg_payload(rgba, 16, 16, false, 80, false), encode_jpeg_rgb(rgba, 16, 16, 80));
  const Bytes with_alpha = encode_jpeg_payload(rgba, 16, 16, true, 80, false);
  const std::uint32_t jpeg_length = le32(with_alpha, 0);
  EXPECT_EQ(Bytes(with_alpha.begin() + 4 + jpeg_length, with_alpha.end()),
            rle8_encode_best(Bytes(256, 255)));
  // 256 equal alphas must shrink to a few bytes, which keeps the alpha plane of an opaque picture
  // cheap.
  EXPECT_LE(with_alpha.size() - 4 - jpeg_length, 6u);
}

TEST(Rle16A8Payload, LengthColourThenAlpha) {
  // Three equal RGB565 pixels, low byte first, matched by three alphas.
  const Bytes colour{0x00, 0xF8, 0x00, 0xF8, 0x00, 0xF8};
  const Bytes alpha{9, 9, 9};
  Bytes want{0, 0, 0, 0};
  const Bytes rle = rle16_encode_best(colour);
  // Writing only the low length byte is enough because three pixels encode to far fewer than 256
  // bytes.
  want[0] = static_cast<std::uint8_t>(rle.size());
  want.insert(want.end(), rle.begin(), rle.end());
  const Bytes a8 = rle8_encode_best(alpha);
  want.insert(want.end(), a8.begin(), a8.end());
  EXPECT_EQ(assemble_rle16_a8(colour, alpha), want);
}

TEST(PngCandidate, Rgb565TargetsIgnoreDifferencesBelowTheirPrecision) {
  Bytes a, b;
  for (int i = 0; i < 64; ++i) {
    // Steps of 4 run from 0 to 252 and include values off the 5-bit grid, such as 4, so the two
    // pictures really differ before snapping.
    const auto v = static_cast<std::uint8_t>(i * 4);
    a.insert(a.end(), {v, v, v, 255});
    // Within the same 5-6-5 level: the device shows the same colour.
    b.insert(b.end(), {snap_5bit(v), snap_6bit(v), snap_5bit(v), 255});
  }
  EXPECT_EQ(encode_png_candidate(a, 8, 8, SurfaceFormat::Rgb565, false, false, false),
            encode_png_candidate(b, 8, 8, SurfaceFormat::Rgb565, false, false, false));
  // The counterpart on a full-colour target: without snapping, the same two pictures must give
  // different payloads.
  EXPECT_NE(encode_png_candidate(a, 8, 8, SurfaceFormat::Rgb888, false, false, false),
            encode_png_candidate(b, 8, 8, SurfaceFormat::Rgb888, false, false, false));
}

TEST(PngCandidate, OpaqueWithoutAlphaAndTransparentWithIt) {
  const Bytes rgba = testing::solid_rgba(4, 10, 20, 30, 128);
  auto opaque = decode_image_bytes(
      "o.png", encode_png_candidate(testing::solid_rgba(4, 10, 20, 30), 2, 2, SurfaceFormat::Rgb888, false, false, false),
      nullptr);
  ASSERT_TRUE(opaque.has_value());
  EXPECT_FALSE(has_alpha_channel(opaque->layout));
  auto translucent = decode_image_bytes(
      "t.png", encode_png_candidate(rgba, 2, 2, SurfaceFormat::Rgb888, true, false, false), nullptr);
  ASSERT_TRUE(translucent.has_value());
  // PNG without quantising is lossless, so colours and the alpha of 128 must come back unchanged.
  EXPECT_EQ(to_rgba8(std::move(*translucent)).samples, rgba);
}

TEST(JpegPayload, SidesWithinLibjpegsLimitOnlyAfterPadding) {
  struct Case {
    std::uint32_t width, height;
    bool pad;
    bool want;
  };
  // The limit applies to the padded side: 65488 is 4093 * 16 and stays as it is, while 65500
  // passes unpadded but grows to 65504 with padding. A zero side is refused.
  const Case cases[] = {
      {65500, 1, false, true},   {65501, 1, false, false}, {1, 65501, false, false},
      {65488, 16, true, true},   {65489, 16, true, false},  // padding reaches 65504
      {65500, 1, true, false},   {0, 5, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) +
                 (c.pad ? " padded" : ""));
    EXPECT_EQ(jpeg_encodable(c.width, c.height, c.pad), c.want);
  }
}

}  // namespace
}  // namespace kav
