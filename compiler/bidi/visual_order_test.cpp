/*
 * Pins the exact visual-order strings that shape_rtl_line, shape_rtl_text and visual_text return
 * for UTF-8 input. The first table covers letter joining, mirroring and reordering within one
 * line; the other two cover line breaks and which line's direction applies. Each case runs under a
 * trace with its name, and EXPECT_EQ lets the remaining cases run after a mismatch.
 */
#include "compiler/bidi/bidi.h"

#include <string>

#include <gtest/gtest.h>

namespace kav {
namespace {

constexpr BaseDirection kAuto = BaseDirection::Auto;
constexpr BaseDirection kLtr = BaseDirection::LeftToRight;
constexpr BaseDirection kRtl = BaseDirection::RightToLeft;

// Expected strings list glyphs from left to right, so the last letter of a right-to-left word
// comes first. Seen lam alef meem becomes isolated meem (FEE1), the final lam-alef ligature (FEFC)
// and initial seen (FEB3); meem stands alone because alef does not connect forward.
TEST(ShapeRtlLine, JoinsAndReordersOneLine) {
  struct Case {
    std::string name;
    std::string line;
    BaseDirection direction;
    std::string want;
  };
  const Case cases[] = {
      {"ASCII, automatic", "Hello, world!", kAuto, "Hello, world!"},
      {"ASCII, left to right", "Hello, world!", kLtr, "Hello, world!"},
      {"seen lam alef meem", "\u0633\u0644\u0627\u0645", kAuto, "\uFEE1\uFEFC\uFEB3"},
      {"lam alef at the start", "\u0644\u0627", kAuto, "\uFEFB"},
      {"lam alef after a connecting letter", "\u0628\u0644\u0627", kAuto, "\uFEFC\uFE91"},
      {"a mark between lam and alef follows the ligature", "\u0644\u064E\u0627", kAuto,
       "\uFEFB\u064E"},
      {"alef does not connect forward", "\u0627\u0628", kAuto, "\uFE8F\uFE8D"},
      {"Hebrew then digits", "\u05D0\u05D1\u05D2\u05D3 123", kAuto,
       "123 \u05D3\u05D2\u05D1\u05D0"},
      {"a Hebrew letter in brackets", "(\u05D0)", kRtl, "(\u05D0)"},
      {"trailing spaces of a left-to-right line", "a \u05D0\u05D1  ", kAuto,
       "a \u05D1\u05D0  "},
      {"trailing spaces of a right-to-left line", "\u05D0\u05D1  ", kAuto, "  \u05D1\u05D0"},
      {"a single Hebrew letter", "\u05D0", kRtl, "\u05D0"},
      {"a single opening bracket", "(", kRtl, ")"},
      {"a single opening bracket, left to right", "(", kLtr, "("},
      {"a minus sign before an Arabic number", "\u0628 -12", kAuto, "-12 \uFE8F"},
      {"a number with separator and terminator", "\u05D0 12.5%", kAuto, "12.5% \u05D0"},
      {"Hebrew inside a Latin line", "abc \u05D0\u05D1 def", kAuto, "abc \u05D1\u05D0 def"},
      {"Latin inside a Hebrew line", "\u05D0 abc \u05D1", kAuto, "\u05D1 abc \u05D0"},
      {"Arabic-Indic digits keep their order", "\u0628 \u0661\u0662", kAuto,
       "\u0661\u0662 \uFE8F"},
      {"Latin with a Hebrew point stays in order", "a\u0591b", kAuto, "a\u0591b"},
      {"Hebrew with points", "\u05D0\u05B0\u05D1", kAuto, "\u05D1\u05D0\u05B0"},
      {"mirrored guillemets", "\u05D0\u00AB\u05D1\u00BB", kAuto, "\u00AB\u05D1\u00BB\u05D0"},
      {"empty", "", kRtl, ""},
      {"invalid UTF-8 reads as U+FFFD", "\u05D0\xFF", kAuto, "\uFFFD\u05D0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shape_rtl_line(c.line, c.direction), c.want);
  }
}

TEST(ShapeRtlText, ConvertsLineByLineWithOneDirection) {
  struct Case {
    std::string name;
    std::string text;
    BaseDirection direction;
    std::string want;
  };
  // Purely Latin text under Auto keeps even its invalid byte \xFF, whereas shape_rtl_line turns
  // such a byte into U+FFFD once Hebrew is present.
  const Case cases[] = {
      {"Latin text is returned as is", "abc\n\ndef\xFF", kAuto, "abc\n\ndef\xFF"},
      {"the first line decides for all", "\u05D0\u05D1\nabc 12", kAuto,
       "\u05D1\u05D0\nabc 12"},
      {"empty lines stay", "\u05D0\u05D1\n\n\u05D2", kAuto, "\u05D1\u05D0\n\n\u05D2"},
      {"a final line break stays", "\u0644\u0627\n", kAuto, "\uFEFB\n"},
      {"right to left asked for Latin lines", "(a)\nb", kRtl, "(a)\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shape_rtl_text(c.text, c.direction), c.want);
  }
}

TEST(VisualText, DrawsEachLineInItsOwnDirection) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  // The Arabic word checks all four joining forms, read from the right: isolated alef, initial
  // feh, medial teh, final hah.
  const Case cases[] = {
      {"Latin text is returned as is", "abc\n\ndef\xFF", "abc\n\ndef\xFF"},
      {"one Arabic line", "\u0627\u0641\u062A\u062D", "\uFEA2\uFE98\uFED3\uFE8D"},
      {"a Hebrew line, then a Latin one", "\u05D0 abc\nabc \u05D0", "abc \u05D0\nabc \u05D0"},
      {"empty lines and a final break stay", "\u05D0\u05D1\n\n\u0644\u0627\n", "\u05D1\u05D0\n\n\uFEFB\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(visual_text(c.text), c.want);
  }
  // One direction for the whole text would turn the Latin line around.
  EXPECT_EQ(shape_rtl_text("\u05D0 abc\nabc \u05D0", kAuto), "abc \u05D0\n\u05D0 abc");
}

}  // namespace
}  // namespace kav
