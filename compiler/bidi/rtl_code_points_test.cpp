/*
 * Checks which code points a text asks of a glyph pack, first as shown and then with the forms
 * that may be needed at run time. The comparisons are exact, so they also fix the order, visual
 * form first, and the duplicates.
 */
#include "compiler/bidi/bidi.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(RtlTextCodePoints, LatinTextNeedsNothing) {
  EXPECT_TRUE(rtl_text_code_points("Hello (world)", false).empty());
  // The brackets have mirrors, but text without right-to-left characters returns before expansion.
  EXPECT_TRUE(rtl_text_code_points("Hello (world)", true).empty());
  EXPECT_TRUE(rtl_text_code_points("", true).empty());
}

TEST(RtlTextCodePoints, StaticTextNeedsItsVisualFormOnly) {
  EXPECT_EQ(rtl_text_code_points("\u0644\u0627", false), std::vector<char32_t>{0xFEFB});
  // The digits get level 2 and the rest level 1, so "12" is reversed twice and keeps its order
  // while moving to the left.
  EXPECT_EQ(rtl_text_code_points("\u05D0 12", false),
            (std::vector<char32_t>{'1', '2', ' ', 0x05D0}));
}

TEST(RtlTextCodePoints, RunTimeTextAddsEveryForm) {
  const std::vector<char32_t> want{
      0xFEFB,                          // the visual form
      0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0,  // lam
      0xFE8D, 0xFE8E,                  // alef
      0xFEF5, 0xFEF6, 0xFEF7, 0xFEF8, 0xFEF9, 0xFEFA, 0xFEFB, 0xFEFC,
  };
  EXPECT_EQ(rtl_text_code_points("\u0644\u0627", true), want);
}

TEST(RtlTextCodePoints, RunTimeTextAddsMirrorsAndTatweelFourTimes) {
  // The brackets are mirrored and then reversed, so the visual form looks unchanged. The expansion
  // follows the order of the input.
  EXPECT_EQ(rtl_text_code_points("(\u0628)", true),
            (std::vector<char32_t>{'(', 0xFE8F, ')',                       // visual form
                                   ')', 0xFE8F, 0xFE90, 0xFE91, 0xFE92, '('}));
  EXPECT_EQ(rtl_text_code_points("\u0640", true),
            (std::vector<char32_t>{0x0640, 0x0640, 0x0640, 0x0640, 0x0640}));
}

TEST(RtlTextCodePoints, KeepsTheLineBreaksOfTheVisualForm) {
  // Lines are converted one by one, so the letters do not change places across the break.
  EXPECT_EQ(rtl_text_code_points("\u05D0\n\u05D1", false),
            (std::vector<char32_t>{0x05D0, '\n', 0x05D1}));
}

TEST(RtlTextCodePoints, LamWithoutAlefAddsNoLigature) {
  const auto got = rtl_text_code_points("\u0644\u0628", true);
  EXPECT_EQ(got, (std::vector<char32_t>{0xFE90, 0xFEDF, 0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0, 0xFE8F,
                                        0xFE90, 0xFE91, 0xFE92}));
}

}  // namespace
}  // namespace kav
