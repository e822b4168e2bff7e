/*
 * Turns text into integers and floats, and numbers into display text. Integer parsing strips the
 * sign and reads the digits against a bound taken from the target type, so one loop serves every
 * width. Float parsing checks the grammar first, then lets std::from_chars compute the value, and
 * settles out-of-range results itself. The shortest float format works on the digits of
 * std::to_chars and reads their exponent back with parse_int.
 */
#include "compiler/support/number.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "compiler/support/text.h"

namespace kav {

std::string_view ParseIntError::message() const {
  switch (kind) {
    case IntErrorKind::Empty: return "cannot parse integer from empty string";
    case IntErrorKind::InvalidDigit: return "invalid digit found in string";
    case IntErrorKind::PosOverflow: return "number too large to fit in target type";
    case IntErrorKind::NegOverflow: return "number too small to fit in target type";
    case IntErrorKind::Zero: return "number would be zero for non-zero type";
  }
  // Reached only by a kind that matches none of the enumerators.
  return "invalid digit found in string";
}

std::string_view ParseFloatError::message() const {
  return kind == FloatErrorKind::Empty ? "cannot parse float from empty string"
                                       : "invalid float literal";
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the magnitude digit by digit against `bound`; the first character that
// is not a digit, or the first digit that passes the bound, decides the error.
std::expected<std::uint64_t, IntErrorKind> read_magnitude(std::string_view digits,
                                                          std::uint64_t bound,
                                                          IntErrorKind overflow) {
  // parse_int has already refused empty text and a lone sign, so there is at least one character
  // here; an empty view would read as 0.
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::unexpected(IntErrorKind::InvalidDigit);
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Both tests run before the multiplication is stored, and the first keeps value * 10 from
    // wrapping when the bound is the 64-bit maximum. With bound 255 and value 25, digit 5 passes
    // as 250 > 250 is false, and digit 6 fails as 250 > 249.
    if (value > bound / 10 || value * 10 > bound - digit) return std::unexpected(overflow);
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

// Accepts an optional sign and decimal digits, leading zeros included, but no spaces. The first
// problem from the left decides the error: for unsigned char "300x" is PosOverflow, because the
// third digit fails before the x is seen.
template <std::integral T>
std::expected<T, ParseIntError> parse_int(std::string_view text) {
  if (text.empty()) return std::unexpected(ParseIntError{IntErrorKind::Empty});
  // Without this check a lone sign would leave no digits and read as 0.
  if (text == "+" || text == "-") return std::unexpected(ParseIntError{IntErrorKind::InvalidDigit});
  bool negative = false;
  // For an unsigned type a minus is left in the text, so "-1" and even "-0" end as InvalidDigit
  // and not as NegOverflow.
  if (text.front() == '+') {
    text.remove_prefix(1);
  } else if (text.front() == '-' && std::is_signed_v<T>) {
    negative = true;
    text.remove_prefix(1);
  }
  if (!negative) {
    auto value = read_magnitude(text, static_cast<std::uint64_t>(std::numeric_limits<T>::max()),
                                IntErrorKind::PosOverflow);
    if (!value) return std::unexpected(ParseIntError{value.error()});
    return static_cast<T>(*value);
  }
  // |min| of a signed type is max + 1.
  const std::uint64_t bound = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1;
  auto value = read_magnitude(text, bound, IntErrorKind::NegOverflow);
  if (!value) return std::unexpected(ParseIntError{value.error()});
  // For a 64-bit type the bound is 2^63, which has no positive std::int64_t, so the minimum is
  // returned without negating. Smaller magnitudes can be negated below.
  if (*value == bound) return std::numeric_limits<T>::min();
  return static_cast<T>(-static_cast<std::int64_t>(*value));
}

// Passes the errors of parse_int on unchanged. The value is tested and not the text, so "+000" is
// Zero too.
template <std::integral T>
std::expected<T, ParseIntError> parse_nonzero_int(std::string_view text) {
  auto value = parse_int<T>(text);
  if (value && *value == 0) return std::unexpected(ParseIntError{IntErrorKind::Zero});
  return value;
}

// Every integer type, so that callers may use any fixed-width alias.
template std::expected<signed char, ParseIntError> parse_int<signed char>(std::string_view);
template std::expected<short, ParseIntError> parse_int<short>(std::string_view);
template std::expected<int, ParseIntError> parse_int<int>(std::string_view);
template std::expected<long, ParseIntError> parse_int<long>(std::string_view);
template std::expected<long long, ParseIntError> parse_int<long long>(std::string_view);
template std::expected<unsigned char, ParseIntError> parse_int<unsigned char>(std::string_view);
template std::expected<unsigned short, ParseIntError> parse_int<unsigned short>(std::string_view);
template std::expected<unsigned int, ParseIntError> parse_int<unsigned int>(std::string_view);
template std::expected<unsigned long, ParseIntError> parse_int<unsigned long>(std::string_view);
template std::expected<unsigned long long, ParseIntError> parse_int<unsigned long long>(std::string_view);
// Same types as the list above. The template bodies are in this file, so a type without a line
// here, such as char, would fail at link time.
template std::expected<signed char, ParseIntError> parse_nonzero_int<signed char>(std::string_view);
template std::expected<short, ParseIntError> parse_nonzero_int<short>(std::string_view);
template std::expected<int, ParseIntError> parse_nonzero_int<int>(std::string_view);
template std::expected<long, ParseIntError> parse_nonzero_int<long>(std::string_view);
template std::expected<long long, ParseIntError> parse_nonzero_int<long long>(std::string_view);
template std::expected<unsigned char, ParseIntError> parse_nonzero_int<unsigned char>(std::string_view);
template std::expected<unsigned short, ParseIntError> parse_nonzero_int<unsigned short>(std::string_view);
template std::expected<unsigned int, ParseIntError> parse_nonzero_int<unsigned int>(std::string_view);
template std::expected<unsigned long, ParseIntError> parse_nonzero_int<unsigned long>(std::string_view);
template std::expected<unsigned long long, ParseIntError> parse_nonzero_int<unsigned long long>(std::string_view);

namespace {

// The shape of a decimal float text, checked before std::from_chars sees it
// (which alone would accept "1e" as 1 and refuse "+1").
struct DecimalShape {
  // Stays false on each early return of check_decimal.
  bool valid = false;
  // Decimal exponent of the first significant digit (value is about
  // d.ddd * 10^magnitude); only meaningful when the digits are not all zero.
  std::int64_t magnitude = 0;
};

// Expects text without a sign. For "0.00123e5" there is 1 integer digit and the first significant
// digit has index 3, so the magnitude is 5 + 1 - 3 - 1 = 2, matching 1.23 * 10^2.
DecimalShape check_decimal(std::string_view text) {
  DecimalShape shape;
  std::size_t i = 0;
  std::int64_t integer_digits = 0;
  std::int64_t first_significant = -1;  // index among all mantissa digits
  std::int64_t digit_index = 0;
  for (; i < text.size() && is_digit(text[i]); ++i, ++digit_index) {
    ++integer_digits;
    if (text[i] != '0' && first_significant < 0) first_significant = digit_index;
  }
  std::int64_t fraction_digits = 0;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i, ++digit_index) {
      ++fraction_digits;
      if (text[i] != '0' && first_significant < 0) first_significant = digit_index;
    }
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
  if (integer_digits + fraction_digits == 0) return shape;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Refuses "1e" and "1e+".
    if (i == text.size()) return shape;
    for (; i < text.size() && is_digit(text[i]); ++i) {
      // Saturate: anything this large is out of range either way.
      exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
    }
    if (negative) exponent = -exponent;
  }
  // Anything left over, such as a space or a letter, makes the text invalid.
  if (i != text.size()) return shape;
  shape.valid = true;
  if (first_significant >= 0) shape.magnitude = exponent + integer_digits - first_significant - 1;
  return shape;
}

}  // namespace

template <std::floating_point T>
std::expected<T, ParseFloatError> parse_float(std::string_view text) {
  if (text.empty()) return std::unexpected(ParseFloatError{FloatErrorKind::Empty});
  bool negative = false;
  std::string_view body = text;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // Applied by multiplication, so "-0" yields -0.0.
  const T sign = negative ? T(-1) : T(1);
  if (eq_ignore_ascii_case(body, "inf") || eq_ignore_ascii_case(body, "infinity"))
    return sign * std::numeric_limits<T>::infinity();
  // The sign is dropped: "-nan" reads the same as "nan".
  if (eq_ignore_ascii_case(body, "nan")) return std::numeric_limits<T>::quiet_NaN();

  // One sign is already gone, so "--5" is refused here, although from_chars would take the
  // remaining "-5".
  const DecimalShape shape = check_decimal(body);
  if (!shape.valid) return std::unexpected(ParseFloatError{FloatErrorKind::Invalid});
  T value{};
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value,
                                         std::chars_format::general);
  // from_chars reports overflow and underflow with the same code and leaves value untouched. The
  // magnitude tells them apart: "1e400" becomes infinity and "1e-400" becomes zero, and neither is
  // an error.
  if (ec == std::errc::result_out_of_range) {
    value = shape.magnitude >= 0 ? std::numeric_limits<T>::infinity() : T(0);
  } else if (ec != std::errc{} || end != body.data() + body.size()) {
    return std::unexpected(ParseFloatError{FloatErrorKind::Invalid});
  }
  return sign * value;
}

template std::expected<float, ParseFloatError> parse_float<float>(std::string_view);
template std::expected<double, ParseFloatError> parse_float<double>(std::string_view);

// fmod takes the sign of a, so a negative remainder is shifted up by |b|: for -1 and 3 it is -1 +
// 3 = 2. A zero b gives NaN.
double rem_euclid(double a, double b) {
  const double r = std::fmod(a, b);
  return r < 0.0 ? r + std::fabs(b) : r;
}

// A comma goes in wherever the number of digits left is a multiple of three. 1234567 gets one with
// 6 left and one with 3 left, giving "1,234,567"; the i > 0 test prevents a leading comma in
// "123".
std::string group_thousands_unsigned(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string group_thousands_signed(std::int64_t value) {
  if (value >= 0) return group_thousands_unsigned(static_cast<std::uint64_t>(value));
  // Negate in unsigned arithmetic so that the minimum value works too.
  return "-" + group_thousands_unsigned(0 - static_cast<std::uint64_t>(value));
}

namespace {

std::string non_finite_text(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string format_fixed(double value, int decimals) {
  if (!std::isfinite(value)) return non_finite_text(value);
  // printf treats a negative precision as absent and would print six decimals. As for rounding,
  // 0.125 with two decimals gives "0.12".
  decimals = std::clamp(decimals, 0, 1000);
  // printf rounds the exact binary value half to even, as the texts need.
  const int size = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  std::string out(static_cast<std::size_t>(size), '\0');
  // The extra byte is the terminator, which lands on the string's own closing null.
  std::snprintf(out.data(), out.size() + 1, "%.*f", decimals, value);
  return out;
}

namespace {

// Kept generic because the shortest digits depend on the type: 0.1f gives "0.1", but widened to
// double it would need many more digits.
template <std::floating_point T>
std::string format_shortest_plain(T value) {
  if (!std::isfinite(value)) return non_finite_text(static_cast<double>(value));
  // Shortest round-trip digits in exponent form, then laid out as plain decimals.
  std::array<char, 64> buffer{};
  // 17 digits, a point and an exponent such as e-308 fit well within the buffer, so ec is not
  // consulted. The sign is left out and added later.
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                       std::fabs(value), std::chars_format::scientific);
  const std::string_view sci(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits.push_back(c);
  // The exponent looks like "+03" or "-07", and parse_int accepts both the plus and the leading
  // zero.
  const int exponent = *parse_int<int>(sci.substr(e_pos + 1));
  // signbit also catches negative zero, which prints as "-0".
  std::string out = std::signbit(value) ? "-" : "";
  if (digits == "0") return out + "0";
  // Decides the layout. 0.0025 has digits 25 and exponent -3, so point is -2 and two zeros follow
  // "0.". 1500 has digits 15 and point 4, so two zeros are appended. 12.5 has digits 125 and point
  // 2, so the point falls inside.
  const int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

}  // namespace

// No exponent at any size: 1e-7 gives "0.0000001". Whole numbers get no ".0", unlike in
// format_json_double.
std::string format_float(double value) { return format_shortest_plain(value); }
std::string format_float(float value) { return format_shortest_plain(value); }

}  // namespace kav
