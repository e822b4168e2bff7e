// The bounded block coder, one 4x4 block (or a few) at a time: which mode each
// block takes at the edges of the bound, and the reference it leaves.

#include <gtest/gtest.h>

#include "compiler/animation/animation_test_support.h"
#include "compiler/animation/oxa4_format.h"

namespace kav::oxa4_detail {
namespace {

using testing::ByteVec;

/// One 4 x 4 BGRA block from 16 colours.
ByteVec block_of(const std::vector<std::array<std::uint8_t, 4>>& pixels) {
  ByteVec out;
  for (const auto& px : pixels) out.insert(out.end(), px.begin(), px.end());
  return out;
}

ByteVec solid(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
  return block_of(std::vector<std::array<std::uint8_t, 4>>(16, {b, g, r, a}));
}

TEST(BoundedBlocks, GroupMeanColourRoundsAndEmptyGroupsAreZero) {
  EXPECT_EQ(group_mean_colour(0, {100, 100, 100, 100}), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(group_mean_colour(4, {2, 1, 6, 1020}), (std::array<std::uint8_t, 4>{1, 0, 2, 255}));
  EXPECT_EQ(group_mean_colour(3, {5, 4, 0, 765}), (std::array<std::uint8_t, 4>{2, 1, 0, 255}));
}

TEST(BoundedBlocks, ModesAtTheBound) {
  const BlockGrid grid(4, 4);
  struct Case {
    std::string name;
    ByteVec source;
    ByteVec reference;
    bool keyframe;
    int bound;
    std::uint8_t mode;
    std::size_t data;
  };
  // Two exact colours split on the channel that separates them.
  std::vector<std::array<std::uint8_t, 4>> two(16, {10, 20, 30, 255});
  for (int p = 8; p < 16; ++p) two[p] = {200, 20, 30, 255};
  // Four colours on one line: a palette that holds them exactly.
  std::vector<std::array<std::uint8_t, 4>> four(16, {0, 0, 0, 255});
  for (int p = 0; p < 16; ++p) four[p] = {static_cast<std::uint8_t>(30 * (p % 4)), 0, 0, 255};
  // Noise that no palette holds.
  std::vector<std::array<std::uint8_t, 4>> noise(16);
  for (int p = 0; p < 16; ++p)
    noise[p] = {static_cast<std::uint8_t>(p * 37), static_cast<std::uint8_t>(p * 91), static_cast<std::uint8_t>(p * 13), 255};
  const Case cases[] = {
      {"same as shown", solid(1, 2, 3, 4), solid(1, 2, 3, 4), false, 0, 0, 0},
      {"keyframe still codes", solid(1, 2, 3, 4), solid(1, 2, 3, 4), true, 0, 1, 4},
      {"within bound of shown", solid(5, 5, 5, 5), solid(1, 2, 3, 4), false, 4, 0, 0},
      {"one past the bound", solid(5, 5, 5, 5), solid(1, 2, 3, 4), false, 3, 1, 4},
      {"two colours", block_of(two), solid(0, 0, 0, 0), false, 0, 2, 10},
      {"four colours", block_of(four), solid(0, 0, 0, 0), false, 0, 3, 12},
      {"literal", block_of(noise), solid(0, 0, 0, 0), false, 0, 4, 64},
      {"noise under a wide bound", block_of(noise), solid(0, 0, 0, 0), true, 255, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteVec reference = c.reference;
    const ByteVec payload = encode_btc_frame(c.source, reference, grid, c.keyframe, static_cast<std::uint8_t>(c.bound));
    ASSERT_EQ(payload.size(), 1 + c.data);
    EXPECT_EQ(payload[0], c.mode);
    // What a decoder now shows stays within the bound of the source.
    for (std::size_t i = 0; i < reference.size(); ++i)
      EXPECT_LE(std::abs(int{reference[i]} - int{c.source[i]}), c.bound) << "byte " << i;
    if (c.mode == 0) {
      EXPECT_EQ(reference, c.reference);
    }
  }
}

TEST(BoundedBlocks, EqualRangesSplitOnTheFirstChannelAndTiesTakeTheLowerEntry) {
  const BlockGrid grid(4, 4);
  // Every channel spans 0..90; blue (channel 0) decides the groups.
  std::vector<std::array<std::uint8_t, 4>> pixels(16, {0, 90, 0, 90});
  for (int p = 8; p < 16; ++p) pixels[p] = {90, 0, 90, 0};
  pixels[0] = {45, 45, 45, 45};  // on the middle line: group 0
  ByteVec reference(64, 0);
  const ByteVec payload = encode_btc_frame(block_of(pixels), reference, grid, true, 255);
  // Bound 255: solid wins before the split matters.
  EXPECT_EQ(payload[0], 1);
  reference.assign(64, 0);
  // Bound 40: one colour misses by 48, two colours by 39.
  const ByteVec exact = encode_btc_frame(block_of(pixels), reference, grid, true, 40);
  ASSERT_EQ(exact[0], 2);
  const unsigned bits = exact[1 + 8] | exact[1 + 9] << 8;
  EXPECT_EQ(bits, 0xFF00u);

  // A pixel half way between P1 and P2 takes P1.
  std::vector<std::array<std::uint8_t, 4>> line(16, {0, 0, 0, 0});
  line[15] = {102, 0, 0, 0};  // e1; P1 = 34, P2 = 68
  line[1] = {51, 0, 0, 0};    // 17 from both: the lower entry
  line[2] = {52, 0, 0, 0};    // 18 from P1, 16 from P2
  reference.assign(64, 0);
  const ByteVec four = encode_btc_frame(block_of(line), reference, grid, true, 17);
  ASSERT_EQ(four[0], 3);
  const std::uint32_t indexes = four[9] | four[10] << 8 | four[11] << 16 | std::uint32_t{four[12]} << 24;
  EXPECT_EQ((indexes >> 2) & 3u, 1u);
  EXPECT_EQ((indexes >> 4) & 3u, 2u);
}

TEST(BoundedBlocks, WideBoundSkipsEverythingAfterTheKeyframe) {
  const BlockGrid grid(8, 4);
  ByteVec source(8 * 4 * 4);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7);
  ByteVec reference(source.size(), 0);
  const ByteVec key = encode_btc_frame(source, reference, grid, true, 255);
  EXPECT_EQ(ByteVec(key.begin(), key.begin() + 2), (ByteVec{1, 1}));
  const ByteVec next = encode_btc_frame(source, reference, grid, false, 255);
  EXPECT_EQ(next, (ByteVec{0, 0}));
}

}  // namespace
}  // namespace kav::oxa4_detail
