#pragma once
// Where a clock puts its hour dots and hands (private to compiler/widgets; tests pin the
// pixels). Positions are rounded to the nearest pixel, halves away from zero.

#include <array>
#include <cstdint>

namespace kav {

struct ClockPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(const ClockPoint&, const ClockPoint&) = default;
};

/// `value` exactly as computed. A product passed through here is rounded on its own before
/// it is added to anything, so no build can fuse the two steps into one multiply-add, which
/// rounds once and can move a result across a half pixel.
[[nodiscard]] inline double unfused(double value) {
  volatile double kept = value;
  return kept;
}

/// The nearest integer, halves away from zero.
[[nodiscard]] std::int64_t clock_nearest(double value);
/// The face centre of a clock of side `size` at (x, y).
[[nodiscard]] ClockPoint clock_centre(std::int64_t x, std::int64_t y, std::int64_t size);
/// Half the length of a hand that reaches `ratio` of the face, at least 2.
[[nodiscard]] std::int64_t clock_hand_half_length(double ratio, std::int64_t size);
/// The centres of the twelve hour dots, from 12 o'clock clockwise, on a circle of 0.42 x size.
[[nodiscard]] std::array<ClockPoint, 12> clock_tick_centres(std::int64_t x, std::int64_t y, std::int64_t size);

}  // namespace kav
