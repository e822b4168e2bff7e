/*
 * Checks which JSON values each property kind takes and what a refused one reports. The table
 * tests turn short JSON texts into values and compare a yes or no, going through the full check
 * rather than its inner helpers. The later tests compare diagnostics, once without scene text,
 * where nothing can be placed, and once with it, where the range and replacement are expected too.
 * Findings are appended in the order they are made, so the indices into the found list are part of
 * what is tested.
 */
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/project/scene_test_support.h"
#include "compiler/support/json.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

using scene_test::on_line;

// The text must be valid JSON, since value() needs a parsed result; a string case therefore
// carries its own escaped quotes.
nlohmann::json property_json(std::string_view text) { return parse_json(text).value(); }

// Accepted means that no finding at all was made. For chart series this covers the colour check as
// well as the shape, so a misspelt colour would count as refused.
bool accepted(const PropertyDescriptor& d, std::string_view value) {
  std::vector<Diagnostic> found;
  check_property_value(std::nullopt, "", 0, d, property_json(value), found);
  return found.empty();
}

// Covers both written forms of a colour, the integer and the hex text.
TEST(IsColorLiteral, IntegersAndHexTexts) {
  struct Case {
    std::string_view value;
    bool want;
  };
  // 4294967295 is 0xFFFFFFFF, the largest integer taken, and 4294967296 is one too many. Texts may
  // have blanks around them and an upper-case 0X, but need a prefix and six or eight hex digits:
  // five or seven fail, and so does "0x" alone.
  const Case cases[] = {
      {"16711935", true},         {"4294967295", true},      {"0", true},
      {"\"#ff00ff\"", true},      {"\"0XFF00FF80\"", true},  {"\"  #ff00ff  \"", true},
      {"\"0x12345678\"", true},   {"\"ff00ff\"", false},     {"\"#ff00f\"", false},
      {"4294967296", false},      {"-1", false},             {"1.5", false},
      {"\"#ff00ff0\"", false},    {"\"#gg00ff\"", false},    {"null", false},
      {"\"0x\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(is_color_literal(property_json(c.value)), c.want);
  }
}

// Each row builds its own descriptor, so a bound or a choice list applies to that row only.
TEST(CheckPropertyValue, AcceptedValuesByKind) {
  static constexpr std::array<std::string_view, 3> kChoices{"start", "center", "end"};
  struct Case {
    PropertyDescriptor descriptor;
    std::string_view value;
    bool want;
  };
  // The int64 rows sit on the edge: -9223372036854775808 is the smallest value and passes, while
  // 9223372036854775808 is one above the largest and fails. The escaped bytes in the identifier
  // row are a UTF-8 letter outside ASCII, which is refused.
  const Case cases[] = {
      {{.name = "n", .kind = PropertyKind::Int, .doc = {}, .minimum = 0}, "-1", false},
      {{.name = "n", .kind = PropertyKind::Int, .doc = {}}, "9223372036854775808", false},
      {{.name = "n", .kind = PropertyKind::Int, .doc = {}}, "-9223372036854775808", true},
      {{.name = "n", .kind = PropertyKind::Int, .doc = {}}, "3.0", false},
      {{.name = "n", .kind = PropertyKind::Number, .doc = {}, .number_maximum = 1.0}, "1", true},
      {{.name = "n", .kind = PropertyKind::Number, .doc = {}, .number_maximum = 1.0}, "1.0", true},
      {{.name = "n", .kind = PropertyKind::Number, .doc = {}, .number_maximum = 1.0}, "1.5", false},
      {{.name = "i", .kind = PropertyKind::Identifier, .doc = {}}, "\"_a1\"", true},
      {{.name = "i", .kind = PropertyKind::Identifier, .doc = {}}, "\"1abc\"", false},
      {{.name = "i", .kind = PropertyKind::Identifier, .doc = {}}, "\"\"", false},
      {{.name = "i", .kind = PropertyKind::Identifier, .doc = {}}, "\"caf\xC3\xA9\"", false},
      {{.name = "e", .kind = PropertyKind::Enum, .doc = {}, .choices = kChoices}, "\"end\"", true},
      {{.name = "e", .kind = PropertyKind::Enum, .doc = {}}, "\"end\"", false},
      {{.name = "p", .kind = PropertyKind::PointList, .doc = {}}, "[[1, 2], [3, -4]]", true},
      {{.name = "p", .kind = PropertyKind::PointList, .doc = {}}, "[]", true},
      {{.name = "p", .kind = PropertyKind::PointList, .doc = {}}, "[[1, 2, 3]]", false},
      {{.name = "p", .kind = PropertyKind::PointList, .doc = {}}, R"({"points": ["x"]})", true},
      {{.name = "p", .kind = PropertyKind::PointList, .doc = {}}, R"({"points": 5})", false},
      {{.name = "p", .kind = PropertyKind::PointList, .doc = {}}, R"({"preset": "wave", "strength": 2, "x": 1})", true},
      {{.name = "p", .kind = PropertyKind::PointList, .doc = {}}, R"({"preset": "wave", "tilt": 0.5})", false},
      {{.name = "l", .kind = PropertyKind::IntList, .doc = {}}, "[1, -2]", true},
      {{.name = "l", .kind = PropertyKind::IntList, .doc = {}}, "[1.5]", false},
      {{.name = "l", .kind = PropertyKind::NumberList, .doc = {}}, "[1.5, 2]", true},
      {{.name = "l", .kind = PropertyKind::StringList, .doc = {}}, "[\"a\", 1]", false},
      {{.name = "m", .kind = PropertyKind::StringMatrix, .doc = {}}, "[[\"a\"], []]", true},
      {{.name = "m", .kind = PropertyKind::StringMatrix, .doc = {}}, "[\"a\"]", false},
      {{.name = "a", .kind = PropertyKind::ActionList, .doc = {}}, "[1, \"x\"]", true},
      {{.name = "a", .kind = PropertyKind::ActionList, .doc = {}}, "{}", false},
      {{.name = "s", .kind = PropertyKind::ChartSeries, .doc = {}}, R"([{"points": [], "name": "a"}])", true},
      {{.name = "s", .kind = PropertyKind::ChartSeries, .doc = {}}, R"([{"name": "a"}])", false},
      {{.name = "b", .kind = PropertyKind::Bool, .doc = {}}, "0", false},
      {{.name = "f", .kind = PropertyKind::Path, .doc = {}}, "\"a.ttf\"", true},
  };
  for (const Case& c : cases) {
    // Many rows share a one-letter name, so the value is added to tell them apart when one fails.
    SCOPED_TRACE(std::string(c.descriptor.name) + " " + std::string(c.value));
    EXPECT_EQ(accepted(c.descriptor, c.value), c.want);
  }
}

// Both calls append to one list, so found[0] belongs to align and found[1] to mode.
TEST(CheckPropertyValue, EnumMessageListsTheChoices) {
  static constexpr std::array<std::string_view, 3> kChoices{"start", "center", "end"};
  const PropertyDescriptor align{.name = "align", .kind = PropertyKind::Enum, .doc = {},
                                 .choices = kChoices};
  // With no choices every value is refused, and the message keeps its wording around an empty
  // list.
  const PropertyDescriptor empty{.name = "mode", .kind = PropertyKind::Enum, .doc = {}};
  std::vector<Diagnostic> found;
  check_property_value(std::nullopt, "", 2, align, property_json("\"middle\""), found);
  check_property_value(std::nullopt, "", 2, empty, property_json("\"x\""), found);
  ASSERT_EQ(found.size(), 2u);
  // The whole diagnostic is compared below, so a range or file that turned up unasked would fail
  // the test as well as a wrong message.
  Diagnostic want = diagnostic_error(
      "KAVC-RS-SCHEMA-FIELD",
      "$.objects[2].align: invalid enum value; expected one of \"start\", \"center\", \"end\", got \"middle\"");
  want.path = "$.objects[2].align";
  want.object_index = 2;
  want.property = "align";
  want.suggestions = {{"Use \"center\"", std::nullopt}};  // no text: no place, no replacement
  EXPECT_EQ(found[0], want);
  EXPECT_EQ(found[1].message, "$.objects[2].mode: invalid enum value; expected one of , got \"x\"");
}

// The first colour is a string that names no hex value, so it gets a finding of its own. The
// second is the number 5, which the colour loop skips and the shape check refuses, giving a
// finding for the whole series after it.
TEST(CheckPropertyValue, SeriesColoursComeFirstAndAlone) {
  const PropertyDescriptor series{.name = "series", .kind = PropertyKind::ChartSeries, .doc = {}};
  const std::string text =
      R"({"objects": [{"type": "chart", "series": [{"color": "red", "points": [1, 2]}, {"color": 5, "points": [1, 2]}]}]})";
  // Copied out of the parsed document, which is a temporary and is gone after this statement.
  const nlohmann::json object = property_json(text)["objects"][0];
  std::vector<Diagnostic> found;
  check_property_value(std::filesystem::path("c.json"), text, 0, series, object["series"], found);
  ASSERT_EQ(found.size(), 2u);
  Diagnostic colour = diagnostic_error(
      "KAVC-RS-SCHEMA-FIELD",
      "$.objects[0].series[0].color: invalid color value; expected #RRGGBB or #RRGGBBAA");
  colour.path = "$.objects[0].series[0].color";
  colour.object_index = 0;
  // The replacement is JSON text with its own quotes, because it takes the place of the quoted
  // value in the scene.
  colour.suggestions = {{"Use \"#FF0000\"", "\"#FF0000\""}};
  // The scene is a single line, so the offset in the text is also the column. The range is five
  // wide: three letters and two quotes.
  const auto at = static_cast<std::uint32_t>(text.find("\"red\""));
  colour.range = on_line(0, at, at + 5);
  colour.file = "c.json";
  EXPECT_EQ(found[0], colour);
  // The second series' colour is no string: the shape rule reports the whole value.
  EXPECT_EQ(found[1].message, "$.objects[0].series: invalid chart_series value");
  EXPECT_EQ(found[1].property, "series");
}

}  // namespace
}  // namespace kav
