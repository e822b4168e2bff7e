/*
 * Pins the QOI encoders down in three ways: against streams written out by hand, against each
 * other, and by decoding the result again. The RGBA encoder is compared byte for byte first, and
 * the native-plane tests then use it as their yardstick. Bounded forms are tried at the exact
 * stream size and one byte below it. The last test expects the process to stop on inconsistent
 * sizes.
 */
#include "compiler/codec/codec.h"

#include <gtest/gtest.h>

#include "compiler/codec/codec_test_support.h"

namespace kav {
namespace {

using testing::decode_qoi;
using testing::noise;

// Fourteen bytes, with width and height high byte first; the channel count lands at byte 12.
ByteBuffer header(std::uint32_t width, std::uint32_t height, std::uint8_t channels) {
  return {'q', 'o', 'i', 'f', static_cast<std::uint8_t>(width >> 24), static_cast<std::uint8_t>(width >> 16),
          static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width),
          static_cast<std::uint8_t>(height >> 24), static_cast<std::uint8_t>(height >> 16),
          static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height), channels, 0};
}

// With no chunks this gives 14 + 8 = 22 bytes, the shortest stream possible.
ByteBuffer stream(ByteBuffer head, std::initializer_list<std::uint8_t> chunks) {
  head.insert(head.end(), chunks);
  head.insert(head.end(), {0, 0, 0, 0, 0, 0, 0, 1});
  return head;
}

ByteBuffer solid(std::size_t pixels, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  ByteBuffer out;
  for (std::size_t i = 0; i < pixels; ++i) out.insert(out.end(), {r, g, b, a});
  return out;
}

// Run lengths are stored less one, so 62 becomes 0xC0 | 61 = 0xFD. Runs of 63 and 64 would clash
// with the RGB and RGBA tags 0xFE and 0xFF.
TEST(QoiEncodeRgba, WritesTheReferenceOperations) {
  struct Case {
    const char* name;
    ByteBuffer rgba;
    std::uint32_t width;
    std::uint32_t height;
    unsigned channels;
    ByteBuffer want;
  };
  // Differences start from opaque black and wrap: red 255 is -1, so the diff chunk is 0x40 | 1 <<
  // 4 | 2 << 2 | 2 = 0x5A. In the five-pixel case 10, 20, 30 goes to slot (30 + 100 + 210 + 2805)
  // mod 64 = 9 and is found there again, since its alpha 128 twin went to slot 20. The last pixel
  // differs by 5, 5, 3, giving 0x80 | 37 = 0xA5 and 8 << 4 | 6 = 0x86.
  const Case cases[] = {
      {"empty image", {}, 0, 0, 4, stream(header(0, 0, 4), {})},
      {"first pixel equal to the start pixel is a run", solid(1, 0, 0, 0, 255), 1, 1, 3,
       stream(header(1, 1, 3), {0xC0})},
      {"small difference", solid(1, 255, 0, 0, 255), 1, 1, 4, stream(header(1, 1, 4), {0x5A})},
      {"all channels wrap to -1", solid(1, 255, 255, 255, 255), 1, 1, 3, stream(header(1, 1, 3), {0x55})},
      {"rgb, rgba, index and luma",
       {0, 0, 0, 255, 10, 20, 30, 255, 10, 20, 30, 128, 10, 20, 30, 255, 15, 25, 33, 255}, 5, 1, 4,
       stream(header(5, 1, 4),
              {0xC0, 0xFE, 0x0A, 0x14, 0x1E, 0xFF, 0x0A, 0x14, 0x1E, 0x80, 0x09, 0xA5, 0x86})},
      {"a run stops at 62", solid(63, 0, 0, 0, 255), 63, 1, 4, stream(header(63, 1, 4), {0xFD, 0xC0})},
      {"two full runs", solid(124, 0, 0, 0, 255), 4, 31, 4, stream(header(4, 31, 4), {0xFD, 0xFD})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qoi_encode_rgba(c.rgba, c.width, c.height, c.channels), c.want);
  }
}

TEST(QoiEncodeRgba, ThreeChannelsIgnoreAlpha) {
  ByteBuffer varied = noise(4 * 200, 7);
  ByteBuffer opaque = varied;
  for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  EXPECT_EQ(qoi_encode_rgba(varied, 20, 10, 3), qoi_encode_rgba(opaque, 20, 10, 3));
  // Shows that the alphas really differ, without which the equality above would prove nothing.
  EXPECT_NE(qoi_encode_rgba(varied, 20, 10, 4), qoi_encode_rgba(opaque, 20, 10, 4));
}

TEST(QoiEncodeRgba, DecodesBackWithTheReferenceDecoder) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    // Seeds 3, 6, 9 and 12 keep the raw noise. The others reduce it modulo seed * 7, so seed 1
    // leaves colours of 0 to 6 and alphas of 200 to 206.
    ByteBuffer rgba = noise(4 * 37 * 23, seed);
    // Narrow value ranges give diff and luma chunks, repeats give index hits and runs.
    for (std::size_t i = 0; i < rgba.size(); ++i)
      rgba[i] = seed % 3 == 0 ? rgba[i] : static_cast<std::uint8_t>(rgba[i] % (seed * 7) + (i % 4 == 3 ? 200 : 0));
    const ByteBuffer encoded = qoi_encode_rgba(rgba, 37, 23, 4);
    const auto decoded = decode_qoi(encoded);
    EXPECT_EQ(decoded.width, 37u);
    EXPECT_EQ(decoded.height, 23u);
    EXPECT_EQ(decoded.channels, 4);
    EXPECT_EQ(decoded.rgba, rgba);
  }
}

TEST(QoiEncodeRgba, BoundedFormGivesUpOverTheLimit) {
  EXPECT_EQ(qoi_encode_rgba_within({}, 0, 0, 4, 21), std::nullopt);
  EXPECT_EQ(qoi_encode_rgba_within({}, 0, 0, 4, 22), qoi_encode_rgba({}, 0, 0, 4));
  const ByteBuffer rgba = noise(4 * 64, 3);
  const ByteBuffer full = qoi_encode_rgba(rgba, 8, 8, 4);
  EXPECT_EQ(qoi_encode_rgba_within(rgba, 8, 8, 4, full.size()), full);
  // The check inside the loop counts a single byte for the last pixel, so a stream one byte too
  // long may be caught only by the size check after the end marker.
  EXPECT_EQ(qoi_encode_rgba_within(rgba, 8, 8, 4, full.size() - 1), std::nullopt);
  // 124 equal pixels need two run chunks: 24 bytes in all.
  EXPECT_EQ(qoi_encode_rgba_within(solid(124, 0, 0, 0, 255), 124, 1, 4, 24).value().size(), 24u);
  // Two run chunks plus 22 fixed bytes already exceed 23, so this is refused before a pixel is
  // fetched.
  EXPECT_EQ(qoi_encode_rgba_within(solid(124, 0, 0, 0, 255), 124, 1, 4, 23), std::nullopt);
}

TEST(QoiEncodeNativePlanes, WidensRgb565ByBitReplication) {
  // Red 0xF800 and a mid grey 0x8410 (r 16, g 32, b 16), a stride of 6 with
  // two ignored bytes per row.
  const ByteBuffer planes{0x00, 0xF8, 0x10, 0x84, 0xEE, 0xEE,  //
                          0x10, 0x84, 0x00, 0xF8, 0xEE, 0xEE};
  // Grey 0x8410 widens to 16 << 3 | 16 >> 2 = 132 for red and blue and 32 << 2 | 32 >> 4 = 130 for
  // green.
  const ByteBuffer rgba{255, 0, 0, 255, 132, 130, 132, 255, 132, 130, 132, 255, 255, 0, 0, 255};
  EXPECT_EQ(qoi_encode_native_planes(planes, 2, 2, 6, 0, SIZE_MAX), qoi_encode_rgba(rgba, 2, 2, 3));

  // The alpha plane has one byte per pixel and no row padding. It starts at 12, after two colour
  // rows of 6 bytes.
  ByteBuffer with_alpha = planes;
  with_alpha.insert(with_alpha.end(), {0x10, 0x20, 0x30, 0x40});
  ByteBuffer rgba_alpha = rgba;
  rgba_alpha[3] = 0x10;
  rgba_alpha[7] = 0x20;
  rgba_alpha[11] = 0x30;
  rgba_alpha[15] = 0x40;
  const auto encoded = qoi_encode_native_planes(with_alpha, 2, 2, 6, 12, SIZE_MAX);
  ASSERT_TRUE(encoded.has_value());
  EXPECT_EQ(*encoded, qoi_encode_rgba(rgba_alpha, 2, 2, 4));
  EXPECT_EQ((*encoded)[12], 4);
  EXPECT_EQ(qoi_encode_native_planes(with_alpha, 2, 2, 6, 12, encoded->size() - 1), std::nullopt);
}

// Two RGB565 values whose widened colours share a QOI index position.
std::pair<std::uint16_t, std::uint16_t> colliding_pair() {
  // Remembers the first value seen in each slot. The search ends at 17 (blue 140) and 32 (green
  // 4), which both fall in slot 9.
  std::array<int, 64> first;
  first.fill(-1);
  for (unsigned v = 0; v < 65536; ++v) {
    const unsigned r5 = v >> 11, g6 = v >> 5 & 0x3F, b5 = v & 0x1F;
    const unsigned r = r5 << 3 | r5 >> 2, g = g6 << 2 | g6 >> 4, b = b5 << 3 | b5 >> 2;
    const unsigned slot = (3 * r + 5 * g + 7 * b + 11 * 255) % 64;
    if (first[slot] >= 0) return {static_cast<std::uint16_t>(first[slot]), static_cast<std::uint16_t>(v)};
    first[slot] = static_cast<int>(v);
  }
  // Not reached: with 64 slots, the 65th value at the latest must repeat one.
  return {0, 0};
}

// Low byte first and no row padding, so callers pass a stride of twice the width.
ByteBuffer plane_of(std::span<const std::uint16_t> values) {
  ByteBuffer out;
  for (std::uint16_t v : values) out.insert(out.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
  return out;
}

// Rounds to the nearest level, so several 8-bit values give the same result: red 128 and 132 both
// become 16. That leeway lets an encoder pick another representative.
std::uint16_t to_rgb565(const std::uint8_t* p) {
  const unsigned r = (p[0] * 31 + 127) / 255, g = (p[1] * 63 + 127) / 255, b = (p[2] * 31 + 127) / 255;
  return static_cast<std::uint16_t>(r << 11 | g << 5 | b);
}

TEST(QoiEncodeCollisionAvoiding, ChoosesRepresentativesTheDeviceShowsAlike) {
  const auto [a, b] = colliding_pair();
  ASSERT_NE(a, b);
  std::vector<std::uint16_t> values;
  for (int i = 0; i < 64; ++i) values.push_back(i % 2 ? a : b);
  // Each colour evicts the other from their shared slot, so the plain stream never gets an index
  // hit: 14 + 2 + 63 * 4 + 8 = 276 bytes.
  const ByteBuffer plane = plane_of(values);
  const ByteBuffer plain = *qoi_encode_native_planes(plane, 8, 8, 16, 0, SIZE_MAX);
  const auto better = qoi_encode_collision_avoiding(plane, 8, 8, 16, plain.size() - 1);
  ASSERT_TRUE(better.has_value());
  EXPECT_LT(better->size(), plain.size());
  const auto decoded = decode_qoi(*better);
  EXPECT_EQ(decoded.channels, 3);
  ASSERT_EQ(decoded.rgba.size(), 64u * 4);
  // Compared after rounding back to RGB565, because the decoded 8-bit colours may differ from the
  // plain widening.
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(to_rgb565(&decoded.rgba[4 * i]), values[i]) << i;
  // The limit is a strict bound.
  EXPECT_EQ(qoi_encode_collision_avoiding(plane, 8, 8, 16, better->size() - 1), std::nullopt);
}

TEST(QoiEncodeCollisionAvoiding, DeclinesWhereItCannotHelp) {
  const std::vector<std::uint16_t> one_colour(16, 0x1234);
  EXPECT_EQ(qoi_encode_collision_avoiding(plane_of(one_colour), 4, 4, 8, SIZE_MAX), std::nullopt);
  // Black and white never share an index position.
  const std::vector<std::uint16_t> two{0x0000, 0xFFFF, 0x0000, 0xFFFF};
  // With alpha 255 black falls in slot 53 and white in slot 38.
  EXPECT_EQ(qoi_encode_collision_avoiding(plane_of(two), 2, 2, 4, SIZE_MAX), std::nullopt);
  // More than 256 colours.
  std::vector<std::uint16_t> many;
  const auto [a, b] = colliding_pair();
  many.insert(many.end(), {a, b});
  // Multiples of 7 never equal 17 or 32, so all 300 values are distinct, and the colliding pair
  // rules out a refusal for lack of collisions.
  for (std::uint16_t v = 0; many.size() < 300; v += 7) many.push_back(v);
  EXPECT_EQ(qoi_encode_collision_avoiding(plane_of(many), 300, 1, 600, SIZE_MAX), std::nullopt);
  // Below the lower bound of any stream.
  EXPECT_EQ(qoi_encode_collision_avoiding(plane_of(two), 2, 2, 4, 22), std::nullopt);
}

TEST(QoiDeathTest, BrokenPreconditionsStopTheProgram) {
  EXPECT_DEATH((void)qoi_encode_rgba(ByteBuffer(7), 1, 2, 4), "QOI RGBA input length mismatch");
  EXPECT_DEATH((void)qoi_encode_rgba(ByteBuffer(4), 0xFFFFFFFF, 0xFFFFFFFF, 4), "QOI RGBA dimensions overflow");
  // Two colour rows of 4 bytes fill 0 to 7, so an alpha plane at 4 lies inside them. In the next
  // case alpha needs bytes 8 to 11 of a 10-byte buffer.
  EXPECT_DEATH((void)qoi_encode_native_planes(ByteBuffer(8), 2, 2, 4, 4, SIZE_MAX), "QOI native planes overlap");
  EXPECT_DEATH((void)qoi_encode_native_planes(ByteBuffer(10), 2, 2, 4, 8, SIZE_MAX), "QOI alpha plane is truncated");
  EXPECT_DEATH((void)qoi_encode_native_planes(ByteBuffer(8), 2, 2, 4, SIZE_MAX - 1, SIZE_MAX), "QOI alpha range overflow");
}

}  // namespace
}  // namespace kav
