/*
 * Checks the repairs and help sentences offered for mistyped property values, mostly through
 * tables of input and expected result. Each table goes through expect_repairs, which asks
 * replacement_of for the JSON text of one repair and compares it with the wanted text. That helper
 * also checks the suggestion's title, so the tables cover wording as well as value. Two tests
 * compare a whole Suggestion besides, and the last test calls property_help_text directly for
 * values such as an out-of-range port. The descriptors are built on the spot and there is no
 * shared state, so the tests can run in any order.
 */
#include "compiler/repair/repair.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/widget/widget.h"

namespace kav {
namespace {

using nlohmann::json;

std::optional<std::string> replacement_of(const PropertyDescriptor& d, const json& value) {
  std::optional<Suggestion> s = repair_property_value(d, value);
  if (!s) return std::nullopt;
  EXPECT_EQ(s->title, "Use " + s->replacement.value_or("<none>"));
  return s->replacement;
}

// The wanted text is JSON source, not a plain value: a repaired string carries its own quotes, a
// boolean or number has none. nullopt means that no repair may be offered.
struct RepairCase {
  json value;
  std::optional<std::string> want;
};

void expect_repairs(const PropertyDescriptor& d, std::span<const RepairCase> cases) {
  for (const RepairCase& c : cases) {
    // The loop goes on after a mismatch, so the trace is what ties a failure to its input.
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(replacement_of(d, c.value), c.want);
  }
}

TEST(RepairPropertyValue, Bool) {
  const PropertyDescriptor d{.name = "hidden", .kind = PropertyKind::Bool, .doc = {}};
  // Words match whatever their case and outer spaces. Among numbers just the integers 0 and 1 are
  // repaired: json(1.0) holds a float and gets nothing, like 2 and -1.
  const RepairCase cases[] = {
      {json(" Yes "), "true"}, {json("off"), "false"}, {json("ON"), "true"},
      {json(0), "false"},      {json(1), "true"},      {json(2), std::nullopt},
      {json(1.0), std::nullopt}, {json(-1), std::nullopt}, {json(""), std::nullopt},
      {json("maybe"), std::nullopt}, {json(nullptr), std::nullopt},
  };
  expect_repairs(d, cases);
  EXPECT_EQ(repair_property_value(d, json(" Yes ")), (Suggestion{"Use true", "true"}));
}

TEST(RepairPropertyValue, Color) {
  const PropertyDescriptor d{.name = "bg_color", .kind = PropertyKind::Color, .doc = {}};
  // Short hex doubles each digit, so "#0aF8" gives 00 AA FF 88. Alpha in rgba() is a fraction of
  // 255 and is rounded: 0.5 * 255 = 127.5 becomes 128, hex 80. The rgba() form keeps its alpha
  // byte even at 1 (FF), while rgb() yields six digits. Channels outside 0 to 255, a wrong number
  // of arguments and plain integers get no repair.
  const RepairCase cases[] = {
      {json("Red"), "\"#FF0000\""},
      {json(" transparent "), "\"#00000000\""},
      {json("#0aF"), "\"#00AAFF\""},
      {json("#0aF8"), "\"#00AAFF88\""},
      {json("#12"), std::nullopt},
      {json("#xyz"), std::nullopt},
      {json("rgb(255, 128, 0)"), "\"#FF8000\""},
      {json("RGBA(0,0,0,0.5)"), "\"#00000080\""},
      {json("rgba(1, 2, 3, 1)"), "\"#010203FF\""},
      {json("rgb(+1,002,3)"), "\"#010203\""},
      {json("rgb(256,0,0)"), std::nullopt},
      {json("rgb(1,2)"), std::nullopt},
      {json("rgb(-1,0,0)"), std::nullopt},
      {json("rgba(0,0,0,1.5)"), std::nullopt},
      {json("rgba(0,0,0)"), std::nullopt},
      {json("rgb()"), std::nullopt},
      {json(""), std::nullopt},
      {json(16711680), std::nullopt},
  };
  expect_repairs(d, cases);
  EXPECT_EQ(repair_property_value(d, json("Red")), (Suggestion{"Use \"#FF0000\"", "\"#FF0000\""}));
}

TEST(RepairPropertyValue, EnumThroughAliases) {
  static constexpr std::array<std::string_view, 3> kAlign{"left", "center", "right"};
  static constexpr std::array<std::string_view, 3> kEdges{"left", "top", "center"};
  const PropertyDescriptor align{.name = "text_align", .kind = PropertyKind::Enum, .doc = {},
                                 .choices = kAlign};
  const PropertyDescriptor edges{.name = "anchor", .kind = PropertyKind::Enum, .doc = {},
                                 .choices = kEdges};
  const RepairCase align_cases[] = {
      {json("Centre"), "\"center\""}, {json("start"), "\"left\""}, {json("RIGHT"), "\"right\""},
      {json("cantre"), std::nullopt},  // two edits in six letters
      {json("centr"), "\"center\""},   {json(3), std::nullopt},
  };
  expect_repairs(align, align_cases);
  // The same word becomes "left" above, where "top" is not among the choices. Here both are on
  // offer, so picking one would be a guess.
  const RepairCase edge_cases[] = {{json("start"), std::nullopt}};  // both targets are choices
  expect_repairs(edges, edge_cases);
}

TEST(RepairPropertyValue, NumbersAndLists) {
  const PropertyDescriptor percent{.name = "value", .kind = PropertyKind::Int, .doc = {},
                                   .minimum = 0, .maximum = 100};
  // A repair must also land in the range: "42" passes, "101" and "-1" do not. Sign and leading
  // zeros are normalised ("+7" to 7, " 0042 " to 42), and -0.0 loses its minus. The integer 42
  // already has the right type, so there is nothing to replace.
  const RepairCase int_cases[] = {
      {json("42"), "42"},          {json(42.0), "42"},          {json(42.5), std::nullopt},
      {json("101"), std::nullopt}, {json("+7"), "7"},           {json(" 0042 "), "42"},
      {json(42), std::nullopt},    {json("-1"), std::nullopt},  {json("4x"), std::nullopt},
      {json(-0.0), "0"},           {json("-"), std::nullopt},
  };
  expect_repairs(percent, int_cases);
  const PropertyDescriptor any_int{.name = "n", .kind = PropertyKind::Int, .doc = {}};
  // These doubles sit on the edge of the signed 64-bit range. -2^63 is exactly the smallest value
  // and converts, whereas 2^63 is one past the largest and must be refused before any cast.
  const RepairCase wide_cases[] = {
      {json(-9223372036854775808.0), "-9223372036854775808"},
      {json(9223372036854775808.0), std::nullopt},
      {json("-12"), "-12"},
  };
  expect_repairs(any_int, wide_cases);

  const PropertyDescriptor scale{.name = "scale", .kind = PropertyKind::Number, .doc = {},
                                 .number_maximum = 4.0};
  // "2" becomes 2.0, so that the replacement reads as a number with a fraction. "1e400" exceeds
  // what a double holds, "nan" has no JSON form, and "5" is above the maximum of 4.0.
  const RepairCase number_cases[] = {
      {json(" 1.5 "), "1.5"}, {json("2"), "2.0"}, {json("1e400"), std::nullopt},
      {json("nan"), std::nullopt}, {json("5"), std::nullopt}, {json(2), std::nullopt},
  };
  expect_repairs(scale, number_cases);

  const PropertyDescriptor options{.name = "options", .kind = PropertyKind::StringList, .doc = {}};
  // Splitting keeps empty items, so "a\n" yields two entries, the last one empty. Text without a
  // line feed is no list and is left alone.
  const RepairCase list_cases[] = {
      {json("a\n\nb"), "[\"a\",\"\",\"b\"]"}, {json("a\n"), "[\"a\",\"\"]"},
      {json("ab"), std::nullopt},
  };
  expect_repairs(options, list_cases);
}

TEST(PropertyHelpText, ExplainsWhatTheRepairCannot) {
  const PropertyDescriptor name{.name = "name", .kind = PropertyKind::Identifier, .doc = {}};
  EXPECT_EQ(property_help_text(name, json("My Button")),
            "Use identifier `my_button` and update its references together");
  // The space turns into an underscore and the trailing "!" is dropped without leaving one behind.
  EXPECT_EQ(property_help_text(name, json("a b!")),
            "Use identifier `a_b` and update its references together");
  EXPECT_EQ(property_help_text(name, json("button_1")), std::nullopt);
  EXPECT_EQ(property_help_text(name, json("2nd")), std::nullopt);
  EXPECT_EQ(property_help_text(name, json(5)), std::nullopt);

  const PropertyDescriptor port{.name = "port", .kind = PropertyKind::Int, .doc = {},
                                .maximum = 65535};
  const PropertyDescriptor size{.name = "size", .kind = PropertyKind::Int, .doc = {}, .minimum = 1};
  const PropertyDescriptor both{.name = "b", .kind = PropertyKind::Int, .doc = {}, .minimum = -5,
                                .maximum = 5};
  // The wording follows the bounds that are set: one bound gives a comparison, two give a range.
  // The fraction 1.5 gets no range help, although it lies between -5 and 5.
  EXPECT_EQ(property_help_text(port, json(70000)), "Use an integer <= 65535");
  EXPECT_EQ(property_help_text(size, json(0)), "Use an integer >= 1");
  EXPECT_EQ(property_help_text(both, json(-9)), "Use an integer in -5..=5");
  EXPECT_EQ(property_help_text(both, json(1.5)), std::nullopt);

  const PropertyDescriptor points{.name = "points", .kind = PropertyKind::IntList, .doc = {}};
  // A bare count is taken as the wanted capacity, hence three zeros in the example for 3. A
  // negative count cannot be a capacity and gives no help.
  EXPECT_EQ(property_help_text(points, json(3)),
            "The initial array sets the fixed capacity; author that many samples, e.g. [0, 0, 0]");
  EXPECT_EQ(property_help_text(points, json(-3)), std::nullopt);
  const PropertyDescriptor font{.name = "font", .kind = PropertyKind::Path, .doc = {}};
  EXPECT_EQ(property_help_text(font, json(16.5)),
            "`font` selects a TTF/OTF file; use `font_size` for the pixel size");
}

}  // namespace
}  // namespace kav
