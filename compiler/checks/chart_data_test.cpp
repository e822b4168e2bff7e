/*
 * Exercises the chart data reader and the dynamic test on JSON texts, as an author would write
 * them. The accepted cases compare whole series, so names, colours and values are checked
 * together; the refused ones compare the exact message, which makes the order of the reader's
 * checks part of what is tested. Changing a message or moving a check in parse_chart_data can
 * therefore fail cases here.
 */
#include "compiler/checks/chart_data.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kav {
namespace {

using nlohmann::json;

TEST(ParseChartData, ReadsPointsAndSeries) {
  auto single = parse_chart_data(json::parse(R"({"points": [5, 7]})"));
  ASSERT_TRUE(single.has_value());
  // Plain points give one series without name or colour, over the default range 0..100.
  EXPECT_EQ(*single, (ChartData{{ChartSeries{std::nullopt, std::nullopt, {5, 7}}}, 0, 100}));

  // -5 is accepted only because "min" widens the range to -10.
  auto ranged = parse_chart_data(json::parse(R"({"points": [-5, 0], "min": -10, "max": 2.5})"));
  ASSERT_TRUE(ranged.has_value());
  EXPECT_EQ(ranged->min, -10);
  EXPECT_EQ(ranged->max, 100);  // a fraction falls back to the default

  auto named = parse_chart_data(json::parse(
      R"({"series": [{"name": "_a1", "color": "#FF0000", "points": [1, 2, 3]},
                     {"name": "b", "points": [4, 5, 6]}], "min": 1.5})"));
  ASSERT_TRUE(named.has_value());
  // The fractional minimum 1.5 falls back to 0; it is neither rounded nor refused.
  EXPECT_EQ(named->min, 0);
  ASSERT_EQ(named->series.size(), 2u);
  EXPECT_EQ(named->series[0], (ChartSeries{"_a1", "#FF0000", {1, 2, 3}}));
  EXPECT_EQ(named->series[1], (ChartSeries{"b", std::nullopt, {4, 5, 6}}));
}

// A plain bind and one aimed at "data" move the points, the other targets do not. The last row
// shows that `series` wins over a "color" target, even as an empty array that parse_chart_data
// would refuse.
TEST(ChartIsDynamic, PointsFollowAPlainOrDataBindOrSeries) {
  struct Case {
    std::string object;
    bool dynamic;
  };
  const Case cases[] = {
      {R"({"points":[1,2]})", false},
      {R"({"bind":"h","points":[1,2]})", true},
      {R"({"bind":"h","bind_target":"data","points":[1,2]})", true},
      {R"({"bind":"h","bind_target":"color","points":[1,2]})", false},
      {R"({"bind":"h","bind_target":"visible","points":[1,2]})", false},
      {R"({"bind":"h","bind_target":"text","points":[1,2]})", false},
      {R"({"bind":"h","bind_target":"resource","points":[1,2]})", false},
      {R"({"bind":"h","bind_target":"color","series":[]})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    EXPECT_EQ(chart_is_dynamic(json::parse(c.object)), c.dynamic);
  }
}

TEST(ParseChartData, RefusesBrokenData) {
  struct Case {
    std::string object;
    std::string error;
  };
  // Several rows sit right at a limit: -2147483649 and 2147483648 are one step outside signed 32
  // bits, and min 10 with max 10 shows that equal bounds are refused. "series": 7 beside points
  // reports the exclusion and not the wrong type, since that check runs first.
  // 18446744073709551615 is valid JSON but too large for a signed 64-bit integer, so it is told as
  // no integer.
  const Case cases[] = {
      {R"({})", "chart requires points or series"},
      {R"({"points": 5})", "chart requires points or series"},
      {R"({"points": [1, 2], "min": 10, "max": 10})", "chart min must be less than max"},
      {R"({"points": [1, 2], "min": -2147483649})", "chart min and max must fit signed 32-bit integers"},
      {R"({"points": [1, 2], "max": 2147483648})", "chart min and max must fit signed 32-bit integers"},
      {R"({"points": [1, 2], "series": 7})", "chart points and series are mutually exclusive"},
      {R"({"series": {}})", "chart series must be an array of objects"},
      {R"({"series": []})", "chart series must not be empty"},
      {R"({"series": [5]})", "each chart series must be an object"},
      {R"({"series": [{"points": [1, 2], "label": "x", "zeta": 1}]})", "unknown chart series field `label`"},
      {R"({"series": [{"name": "a"}]})", "each chart series requires points"},
      {R"({"series": [{"name": "", "points": [1, 2]}]})", "chart series name must not be empty"},
      {R"({"series": [{"name": "1st", "points": [1, 2]}]})", "chart series name `1st` must be an identifier"},
      {R"({"series": [{"name": "a", "points": [1, 2]}, {"name": "a", "points": [1, 2]}]})",
       "duplicate chart series name `a`"},
      {R"({"points": [5]})", "chart requires at least two points per series"},
      {R"({"series": [{"points": [1, 2, 3]}, {"points": [1, 2, 3, 4]}]})",
       "all chart series must have the same fixed capacity"},
      {R"({"points": [5, 7.5]})", "series[0][1] must be an integer"},
      {R"({"points": [5, 101]})", "series[0][1] must be in 0..100"},
      {R"({"series": [{"points": [1, 2]}, {"points": [3, -1]}], "min": 0, "max": 5})",
       "series[1][1] must be in 0..5"},
      {R"({"points": [1, 18446744073709551615]})", "series[0][1] must be an integer"},
  };
  for (const Case& c : cases) {
    // Names the JSON text in a failure, as all rows share the same assertions.
    SCOPED_TRACE(c.object);
    auto got = parse_chart_data(json::parse(c.object));
    // Must be an ASSERT: error() may not be read when the result holds a value.
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.error);
  }
}

}  // namespace
}  // namespace kav
