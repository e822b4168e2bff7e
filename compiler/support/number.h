#pragma once
// Number parsing, conversion and formatting with the exact conventions of the
// texts kavc prints: fixed parse error messages, saturating casts and
// arithmetic, rounding half away from zero, floor and Euclidean division,
// hand-made thousands separators. Never locale-dependent.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>

namespace kav {

/// Why an integer text was refused; message() gives the fixed text.
enum class IntErrorKind { Empty, InvalidDigit, PosOverflow, NegOverflow, Zero };

struct ParseIntError {
  IntErrorKind kind = IntErrorKind::Empty;
  /// "cannot parse integer from empty string", "invalid digit found in string", ...
  [[nodiscard]] std::string_view message() const;
  friend bool operator==(const ParseIntError&, const ParseIntError&) = default;
};

/// Why a float text was refused; message() gives the fixed text.
enum class FloatErrorKind { Empty, Invalid };

struct ParseFloatError {
  FloatErrorKind kind = FloatErrorKind::Empty;
  /// "cannot parse float from empty string" or "invalid float literal".
  [[nodiscard]] std::string_view message() const;
  friend bool operator==(const ParseFloatError&, const ParseFloatError&) = default;
};

/// Decimal integer: an optional "+" (or "-" for signed types), then one or
/// more ASCII digits; leading zeros are fine ("0032" is 32). No spaces, no
/// other bases. Digits are read left to right and the first bad digit or the
/// first overflow decides the error.
template <std::integral T>
[[nodiscard]] std::expected<T, ParseIntError> parse_int(std::string_view text);

/// As parse_int, refusing 0 with IntErrorKind::Zero.
template <std::integral T>
[[nodiscard]] std::expected<T, ParseIntError> parse_nonzero_int(std::string_view text);

/// Decimal float: optional sign, then "inf", "infinity" or "nan" in any case,
/// or digits with an optional "." (one side may be empty: "1." and ".5") and an
/// optional exponent "e"/"E", sign, digits. Correctly rounded; overflow gives
/// infinity and underflow zero, both with the text's sign.
template <std::floating_point T>
[[nodiscard]] std::expected<T, ParseFloatError> parse_float(std::string_view text);

/// Float to integer as a saturating cast: truncates toward zero, clamps to the
/// type's range, NaN becomes 0 (a plain C++ cast is undefined there).
template <std::integral T>
[[nodiscard]] constexpr T saturating_cast(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());
  // min() is 0 or a power of two, so kLow is exact; max() may round up to a
  // power of two, which is then the first value out of range.
  constexpr double kHigh = static_cast<double>(std::numeric_limits<T>::max());
  if (value <= kLow) return std::numeric_limits<T>::min();
  if (value >= kHigh) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

/// Rounds halves away from zero (2.5 -> 3, -2.5 -> -3); never banker's rounding.
[[nodiscard]] inline double round_half_away(double value) { return std::round(value); }

/// round_half_away followed by saturating_cast.
template <std::integral T>
[[nodiscard]] constexpr T round_to(double value) {
  return saturating_cast<T>(std::round(value));
}

/// Signed 64-bit arithmetic that saturates: a result past the range sticks at
/// the end it passed instead of wrapping, so a range check that follows sees
/// an out-of-range value rather than a small one.
[[nodiscard]] constexpr std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}
[[nodiscard]] constexpr std::int64_t sat_sub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r))
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}
[[nodiscard]] constexpr std::int64_t sat_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r))
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  return r;
}
/// Truncating division; the one overflowing case (min / -1) saturates. `b` must not be 0.
[[nodiscard]] constexpr std::int64_t sat_div(std::int64_t a, std::int64_t b) {
  if (b == -1 && a == std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::max();
  return a / b;
}

/// Unsigned 32-bit counts that saturate at 4294967295.
[[nodiscard]] constexpr std::uint32_t sat_add(std::uint32_t a, std::uint32_t b) {
  std::uint32_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint32_t>::max() : r;
}
[[nodiscard]] constexpr std::uint32_t sat_mul(std::uint32_t a, std::uint32_t b) {
  std::uint32_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint32_t>::max() : r;
}
/// Unsigned 64-bit products that saturate at 2^64 - 1.
[[nodiscard]] constexpr std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

/// Quotient rounded toward negative infinity (-7 / 2 == -4). `b` must not be 0.
template <std::signed_integral T>
[[nodiscard]] constexpr T floor_div(T a, T b) {
  T q = static_cast<T>(a / b);
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

/// Euclidean remainder: always in [0, |b|). `b` must not be 0.
template <std::signed_integral T>
[[nodiscard]] constexpr T rem_euclid(T a, T b) {
  T r = static_cast<T>(a % b);
  if (r < 0) r = static_cast<T>(b < 0 ? r - b : r + b);
  return r;
}

/// Euclidean quotient, the partner of rem_euclid: a == b * div_euclid + rem_euclid.
template <std::signed_integral T>
[[nodiscard]] constexpr T div_euclid(T a, T b) {
  T q = static_cast<T>(a / b);
  if (a % b < 0) q = static_cast<T>(b > 0 ? q - 1 : q + 1);
  return q;
}

/// Euclidean remainder of doubles: in [0, |b|) for finite operands.
[[nodiscard]] double rem_euclid(double a, double b);

/// Decimal digits grouped by "," in threes: 1234567 -> "1,234,567", -1234 -> "-1,234".
[[nodiscard]] std::string group_thousands_unsigned(std::uint64_t value);
[[nodiscard]] std::string group_thousands_signed(std::int64_t value);
template <std::integral T>
[[nodiscard]] std::string group_thousands(T value) {
  if constexpr (std::is_signed_v<T>) return group_thousands_signed(value);
  else return group_thousands_unsigned(value);
}

/// Fixed number of decimals, rounding the exact binary value half to even
/// (0.25 -> "0.2", 0.35 -> "0.3" because 0.35 is stored below the half).
/// NaN and infinities print as "NaN", "inf", "-inf"; -0.0 keeps its sign.
[[nodiscard]] std::string format_fixed(double value, int decimals);

/// Shortest text that reads back to the same value, never in exponent form:
/// 1.0 -> "1", 0.1 -> "0.1", 1e20 -> "100000000000000000000", 1e-7 -> "0.0000001".
/// NaN and infinities print as "NaN", "inf", "-inf"; -0.0 prints "-0".
[[nodiscard]] std::string format_float(double value);
[[nodiscard]] std::string format_float(float value);

}  // namespace kav
