#pragma once
// Saturating signed 64-bit arithmetic for the geometry the front end computes (composite
// expansion and layout): a result past the range sticks at its end instead of wrapping, so
// the 16-bit range checks that follow see an out-of-range value rather than a small one.

#include <cstdint>
#include <limits>

namespace kav::frontend {

inline constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

[[nodiscard]] inline std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kI64Max : kI64Min;
  return r;
}
[[nodiscard]] inline std::int64_t sat_sub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kI64Max : kI64Min;
  return r;
}
[[nodiscard]] inline std::int64_t sat_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? kI64Min : kI64Max;
  return r;
}

}  // namespace kav::frontend
