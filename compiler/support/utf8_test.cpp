/*
 * Pins down how UTF-8 text is repaired, checked, decoded and encoded, with byte sequences chosen
 * at the edges of the encoding. The repair, validation and whole-text cases share one rule: a
 * well-begun but broken sequence counts as a single error, while a byte that can't continue it
 * starts a new one. The decoding tests walk a text by adding each returned length to the position.
 * The encoding test feeds its output back through the decoder, so the two must agree on value and
 * length.
 */
#include <string>

#include <gtest/gtest.h>

#include "compiler/support/text.h"

namespace kav {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8Lossy, ReplacesEachMaximalSubpartOnce) {
  struct Case {
    std::string_view in;
    std::string want;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\x80", kFffd},                               // lone continuation byte
      {"\xC0\x80", kFffd + kFffd},                   // overlong: C0 is never a lead
      {"\xC1\xBF", kFffd + kFffd},
      {"\xE0\x80\x80", kFffd + kFffd + kFffd},       // overlong three-byte form
      {"\xE0\xA0", kFffd},                           // truncated but well begun: one
      {"\xE1\x80\x41", kFffd + "A"},                 // two-byte subpart, then ASCII
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},       // surrogate U+D800
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},              // U+D7FF is fine
      {"\xF0\x90\x80", kFffd},                       // truncated four-byte sequence
      {"\xF0\x80\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // past U+10FFFF
      {"\xF5\x80", kFffd + kFffd},
      {"\xFF", kFffd},
      {"a\xF1\x80\x80\xE1\x80\xC2" "b", "a" + kFffd + kFffd + kFffd + "b"},
      // The example of the WHATWG encoding standard and Unicode chapter 3.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + kFffd + kFffd + kFffd + "b" + kFffd + "c" + kFffd + kFffd + "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(utf8_lossy(c.in), c.want);
  }
}

TEST(Utf8Validation, ReportsWhereAndWhy) {
  struct Case {
    std::string_view in;
    // Holds the index of the first bad byte and the length of the bad run. For "ab", E1 80, "x"
    // that is index 2 and length 2. An empty length means the text ended inside a sequence that
    // more bytes could complete.
    std::optional<Utf8Error> want;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", std::nullopt},
      {"ab\xFF", Utf8Error{2, 1}},
      {"ab\xE1\x80x", Utf8Error{2, 2}},
      {"ab\xE1\x80", Utf8Error{2, std::nullopt}},  // could still be completed
      {"\xC2", Utf8Error{0, std::nullopt}},
      {"\xED\xA0\x80", Utf8Error{0, 1}},
      {"\xF4\x90", Utf8Error{0, 1}},              // never valid, however it goes on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(find_utf8_error(c.in), c.want);
    // The yes-or-no check must agree with the error search on every row, truncated input included.
    EXPECT_EQ(is_valid_utf8(c.in), !c.want.has_value());
  }
  EXPECT_EQ((Utf8Error{5, 1}).message(), "invalid utf-8 sequence of 1 bytes from index 5");
  EXPECT_EQ((Utf8Error{3, std::nullopt}).message(), "incomplete utf-8 byte sequence from index 3");
}

TEST(Utf8Decode, GivesScalarAndLength) {
  // One scalar of each encoded length, 1 + 2 + 3 + 4 bytes, so decoding starts at 0, 1, 3 and 6
  // and ends at 10.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const char32_t want[] = {U'a', 0xE9, 0x20AC, 0x1F600};
  std::size_t pos = 0;
  for (char32_t scalar : want) {
    const DecodedScalar d = decode_utf8(text, pos);
    EXPECT_TRUE(d.valid);
    EXPECT_EQ(d.scalar, scalar);
    pos += d.length;
  }
  EXPECT_EQ(pos, text.size());
}

TEST(Utf8Decode, DecodesWholeTextsScalarByScalar) {
  EXPECT_EQ(decode_scalars(""), U"");
  EXPECT_EQ(decode_scalars("caf\xC3\xA9 \xF0\x9F\x98\x80"), U"caf\u00E9 \U0001F600");
  // Each maximal invalid subpart is one U+FFFD, as in count_scalars.
  EXPECT_EQ(decode_scalars("a\xE2\x82" "b\xFF"), U"a\uFFFDb\uFFFD");
}

TEST(Utf8Encode, RoundTripsEveryScalar) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates D800 to DFFF aren't scalars and would come back as U+FFFD, so the loop jumps over
    // them.
    if (c == 0xD800) c = 0xE000;
    std::string out;
    append_utf8(out, c);
    const DecodedScalar d = decode_utf8(out, 0);
    // Asserting stops at the first bad scalar instead of reporting up to a million failures.
    ASSERT_TRUE(d.valid) << static_cast<std::uint32_t>(c);
    ASSERT_EQ(d.scalar, c);
    ASSERT_EQ(d.length, out.size());
  }
  std::string out;
  // A surrogate and a value past 10FFFF are each written as one U+FFFD, not dropped.
  append_utf8(out, 0xD800);
  append_utf8(out, 0x110000);
  EXPECT_EQ(out, kFffd + kFffd);
}

}  // namespace
}  // namespace kav
