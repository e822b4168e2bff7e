/*
 * Checks with GoogleTest the exact results of the number helpers: parsing, float-to-integer casts,
 * rounding, division, saturating arithmetic and formatting. Larger sets of inputs sit in local
 * tables that a loop walks, with the current row put in a SCOPED_TRACE so that a failure tells
 * which row broke. Integer parsing tables go through one shared template, so every width is judged
 * by the same success and error checks. Floating-point results are compared with plain equality
 * and no tolerance, so a result one bit off fails. The tests share no mutable state and need no
 * particular order.
 */
#include "compiler/support/number.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace kav {
namespace {

// Expected outcome of parsing one text: a value or an error kind.
template <typename T, typename Kind>
struct ParseCase {
  std::string_view text;
  // Empty, written {} in the tables, means that the text must be refused with `error`.
  std::optional<T> value;
  // Read only when `value` is empty, so rows that parse leave it out.
  Kind error{};
};

// Callers must name T, because it cannot be deduced from nested braces. A failed ASSERT returns
// from this helper only: the remaining rows of that table are skipped, but the calling test
// carries on with its next table.
template <typename T>
void check_int_cases(std::initializer_list<ParseCase<T, IntErrorKind>> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const auto got = parse_int<T>(c.text);
    if (c.value) {
      // The streamed message is evaluated only when the assertion fails, so error() is never asked
      // of a result that holds a value.
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(*got, *c.value);
    } else {
      // The unary plus promotes 8-bit types to int, so an unexpected value prints as a number
      // instead of a character.
      ASSERT_FALSE(got.has_value()) << +*got;
      EXPECT_EQ(got.error().kind, c.error);
    }
  }
}

TEST(ParseInt, ErrorTextsAreFixed) {
  EXPECT_EQ(ParseIntError{IntErrorKind::Empty}.message(), "cannot parse integer from empty string");
  EXPECT_EQ(ParseIntError{IntErrorKind::InvalidDigit}.message(), "invalid digit found in string");
  EXPECT_EQ(ParseIntError{IntErrorKind::PosOverflow}.message(),
            "number too large to fit in target type");
  EXPECT_EQ(ParseIntError{IntErrorKind::NegOverflow}.message(),
            "number too small to fit in target type");
  EXPECT_EQ(ParseIntError{IntErrorKind::Zero}.message(), "number would be zero for non-zero type");
}

// Only a text with no bytes is Empty; a lone sign is InvalidDigit. The zero-padded maximum shows
// that length alone must not count as overflow. For order of errors, "99999999999x" has already
// passed 2147483647 at its tenth digit, before the x is reached, while "1x99999999999" meets the x
// second.
TEST(ParseInt, SignedThirtyTwo) {
  using K = IntErrorKind;
  check_int_cases<std::int32_t>({
      {"0", 0},
      {"32", 32},
      {"0032", 32},  // leading zeros are decimal, not octal
      {"+7", 7},
      {"-7", -7},
      {"-0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"000000000000000000002147483647", 2147483647},
      {"2147483648", {}, K::PosOverflow},
      {"-2147483649", {}, K::NegOverflow},
      {"", {}, K::Empty},
      {"+", {}, K::InvalidDigit},
      {"-", {}, K::InvalidDigit},
      {"+-1", {}, K::InvalidDigit},
      {"--1", {}, K::InvalidDigit},
      {" 1", {}, K::InvalidDigit},
      {"1 ", {}, K::InvalidDigit},
      {"0x10", {}, K::InvalidDigit},
      {"1.0", {}, K::InvalidDigit},
      {"1e3", {}, K::InvalidDigit},
      {"\xD9\xA3", {}, K::InvalidDigit},  // Arabic-Indic three is not an ASCII digit
      // Digits are read left to right: whichever problem comes first wins.
      {"99999999999x", {}, K::PosOverflow},
      {"1x99999999999", {}, K::InvalidDigit},
      {"-99999999999x", {}, K::NegOverflow},
  });
}

// For unsigned types a minus is just another bad character. Even "-0", whose value would fit, is
// InvalidDigit, and "-1" is not reported as NegOverflow.
TEST(ParseInt, UnsignedRefusesMinusSign) {
  using K = IntErrorKind;
  check_int_cases<std::uint32_t>({
      {"4294967295", 4294967295u},
      {"+4294967295", 4294967295u},
      {"4294967296", {}, K::PosOverflow},
      {"-0", {}, K::InvalidDigit},
      {"-1", {}, K::InvalidDigit},
      {"-", {}, K::InvalidDigit},
      {"+", {}, K::InvalidDigit},
  });
}

// Each bounded type is tried at its limits and one step past them. For 64 bits unsigned,
// 18446744073709551610 still fits, so "18446744073709551616" goes over only when its last digit is
// added, whereas the long run of nines is already too large at its twentieth digit.
TEST(ParseInt, EveryWidthHasItsOwnBounds) {
  using K = IntErrorKind;
  check_int_cases<std::int8_t>({{"127", 127}, {"-128", -128}, {"128", {}, K::PosOverflow},
                                {"-129", {}, K::NegOverflow}});
  check_int_cases<std::uint8_t>({{"255", 255}, {"256", {}, K::PosOverflow}});
  check_int_cases<std::int16_t>({{"32767", 32767}, {"-32768", -32768},
                                 {"32768", {}, K::PosOverflow}, {"-32769", {}, K::NegOverflow}});
  check_int_cases<std::uint16_t>({{"65535", 65535}, {"65536", {}, K::PosOverflow}});
  check_int_cases<std::int64_t>({
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", {}, K::PosOverflow},
      {"-9223372036854775809", {}, K::NegOverflow},
  });
  check_int_cases<std::uint64_t>({
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", {}, K::PosOverflow},
      {"99999999999999999999999", {}, K::PosOverflow},
  });
  check_int_cases<std::size_t>({{"12", 12}});
}

// Zero is judged by value and not by spelling, so "000" and "-0" are both refused as Zero. Errors
// of the parse itself come through unchanged.
TEST(ParseInt, NonZeroRefusesZeroAfterParsing) {
  EXPECT_EQ(parse_nonzero_int<std::uint32_t>("5").value(), 5u);
  EXPECT_EQ(parse_nonzero_int<std::uint32_t>("000").error().kind, IntErrorKind::Zero);
  EXPECT_EQ(parse_nonzero_int<std::int32_t>("-0").error().kind, IntErrorKind::Zero);
  EXPECT_EQ(parse_nonzero_int<std::uint32_t>("x").error().kind, IntErrorKind::InvalidDigit);
  EXPECT_EQ(parse_nonzero_int<std::uint8_t>("").error().kind, IntErrorKind::Empty);
}

TEST(ParseFloat, ErrorTextsAreFixed) {
  EXPECT_EQ(ParseFloatError{FloatErrorKind::Empty}.message(), "cannot parse float from empty string");
  EXPECT_EQ(ParseFloatError{FloatErrorKind::Invalid}.message(), "invalid float literal");
}

// The exponent of "1e99999999999999999999" does not fit in 64 bits, yet the text is valid and
// means infinity. A zero mantissa stays zero whatever the exponent says. In the row with the long
// fraction, neither part underflows alone, but together they fall below the smallest subnormal.
TEST(ParseFloat, AcceptsDecimalForms) {
  struct Case {
    std::string_view text;
    double want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"1", 1.0},
      {"+1.5", 1.5},
      {"-1.5", -1.5},
      {"1.", 1.0},
      {".5", 0.5},
      {"-.5", -0.5},
      {"1.e2", 100.0},
      {"1e5", 1e5},
      {"1E+5", 1e5},
      {"2.5e-3", 2.5e-3},
      {"007.25", 7.25},
      {"0.1", 0.1},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"5e-324", std::numeric_limits<double>::denorm_min()},  // subnormal, still in range
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"1e309", inf},       // overflow gives infinity
      {"-1e309", -inf},
      {"1e99999999999999999999", inf},
      {"1e-400", 0.0},      // underflow gives zero
      {"0e99999999999", 0.0},
      {"0.000000000000000000000000000000000000000001e-300", 0.0},
      {"inf", inf},
      {"-Infinity", -inf},
      {"+INF", inf},
      {"iNfInItY", inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const auto got = parse_float<double>(c.text);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(*got, c.want);
  }
  // The table cannot check this, since -0.0 == 0.0 holds.
  EXPECT_TRUE(std::signbit(parse_float<double>("-1e-400").value()));
  EXPECT_TRUE(std::signbit(parse_float<double>("-0").value()));
  // NaN is unequal to itself, so these texts need isnan instead of a table row. The sign of the
  // NaN is not checked.
  for (std::string_view nan : {"nan", "NaN", "-nan", "+NAN"}) {
    SCOPED_TRACE(std::string(nan));
    EXPECT_TRUE(std::isnan(parse_float<double>(nan).value()));
  }
}

// The whole text must match the grammar. C's strtod would take several of these, such as "0x10", "
// 1" and "nan(1)", or stop early and accept the front of "1.5.2" or "infin". A digit is needed on
// at least one side of the point, and again after an exponent mark.
TEST(ParseFloat, RefusesEverythingElse) {
  EXPECT_EQ(parse_float<double>("").error().kind, FloatErrorKind::Empty);
  for (std::string_view text : {"+", "-", ".", "-.", "e5", ".e5", "1e", "1e+", "1e-", "1.5.2",
                                " 1", "1 ", "1_000", "0x10", "1f", "infin", "nanx", "nan(1)",
                                "++1", "1,5", "1e5.0", "\xD9\xA3"}) {
    SCOPED_TRACE(std::string(text));
    const auto got = parse_float<double>(text);
    ASSERT_FALSE(got.has_value()) << *got;
    EXPECT_EQ(got.error().kind, FloatErrorKind::Invalid);
  }
}

// The last text lies just above 1 + 2^-24, the midpoint between 1 and the next float. Read as a
// double it would become exactly that midpoint, and the second rounding would then go to even,
// giving 1.0f. Rounding once from the text gives the upper float.
TEST(ParseFloat, SinglePrecisionRoundsOnceAndSaturates) {
  EXPECT_EQ(parse_float<float>("0.1").value(), 0.1f);
  EXPECT_EQ(parse_float<float>("3.4028235e38").value(), std::numeric_limits<float>::max());
  EXPECT_EQ(parse_float<float>("1e39").value(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(parse_float<float>("1e-50").value(), 0.0f);
  // Nearest float to this text differs from rounding via double first.
  EXPECT_EQ(parse_float<float>("1.00000005960464477550").value(), 1.00000011920928955078125f);
}

// The 64-bit maxima round up to 2^63 and 2^64 as doubles, so inputs at or above those powers must
// take the clamping branch before the cast.
TEST(SaturatingCast, ClampsTruncatesAndMapsNanToZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(saturating_cast<std::int32_t>(2.9), 2);
  EXPECT_EQ(saturating_cast<std::int32_t>(-2.9), -2);
  EXPECT_EQ(saturating_cast<std::int32_t>(nan), 0);
  EXPECT_EQ(saturating_cast<std::int32_t>(inf), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_cast<std::int32_t>(-inf), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(saturating_cast<std::int32_t>(3e9), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_cast<std::int32_t>(2147483646.9), 2147483646);
  EXPECT_EQ(saturating_cast<std::uint8_t>(-1.0), 0);
  EXPECT_EQ(saturating_cast<std::uint8_t>(255.9), 255);
  EXPECT_EQ(saturating_cast<std::uint8_t>(300.0), 255);
  EXPECT_EQ(saturating_cast<std::int16_t>(-40000.0), -32768);
  EXPECT_EQ(saturating_cast<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturating_cast<std::int64_t>(-9.3e18), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(saturating_cast<std::uint64_t>(1.9e19), std::numeric_limits<std::uint64_t>::max());
  // The literal is 2^53 + 1, which no double holds; it is already 9007199254740992 before the cast
  // sees it.
  EXPECT_EQ(saturating_cast<std::uint64_t>(9007199254740993.0), 9007199254740992u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(nan), 0u);
}

// 0.49999999999999994 is the largest double below one half. Rounding by floor(x + 0.5) would turn
// it into 1, because the sum itself rounds up to 1.0.
TEST(Rounding, HalvesGoAwayFromZero) {
  struct Case {
    double in;
    double want;
  };
  const Case cases[] = {{0.5, 1.0},  {1.5, 2.0},   {2.5, 3.0},   {-0.5, -1.0},
                        {-2.5, -3.0}, {2.4999, 2.0}, {-2.4999, -2.0}, {0.49999999999999994, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(round_half_away(c.in), c.want);
  }
  EXPECT_EQ(round_to<std::int32_t>(2.5), 3);
  // Rounding gives 256 first, and the cast then clamps it to 255.
  EXPECT_EQ(round_to<std::uint8_t>(255.5), 255);
  EXPECT_EQ(round_to<std::int16_t>(std::numeric_limits<double>::quiet_NaN()), 0);
}

// The two quotients differ only when b is negative and there is a remainder. For 7 / -2, C++
// truncates to -3 with remainder 1: floor_div steps down to -4, while div_euclid keeps -3 because
// the remainder is already non-negative. For -7 / -2 the remainder is -1, so div_euclid moves from
// 3 to 4 and floor_div stays at 3.
TEST(Division, FloorAndEuclidean) {
  struct Case {
    std::int64_t a, b, floor, div_e, rem_e;
  };
  const Case cases[] = {
      {7, 2, 3, 3, 1},      {-7, 2, -4, -4, 1},   {7, -2, -4, -3, 1},
      {-7, -2, 3, 4, 1},    {6, 3, 2, 2, 0},      {-6, 3, -2, -2, 0},
      {0, 5, 0, 0, 0},      {-1, 16, -1, -1, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
    EXPECT_EQ(floor_div(c.a, c.b), c.floor);
    EXPECT_EQ(div_euclid(c.a, c.b), c.div_e);
    EXPECT_EQ(rem_euclid(c.a, c.b), c.rem_e);
    // Uses the expected columns, so it checks that the table itself is consistent.
    EXPECT_EQ(c.b * c.div_e + c.rem_e, c.a);
  }
  EXPECT_EQ(rem_euclid(-1, 3), 2);  // works on int too
  // Double arguments choose the non-template overload, since the template takes signed integers
  // only.
  EXPECT_EQ(rem_euclid(-7.5, 2.0), 0.5);
  EXPECT_EQ(rem_euclid(7.5, -2.0), 1.5);
  EXPECT_EQ(rem_euclid(-360.0, 360.0), 0.0);
  EXPECT_EQ(rem_euclid(-30.0, 360.0), 330.0);
}

// A sum can pass only the end that the sign of b points to, a difference only the opposite one,
// and a product the end given by comparing both signs. The rows overflow each operation at both
// ends and also include results that just fit, such as kMax * -1 == -kMax.
TEST(SaturatingArithmetic, SticksAtTheEndItPassed) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t a, b, sum, difference, product;
  };
  const Case cases[] = {
      {2, 3, 5, -1, 6},
      {-2, 3, 1, -5, -6},
      {kMax, 1, kMax, kMax - 1, kMax},
      {kMax, -1, kMax - 1, kMax, -kMax},
      {kMin, -1, kMin, kMin + 1, kMax},  // -min is past max
      {kMin, 1, kMin + 1, kMin, kMin},
      {kMax, kMax, kMax, 0, kMax},
      {kMin, kMax, -1, kMin, kMin},
      {-kMax, 2, -kMax + 2, kMin, kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
    EXPECT_EQ(sat_add(c.a, c.b), c.sum);
    EXPECT_EQ(sat_sub(c.a, c.b), c.difference);
    EXPECT_EQ(sat_mul(c.a, c.b), c.product);
  }
  EXPECT_EQ(sat_div(7, -2), -3);  // truncates toward zero
  // The true quotient is 2^63, one past the maximum; a plain division here is undefined behaviour.
  EXPECT_EQ(sat_div(kMin, -1), kMax);
  EXPECT_EQ(sat_div(kMin, 1), kMin);
}

// The operands are typed explicitly because plain int literals would be ambiguous between the
// signed and unsigned overloads. 65536 * 65536 is 2^32, which would wrap to 0, while 65536 * 65535
// still fits.
TEST(SaturatingArithmetic, UnsignedCountsStopAtTheirMaximum) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  EXPECT_EQ(sat_add(std::uint32_t{2}, std::uint32_t{3}), 5u);
  EXPECT_EQ(sat_add(kMax - 1, std::uint32_t{1}), kMax);
  EXPECT_EQ(sat_add(kMax, std::uint32_t{1}), kMax);
  EXPECT_EQ(sat_mul(std::uint32_t{65536}, std::uint32_t{65535}), 4294901760u);
  EXPECT_EQ(sat_mul(std::uint32_t{65536}, std::uint32_t{65536}), kMax);
  EXPECT_EQ(sat_mul(kMax, std::uint32_t{0}), 0u);
}

// Digit counts that are multiples of three must not gain a leading comma, with or without a minus
// sign. The signed minimum has a magnitude of 2^63, which int64 cannot hold, so negating it as a
// signed value would overflow.
TEST(GroupThousands, InsertsCommasEveryThreeDigits) {
  EXPECT_EQ(group_thousands(0), "0");
  EXPECT_EQ(group_thousands(999), "999");
  EXPECT_EQ(group_thousands(1000), "1,000");
  EXPECT_EQ(group_thousands(1234567), "1,234,567");
  EXPECT_EQ(group_thousands(123456), "123,456");
  EXPECT_EQ(group_thousands(-1234), "-1,234");
  EXPECT_EQ(group_thousands(-999), "-999");
  EXPECT_EQ(group_thousands(std::numeric_limits<std::uint64_t>::max()),
            "18,446,744,073,709,551,615");
  EXPECT_EQ(group_thousands(std::numeric_limits<std::int64_t>::min()),
            "-9,223,372,036,854,775,808");
  EXPECT_EQ(group_thousands(std::uint8_t{200}), "200");
}

TEST(FormatFixed, RoundsTheBinaryValueHalfToEven) {
  struct Case {
    double value;
    int decimals;
    std::string_view want;
  };
  const Case cases[] = {
      {1.0, 1, "1.0"},     {0.25, 1, "0.2"},     {0.75, 1, "0.8"},  {0.35, 1, "0.3"},
      {0.45, 1, "0.5"},    {2.5, 0, "2"},        {3.5, 0, "4"},     {-0.04, 1, "-0.0"},
      {-0.0, 2, "-0.00"},  {1234.5678, 2, "1234.57"}, {1e20, 1, "100000000000000000000.0"},
      {0.1, 20, "0.10000000000000000555"},
      {std::numeric_limits<double>::quiet_NaN(), 1, "NaN"},
      {std::numeric_limits<double>::infinity(), 2, "inf"},
      {-std::numeric_limits<double>::infinity(), 0, "-inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(format_fixed(c.value, c.decimals), c.want);
  }
}

// Only the digits needed to read the value back are kept, and zeros fill the rest. The smallest
// subnormal is about 4.94e-324, but "5" in the 324th decimal place already identifies it. The
// largest double is 17 digits followed by 292 zeros, not its exact integer value.
TEST(FormatFloat, ShortestPlainDecimals) {
  struct Case {
    double value;
    // Owns its text, unlike the string_view columns in other tables, because some rows build
    // theirs from temporary strings.
    std::string want;
  };
  const Case cases[] = {
      {1.0, "1"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {100.0, "100"},
      {1e20, "100000000000000000000"},
      {1e-7, "0.0000001"},
      {123.456, "123.456"},
      {0.0, "0"},
      {-0.0, "-0"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {1.7976931348623157e308, "17976931348623157" + std::string(292, '0')},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(format_float(c.value), c.want);
  }
  // Widened to double, 0.1f would need the digits 0.10000000149011612.
  EXPECT_EQ(format_float(0.1f), "0.1");  // shortest for the float, not its double widening
  EXPECT_EQ(format_float(16777216.0f), "16777216");
}

}  // namespace
}  // namespace kav
