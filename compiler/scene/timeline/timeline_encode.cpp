// Every rounding here is half away from zero, and every conversion saturates, so hostile
// numbers give a range message rather than a wrapped value.

#include "compiler/scene/timeline/timeline_encode.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/support/json_access.h"
#include "compiler/support/number.h"

namespace kav {
namespace {

/// |a - b| without overflow, saturated to the signed 64-bit range.
std::int64_t span_of(std::int64_t a, std::int64_t b) {
  // The distance between two 64-bit values can reach 2^64 - 1, which does not fit in 64 signed
  // bits, so the subtraction is done in 128 bits. The largest minus the smallest value therefore
  // gives 2^63 - 1 here instead of overflowing.
  const __int128 difference = static_cast<__int128>(a) - static_cast<__int128>(b);
  const __int128 magnitude = difference < 0 ? -difference : difference;
  return magnitude > std::numeric_limits<std::int64_t>::max() ? std::numeric_limits<std::int64_t>::max()
                                                                : static_cast<std::int64_t>(magnitude);
}

// Negating the smallest 64-bit value is undefined behaviour, so it is mapped to the largest one.
// The result is one too small for that input alone, and never negative.
std::int64_t magnitude(std::int64_t value) {
  return value == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                           : (value < 0 ? -value : value);
}

// Accepts integers as well as floating point numbers, so 12 and 12.0 encode alike. Booleans,
// strings and null yield nothing, and each caller turns that into its own message.
std::optional<double> json_number_value(const nlohmann::json& value) {
  if (!value.is_number()) return std::nullopt;
  const double number = value.get<double>();
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

// Stores a control point in 1/64 steps: 0.25 becomes 16 and -2.0 becomes -128. The caller has
// already checked the range, so the clamp changes no accepted value; it keeps the cast to eight
// bits within bounds.
std::int8_t control_byte(double value, int low, int high) {
  return static_cast<std::int8_t>(std::clamp(round_to<std::int64_t>(value * 64.0), std::int64_t{low},
                                             std::int64_t{high}));
}

// An offset is added to a value that is not known here, so it is limited by the width of the
// property's range and not by its two ends. Booleans and colours are not told apart in this
// function: the compile must refuse them on additive tracks beforehand.
std::expected<std::int64_t, std::string> additive_offset(const nlohmann::json& value,
                                                         const AddressableProperty& property, bool rotation) {
  if (rotation) {
    const auto degrees = json_number_value(value);
    if (!degrees) return std::unexpected("expected a finite degree offset");
    const std::int64_t offset = round_to<std::int64_t>(*degrees * 10.0);
    // A full turn (3600 tenths) is permitted even when the property's own range is narrower. With
    // bounds of -450 and 450 the span is 900, yet offsets up to 360 degrees pass.
    const std::int64_t span = std::max(span_of(property.max, property.min), std::int64_t{3600});
    if (magnitude(offset) > span) {
      return std::unexpected("additive angle offset " + format_fixed(*degrees, 1) + " exceeds +/-" +
                             format_fixed(static_cast<double>(span) / 10.0, 1) + " degrees");
    }
    return offset;
  }
  if (property.name == "scale" && property.declared_type == "u32") {
    const auto factor = json_number_value(value);
    if (!factor) return std::unexpected("expected a finite scale offset");
    // Scale is fixed point with 16 fraction bits, so an offset of 0.5 becomes 32768.
    const std::int64_t offset = round_to<std::int64_t>(*factor * 65536.0);
    if (magnitude(offset) > span_of(property.max, property.min)) {
      return std::unexpected("additive scale offset exceeds property span");
    }
    return offset;
  }
  const auto integer = json_int64(value);
  if (!integer) return std::unexpected("expected an integer offset for additive track");
  const std::int64_t n = *integer;
  if (property.codec == "range_0_100") {
    const __int128 span = static_cast<__int128>(property.max) - property.min;
    // An empty or reversed range is refused here, which also keeps the division below from
    // dividing by zero. The product n * 100 is formed in 128 bits for the same reason as the span:
    // it may exceed 64.
    if (span <= 0 || static_cast<__int128>(magnitude(n)) > span) {
      return std::unexpected("additive offset " + std::to_string(n) + " exceeds +/-" +
                             std::to_string(static_cast<std::int64_t>(std::min<__int128>(
                                 span, std::numeric_limits<std::int64_t>::max()))));
    }
    // Half the span with the offset's sign, then a truncating division: the percentage
    // rounds half away from zero.
    const __int128 half = n < 0 ? -(span / 2) : span / 2;
    // With a span of 200, an offset of 3 gives (300 + 100) / 200 = 2 and -3 gives -2: the exact
    // 1.5 moves away from zero on both sides.
    return static_cast<std::int64_t>((static_cast<__int128>(n) * 100 + half) / span);
  }
  // A property whose bounds are equal still accepts offsets of -1, 0 and 1, because the span is
  // raised to at least 1.
  const std::int64_t span = std::max(span_of(property.max, property.min), std::int64_t{1});
  if (magnitude(n) > span) {
    return std::unexpected("additive offset " + std::to_string(n) + " exceeds +/-" + std::to_string(span));
  }
  return n;
}

// Chooses the encoding by declared type first, then by the rig slot, then by the name "scale", and
// treats the rest as integers. The order matters: a property that meets two of these tests takes
// the earlier branch.
std::expected<std::int64_t, std::string> absolute_value(const nlohmann::json& value,
                                                        const AddressableProperty& property, bool rotation,
                                                        std::uint8_t pixel_format) {
  if (property.declared_type == "bool") {
    if (!value.is_boolean()) return std::unexpected("expected a boolean");
    if (!value.get<bool>()) return std::int64_t{0};
    return std::int64_t{property.codec == "bool_0_100" ? 100 : 1};
  }
  if (property.declared_type == "color") {
    auto colour = parse_color(value, pixel_format);
    if (!colour) return std::unexpected(colour.error().message);
    // Only the packed colour is returned, so any transparency would be lost without notice; it is
    // refused instead.
    if (colour->alpha != 255) return std::unexpected("use an opaque color or a separate opacity track");
    return std::int64_t{colour->value};
  }
  if (rotation) {
    const auto degrees = json_number_value(value);
    if (!degrees) return std::unexpected("expected a finite angle in degrees (e.g. 12.5)");
    const std::int64_t angle = round_to<std::int64_t>(*degrees * 10.0);
    // The range is tested after rounding to tenths. With a maximum of 3600, an angle of 360.04
    // rounds to 3600 and passes, while 360.06 becomes 3601 and is refused.
    if (angle < property.min || angle > property.max) {
      return std::unexpected("angle " + format_fixed(*degrees, 1) + " is outside " +
                             format_fixed(static_cast<double>(property.min) / 10.0, 1) + "..=" +
                             format_fixed(static_cast<double>(property.max) / 10.0, 1) + " degrees");
    }
    return angle;
  }
  if (property.name == "scale" && property.declared_type == "u32") {
    const auto factor = json_number_value(value);
    if (!factor) return std::unexpected("expected a finite scale factor (e.g. 1.0 or 1.5)");
    const std::int64_t scale = round_to<std::int64_t>(*factor * 65536.0);
    // As with angles, the stored form is what gets compared: 1.5 is 98304, and the bounds are
    // already in the same 1/65536 units.
    if (scale < property.min || scale > property.max) {
      return std::unexpected("scale " + format_fixed(*factor, 3) + " is outside " +
                             format_fixed(static_cast<double>(property.min) / 65536.0, 3) + "..=" +
                             format_fixed(static_cast<double>(property.max) / 65536.0, 3));
    }
    return scale;
  }
  const auto integer = json_int64(value);
  if (!integer) return std::unexpected("expected an integer");
  const std::int64_t n = *integer;
  if (n < property.min || n > property.max) {
    return std::unexpected("value " + std::to_string(n) + " is outside " + std::to_string(property.min) + "..=" +
                           std::to_string(property.max));
  }
  if (property.codec != "range_0_100") return n;
  const __int128 span = static_cast<__int128>(property.max) - property.min;
  // The range check above has passed, so only equal bounds can get here. The single possible value
  // maps to 0 percent, and the division is skipped.
  if (span <= 0) return std::int64_t{0};
  // Integer division after adding half the span: the percentage rounds half up.
  return static_cast<std::int64_t>(((static_cast<__int128>(n) - property.min) * 100 + span / 2) / span);
}

}  // namespace

// Returns the four control bytes for a key, or a message if the bezier argument does not fit the
// interpolation. Explicit points are required for cubic_bezier and refused for everything else.
std::expected<ControlPointBytes, std::string> check_timeline_bezier(Interpolation interpolation,
                                                                    const std::optional<BezierPoints>& bezier) {
  switch (interpolation) {
    case Interpolation::EaseOutBack:
    case Interpolation::EaseInOutBack:
      // The runtime knows no back easing: both presets travel as fixed cubic curves.
      if (bezier) return std::unexpected("named back easing presets cannot be combined with explicit bezier");
      // The values are in the same 1/64 steps as explicit points. A y of 100 is about 1.56 and -35
      // about -0.55, which carries the curve past the end or below the start.
      return interpolation == Interpolation::EaseOutBack ? ControlPointBytes{22, 100, 41, 64}
                                                         : ControlPointBytes{44, -35, 17, 99};
    case Interpolation::CubicBezier: {
      if (!bezier) return std::unexpected("cubic_bezier interpolation requires bezier: [x1, y1, x2, y2]");
      const auto [x1, y1, x2, y2] = *bezier;
      const auto x_ok = [](double x) { return std::isfinite(x) && x >= 0.0 && x <= 1.0; };
      // The upper limit is 1.98 because 2.0 * 64 is 128, one more than a signed byte holds; 1.98 *
      // 64 is 126.72 and rounds to 127.
      const auto y_ok = [](double y) { return std::isfinite(y) && y >= -2.0 && y <= 1.98; };
      if (!x_ok(x1) || !y_ok(y1) || !x_ok(x2) || !y_ok(y2)) {
        return std::unexpected("bezier x1/x2 must be in 0.0..=1.0 and y1/y2 in -2.0..=1.98");
      }
      return ControlPointBytes{control_byte(x1, 0, 64), control_byte(y1, -128, 127), control_byte(x2, 0, 64),
                               control_byte(y2, -128, 127)};
    }
    default:
      if (bezier) return std::unexpected("bezier control points are only valid with cubic_bezier interpolation");
      return ControlPointBytes{0, 0, 0, 0};
  }
}

std::expected<std::int64_t, std::string> encode_timeline_value(const nlohmann::json& value,
                                                               const AddressableProperty& property, bool additive,
                                                               const std::set<std::uint16_t>& rig_rotation_slots,
                                                               std::uint8_t pixel_format) {
  // Whether a number means degrees depends on the slot, not on the property's name. A rotation
  // property outside this set is encoded as a plain integer.
  const bool rotation = rig_rotation_slots.contains(property.slot);
  if (additive) return additive_offset(value, property, rotation);
  return absolute_value(value, property, rotation, pixel_format);
}

}  // namespace kav
