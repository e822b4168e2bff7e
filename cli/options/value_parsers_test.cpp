/*
 * Pins which raw option texts are accepted and the exact reason given for the rest. The parsers
 * and the UTF-8 check are tested directly, then check_value is run over a table of argument specs
 * built with the option helpers. Reason texts are compared whole, so rewording one breaks these
 * tests.
 */
#include "cli/options/value_parsers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kav::cli {
namespace {

TEST(ParseDecimalU64, AcceptsPlusAndLeadingZerosOnly) {
  struct Case {
    std::string text;
    // Empty for a text that must be refused; error then holds the expected message.
    std::optional<std::uint64_t> want;
    std::string error;
  };
  // The largest accepted number is 2^64 - 1 and the next one up overflows. A lone sign counts as a
  // bad digit, not as empty text, and neither spaces nor unit suffixes are skipped.
  const Case cases[] = {
      {"0", 0, ""},
      {"0032", 32, ""},
      {"+4096", 4096, ""},
      {"18446744073709551615", 18446744073709551615u, ""},
      {"", {}, "cannot parse integer from empty string"},
      {"+", {}, "invalid digit found in string"},
      {"-", {}, "invalid digit found in string"},
      {"-1", {}, "invalid digit found in string"},
      {" 1", {}, "invalid digit found in string"},
      {"1 ", {}, "invalid digit found in string"},
      {"32MiB", {}, "invalid digit found in string"},
      {"1e3", {}, "invalid digit found in string"},
      {"0x10", {}, "invalid digit found in string"},
      {"++1", {}, "invalid digit found in string"},
      {"18446744073709551616", {}, "number too large to fit in target type"},
      {"99999999999999999999999", {}, "number too large to fit in target type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = parse_decimal_u64(c.text);
    // Ends the test on a mismatch, so the branches below never read an absent value or error.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got)
      EXPECT_EQ(*got, *c.want);
    else
      EXPECT_EQ(got.error(), c.error);
  }
}

TEST(ParseDecimalI64, ReadsSignsAndReportsBothOverflows) {
  EXPECT_EQ(parse_decimal_i64("-1").value(), -1);
  EXPECT_EQ(parse_decimal_i64("+7").value(), 7);
  // The smallest value has a magnitude one above INT64_MAX, so a parser that read the digits as a
  // positive int64 and then negated them would fail here.
  EXPECT_EQ(parse_decimal_i64("-9223372036854775808").value(), INT64_MIN);
  EXPECT_EQ(parse_decimal_i64("9223372036854775807").value(), INT64_MAX);
  EXPECT_EQ(parse_decimal_i64("9223372036854775808").error(), "number too large to fit in target type");
  EXPECT_EQ(parse_decimal_i64("-9223372036854775809").error(), "number too small to fit in target type");
  EXPECT_EQ(parse_decimal_i64("").error(), "cannot parse integer from empty string");
  EXPECT_EQ(parse_decimal_i64("-").error(), "invalid digit found in string");
}

TEST(IsValidUtf8, RefusesMalformedSequences) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain"));
  // Valid sequences of two, three and four bytes in a row.
  EXPECT_TRUE(is_valid_utf8("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"));
  // The byte 0xFF occurs in no UTF-8 sequence.
  EXPECT_FALSE(is_valid_utf8("\xFF"));
  EXPECT_FALSE(is_valid_utf8("\xC3"));            // truncated
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));        // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));    // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // past U+10FFFF
}

TEST(CheckValue, AppliesEachKindsRule) {
  using Kind = ValueError::Kind;
  struct Case {
    ArgSpec arg;
    std::string raw;
    // Empty when the value must be accepted.
    std::optional<Kind> kind;
    std::string reason;
  };
  const ArgSpec u32 = u32_option("n", "n", "N");
  const ArgSpec font_size = with_range(option("font_size", "font-size", "FONT_SIZE", ValueKind::Unsigned), 1, 255);
  const ArgSpec slot = option("s", "s", "S", ValueKind::SlotCount);
  const ArgSpec nonzero = option("b", "b", "B", ValueKind::UsizeNonZero);
  const ArgSpec choice = with_choices(option("c", "c", "C", ValueKind::Text), "a8|a8_rle");
  const ArgSpec path = option("p", "p", "P", ValueKind::Path);
  // The u32 rows tell a range error from a digit error, while the slot rows give one text for
  // both. 4294967296 is 2^32, which would become an accepted 0 for u32 if it were cut to 32 bits
  // before the check. The byte 0xFF passes as a path but not as text.
  const Case cases[] = {
      {u32, "0", {}, ""},
      {u32, "4294967295", {}, ""},
      {u32, "4294967296", Kind::Validation, "4294967296 is not in 0..=4294967295"},
      {u32, "-1", Kind::Validation, "-1 is not in 0..=4294967295"},
      {u32, "12k", Kind::Validation, "invalid digit found in string"},
      {font_size, "255", {}, ""},
      {font_size, "256", Kind::Validation, "256 is not in 1..=255"},
      {font_size, "0", Kind::Validation, "0 is not in 1..=255"},
      {slot, "65535", {}, ""},
      {slot, "+1", {}, ""},
      {slot, "0032", {}, ""},
      {slot, "0", Kind::Validation, "expected 1..65535"},
      {slot, "65536", Kind::Validation, "expected 1..65535"},
      {slot, "4294967296", Kind::Validation, "expected 1..65535"},
      {slot, "abc", Kind::Validation, "expected 1..65535"},
      {slot, "-1", Kind::Validation, "expected 1..65535"},
      {nonzero, "+4096", {}, ""},
      {nonzero, "0", Kind::Validation, "number would be zero for non-zero type"},
      {choice, "a8_rle", {}, ""},
      {choice, "A8", Kind::NotPossible, ""},
      {choice, "", Kind::EmptyValue, ""},
      {path, "", Kind::EmptyValue, ""},
      {path, "\xFF", {}, ""},
      {option("t", "t", "T", ValueKind::Text), "\xFF", Kind::InvalidUtf8, ""},
  };
  for (const Case& c : cases) {
    // Names the failing row as id=raw, since many rows share a spec.
    SCOPED_TRACE(std::string(c.arg.id) + "=" + c.raw);
    auto got = check_value(c.arg, c.raw);
    ASSERT_EQ(got.has_value(), c.kind.has_value());
    if (got) {
      EXPECT_EQ(got->kind, *c.kind);
      // Only Validation carries a reason; the other kinds must leave it empty.
      EXPECT_EQ(got->reason, c.reason);
    }
  }
}

}  // namespace
}  // namespace kav::cli
