/*
 * Checks the two encoders of timeline_encode.h against tables of authored input and expected text.
 * A result and its failure message share one expected column, so a row fixes both whether the
 * input is accepted and what is reported. Control points come in as doubles and are compared as
 * four printed bytes; key values come in as JSON text, are parsed by json_of, and are compared as
 * a decimal number before any narrowing to the key record's 32 bits.
 */
#include "compiler/scene/timeline/timeline_encode.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using testing::json_of;

// Folds success and failure into one string so that a table row can hold either. std::to_string
// promotes each int8_t to int, so a byte of 64 prints as "64" and not as the character "@".
std::string bytes_or_message(Interpolation interpolation, std::optional<BezierPoints> points) {
  auto bytes = check_timeline_bezier(interpolation, points);
  if (!bytes) return bytes.error();
  return std::to_string((*bytes)[0]) + " " + std::to_string((*bytes)[1]) + " " + std::to_string((*bytes)[2]) + " " +
         std::to_string((*bytes)[3]);
}

TEST(TimelineBezier, ControlPointBytes) {
  struct Case {
    Interpolation interpolation;
    std::optional<BezierPoints> points;
    std::string expected;
  };
  // The bytes are the points times 64, rounded: 0.1 gives 6.4, stored as 6, and 1.98 gives 126.72,
  // stored as 127, the largest int8_t. A y of 2.0 would need 128, which does not fit, while -2.0
  // is exactly -128; hence the uneven y range in the message. The back presets supply their own
  // points, so explicit ones beside them are an error.
  const std::vector<Case> cases{
      {Interpolation::CubicBezier, BezierPoints{0.25, 0.1, 0.25, 1.0}, "16 6 16 64"},
      {Interpolation::CubicBezier, BezierPoints{0.0, 1.98, 1.0, -2.0}, "0 127 64 -128"},
      {Interpolation::CubicBezier, BezierPoints{1.01, 0.0, 0.5, 0.5},
       "bezier x1/x2 must be in 0.0..=1.0 and y1/y2 in -2.0..=1.98"},
      {Interpolation::CubicBezier, BezierPoints{0.5, 2.0, 0.5, 0.5},
       "bezier x1/x2 must be in 0.0..=1.0 and y1/y2 in -2.0..=1.98"},
      {Interpolation::CubicBezier, std::nullopt, "cubic_bezier interpolation requires bezier: [x1, y1, x2, y2]"},
      {Interpolation::EaseOutBack, std::nullopt, "22 100 41 64"},
      {Interpolation::EaseInOutBack, std::nullopt, "44 -35 17 99"},
      {Interpolation::EaseOutBack, BezierPoints{0, 0, 1, 1},
       "named back easing presets cannot be combined with explicit bezier"},
      {Interpolation::Linear, std::nullopt, "0 0 0 0"},
      {Interpolation::Linear, BezierPoints{0, 0, 1, 1}, "bezier control points are only valid with cubic_bezier interpolation"},
      {Interpolation::Step, BezierPoints{0, 0, 1, 1}, "bezier control points are only valid with cubic_bezier interpolation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(bytes_or_message(c.interpolation, c.points), c.expected);
  }
}

// The default slot 1 is not in the test's rig set, so a property takes degrees only when its row
// asks for slot 9.
AddressableProperty property(std::string name, std::string codec, std::string type, std::int64_t min, std::int64_t max,
                             std::uint16_t slot = 1) {
  return AddressableProperty{std::move(name), std::nullopt, std::move(codec), std::move(type), "i32", min, max, slot};
}

TEST(TimelineValue, EncodesByPropertyAndClipKind) {
  const std::set<std::uint16_t> rig_slots{9};
  struct Case {
    std::string value;
    AddressableProperty property;
    bool additive;
    std::string expected;  // the value in decimal, or the message
  };
  const AddressableProperty integer = property("x", "direct", "i32", 0, 100);
  // Authored 0..200 is stored as 0..100, with halves rounded away from zero: 101 gives 50.5 and
  // then 51, and an offset of -3 gives -1.5 and then -2.
  const AddressableProperty percent = property("value", "range_0_100", "i32", 0, 200);
  // Slot 9 is in rig_slots, so 12.5 degrees becomes 125 tenths. The bounds are tenths too: 3600 is
  // the 360.0 of the message. An additive offset may span the whole range, 7200 tenths or 720
  // degrees.
  const AddressableProperty angle = property("rotation", "direct", "i32", -3600, 3600, 9);
  // Scale is stored with 65536 for 1.0: 1.5 becomes 98304, and the maximum 262144 is the 4.000 in
  // the message.
  const AddressableProperty scale = property("scale", "direct", "u32", 0, 262144);
  const std::vector<Case> cases{
      {"101", integer, false, "value 101 is outside 0..=100"},
      {"1.5", integer, false, "expected an integer"},
      {"50", integer, false, "50"},
      {"101", percent, false, "51"},
      {"1", percent, false, "1"},
      {"0", percent, false, "0"},
      {"3", percent, true, "2"},
      {"-3", percent, true, "-2"},
      {"250", percent, true, "additive offset 250 exceeds +/-200"},
      {"true", property("checked_like", "bool_0_100", "bool", 0, 100), false, "100"},
      {"true", property("on", "bool_0_1", "bool", 0, 1), false, "1"},
      {"false", property("on", "bool_0_1", "bool", 0, 1), false, "0"},
      {"\"yes\"", property("on", "bool_0_1", "bool", 0, 1), false, "expected a boolean"},
      {"12.5", angle, false, "125"},
      {"400", angle, false, "angle 400.0 is outside -360.0..=360.0 degrees"},
      {"\"a\"", angle, false, "expected a finite angle in degrees (e.g. 12.5)"},
      {"720", angle, true, "7200"},
      {"800", angle, true, "additive angle offset 800.0 exceeds +/-720.0 degrees"},
      {"1.5", scale, false, "98304"},
      {"5", scale, false, "scale 5.000 is outside 0.000..=4.000"},
      {"-0.5", scale, true, "-32768"},
      {"\"#FF000080\"", property("color", "direct", "color", 0, 0), false,
       "use an opaque color or a separate opacity track"},
      {"\"#FF0000\"", property("color", "direct", "color", 0, 0), false, "63488"},
      {"-5", property("x", "direct", "i32", -100, 100), false, "-5"},
      {"-5", property("x", "direct", "i32", -100, 100), true, "-5"},
      {"500", property("x", "direct", "i32", -100, 100), true, "additive offset 500 exceeds +/-200"},
      {"1.0", property("x", "direct", "i32", -100, 100), true, "expected an integer offset for additive track"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value + " -> " + c.expected);
    // With pixel format 0 the opaque red row expects 63488, which is 0xF800: five red bits set at
    // the top of a 16-bit colour.
    auto encoded = encode_timeline_value(json_of(c.value), c.property, c.additive, rig_slots, 0);
    EXPECT_EQ(encoded ? std::to_string(*encoded) : encoded.error(), c.expected);
  }
}

}  // namespace
}  // namespace kav
