// Grouped DEFLATE: how frames fall into groups, what the grouped payload
// holds (and that inflating it gives the frames' blocks back), the choice of
// the group limit within a budget and the workspace figure.

#include <gtest/gtest.h>

#include "compiler/animation/animation.h"
#include "compiler/animation/animation_test_support.h"
#include "compiler/animation/deflate_groups.h"
#include "compiler/codec/codec.h"
#include "format/common.h"

namespace kav {
namespace {

using testing::ByteVec;

// The flags go straight into the native payload header, so a test can pass 4 or 64 to get another
// kind of payload from the same frames. raw_size is just a fixed figure; the expectations below
// work from the payload itself.
CompiledResource animation_of(const std::vector<testing::NativeFrameSpec>& frames, std::uint16_t flags = 0) {
  CompiledResource r;
  r.source_path = "spin.gif";
  r.payload = testing::native_payload(frames, flags);
  r.frame_count = static_cast<std::uint32_t>(frames.size());
  r.codec = static_cast<std::uint8_t>(common::codec::anim_qoi);
  r.raw_size = 1000;
  return r;
}

// Frame i is filled from a pattern seeded with i, so that blocks read back in the wrong order can
// be told apart.
std::vector<testing::NativeFrameSpec> frames_of(std::size_t count, std::size_t bytes) {
  std::vector<testing::NativeFrameSpec> frames;
  for (std::size_t i = 0; i < count; ++i)
    frames.push_back({40, {0, 0, 10, 10}, {}, testing::pattern_block(bytes, static_cast<std::uint8_t>(i))});
  return frames;
}

// One 16-byte record of the group table: three 32-bit fields, then two 16-bit ones. data_off
// counts from the start of the payload, and first and count name a run of consecutive frames.
struct GroupRow {
  std::uint32_t data_off, data_size, raw_size;
  std::uint16_t first, count;
};

// The table begins right after the prefix with a 16-bit group count, low byte first, and its
// records start 8 bytes in. With 12 frames and no palette the prefix is 252, so record 0 is at 260
// and record 1 at 276.
std::vector<GroupRow> group_table(const ByteVec& payload, std::size_t prefix) {
  const std::size_t groups = payload[prefix] | payload[prefix + 1] << 8;
  std::vector<GroupRow> rows;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t at = prefix + 8 + 16 * g;
    rows.push_back({testing::get32(payload, at), testing::get32(payload, at + 4), testing::get32(payload, at + 8),
                    static_cast<std::uint16_t>(payload[at + 12] | payload[at + 13] << 8),
                    static_cast<std::uint16_t>(payload[at + 14] | payload[at + 15] << 8)});
  }
  return rows;
}

/// Every frame's block, read back through its group: inflated, at its new offset.
std::vector<ByteVec> blocks_through_groups(const ByteVec& payload, std::size_t frames, std::size_t prefix) {
  std::vector<ByteVec> out;
  for (const GroupRow& g : group_table(payload, prefix)) {
    const ByteVec stored(payload.begin() + g.data_off, payload.begin() + g.data_off + g.data_size);
    // Equal sizes mean the group was stored raw, so its bytes are taken as they are; only a group
    // whose stored size differs goes through inflate.
    ByteVec raw = g.data_size == g.raw_size ? stored : *zlib_inflate_bounded(stored, g.raw_size + 1);
    EXPECT_EQ(raw.size(), g.raw_size);
    for (std::size_t f = g.first; f < g.first + g.count; ++f) {
      // Frame records are 20 bytes each after the 12-byte header, with the offset at +12 and the
      // size at +16. In a grouped payload that offset counts from the start of the inflated group,
      // not of the file.
      const std::size_t off = testing::get32(payload, 12 + 20 * f + 12), size = testing::get32(payload, 12 + 20 * f + 16);
      out.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(off), raw.begin() + static_cast<std::ptrdiff_t>(off + size));
    }
  }
  // The groups must cover the frames exactly once in total: a skipped or repeated frame changes
  // this count.
  EXPECT_EQ(out.size(), frames);
  return out;
}

TEST(DeflateGroups, FramesFallIntoGroupsByBytesAndByCount) {
  // Two 3000-byte frames make 6000 and fit the 8192 limit, while a third would make 9000, so the
  // bytes decide and 12 frames give six pairs.
  const auto frames = frames_of(12, 3000);
  const CompiledResource animation = animation_of(frames);
  const std::size_t prefix = 12 + 20 * 12;
  auto by_bytes = build_deflate_groups(animation, 8192, false);
  // The outer value says the call succeeded, the inner one that grouping produced a payload. Both
  // are checked before the double dereference.
  ASSERT_TRUE(by_bytes.has_value() && by_bytes->has_value());
  const auto pairs = group_table((*by_bytes)->payload, prefix);
  ASSERT_EQ(pairs.size(), 6u);
  for (std::size_t g = 0; g < 6; ++g) {
    EXPECT_EQ(pairs[g].first, 2 * g);
    EXPECT_EQ(pairs[g].count, 2u);
    EXPECT_EQ(pairs[g].raw_size, 6000u);
  }
  // The workspace is a fixed 12288 bytes plus the largest inflated group, here 18288; the group's
  // real size counts, not the 8192 limit.
  EXPECT_EQ((*by_bytes)->workspace, 12288u + 6000u);
  EXPECT_EQ((*by_bytes)->group_limit, 8192u);
  EXPECT_EQ((*by_bytes)->saved, animation.payload.size() - (*by_bytes)->payload.size());
  // Five frames, 15000 bytes, would still fit 16384, so here the cap on frames per group decides:
  // 12 / 4 = 3 groups.
  auto by_count = build_deflate_groups(animation, 16384, false);
  ASSERT_TRUE(by_count.has_value() && by_count->has_value());
  EXPECT_EQ(group_table((*by_count)->payload, prefix).size(), 3u);  // four frames at most
  // The grouped payload gives every block back, and says it is grouped.
  const ByteVec& grouped = (*by_count)->payload;
  EXPECT_EQ(grouped[4] & 32, 32);
  const std::vector<ByteVec> blocks = blocks_through_groups(grouped, 12, prefix);
  for (std::size_t f = 0; f < 12; ++f) EXPECT_EQ(blocks[f], frames[f].data) << "frame " << f;
  CompiledResource as_resource = animation;
  as_resource.payload = grouped;
  // The figure is worked out again from the payload alone: four frames of 3000 bytes over the same
  // 12288. An ungrouped payload needs no workspace at all.
  EXPECT_EQ(deflate_workspace_bytes(as_resource), 12288u + 12000u);
  EXPECT_EQ(deflate_workspace_bytes(animation), 0u);
}

TEST(DeflateGroups, NothingWhenAFrameIsTooLargeOrTheSavingTooSmall) {
  // A single 9000-byte frame is over the 8192 limit and frames are not split, so the result is an
  // empty optional, not an error.
  auto too_large = build_deflate_groups(animation_of(frames_of(4, 9000)), 8192, false);
  ASSERT_TRUE(too_large.has_value());
  EXPECT_FALSE(too_large->has_value());
  // Noise stays raw in its groups and saves nothing.
  std::vector<testing::NativeFrameSpec> frames;
  for (std::uint32_t i = 0; i < 8; ++i) frames.push_back({40, {0, 0, 4, 4}, {}, testing::noise_block(4000, i + 1)});
  auto incompressible = build_deflate_groups(animation_of(frames), 32768, false);
  ASSERT_TRUE(incompressible.has_value());
  EXPECT_FALSE(incompressible->has_value());
  // The same 9000-byte frames do group when the limit is left to the chooser, because a budget of
  // 1 MiB lets it try limits above 8192.
  auto chosen = deflate_animation_groups(animation_of(frames_of(4, 9000)), 1u << 20, false);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_TRUE(chosen->has_value());
  // Payload flag 4 rules grouping out whatever the budget: the call succeeds and returns nothing,
  // although frames of this size group well without the flag.
  auto jpeg = deflate_animation_groups(animation_of(frames_of(8, 3000), 4), 1u << 20, false);
  ASSERT_TRUE(jpeg.has_value());
  EXPECT_FALSE(jpeg->has_value());
}

TEST(DeflateGroups, PatchOffsetsMoveWithTheirFrames) {
  std::vector<testing::NativeFrameSpec> frames = frames_of(6, 5000);
  // Two patches put two 16-byte records, 32 bytes, at the front of frame 1's block. Frame 1 shares
  // a group with frame 0, so its offset there is not zero and a missed adjustment would show.
  frames[1].patches = {{0, 0, 2, 2}, {4, 4, 3, 3}};
  const CompiledResource animation = animation_of(frames);
  auto grouped = build_deflate_groups(animation, 16384, false);
  ASSERT_TRUE(grouped.has_value() && grouped->has_value());
  const std::size_t prefix = 12 + 20 * 6;
  const std::vector<ByteVec> blocks = blocks_through_groups((*grouped)->payload, 6, prefix);
  // Frame 1's block opens with its two patch records; their offsets now point into the
  // group, just past the records.
  const std::uint32_t frame_off = testing::get32((*grouped)->payload, 12 + 20 * 1 + 12);
  // The offset field sits at byte 8 of each record, hence 8 and 16 + 8.
  EXPECT_EQ(testing::get32(blocks[1], 8), frame_off + 32);
  EXPECT_EQ(testing::get32(blocks[1], 16 + 8), frame_off + 32);
}

TEST(DeflateGroups, SpanPayloadsKeepTheirPaletteAndGroupLarger) {
  std::vector<testing::NativeFrameSpec> frames = frames_of(4, 40000);
  ByteVec payload = testing::native_payload(frames, 64);
  // Three palette entries after the frame table: the blocks move back by 6 bytes.
  payload[6] = 3;
  payload.insert(payload.begin() + 12 + 20 * 4, {1, 0, 2, 0, 3, 0});
  // Frame offsets in an ungrouped payload count from its start, so each must grow by the 6 bytes
  // just inserted in front of the blocks.
  for (std::size_t f = 0; f < 4; ++f) testing::set32(payload, 12 + 20 * f + 12, testing::get32(payload, 12 + 20 * f + 12) + 6);
  CompiledResource spans = animation_of(frames, 64);
  // animation_of builds its own payload, without the palette, so the edited one has to replace it.
  spans.payload = payload;
  auto chosen = deflate_animation_groups(spans, 1u << 20, false);
  ASSERT_TRUE(chosen.has_value() && chosen->has_value());
  EXPECT_EQ((*chosen)->group_limit, 65536u);  // 40000-byte frames only fit a span group
  // The palette is part of the prefix: header 12, frame table 80, palette 6, so the group table
  // starts at 98 and the palette occupies bytes 92 to 97.
  const std::size_t prefix = 12 + 20 * 4 + 6;
  EXPECT_EQ(ByteVec((*chosen)->payload.begin() + prefix - 6, (*chosen)->payload.begin() + prefix),
            (ByteVec{1, 0, 2, 0, 3, 0}));
  const std::vector<ByteVec> blocks = blocks_through_groups((*chosen)->payload, 4, prefix);
  for (std::size_t f = 0; f < 4; ++f) EXPECT_EQ(blocks[f], frames[f].data);
  EXPECT_EQ(deflate_detail::span_table_bytes(spans.payload), 6u);
}

TEST(DeflateGroups, TheLimitIsChosenWithinTheBudget) {
  const CompiledResource animation = animation_of(frames_of(16, 3800));
  // A budget of 20000 leaves 7712 beside the reserve: every trial becomes 7712.
  auto small = deflate_animation_groups(animation, 20000, false);
  ASSERT_TRUE(small.has_value() && small->has_value());
  // Two 3800-byte frames make 7600 and fit 7712, giving a workspace of 12288 + 7600 = 19888, just
  // inside the budget.
  EXPECT_EQ((*small)->group_limit, 7712u);
  EXPECT_LE((*small)->workspace, 20000u);
  // A budget equal to the reserve leaves no room for any group, which again is an empty result and
  // not a failure.
  auto nothing = deflate_animation_groups(animation, 12288, false);
  ASSERT_TRUE(nothing.has_value());
  EXPECT_FALSE(nothing->has_value());
  // The optimiser may only shorten the chosen payload.
  auto optimised = deflate_animation_groups(animation, 1u << 20, true);
  auto plain = deflate_animation_groups(animation, 1u << 20, false);
  ASSERT_TRUE(optimised && plain && *optimised && *plain);
  EXPECT_LE((*optimised)->payload.size(), (*plain)->payload.size());
}

TEST(DeflateGroups, ASmallerWorkspaceWinsWithinFivePercent) {
  // The choice looks at saving, workspace and payload length only, so the payload bytes are blank
  // and the group limit is 0.
  const auto candidate = [](std::uint64_t saved, std::uint32_t workspace, std::size_t length) {
    return DeflateCandidate{ByteVec(length), saved, 0, workspace};
  };
  // Five per cent below 100000 is 95000: a saving of 96000 qualifies and wins on workspace even
  // though its payload is longer, 94000 does not qualify, and at equal workspace the 9-byte
  // payload beats the 10-byte one.
  auto chosen = deflate_detail::choose_deflate_candidate(
      {candidate(100000, 45056, 10), candidate(96000, 28672, 14)}, 100000);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->workspace, 28672u);
  chosen = deflate_detail::choose_deflate_candidate({candidate(100000, 45056, 10), candidate(94000, 28672, 14)}, 100000);
  EXPECT_EQ(chosen->workspace, 45056u);
  chosen = deflate_detail::choose_deflate_candidate({candidate(100000, 45056, 10), candidate(99000, 45056, 9)}, 100000);
  EXPECT_EQ(chosen->payload.size(), 9u);
}

}  // namespace
}  // namespace kav
