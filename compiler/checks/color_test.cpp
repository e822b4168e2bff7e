/*
 * Checks colour parsing from both ends: table rows pin the exact packed value and alpha for good
 * strings, and the exact code and message for bad ones. A last test drives the object-member
 * reader, where a failure becomes an entry in a shared diagnostics list instead of a returned
 * error. Expected diagnostics are built by hand and compared as whole objects, so a changed
 * message fails here.
 */
#include "compiler/checks/color.h"

#include <string>

#include <gtest/gtest.h>

#include "compiler/diagnostics/diagnostic_test_print.h"
#include <nlohmann/json.hpp>

namespace kav {
namespace {

using nlohmann::json;

TEST(ParseColor, EncodesEachPixelFormat) {
  struct Case {
    std::string text;
    std::uint32_t rgb565;
    std::uint32_t rgb888;
    std::uint32_t argb;
    std::uint8_t alpha;
  };
  // The 38BDF8 rows tell rounding from plain bit dropping in rgb565. Blue 0xF8 is 248, which
  // rounds to step 30, while 248 >> 3 would be 31. With red 7 and green 47 the result is 0x3800 |
  // 0x05E0 | 0x1E = 0x3DFE.
  const Case cases[] = {
      {"#FF8000", 0xFC00, 0x00FF8000, 0xFFFF8000, 255},
      {"#808080", 0x8410, 0x00808080, 0xFF808080, 255},
      {"#FFFFFF", 0xFFFF, 0x00FFFFFF, 0xFFFFFFFF, 255},
      {"#FF0000", 0xF800, 0x00FF0000, 0xFFFF0000, 255},
      {"#00FF00", 0x07E0, 0x0000FF00, 0xFF00FF00, 255},
      {"#0000FF", 0x001F, 0x000000FF, 0xFF0000FF, 255},
      {"38BDF8", 0x3DFE, 0x0038BDF8, 0xFF38BDF8, 255},   // "#" is optional
      {"#38bdf8", 0x3DFE, 0x0038BDF8, 0xFF38BDF8, 255},  // either letter case
      {"#38BDF880", 0x3DFE, 0x0038BDF8, 0xFF38BDF8, 0x80},
      {"#00000000", 0x0000, 0x00000000, 0xFF000000, 0},  // the alpha never enters value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_color(json(c.text), kPixelFormatRgb565), (ParsedColor{c.rgb565, c.alpha}));
    EXPECT_EQ(parse_color(json(c.text), kPixelFormatRgb888), (ParsedColor{c.rgb888, c.alpha}));
    EXPECT_EQ(parse_color(json(c.text), kPixelFormatArgb8888), (ParsedColor{c.argb, c.alpha}));
    // Code 7 matches none of the named formats, so it takes the encoder's default branch and must
    // equal the argb column.
    EXPECT_EQ(parse_color(json(c.text), 7), (ParsedColor{c.argb, c.alpha}));
  }
}

TEST(ParseColor, RefusesEveryMalformedShape) {
  struct Case {
    json value;
    std::string code;
    std::string message;
  };
  const std::string non_hex = "color contains a non-hexadecimal channel";
  // Rows follow the parser's order of checks: type, then length, then digits. "#123456GG" has
  // three good channels and fails on the fourth, which shows that the alpha digits are checked as
  // well. Length is counted in bytes, so the accented rows pass that check and fail on their first
  // pair.
  const Case cases[] = {
      {json(16711680), "KAVC-RS-COLOR-TYPE", "color must be a string like #RRGGBB or #RRGGBBAA"},
      {json(nullptr), "KAVC-RS-COLOR-TYPE", "color must be a string like #RRGGBB or #RRGGBBAA"},
      {json::object(), "KAVC-RS-COLOR-TYPE", "color must be a string like #RRGGBB or #RRGGBBAA"},
      {json("#12"), "KAVC-RS-COLOR-FORMAT", "invalid color \"#12\"; expected #RRGGBB or #RRGGBBAA"},
      {json("#12345"), "KAVC-RS-COLOR-FORMAT",
       "invalid color \"#12345\"; expected #RRGGBB or #RRGGBBAA"},
      {json("#1234567"), "KAVC-RS-COLOR-FORMAT",
       "invalid color \"#1234567\"; expected #RRGGBB or #RRGGBBAA"},
      {json("#123456789"), "KAVC-RS-COLOR-FORMAT",
       "invalid color \"#123456789\"; expected #RRGGBB or #RRGGBBAA"},
      {json(""), "KAVC-RS-COLOR-FORMAT", "invalid color \"\"; expected #RRGGBB or #RRGGBBAA"},
      {json("##123456"), "KAVC-RS-COLOR-FORMAT",
       "invalid color \"##123456\"; expected #RRGGBB or #RRGGBBAA"},
      {json("a\"b\\"), "KAVC-RS-COLOR-FORMAT",
       "invalid color \"a\\\"b\\\\\"; expected #RRGGBB or #RRGGBBAA"},
      {json(" 12345"), "KAVC-RS-COLOR-FORMAT", non_hex},  // never trimmed: " 1" is a channel
      {json("#GG0000"), "KAVC-RS-COLOR-FORMAT", non_hex},
      {json("#00GG00"), "KAVC-RS-COLOR-FORMAT", non_hex},
      {json("#12345G"), "KAVC-RS-COLOR-FORMAT", non_hex},
      {json("#123456GG"), "KAVC-RS-COLOR-FORMAT", non_hex},
      {json("#+F0000"), "KAVC-RS-COLOR-FORMAT", non_hex},
      {json("#\u00e9\u00e9\u00e9"), "KAVC-RS-COLOR-FORMAT", non_hex},   // six bytes, three letters
      {json("#\u20ac\u20ac"), "KAVC-RS-COLOR-FORMAT", non_hex},        // two 3-byte characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto got = parse_color(c.value, kPixelFormatRgb888);
    // Stops the test here on an unexpected success, because error() may not be read from a result
    // that holds a value.
    ASSERT_FALSE(got.has_value());
    Diagnostic want = diagnostic_error(c.code, c.message);
    EXPECT_EQ(got.error(), want);
  }
}

// Three lookups share one list: a missing key, a good colour and a null member. The single entry
// found at the end shows that only the null was reported, so a null member is not treated as a
// missing one.
TEST(OptionalColorProperty, ReportsBadColoursAsAbsent) {
  std::vector<Diagnostic> diagnostics;
  const json object = {{"bg_color", "#102030"}, {"fg_color", nullptr}};
  EXPECT_EQ(optional_color_property(object, "border_color", kPixelFormatRgb888, 3, diagnostics,
                                    std::nullopt),
            std::nullopt);
  EXPECT_TRUE(diagnostics.empty());
  EXPECT_EQ(optional_color_property(object, "bg_color", kPixelFormatRgb888, 3, diagnostics,
                                    std::nullopt),
            (ParsedColor{0x102030, 255}));
  EXPECT_EQ(optional_color_property(object, "fg_color", kPixelFormatRgb888, 3, diagnostics,
                                    std::filesystem::path("s.json")),
            std::nullopt);
  ASSERT_EQ(diagnostics.size(), 1u);
  Diagnostic want = diagnostic_error("KAVC-RS-COLOR-TYPE",
                                     "color must be a string like #RRGGBB or #RRGGBBAA");
  // The index 3 passed to the call must appear twice, inside the path text and as the separate
  // object index.
  want.path = "$.objects[3].fg_color";
  want.object_index = 3;
  want.property = "fg_color";
  want.file = "s.json";
  EXPECT_EQ(diagnostics[0], want);
}

}  // namespace
}  // namespace kav
