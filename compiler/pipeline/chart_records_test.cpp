/*
 * Compiles small scenes from JSON to components and checks the chart series they end up with:
 * names, point binds, value range and plot edges. It also covers charts that get no series and a
 * scene refused because generated names clash. Each test goes through chart_compile(), which
 * returns the diagnostics beside the scene so that a failed compile can be explained.
 */
#include "compiler/pipeline/chart_records.h"

#include <array>

#include <gtest/gtest.h>

#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/pipeline_test_support.h"
#include "compiler/support/hash.h"

namespace kav {
namespace {

struct ChartCompile {
  std::optional<CompiledScene> scene;
  std::vector<Diagnostic> diagnostics;
};

// The objects text is pasted in unescaped, so it has to be a complete JSON array. An empty scene
// in the result means the compile was refused.
ChartCompile chart_compile(const std::string& objects) {
  const std::string text = R"({"screen":"c","w":320,"h":240,"objects":)" + objects + "}";
  ChartCompile out;
  out.scene = compile_scene(SceneSource{text, std::nullopt, std::nullopt}, SceneCompileSettings{0, crc32(text), false},
                            pipeline_test::production_services(), out.diagnostics);
  return out;
}

TEST(ChartRecords, EachSeriesOfAChartNamesItsPointBindsAndPlot) {
  ChartCompile c = chart_compile(
      R"([{"type":"chart","name":"temps","x":10,"y":20,"w":100,"h":40,"fg_color":"#FF0000","thickness":4,
           "min":-10,"max":50,"series":[{"name":"in","points":[1,2,3]},{"points":[4,5,6]}]}])");
  ASSERT_TRUE(c.scene.has_value()) << (c.diagnostics.empty() ? "" : c.diagnostics[0].message);
  const CompiledScene& scene = *c.scene;
  const RetainedComponent* temps = nullptr;
  // Keeps a pointer into the scene's own components, so c has to outlive every use of it.
  for (const RetainedComponent& component : scene.components)
    if (component.name == "temps") temps = &component;
  ASSERT_NE(temps, nullptr);
  ASSERT_EQ(temps->chart_series.size(), 2u);
  // Uses at(), which throws for an unknown name, so a bind that was never created fails the test
  // and isn't compared as id 0.
  const auto ids = [&](std::initializer_list<const char*> names) {
    std::vector<std::uint16_t> out;
    for (const char* name : names) out.push_back(scene.lowered.bind_ids.at(name));
    return out;
  };
  // Thickness 4 reaches 3 px past the points: the plot runs from y 23 to 57.
  const ChartSeriesRecord& named = temps->chart_series[0];
  EXPECT_EQ(named.name, "in");
  EXPECT_EQ(named.point_binds, ids({"temps.in.0", "temps.in.1", "temps.in.2"}));
  EXPECT_EQ(named.scene_content_id, scene.content_id_seed);
  EXPECT_EQ((std::array<std::int32_t, 2>{named.value_min, named.value_max}), (std::array<std::int32_t, 2>{-10, 50}));
  EXPECT_EQ((std::array<std::int16_t, 2>{named.plot_top, named.plot_bottom}), (std::array<std::int16_t, 2>{23, 57}));
  // The second series has no name, and as one of two it goes by its index: "1" is both its record
  // name and the middle part of its bind names.
  const ChartSeriesRecord& unnamed = temps->chart_series[1];
  EXPECT_EQ(unnamed.name, "1");
  EXPECT_EQ(unnamed.point_binds, ids({"temps.1.0", "temps.1.1", "temps.1.2"}));
}

TEST(ChartRecords, StaticAndUnnamedChartsCarryNoSeries) {
  // Each chart misses one condition: the first is named but its points are fixed, the second has a
  // bind but no name to attach series by.
  ChartCompile c = chart_compile(
      R"([{"type":"chart","name":"fixed","w":100,"h":40,"fg_color":"#FF0000","points":[1,2,3]},
          {"type":"chart","x":0,"y":100,"w":100,"h":40,"fg_color":"#FF0000","bind":"speed","points":[1,2,3]}])");
  ASSERT_TRUE(c.scene.has_value()) << (c.diagnostics.empty() ? "" : c.diagnostics[0].message);
  for (const RetainedComponent& component : c.scene->components)
    EXPECT_TRUE(component.chart_series.empty()) << component.name;
  EXPECT_TRUE(lowered_charts(nlohmann::json::array(), c.scene->lowered, 0).empty());
}

TEST(ChartRecords, HelperNamesThatCollideRefuseTheScene) {
  // Chart a with series b_c and chart a_b with series c both join to a_b_c. The other two series
  // give a_x and a_b_y, which differ, so exactly one pair clashes.
  ChartCompile c = chart_compile(
      R"([{"type":"chart","name":"a","w":100,"h":40,"fg_color":"#FF0000",
           "series":[{"name":"b_c","points":[1,2]},{"name":"x","points":[1,2]}]},
          {"type":"chart","name":"a_b","y":100,"w":100,"h":40,"fg_color":"#FF0000",
           "series":[{"name":"c","points":[1,2]},{"name":"y","points":[1,2]}]}])");
  ASSERT_FALSE(c.scene.has_value());
  // The helper namespace first, then the two point-bind macros the same names give.
  ASSERT_EQ(c.diagnostics.size(), 3u);
  const Diagnostic& d = c.diagnostics[0];
  EXPECT_EQ(d.code, "KAVC-RS-CHART-C-SYMBOL-COLLISION");
  // The clash is reported at the later object, and the message points back to the earlier one.
  EXPECT_EQ(d.message,
            "$.objects[1].series[0].name: generated Chart C helper namespace \"a_b_c\" from chart name \"a_b\" with "
            "series name \"c\" conflicts with chart name \"a\" with series name \"b_c\" at $.objects[0].series[0].name; "
            "rename the chart, series or authored bind so their generated names differ");
  EXPECT_EQ(d.path, "$.objects[1].series[0].name");
  // Dots and underscores both become underscores in a macro name, so the distinct binds a_b.c.0
  // and a.b_c.0 meet in one macro. Each series has two points, hence one such finding for index 0
  // and another for index 1.
  EXPECT_EQ(c.diagnostics[1].code, "KAVC-RS-CHART-BIND-MACRO-COLLISION");
  EXPECT_EQ(c.diagnostics[1].message,
            "$.objects[1].series[0].name: generated Chart bind macro \"KAV_BIND_A_B_C_0\" from generated Chart point "
            "bind \"a_b.c.0\" named \"a_b.c.0\" conflicts with generated Chart point bind \"a.b_c.0\" named "
            "\"a.b_c.0\" at $.objects[0].series[0].name; rename the chart, series or authored bind so their generated "
            "names differ");
  EXPECT_EQ(c.diagnostics[2].code, "KAVC-RS-CHART-BIND-MACRO-COLLISION");
}

}  // namespace
}  // namespace kav
