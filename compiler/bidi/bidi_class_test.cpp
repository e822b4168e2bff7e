/*
 * Pins the character classes and the two text scans built on them, which decide whether a line
 * needs reordering and in which direction. Each test runs a table of inputs through one function,
 * with the edges of ranges and invalid UTF-8 among them.
 */
#include "compiler/bidi/bidi.h"

#include <string>

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(BidiClass, ClassifiesByTheFirstMatchingRange) {
  struct Case {
    char32_t c;
    BidiClass want;
  };
  // The order of the checks in bidi_class matters here. U+064B and U+0660 both lie inside the
  // Arabic range that gives AL, and get NSM and AN only because marks and digits are tested first.
  // A line feed is ON, not WS.
  const Case cases[] = {
      {0x0610, BidiClass::NSM}, {0x064B, BidiClass::NSM}, {0x05B0, BidiClass::NSM},
      {0x0670, BidiClass::NSM}, {0x0301, BidiClass::NSM}, {0x05C7, BidiClass::NSM},
      {0x05BE, BidiClass::R},  // maqaf: inside the Hebrew block but not a mark
      {',', BidiClass::CS},    {'.', BidiClass::CS},     {'/', BidiClass::CS},
      {':', BidiClass::CS},    {'#', BidiClass::ET},     {'%', BidiClass::ET},
      {'+', BidiClass::ES},    {'-', BidiClass::ES},     {'\t', BidiClass::WS},
      {' ', BidiClass::WS},    {0x00A0, BidiClass::WS},  {'0', BidiClass::EN},
      {'9', BidiClass::EN},    {0x20AC, BidiClass::ET},  {0x00B0, BidiClass::ET},
      {0x0660, BidiClass::AN}, {0x066B, BidiClass::AN},  {0x06F9, BidiClass::AN},
      {0x200F, BidiClass::R},  {0x05D0, BidiClass::R},   {0xFB1D, BidiClass::R},
      {0x0627, BidiClass::AL}, {0xFEFC, BidiClass::AL},  {0x08A0, BidiClass::AL},
      {0xFB50, BidiClass::AL}, {'A', BidiClass::L},      {'z', BidiClass::L},
      {0x200E, BidiClass::L},  {0x00E9, BidiClass::L},   {0x03B1, BidiClass::L},
      {0x4E00, BidiClass::L},  {'\n', BidiClass::ON},    {'!', BidiClass::ON},
      {'(', BidiClass::ON},    {0x00BF, BidiClass::ON},  {0x2000, BidiClass::ON},
      {0x1F600, BidiClass::ON},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(bidi_class(c.c), c.want);
  }
}

TEST(ContainsRtlText, FindsRightToLeftCodePointsAnywhere) {
  // With 200 letters the scan passes three blocks of 64 bytes and reaches a last one at byte 192.
  // Its first eight bytes are still ASCII, so the appended letter at byte 200 is found by the
  // byte-by-byte tail, not by the word test.
  const std::string long_ascii(200, 'a');
  struct Case {
    std::string text;
    bool want;
  };
  // Non-ASCII bytes only end the quick scan. The answer then comes from decoding, which is why
  // accented Latin and Chinese still give false.
  const Case cases[] = {
      {"", false},
      {"plain ASCII text", false},
      {long_ascii, false},
      {long_ascii + "\u05D0", true},        // past several 64-byte blocks
      {"caf\u00E9 \u4E2D", false},           // non-ASCII, but left to right
      {"\u200F", true},
      {"x\u0627", true},
      {"\uFB1D", true},
      {"\uFEFC", true},
      {"\u07C0", false},                     // just past the Arabic-script ranges
      {"\xED\xA0\x80 \xC3", false},          // a lone surrogate and a cut sequence
      {"\xFF\u05D0", true},                  // an invalid byte does not hide what follows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(contains_rtl_text(c.text), c.want);
  }
}

TEST(ResolveBaseDirection, FollowsTheFirstStrongCharacter) {
  struct Case {
    std::string text;
    BaseDirection want;
  };
  // Digits, spaces and punctuation are passed over, so "12" does not make its text left-to-right.
  // Text with no strong character falls back to left-to-right.
  const Case cases[] = {
      {"", BaseDirection::LeftToRight},
      {"123 ...", BaseDirection::LeftToRight},
      {"abc \u05D0", BaseDirection::LeftToRight},
      {"12 \u05D0bc", BaseDirection::RightToLeft},
      {"\u064E\u0628", BaseDirection::RightToLeft},  // a mark is not strong
      {"- \u0627", BaseDirection::RightToLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(resolve_base_direction(c.text), c.want);
  }
}

}  // namespace
}  // namespace kav
