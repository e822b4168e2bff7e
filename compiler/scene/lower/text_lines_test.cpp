#include "compiler/scene/lower/text_lines.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fs_test_support.h"
#include "compiler/font/font_test_support.h"

namespace kav {
namespace {

// Block font at 20 px: ascent 16, descent -4 (line height 20); "A" advances 12, "?" 6, the
// space 5 (no bitmap), "…" 9, "W" 300 (a 10 px square), the missing glyph 14. With
// `right_to_left`, also Hebrew alef 12 and bet 8, and Arabic beh (10; initial form 6) and alef
// (6; final form 4).
class TextLines : public ::testing::Test {
 protected:
  const RasterizedFontPack& pack(std::string_view charset, bool right_to_left = false) {
    testing::TestFontSpec spec;
    spec.glyphs = {{0, 0, 0, 0, 700},
                   {50, -100, 550, 600, 600},
                   {0, 0, 250, 500, 300},
                   {0, 0, 0, 0, 250},
                   {0, 0, 400, 100, 450}};
    spec.cmap = {{' ', 3}, {'?', 2}, {'A', 1}, {0x2026, 4}};
    if (right_to_left) {
      spec.glyphs.insert(spec.glyphs.end(), {{0, 0, 500, 600, 600},
                                             {0, 0, 300, 600, 400},
                                             {0, 0, 400, 500, 500},
                                             {0, 0, 100, 700, 300},
                                             {0, 0, 200, 500, 300},
                                             {0, 0, 100, 700, 200}});
      spec.cmap = {{' ', 3},     {'?', 2},     {'A', 1},     {0x05D0, 5},  {0x05D1, 6},
                   {0x0627, 8},  {0x0628, 7},  {0x2026, 4},  {0xFE8E, 10}, {0xFE91, 9}};
    }
    // 'W' moves the pen 300 px, more than a glyph record's advance byte holds.
    spec.glyphs.push_back({0, 0, 500, 500, 15000});
    const std::pair<std::uint16_t, std::uint16_t> wide{'W', static_cast<std::uint16_t>(spec.glyphs.size() - 1)};
    spec.cmap.insert(std::lower_bound(spec.cmap.begin(), spec.cmap.end(), wide), wide);
    const auto font = dir_.write("block.ttf", testing::build_test_font(spec));
    auto key = register_font_pack_text(set_, font, 20, charset, std::nullopt, std::nullopt, false);
    EXPECT_TRUE(key.has_value());
    const auto done = rasterize_font_packs(set_, 16, FileReads(), nullptr);
    EXPECT_TRUE(done.has_value()) << done.error().message();
    key_ = *key;
    return font_for_pack(set_, *key);
  }

  const MeasuringFont& measuring() {
    measuring_ = font_pack_measuring(set_);
    auto font = measuring_->measuring_font(FontChoice{key_.font_path, key_.pixel_size});
    EXPECT_TRUE(font.has_value());
    return **font;
  }

  // Where glyph `c` of the pack lands for pen `pen` on baseline `baseline`.
  static PositionedGlyph at(const RasterizedFontPack& p, char32_t c, int pen, int baseline) {
    const std::uint16_t index = p.cmap->at(static_cast<std::uint32_t>(c));
    const RasterGlyph& g = (*p.glyphs)[index];
    return {index, static_cast<std::int16_t>(pen + g.bearing_x), static_cast<std::int16_t>(baseline - g.bearing_y)};
  }

  testing::TempDir dir_;
  FontPackSet set_;
  FontPackKey key_;
  std::unique_ptr<TextMeasuring> measuring_;
};

TEST_F(TextLines, PackMetricsAreTheOnesTheCasesAssume) {
  const RasterizedFontPack& p = pack("A? \u2026");
  EXPECT_EQ(p.ascent, 16);
  EXPECT_EQ(p.descent, -4);
  EXPECT_EQ((*p.glyphs)[p.cmap->at('A')].advance, 12);
  EXPECT_EQ((*p.glyphs)[p.cmap->at(' ')].advance, 5);
  EXPECT_EQ((*p.glyphs)[p.cmap->at(0x2026)].advance, 9);
}

TEST(TextLineNewlines, CrLfAndCrBecomeLf) {
  EXPECT_EQ(normalize_newlines("a\r\nb\rc"), "a\nb\nc");
  EXPECT_EQ(normalize_newlines("\r\r\n"), "\n\n");
  EXPECT_EQ(normalize_newlines(""), "");
}

TEST(TextLineOffset, AlignmentCodes) {
  EXPECT_EQ(text_line_offset(kTextAlignLeft, 40, 12), 0);
  EXPECT_EQ(text_line_offset(kTextAlignCenter, 40, 13), 13);
  EXPECT_EQ(text_line_offset(kTextAlignCenter, 10, 13), -2);  // rounded toward minus infinity
  EXPECT_EQ(text_line_offset(kTextAlignRight, 40, 12), 28);
  EXPECT_EQ(text_line_offset(7, 40, 12), 0);
}

TEST_F(TextLines, WrappedLayoutBreaksAtSpacesAndPlacesEachLine) {
  const RasterizedFontPack& p = pack("A? \u2026");
  const WrappedGlyphs out = layout_wrapped_glyphs(p, "AAA AAA", 40, 40, kTextAlignLeft, false, true);
  const std::vector<PositionedGlyph> expected{at(p, 'A', 0, 16),  at(p, 'A', 12, 16), at(p, 'A', 24, 16),
                                              at(p, 'A', 0, 36),  at(p, 'A', 12, 36), at(p, 'A', 24, 36)};
  EXPECT_EQ(out.glyphs, expected);
  EXPECT_EQ(out.dropped, 0u);
  EXPECT_FALSE(out.overflow);
}

TEST_F(TextLines, WrappedLayoutSplitsAWordWithoutSpaceBeforeTheOverflowingCharacter) {
  const RasterizedFontPack& p = pack("A? \u2026");
  const DrawnText text(p, "AAAA");
  WrapCursor cursor;
  const auto first = next_wrap_line(text, 30, cursor);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->start, 0u);
  EXPECT_EQ(first->end, 2u);
  EXPECT_EQ(first->width, 24);
  EXPECT_TRUE(first->more);
  const auto second = next_wrap_line(text, 30, cursor);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->start, 2u);
  EXPECT_EQ(second->end, 4u);
  EXPECT_FALSE(second->more);
  EXPECT_FALSE(next_wrap_line(text, 30, cursor));
}

TEST_F(TextLines, WrapLinesOfNewlinesAndOverwideGlyphs) {
  const RasterizedFontPack& p = pack("A? \u2026");
  const DrawnText text(p, "A\n");
  WrapCursor cursor;
  const auto first = next_wrap_line(text, 10, cursor);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->end, 1u);
  EXPECT_TRUE(first->more);
  EXPECT_TRUE(first->overwide);  // 12 px in a 10 px box
  const auto last = next_wrap_line(text, 10, cursor);
  ASSERT_TRUE(last);  // the trailing LF gives a final empty line
  EXPECT_EQ(last->start, 2u);
  EXPECT_EQ(last->end, 2u);
  EXPECT_FALSE(last->more);
}

TEST_F(TextLines, WrappedLayoutLowerThanOneLineCountsEveryVisibleLine) {
  const RasterizedFontPack& p = pack("A? \u2026");
  const WrappedGlyphs counted = layout_wrapped_glyphs(p, "AAA AAA\n \nA", 40, 10, kTextAlignLeft, false, true);
  EXPECT_TRUE(counted.glyphs.empty());
  EXPECT_EQ(counted.dropped, 3u);  // "AAA", "AAA", "A"; the blank line is not counted
  const WrappedGlyphs uncounted = layout_wrapped_glyphs(p, "AAA", 40, 10, kTextAlignLeft, false, false);
  EXPECT_TRUE(uncounted.glyphs.empty());
  EXPECT_EQ(uncounted.dropped, 0u);
}

TEST_F(TextLines, WrappedLayoutEllipsisesTheLastLineThatFits) {
  const RasterizedFontPack& p = pack("A? \u2026");
  const WrappedGlyphs out = layout_wrapped_glyphs(p, "AAA AAA AAA", 40, 20, kTextAlignRight, true, true);
  // "AA…" is 12 + 12 + 9 = 33 px wide, right-aligned 7 px in.
  const std::vector<PositionedGlyph> expected{at(p, 'A', 7, 16), at(p, 'A', 19, 16), at(p, 0x2026, 31, 16)};
  EXPECT_EQ(out.glyphs, expected);
  EXPECT_EQ(out.dropped, 2u);
}

TEST_F(TextLines, WrappedLayoutWithoutEllipsisGlyphCutsByTheBreakRulesOnly) {
  const RasterizedFontPack& p = pack("A? ");
  ASSERT_FALSE(p.cmap->contains(0x2026));
  const WrappedGlyphs out = layout_wrapped_glyphs(p, "AAA AAA", 40, 20, kTextAlignLeft, true, true);
  const std::vector<PositionedGlyph> expected{at(p, 'A', 0, 16), at(p, 'A', 12, 16), at(p, 'A', 24, 16)};
  EXPECT_EQ(out.glyphs, expected);
  EXPECT_EQ(out.dropped, 1u);
}

// A glyph wider than the record's advance byte moves the pen its whole width: the glyph after
// it starts where it ends, in the wrapped layout and the default text alike, and lines are
// measured so.
TEST_F(TextLines, AGlyphWiderThanTheAdvanceByteMovesThePenItsWholeWidth) {
  const RasterizedFontPack& p = pack("A? W");
  const RasterGlyph& w = (*p.glyphs)[p.cmap->at('W')];
  EXPECT_EQ(w.advance, 255);
  EXPECT_EQ(w.pen_advance, 300);
  const std::vector<PositionedGlyph> left{at(p, 'W', 0, 16), at(p, 'A', 300, 16)};
  EXPECT_EQ(layout_wrapped_glyphs(p, "WA", 400, 20, kTextAlignLeft, false, true).glyphs, left);
  EXPECT_EQ(wrap_label_text(p, "WA", 400, 20, kTextAlignLeft, false, false), left);
  // 312 px centred in 400.
  const std::vector<PositionedGlyph> centred{at(p, 'W', 44, 16), at(p, 'A', 344, 16)};
  EXPECT_EQ(layout_wrapped_glyphs(p, "WA", 400, 20, kTextAlignCenter, false, true).glyphs, centred);
  EXPECT_EQ(wrap_label_text(p, "WA", 400, 20, kTextAlignCenter, false, false), centred);
  // In 310 px the "A" no longer fits beside the "W".
  const WrappedGlyphs broken = layout_wrapped_glyphs(p, "WA", 310, 40, kTextAlignLeft, false, true);
  EXPECT_EQ(broken.glyphs, (std::vector<PositionedGlyph>{at(p, 'W', 0, 16), at(p, 'A', 0, 36)}));
}

TEST_F(TextLines, DefaultTextCentredSingleLineIsCentredBothWays) {
  const RasterizedFontPack& p = pack("A? \u2026");
  // Width 12 in 40: 14 px in; baseline (30 + 16 - 4) / 2 = 21.
  EXPECT_EQ(wrap_label_text(p, "A", 40, 30, kTextAlignCenter, false, false),
            (std::vector<PositionedGlyph>{at(p, 'A', 14, 21)}));
}

TEST_F(TextLines, DefaultTextLeftInATwoLineBoxIsTopAlignedAndWordWrapped) {
  const RasterizedFontPack& p = pack("A? \u2026");
  const std::vector<PositionedGlyph> expected{at(p, 'A', 0, 16),  at(p, 'A', 12, 16), at(p, 'A', 0, 36),
                                              at(p, 'A', 12, 36), at(p, 'A', 24, 36)};
  EXPECT_EQ(wrap_label_text(p, "AA AAA", 40, 40, kTextAlignLeft, false, false), expected);
  // A third line does not fit a 40 px box: layout stops.
  EXPECT_EQ(wrap_label_text(p, "AA\r\nAAA\nA", 40, 40, kTextAlignLeft, false, false), expected);
}

TEST_F(TextLines, DefaultTextSingleLineEllipsis) {
  const RasterizedFontPack& p = pack("A? \u2026");
  const std::vector<PositionedGlyph> expected{at(p, 'A', 0, 16), at(p, 'A', 12, 16), at(p, 0x2026, 24, 16)};
  // Baseline (20 + 16 - 4) / 2 = 16.
  EXPECT_EQ(wrap_label_text(p, "AAAAA", 36, 20, kTextAlignLeft, true, false), expected);
}

// A run-time text is drawn as static text is: broken and shortened in the order it was
// written, each line joined and in visual order.
TEST_F(TextLines, RightToLeftLinesAreBrokenInWrittenOrderAndDrawnInVisualOrder) {
  const RasterizedFontPack& p = pack("A? \u2026\u05D0\u05D1\u0628\u0627", true);
  const std::string two_words = "\u05D0\u05D0 \u05D1\u05D1";  // 24 + 5 + 16 px
  struct Case {
    std::string name;
    std::vector<PositionedGlyph> got;
    std::vector<PositionedGlyph> want;
  };
  const Case cases[] = {
      {"Hebrew, one line", wrap_label_text(p, "\u05D0\u05D1", 40, 20, kTextAlignLeft, false, false),
       {at(p, 0x05D1, 0, 16), at(p, 0x05D0, 8, 16)}},
      // Beh joins the alef after it: initial beh and final alef, 10 px, 30 px in.
      {"Arabic, joined and right-aligned", wrap_label_text(p, "\u0628\u0627", 40, 20, kTextAlignRight, false, false),
       {at(p, 0xFE8E, 30, 16), at(p, 0xFE91, 34, 16)}},
      // The first two letters and the ellipsis after them, which a right-to-left line draws
      // at its left end.
      {"an ellipsis ends the written line",
       wrap_label_text(p, "\u05D0\u05D0\u05D0\u05D0", 36, 20, kTextAlignLeft, true, false),
       {at(p, 0x2026, 0, 16), at(p, 0x05D0, 9, 16), at(p, 0x05D0, 21, 16)}},
      {"the first written word is the first line",
       wrap_label_text(p, two_words, 30, 40, kTextAlignLeft, false, false),
       {at(p, 0x05D0, 0, 16), at(p, 0x05D0, 12, 16), at(p, 0x05D1, 0, 36), at(p, 0x05D1, 8, 36)}},
      {"wrapped and right-aligned line by line",
       layout_wrapped_glyphs(p, two_words, 30, 40, kTextAlignRight, false, true).glyphs,
       {at(p, 0x05D0, 6, 16), at(p, 0x05D0, 18, 16), at(p, 0x05D1, 14, 36), at(p, 0x05D1, 22, 36)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
  // A line is as wide as its joined form: beh and alef alone are 16 px, joined 10.
  const DrawnText arabic(p, "\u0628\u0627");
  EXPECT_EQ(arabic.width(0, 2), 10);
  EXPECT_EQ(arabic.drawn(arabic.code_points()), U"\uFE8E\uFE91");
}

TEST_F(TextLines, StaticLinesOneLineBoxEllipsisOrClip) {
  pack("A? \u2026");
  const MeasuringFont& font = measuring();
  bool clipped = false;
  const StaticLines ellipsised = layout_static_lines(font, "AAAAA", 36, 20, true, 0, clipped);
  EXPECT_EQ(ellipsised.lines, (std::vector<std::string>{"AA\u2026"}));
  EXPECT_FALSE(clipped);
  const StaticLines whole = layout_static_lines(font, "AAAAA", 36, 20, false, 0, clipped);
  EXPECT_EQ(whole.lines, (std::vector<std::string>{"AAAAA"}));
  EXPECT_FALSE(clipped);  // the placement finds the ink outside its box
  const std::vector<PlacedText> placed =
      place_static_lines(font, whole.lines, DrawBox{10, 10, 46, 30}, kTextAlignLeft, "auto", 0, clipped);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].bounds.x2, 46);
  EXPECT_TRUE(clipped);
}

TEST_F(TextLines, StaticLinesWrapWordsAndCountDroppedLines) {
  pack("A? \u2026");
  const MeasuringFont& font = measuring();
  bool clipped = false;
  // Line height 20, spacing 4: (44 + 4) / 24 = 2 lines fit.
  const StaticLines out = layout_static_lines(font, "AAA  AAA AAA", 40, 44, false, 4, clipped);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"AAA", "AAA"}));
  EXPECT_EQ(out.dropped, 1u);
  EXPECT_TRUE(clipped);
}

TEST_F(TextLines, StaticLinesEmptyLinesAreNeverCountedAsDropped) {
  pack("A? \u2026");
  const MeasuringFont& font = measuring();
  bool clipped = false;
  EXPECT_EQ(layout_static_lines(font, "A\n\n", 40, 60, false, 0, clipped).lines,
            (std::vector<std::string>{"A", "", ""}));
  const StaticLines one = layout_static_lines(font, "A\n\n", 40, 20, false, 0, clipped);
  EXPECT_EQ(one.lines, (std::vector<std::string>{"A"}));
  EXPECT_EQ(one.dropped, 0u);
  EXPECT_FALSE(clipped);
}

// The least box height that shows a whole static text: a lone line is centred in the whole box,
// so its ink alone must fit; several lines take whole line boxes, as many as the layout breaks
// the text into in that width; none where a word alone is wider than the box.
TEST_F(TextLines, StaticTextHeightIsTheLeastHeightThatHoldsTheText) {
  pack("A? \u2026");
  const MeasuringFont& font = measuring();
  struct Case {
    std::string_view text;
    std::int64_t width;
    bool ellipsis;
    std::optional<std::int64_t> height;
  };
  const Case cases[] = {
      {"A", 40, false, 15},  // the ink of "A" is 15 px tall
      {"A\nA", 40, false, 40},
      {"A\n\nA", 40, false, 60},
      {"AAA AAA AAA", 40, false, 60},  // one line is too wide, two drop the third word
      {"AAA AAA AAA", 200, false, 15},
      {"AAAAA", 36, true, 15},  // shortened to fit on one line
      {"AAAAA", 30, false, std::nullopt},
      {"", 40, false, 1},  // no ink: any box holds it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
    EXPECT_EQ(static_text_height(font, c.text, c.width, c.ellipsis, kTextAlignLeft), c.height);
  }
}

TEST_F(TextLines, StaticTextWidthIsTheLeastWidthThatHoldsTheText) {
  pack("A? \u2026");
  const MeasuringFont& font = measuring();
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> height;  ///< none: at the height the text needs
  };
  const Case cases[] = {
      {"A", 20}, {"AAAAA", 20}, {"AAA AAA", 20}, {"AAA AAA", std::nullopt}, {"A\nAAAA", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::int64_t> least = static_text_width(font, c.text, c.height, false, kTextAlignLeft);
    ASSERT_TRUE(least.has_value());
    const auto holds = [&](std::int64_t width) {
      return c.height ? static_text_fits(font, c.text, width, *c.height, false, kTextAlignLeft)
                      : static_text_height(font, c.text, width, false, kTextAlignLeft).has_value();
    };
    EXPECT_TRUE(holds(*least));
    EXPECT_FALSE(holds(*least - 1));
  }
  // Two lines in a box one line tall: no width holds them.
  EXPECT_EQ(static_text_width(font, "A\nA", 20, false, kTextAlignLeft), std::nullopt);
  // A word at its own height needs less width than two that must share one line.
  EXPECT_LT(static_text_width(font, "AAA AAA", std::nullopt, false, kTextAlignLeft),
            static_text_width(font, "AAA AAA", 20, false, kTextAlignLeft));
}

TEST_F(TextLines, StaticLinesAWordWiderThanTheBoxStandsAlone) {
  pack("A? \u2026");
  const MeasuringFont& font = measuring();
  EXPECT_EQ(wrap_words_to_width(font, "AAAAA A", 30), (std::vector<std::string>{"AAAAA", "A"}));
  EXPECT_TRUE(wrap_words_to_width(font, "   ", 30).empty());
}

TEST_F(TextLines, StaticLinesVerticalPlacement) {
  pack("A? \u2026");
  const MeasuringFont& font = measuring();
  const std::vector<std::string> lines{"A", "A"};
  // n = 2, lh = 20, s = 4, h = 80: slack = 80 - (4 + 40) = 36.
  const DrawBox box{0, 0, 40, 80};
  struct Case {
    std::string_view align;
    int shift;
  };
  bool clipped = false;
  const std::vector<PlacedText> top = place_static_lines(font, lines, box, kTextAlignLeft, "top", 4, clipped);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[1].bounds.y1 - top[0].bounds.y1, 24);
  for (const Case& c : {Case{"auto", 0}, Case{"center", 18}, Case{"bottom", 36}}) {
    SCOPED_TRACE(std::string(c.align));
    const std::vector<PlacedText> placed = place_static_lines(font, lines, box, kTextAlignLeft, c.align, 4, clipped);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].bounds.y1 - top[0].bounds.y1, c.shift);
    EXPECT_EQ(placed[1].bounds.y1 - top[1].bounds.y1, c.shift);
  }
  EXPECT_FALSE(clipped);
}

}  // namespace
}  // namespace kav
