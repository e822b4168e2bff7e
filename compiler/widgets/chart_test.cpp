// Charts through the dispatcher: point positions, grid lines, colours, dynamic point binds
// and the refusals of charts that cannot be drawn.

#include <gtest/gtest.h>

#include "compiler/checks/chart_data.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/lowering_orderings.h"
#include "compiler/widgets/chart.h"
#include "compiler/widgets/widget_test_support.h"
#include "compiler/widgets/widgets.h"

namespace kav {
namespace {

using widget_test::Tables;

// The defaults match a chart that sets neither thickness nor opacity. The diagonal is 1 where the
// right end is higher than the left.
DrawItem chart_line(DrawBox box, std::uint32_t color, std::uint8_t diagonal, std::uint16_t thickness = 2,
                    std::uint8_t opacity = 255) {
  return DrawItem{box, DrawLine{color, thickness, diagonal, opacity, std::nullopt}};
}

TEST(ChartWidget, PointPositions) {
  EXPECT_EQ(chart_point_x_positions(0, 2, 100, 2), (std::vector<std::int64_t>{2, 98}));
  // The usable width is 100 - 2 x 2 = 96, so the middle point lies at 12 + 96 / 2 = 60.
  EXPECT_EQ(chart_point_x_positions(10, 2, 100, 3), (std::vector<std::int64_t>{12, 60, 108}));
  const std::vector<std::int64_t> values{0, 100, 50};
  // Results keep the order of the values, not their size: 100 goes to the top at 2, and 50 to 38 -
  // 18 = 20.
  EXPECT_EQ(chart_point_y_positions(values, 0, 100, 2, 38), (std::vector<std::int64_t>{38, 2, 20}));
  // The full signed 32-bit range does not overflow the product.
  const std::vector<std::int64_t> wide{-2147483648LL, 2147483647LL};
  // The span here is 2^32 - 1. The largest value must still reach 0 exactly and the smallest must
  // stay on 30000.
  EXPECT_EQ(chart_point_y_positions(wide, -2147483648LL, 2147483647LL, 0, 30000),
            (std::vector<std::int64_t>{30000, 0}));
}

TEST(ChartWidget, StaticLineOfTwoPoints) {
  Tables t(R"([{"type":"chart","w":100,"h":40,"points":[0,100],"fg_color":"#FF0000"}])");
  EXPECT_TRUE(lower_widget_object(t.input(0)));
  EXPECT_TRUE(t.diagnostics.empty());
  ASSERT_EQ(t.items.size(), 1u);
  // The points are (2, 38) and (98, 2). Widened by the half of 2 on each side, their box is the
  // whole chart, and the line rises to the right.
  EXPECT_EQ(t.items[0], chart_line({0, 0, 100, 40}, 0xFF0000, 1));
  // Without a bind this chart is static, so its points must not take up runtime slots.
  EXPECT_TRUE(t.context.binds.empty());
}

TEST(ChartWidget, SegmentsFallingAndRisingWithOpacity) {
  // The container only supplies an offset: the chart's origin is 10 + 5 = 15 and 20 + 5 = 25. Only
  // object 1 is lowered, so no item of the container is expected.
  Tables t(R"([{"type":"container","x":10,"y":20,"w":300,"h":300},
               {"type":"chart","parent":0,"x":5,"y":5,"w":100,"h":40,"points":[100,0,50],
                "fg_color":"#00FF0080","opacity":128}])");
  EXPECT_TRUE(lower_widget_object(t.input(1)));
  EXPECT_TRUE(t.diagnostics.empty());
  // Points at x 17, 65, 113 and y 27, 63, 45 (top 27, bottom 63); line alpha 128 x 128.
  const std::vector<DrawItem> expected{chart_line({15, 25, 67, 65}, 0x00FF00, 0, 2, 64),
                                       chart_line({63, 43, 115, 65}, 0x00FF00, 1, 2, 64)};
  // The boxes are the end points widened by 2, so neighbours overlap around the shared point: the
  // first ends at x 67 and the second starts at 63. 128 x 128 / 255 gives the opacity 64.
  EXPECT_EQ(t.items, expected);
}

TEST(ChartWidget, GridLinesUnderTheSeries) {
  struct Case {
    std::string members;
    // The top of each expected grid line; every line is one pixel high.
    std::vector<std::int16_t> line_ys;
  };
  // Height 99 with two lines gives 99 / 3 = 33 and 66, and height 66 with one line gives 33. A
  // count of 0 draws no grid although bg_color is set.
  const Case cases[] = {
      {R"("h":99,"grid_lines":2)", {33, 66}},
      {R"("h":99,"grid_lines":0)", {}},
      {R"("h":66,"grid_lines":1)", {33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    Tables t(R"([{"type":"chart","w":100,"points":[0,100],"fg_color":"#FF0000","bg_color":"#0000FF",)" + c.members +
             "}]");
    EXPECT_TRUE(lower_widget_object(t.input(0)));
    EXPECT_TRUE(t.diagnostics.empty());
    // The one extra item is the single segment between the two points.
    ASSERT_EQ(t.items.size(), c.line_ys.size() + 1);
    // Finding the grid at the first indices proves that it is drawn before the series and so lies
    // under it.
    for (std::size_t i = 0; i < c.line_ys.size(); ++i)
      EXPECT_EQ(t.items[i], widget_test::fill({0, c.line_ys[i], 100, static_cast<std::int16_t>(c.line_ys[i] + 1)},
                                              0x0000FF));
  }
  Tables many(R"([{"type":"chart","w":100,"h":200,"points":[0,100],"fg_color":"#FF0000","bg_color":"#0000FF",
                   "grid_lines":40}])");
  EXPECT_TRUE(lower_widget_object(many.input(0)));
  // 32 grid lines plus one segment, although 40 lines were asked for.
  EXPECT_EQ(many.items.size(), 33u);  // at most 32 grid lines
}

TEST(ChartWidget, SeriesColours) {
  // No fg_color on the chart: it may be missing as long as every series has a colour of its own.
  Tables own(R"([{"type":"chart","w":100,"h":40,"series":[{"color":"#FF0000","points":[0,100]},
                                                          {"color":"#0000FF","points":[100,0]}]}])");
  EXPECT_TRUE(lower_widget_object(own.input(0)));
  EXPECT_TRUE(own.diagnostics.empty());
  ASSERT_EQ(own.items.size(), 2u);
  EXPECT_EQ(std::get<DrawLine>(own.items[0].params).color, 0xFF0000u);
  EXPECT_EQ(std::get<DrawLine>(own.items[1].params).color, 0x0000FFu);

  // One series without a colour is enough to refuse the whole chart, so the red series must not be
  // drawn either.
  Tables missing(R"([{"type":"chart","w":100,"h":40,"series":[{"color":"#FF0000","points":[0,100]},
                                                              {"points":[100,0]}]}])");
  EXPECT_TRUE(lower_widget_object(missing.input(0)));
  EXPECT_TRUE(missing.items.empty());
  ASSERT_EQ(missing.diagnostics.size(), 1u);
  EXPECT_EQ(missing.diagnostics[0].code, "KAVC-RS-CHART-COLOR");
  EXPECT_EQ(missing.diagnostics[0].message, "set chart fg_color or provide color for every series");
  EXPECT_EQ(missing.diagnostics[0].path, "$.objects[0].fg_color");
  EXPECT_EQ(missing.diagnostics[0].object_index, 0u);
  EXPECT_EQ(missing.diagnostics[0].property, "fg_color");
}

TEST(ChartWidget, RefusedCharts) {
  struct Case {
    std::string members;
    std::string code;
    std::string message;
    std::string path;
  };
  // The size rows sit one pixel below their limits: thickness 5 needs a height of 4 x 3 = 12, and
  // ten points need a width of 2 x 10 - 2 = 18.
  const Case cases[] = {
      {R"("w":100,"h":40,"series":[])", "KAVC-RS-CHART-DATA", "chart series must not be empty", "$.objects[0]"},
      {R"("w":100,"h":40)", "KAVC-RS-CHART-DATA", "chart requires points or series", "$.objects[0]"},
      {R"("w":100,"h":40,"points":[5])", "KAVC-RS-CHART-DATA", "chart requires at least two points per series",
       "$.objects[0]"},
      {R"("w":100,"h":11,"thickness":5,"points":[0,1])", "KAVC-RS-CHART-SIZE", "chart is too small for its points",
       "$.objects[0]"},
      {R"("w":17,"h":40,"points":[0,1,2,3,4,5,6,7,8,9])", "KAVC-RS-CHART-SIZE", "chart is too small for its points",
       "$.objects[0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    // The chart colour is always given because colour is checked before size; without it the size
    // rows would report the colour instead.
    Tables t(R"([{"type":"chart","fg_color":"#FF0000",)" + c.members + "}]");
    EXPECT_TRUE(lower_widget_object(t.input(0)));
    EXPECT_TRUE(t.items.empty());
    ASSERT_EQ(t.diagnostics.size(), 1u);
    EXPECT_EQ(t.diagnostics[0].code, c.code);
    EXPECT_EQ(t.diagnostics[0].message, c.message);
    EXPECT_EQ(t.diagnostics[0].path, c.path);
  }
  // The same two charts at exactly the smallest allowed height and width must pass.
  Tables fits(R"([{"type":"chart","fg_color":"#FF0000","w":100,"h":12,"thickness":5,"points":[0,1]},
                  {"type":"chart","fg_color":"#FF0000","w":18,"h":40,"points":[0,1,2,3,4,5,6,7,8,9]}])");
  EXPECT_TRUE(lower_widget_object(fits.input(0)));
  EXPECT_TRUE(lower_widget_object(fits.input(1)));
  EXPECT_TRUE(fits.diagnostics.empty());
  // One segment from the two points of the first chart and nine from the ten points of the second.
  EXPECT_EQ(fits.items.size(), 10u);
}

TEST(ChartWidget, DynamicPointsFollowBinds) {
  Tables t(R"([{"type":"chart","w":100,"h":40,"points":[0,100,50],"fg_color":"#FF0000","bind":"temps"}])");
  EXPECT_TRUE(lower_widget_object(t.input(0)));
  EXPECT_TRUE(t.diagnostics.empty());
  ASSERT_EQ(t.items.size(), 2u);
  // The points lie at x 2, 50 and 98, so the first box runs from 2 - 2 to 50 + 2.
  EXPECT_EQ(t.items[0].box, (DrawBox{0, 0, 52, 40}));  // the full height: the ends move
  EXPECT_EQ(t.items[1].box, (DrawBox{48, 0, 100, 40}));
  for (const char* name : {"temps.0", "temps.1", "temps.2"}) EXPECT_TRUE(t.context.bind_slots.contains(name)) << name;
  const std::uint16_t first = t.context.bind_slots.at("temps.0");
  const std::uint16_t second = t.context.bind_slots.at("temps.1");
  EXPECT_EQ(t.context.slots[first].value, 38);  // the point's y in pixels
  // The value 100 is the maximum and so sits at the top margin, y 2, not at 100.
  EXPECT_EQ(t.context.slots[second].value, 2);
  const auto& c = t.context.codes.render_effect;
  // Segment 0 takes its left end from point 0 and its right end from point 1. The reference is 0
  // because the chart's top is at y 0.
  EXPECT_EQ(t.context.command_properties.at(0),
            (std::vector<PropertyBinding>{{first, 0, 0, c.position_y1}, {second, 0, 0, c.position_y2}}));

  // The same bind aimed at the colour must not create point binds.
  Tables colour(R"([{"type":"chart","w":100,"h":40,"points":[0,100],"fg_color":"#FF0000","bind":"temps",
                     "bind_target":"color"}])");
  EXPECT_TRUE(lower_widget_object(colour.input(0)));
  EXPECT_FALSE(colour.context.bind_slots.contains("temps.0"));
  EXPECT_EQ(colour.items.at(0).box, (DrawBox{0, 0, 100, 40}));
}

TEST(ChartWidget, SeriesPointBindNames) {
  // Neither bind nor name is given, so the base is built from the object index. The unnamed series
  // is told apart by its position 0, the other by its name.
  Tables t(R"([{"type":"chart","w":100,"h":40,"fg_color":"#FF0000",
                "series":[{"points":[0,1,2,3]},{"name":"b","points":[3,2,1,0]}]}])");
  EXPECT_TRUE(lower_widget_object(t.input(0)));
  EXPECT_TRUE(t.diagnostics.empty());
  for (const char* name : {"__chart_0.0.3", "__chart_0.b.0", "__chart_0.b.3"})
    EXPECT_TRUE(t.context.bind_slots.contains(name)) << name;
  ChartSeries unnamed;
  EXPECT_EQ(chart_point_bind_name("cpu", 3, unnamed.name, 2, 5), "cpu.2.5");
  // With a single series the series part is dropped and the point number follows the base
  // directly.
  EXPECT_EQ(chart_point_bind_name("cpu", 1, unnamed.name, 0, 5), "cpu.5");
}

TEST(ChartWidget, DynamicCapacityIsBounded) {
  // Builds a JSON array of n numbers that run from 0 to 99 and then start again, with no comma
  // before the first.
  const auto points = [](int n) {
    std::string text = "[";
    for (int i = 0; i < n; ++i) text += (i ? "," : "") + std::to_string(i % 100);
    return text + "]";
  };
  // Width 400 is ample for 64 or 65 points, which need 126 and 128, so the size check passes and
  // only the capacity limit separates the two charts.
  Tables fits(R"([{"type":"chart","w":400,"h":40,"fg_color":"#FF0000","series":[{"points":)" + points(64) + "}]}]");
  EXPECT_TRUE(lower_widget_object(fits.input(0)));
  EXPECT_TRUE(fits.diagnostics.empty());
  // 64 points are joined by 63 segments.
  EXPECT_EQ(fits.items.size(), 63u);

  Tables over(R"([{"type":"chart","w":400,"h":40,"fg_color":"#FF0000","series":[{"points":)" + points(65) + "}]}]");
  EXPECT_TRUE(lower_widget_object(over.input(0)));
  EXPECT_TRUE(over.items.empty());
  ASSERT_EQ(over.diagnostics.size(), 1u);
  EXPECT_EQ(over.diagnostics[0].code, "KAVC-RS-CHART-CAPACITY");
  EXPECT_EQ(over.diagnostics[0].message, "dynamic chart capacity 65 exceeds the bounded runtime limit 64");
  // The finding names the member that holds the points: here the object has a series list,
  // otherwise it would be "points".
  EXPECT_EQ(over.diagnostics[0].property, "series");

  // A static chart of many points is only limited by its width.
  Tables huge(R"([{"type":"chart","w":100,"h":40,"fg_color":"#FF0000","points":)" + points(5000) + "}]");
  EXPECT_TRUE(lower_widget_object(huge.input(0)));
  // 5000 points need a width of 9998, so the size check refuses the chart and returns before the
  // capacity check is reached.
  ASSERT_EQ(huge.diagnostics.size(), 1u);
  EXPECT_EQ(huge.diagnostics[0].code, "KAVC-RS-CHART-SIZE");
}

}  // namespace
}  // namespace kav
