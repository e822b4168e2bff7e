// The scene budget passes: which animations are grouped, which swap for an
// alternative, and the notes of those that keep their encoding.

#include <gtest/gtest.h>

#include "compiler/animation/animation.h"
#include "compiler/animation/animation_test_support.h"
#include "compiler/support/hash.h"
#include "format/common.h"

namespace kav {
namespace {

using testing::ByteVec;

/// A native animation of `count` frames of `bytes` bytes, its runtime bytes `runtime`.
CompiledResource animation(std::size_t count, std::size_t bytes, std::uint32_t runtime = 1000,
                           std::uint16_t flags = 0) {
  std::vector<testing::NativeFrameSpec> frames;
  for (std::size_t i = 0; i < count; ++i)
    frames.push_back({40, {0, 0, 8, 8}, {}, testing::pattern_block(bytes, static_cast<std::uint8_t>(i))});
  CompiledResource r;
  r.source_path = "a.gif";
  r.payload = testing::native_payload(frames, flags);
  r.content_hash = crc32(r.payload);
  r.frame_count = static_cast<std::uint32_t>(count);
  r.raw_size = runtime;
  r.codec = static_cast<std::uint8_t>(common::codec::anim_qoi);
  return r;
}

/// An alternative payload of `length` bytes: a span payload, a native one, or an OXA4 file.
CompiledResource alternative(const CompiledResource& of, std::size_t length, std::uint16_t flags) {
  CompiledResource r = of;
  r.payload = ByteVec(length, 0);
  if (flags == 0xFFFF) {
    r.payload[0] = 'O', r.payload[1] = 'X', r.payload[2] = 'A', r.payload[3] = '4';
  } else {
    r.payload[4] = static_cast<std::uint8_t>(flags);
  }
  r.content_hash = crc32(r.payload);
  return r;
}

constexpr std::uint16_t kSpans = 64, kNative = 0, kOxa4 = 0xFFFF;

TEST(DeflateBudget, NothingChangesWithoutRoom) {
  std::vector<AnimationEntry> entries{{1, animation(8, 5000, 100000)}};
  const ByteVec before = entries[0].resource.payload;
  ASSERT_TRUE(select_deflate_animations(entries, {{1, true}}, 100000, false).has_value());
  EXPECT_EQ(entries[0].resource.payload, before);
  ASSERT_TRUE(select_deflate_animations(entries, {{1, false}}, 1u << 20, false).has_value());
  EXPECT_EQ(entries[0].resource.payload, before);
  ASSERT_TRUE(select_deflate_animations(entries, {{1, true}}, 1u << 20, false).has_value());
  EXPECT_NE(entries[0].resource.payload, before);
  EXPECT_EQ(entries[0].resource.content_hash, crc32(entries[0].resource.payload));
}

TEST(DeflateBudget, TheBestRatioGoesFirstAndTheOtherFitsWhatIsLeft) {
  // Alone, the first groups two 4000-byte frames (workspace 12288 + 8000) and the second one
  // 30000-byte frame (12288 + 30000); together they pass 60000. The second saves more per
  // workspace byte and goes first; the first is grouped again in what is left.
  std::vector<AnimationEntry> entries{{1, animation(8, 4000, 0)}, {2, animation(8, 30000, 0)}};
  ASSERT_TRUE(select_deflate_animations(entries, {{1, true}, {2, true}}, 60000, false).has_value());
  EXPECT_EQ(deflate_workspace_bytes(entries[1].resource), 12288u + 30000u);
  EXPECT_EQ(deflate_workspace_bytes(entries[0].resource), 12288u + 4000u);
  for (const AnimationEntry& e : entries) EXPECT_EQ(e.resource.content_hash, crc32(e.resource.payload));
}

TEST(DeflateBudget, SkipNotesNameTheFrameNoGroupHolds) {
  EXPECT_EQ(deflate_skip_reason(animation(2, 40000)),
            "Grouped animation DEFLATE skipped: frame 0 needs 40000 encoded bytes, exceeding the 32768-byte group "
            "limit; the existing lossless encoding is retained");
  EXPECT_EQ(deflate_skip_reason(animation(2, 40000, 1000, kSpans)), std::nullopt);  // a span group holds 65536
  EXPECT_EQ(deflate_skip_reason(animation(2, 40000, 1000, 4)), std::nullopt);       // JPEG frames
  EXPECT_EQ(deflate_skip_reason(animation(2, 40000, 1000, 32)), std::nullopt);      // already grouped
  EXPECT_EQ(deflate_skip_reason(animation(2, 1000)), std::nullopt);
  CompiledResource oxa4 = alternative(animation(2, 40000), 100, kOxa4);
  EXPECT_EQ(deflate_skip_reason(oxa4), std::nullopt);
  CompiledResource still = animation(2, 40000);
  still.frame_count = 0;
  EXPECT_EQ(deflate_skip_reason(still), std::nullopt);
}

struct SpanRun {
  std::vector<AnimationEntry> entries;
  std::map<std::uint32_t, std::vector<CompiledResource>> alternatives;
  std::map<std::uint32_t, AnimationEligibility> eligibility;
  std::uint32_t budget = 1u << 20;
  std::uint32_t alignment = 1;

  std::vector<std::size_t> run() {
    EXPECT_TRUE(select_span_animations(entries, alternatives, eligibility, {}, budget, alignment, false).has_value());
    std::vector<std::size_t> sizes;
    for (const AnimationEntry& e : entries) sizes.push_back(e.resource.payload.size());
    return sizes;
  }
};

TEST(SpanBudget, SpansAreTakenTogetherOnlyWhenTheySaveEnough) {
  SpanRun one;
  one.entries = {{1, alternative(animation(1, 1), 20000, kNative)}};
  one.alternatives[1] = {alternative(one.entries[0].resource, 15000, kSpans)};
  one.eligibility[1] = {true, 0};
  EXPECT_EQ(one.run(), (std::vector<std::size_t>{20000}));  // 5000 alone is not enough

  SpanRun two = one;
  two.entries.push_back({2, alternative(animation(1, 1), 20000, kNative)});
  two.alternatives[2] = {alternative(two.entries[1].resource, 15000, kSpans)};
  two.eligibility[2] = {true, 0};
  EXPECT_EQ(two.run(), (std::vector<std::size_t>{15000, 15000}));

  // With payloads laid out on 64-byte boundaries, 120 -> 100 saves nothing before another payload.
  SpanRun aligned;
  aligned.alignment = 64;
  aligned.entries = {{1, alternative(animation(1, 1), 120, kNative)}, {2, alternative(animation(1, 1), 8300, kNative)}};
  aligned.alternatives[1] = {alternative(aligned.entries[0].resource, 100, kSpans)};
  aligned.alternatives[2] = {alternative(aligned.entries[1].resource, 120, kSpans)};
  aligned.eligibility = {{1, {true, 0}}, {2, {true, 0}}};
  // Laid out: 128 + 8300 = 8428 before, 128 + 120 = 248 after: 8180 saved, not enough.
  SpanRun packed = aligned;
  EXPECT_EQ(aligned.run(), (std::vector<std::size_t>{120, 8300}));
  // Packed without gaps the first one's 20 bytes count too: 8200 saved.
  packed.alignment = 1;
  EXPECT_EQ(packed.run(), (std::vector<std::size_t>{100, 120}));
}

TEST(SpanBudget, OtherAlternativesAreTakenAtOnceWithTheirSavingFloor) {
  // One native animation of 1000 bytes with one OXA4 alternative of `length` bytes.
  const auto with_oxa4 = [](std::size_t length, AnimationEligibility eligibility, std::uint8_t frame_flags = 0) {
    SpanRun run;
    run.entries = {{1, alternative(animation(1, 1), 1000, frame_flags)}};
    run.alternatives[1] = {alternative(run.entries[0].resource, length, kOxa4)};
    run.eligibility[1] = eligibility;
    return run;
  };
  EXPECT_EQ(with_oxa4(900, {true, 0}).run(), (std::vector<std::size_t>{900}));
  EXPECT_EQ(with_oxa4(910, {true, 10}).run(), (std::vector<std::size_t>{1000}));  // saves 9 % of 10
  EXPECT_EQ(with_oxa4(900, {true, 10}).run(), (std::vector<std::size_t>{900}));
  EXPECT_EQ(with_oxa4(900, {false, 0}).run(), (std::vector<std::size_t>{1000}));
  // JPEG frames take part only when no saving floor is asked for.
  EXPECT_EQ(with_oxa4(900, {true, 0}, 4).run(), (std::vector<std::size_t>{900}));
  EXPECT_EQ(with_oxa4(100, {true, 20}, 4).run(), (std::vector<std::size_t>{1000}));
}

TEST(SpanBudget, AnimationsOverTheBudgetStayAsTheyAre) {
  SpanRun over;
  over.entries = {{1, alternative(animation(1, 1, 5000), 1000, kNative)}};
  over.alternatives[1] = {alternative(over.entries[0].resource, 100, kOxa4)};
  over.eligibility[1] = {true, 0};
  over.budget = 4999;
  EXPECT_EQ(over.run(), (std::vector<std::size_t>{1000}));
  over.budget = 5000;  // exactly the budget: remaining 0, and an OXA4 file needs no workspace
  EXPECT_EQ(over.run(), (std::vector<std::size_t>{100}));
}

}  // namespace
}  // namespace kav
