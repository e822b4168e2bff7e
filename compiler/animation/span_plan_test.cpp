// Span operation planning and the scroll search on small frames whose best
// operations can be worked out by hand.

#include <gtest/gtest.h>

#include "compiler/animation/span_plan.h"

namespace kav::span_detail {
namespace {

using Pixels = std::vector<std::uint16_t>;

SpanOp op(SpanOpKind kind, std::uint64_t start, std::uint64_t length, std::uint64_t mask = 0) {
  return SpanOp{start, length, mask, kind};
}

TEST(SpanPlan, HeaderBytesFollowTheLengthCode) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {{1, 1},     {63, 1},    {64, 2},    {191, 2},
                                                           {192, 3},   {16447, 3}, {16448, 4}};
  for (const auto& [length, bytes] : cases) {
    SCOPED_TRACE(length);
    EXPECT_EQ(span_header_bytes(length), bytes);
  }
  EXPECT_EQ(span_op_cost(op(SpanOpKind::Mask, 0, 9, 0b100000011), 2), 1u + 3 * 2 + 2);
  EXPECT_EQ(span_op_cost(op(SpanOpKind::Literal, 0, 64), 1), 2u + 64);
  EXPECT_EQ(span_op_cost(op(SpanOpKind::Fill, 0, 200), 2), 3u + 2);
  EXPECT_EQ(span_op_cost(op(SpanOpKind::Skip, 0, 5), 2), 1u);
}

TEST(SpanPlan, WithoutReferenceOneColourIsOneFillAndManyAreOneLiteral) {
  const std::vector<SpanRect> whole{{0, 0, 10, 10}};
  const Pixels flat(100, 0x1234);
  EXPECT_EQ(plan_span_ops(flat, std::nullopt, whole, 10, 10, 8, 2),
            (std::vector<SpanOp>{op(SpanOpKind::Fill, 0, 100)}));
  Pixels varied(100);
  for (std::size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<std::uint16_t>(i * 7);
  EXPECT_EQ(plan_span_ops(varied, std::nullopt, whole, 10, 10, 8, 2),
            (std::vector<SpanOp>{op(SpanOpKind::Literal, 0, 100)}));
}

TEST(SpanPlan, OutsideTheRectanglesEverythingIsSkipped) {
  // Rows of 8; the rectangle covers columns 2..5 of both rows. The literals of the two rows
  // stay apart (the rectangle is not as wide as the frame); the skips between them join.
  Pixels frame(16);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint16_t>(i * 3 + 1);
  const std::vector<SpanRect> rect{{2, 0, 6, 2}};
  EXPECT_EQ(plan_span_ops(frame, std::nullopt, rect, 8, 2, 8, 2),
            (std::vector<SpanOp>{op(SpanOpKind::Skip, 0, 2), op(SpanOpKind::Literal, 2, 4), op(SpanOpKind::Skip, 6, 4),
                                 op(SpanOpKind::Literal, 10, 4), op(SpanOpKind::Skip, 14, 2)}));
  // A rectangle as wide as the frame lets a literal run on into the next row.
  const std::vector<SpanRect> wide{{0, 0, 8, 2}};
  Pixels before = frame;
  before[0] = before[15] = 0;  // the first and last pixels stay
  Pixels after = frame;
  after[0] = 0, after[15] = 0;
  for (std::size_t i = 1; i < 15; ++i) after[i] = static_cast<std::uint16_t>(frame[i] + 1);
  EXPECT_EQ(plan_span_ops(after, Rgb565Frame(before), wide, 8, 2, 64, 2),
            (std::vector<SpanOp>{op(SpanOpKind::Skip, 0, 1), op(SpanOpKind::Literal, 1, 14), op(SpanOpKind::Skip, 15, 1)}));
}

TEST(SpanPlan, AMaskWinsWhenItIsCheaper) {
  const std::vector<SpanRect> whole{{0, 0, 4, 1}};
  const Pixels reference{0, 0, 0, 0};
  // Pixels 1, 2 and 4 changed to three colours: one mask (1 + 3 x 2 + 1 = 8) against
  // literal, skip, literal (3 + 2 + 1 + 3 = 9).
  EXPECT_EQ(plan_span_ops(Pixels{1, 2, 0, 3}, Rgb565Frame(reference), whole, 4, 1, 8, 2),
            (std::vector<SpanOp>{op(SpanOpKind::Mask, 0, 4, 0b1011)}));
  // The first two alike: fill, skip, literal costs 3 + 1 + 3 = 7 and wins.
  EXPECT_EQ(plan_span_ops(Pixels{1, 1, 0, 3}, Rgb565Frame(reference), whole, 4, 1, 8, 2),
            (std::vector<SpanOp>{op(SpanOpKind::Fill, 0, 2), op(SpanOpKind::Skip, 2, 1), op(SpanOpKind::Literal, 3, 1)}));
}

TEST(SpanPlan, RunsBecomeFillsFromTheirMinimumLength) {
  const Pixels frame{5, 5, 6, 7, 7, 7, 8};
  EXPECT_EQ(segment_span_runs(frame, std::nullopt, 0, 7, 2),
            (std::vector<SpanOp>{op(SpanOpKind::Fill, 0, 2), op(SpanOpKind::Literal, 2, 1), op(SpanOpKind::Fill, 3, 3),
                                 op(SpanOpKind::Literal, 6, 1)}));
  EXPECT_EQ(segment_span_runs(frame, std::nullopt, 0, 7, 3),
            (std::vector<SpanOp>{op(SpanOpKind::Literal, 0, 3), op(SpanOpKind::Fill, 3, 3), op(SpanOpKind::Literal, 6, 1)}));
  // With a reference, unchanged pixels end runs and literals.
  const Pixels reference{5, 0, 6, 0, 7, 0, 8};
  EXPECT_EQ(segment_span_runs(frame, Rgb565Frame(reference), 0, 7, 2),
            (std::vector<SpanOp>{op(SpanOpKind::Skip, 0, 1), op(SpanOpKind::Literal, 1, 1), op(SpanOpKind::Skip, 2, 1),
                                 op(SpanOpKind::Literal, 3, 1), op(SpanOpKind::Skip, 4, 1), op(SpanOpKind::Literal, 5, 1),
                                 op(SpanOpKind::Skip, 6, 1)}));
}

TEST(SpanPlan, MergingJoinsOnlyWithinOneRectangle) {
  const Pixels frame{1, 1, 1, 1, 2, 2, 2, 2};
  const std::vector<SpanRect> narrow{{0, 0, 2, 2}, {2, 0, 4, 2}};
  const std::vector<SpanOp> fills{op(SpanOpKind::Fill, 0, 2), op(SpanOpKind::Fill, 2, 2), op(SpanOpKind::Skip, 4, 2),
                                  op(SpanOpKind::Skip, 6, 2)};
  // Two rectangles side by side: the fills stay apart; skips always join.
  EXPECT_EQ(merge_span_ops(fills, frame, narrow, 4),
            (std::vector<SpanOp>{op(SpanOpKind::Fill, 0, 2), op(SpanOpKind::Fill, 2, 2), op(SpanOpKind::Skip, 4, 4)}));
  const std::vector<SpanRect> one{{0, 0, 4, 2}};
  EXPECT_EQ(merge_span_ops(fills, frame, one, 4),
            (std::vector<SpanOp>{op(SpanOpKind::Fill, 0, 4), op(SpanOpKind::Skip, 4, 4)}));
  // Masks never join.
  const std::vector<SpanOp> masks{op(SpanOpKind::Mask, 0, 2, 1), op(SpanOpKind::Mask, 2, 2, 1)};
  EXPECT_EQ(merge_span_ops(masks, frame, one, 4), masks);
}

/// A frame of w x h whose every pixel differs from its neighbours.
Pixels varied_frame(std::uint16_t w, std::uint16_t h, std::uint32_t seed) {
  Pixels out(std::size_t{w} * h);
  std::uint32_t state = seed;
  for (std::uint16_t& p : out) {
    state = state * 1103515245u + 12345u;
    p = static_cast<std::uint16_t>(state >> 12);
  }
  return out;
}

TEST(ScrollSearch, FindsAVerticalScroll) {
  const std::uint16_t w = 40, h = 30;
  const Pixels previous = varied_frame(w, h, 7);
  // Moved up by 3 rows, with new content in the last 3.
  Pixels current = varied_frame(w, h, 99);
  std::copy(previous.begin() + 3 * w, previous.end(), current.begin());
  const std::vector<ScrollOffset> found = find_scroll_candidates(previous, current, w, h);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front(), (ScrollOffset{0, -3}));
  // The moved reference equals the current frame above the new rows.
  const Pixels moved = shift_reference_frame(previous, w, h, 0, -3);
  EXPECT_TRUE(std::equal(current.begin(), current.begin() + (h - 3) * w, moved.begin()));
}

TEST(ScrollSearch, NothingToFindInFlatIdenticalOrTinyFrames) {
  const Pixels flat(40 * 30, 5), other(40 * 30, 6);
  EXPECT_TRUE(find_scroll_candidates(flat, other, 40, 30).empty());
  const Pixels varied = varied_frame(40, 30, 3);
  EXPECT_TRUE(find_scroll_candidates(varied, varied, 40, 30).empty());
  EXPECT_TRUE(find_scroll_candidates(varied_frame(7, 30, 1), varied_frame(7, 30, 2), 7, 30).empty());
  EXPECT_TRUE(find_scroll_candidates(varied_frame(40, 1, 1), varied_frame(40, 1, 2), 40, 1).empty());
}

TEST(ScrollSearch, ShiftingKeepsWhatNothingMovesOnto) {
  const Pixels previous{1, 2, 3, 4, 5, 6};  // 3 x 2
  EXPECT_EQ(shift_reference_frame(previous, 3, 2, 1, 0), (Pixels{1, 1, 2, 4, 4, 5}));
  EXPECT_EQ(shift_reference_frame(previous, 3, 2, -1, 1), (Pixels{1, 2, 3, 2, 3, 6}));
  EXPECT_EQ(shift_reference_frame(previous, 3, 2, 3, 0), previous);
}

}  // namespace
}  // namespace kav::span_detail
