/*
 * Pins the C text and the name checks of chart code generation. write_chart_series_helpers runs on
 * hand-made series records and its lines are compared as text, while chart_name_claim is tested
 * alone for the path, description and property it gives a claim. The other tests pass
 * check_chart_c_names a parsed objects array with either lowered charts or a public bind table,
 * the other left empty, and compare its messages word for word or expect none. The tests share no
 * state.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/codegen/codegen.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {
namespace {

// Ends every line with a newline, the last one too, so an expected text must also end in one; no
// lines give an empty string.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

TEST(ChartHelpers, SeriesSymbolsFollowNameOrIndex) {
  std::vector<std::string> lines;
  // The values are positional: name, point binds, content id, value_min, value_max, plot_top,
  // plot_bottom. Swapping two of the numbers would still compile and only show in the text below.
  const std::vector<ChartSeriesRecord> one{{"", {30, 31, 32}, 0xAB, -5, 50, 10, 90}};
  write_chart_series_helpers(lines, "kav_main_temps", one);
  // A lone unnamed series adds nothing to the prefix. The capacity of 3 is the number of point
  // binds, and the content id 0xAB is padded to eight hex digits.
  EXPECT_EQ(joined(lines),
            "static const uint16_t kav_main_temps_point_binds[] = {\n"
            "    30, 31, 32\n"
            "};\n"
            "static const mub_kav_chart_series_t kav_main_temps_series = {\n"
            "    .point_binds = kav_main_temps_point_binds,\n"
            "    .scene_content_id = 0x000000ab,\n"
            "    .capacity = 3, .plot_top = 10, .plot_bottom = 90,\n"
            "    .value_min = -5, .value_max = 50,\n"
            "};\n"
            "static inline mub_kav_err_t kav_main_temps_set_series(\n"
            "        mub_kav_handle_t kav, const int32_t *values, size_t count)\n"
            "{\n"
            "    return mub_kav_chart_set_series(kav, &kav_main_temps_series, values, count);\n"
            "}\n"
            "static inline mub_kav_err_t kav_main_temps_append(mub_kav_handle_t kav, int32_t value)\n"
            "{\n"
            "    return mub_kav_chart_append(kav, &kav_main_temps_series, value);\n"
            "}\n");
  // The writer appends, so the lines of the call before must go first.
  lines.clear();
  // With two series each needs its own part in the names: "in-door" becomes in_door, and the
  // unnamed one takes its index, 1.
  const std::vector<ChartSeriesRecord> two{{"in-door", {1}, 0, 0, 1, 0, 0}, {"", {}, 0, 0, 1, 0, 0}};
  write_chart_series_helpers(lines, "kav_main_t", two);
  const std::string text = joined(lines);
  EXPECT_NE(text.find("static const mub_kav_chart_series_t kav_main_t_in_door_series = {\n"), std::string::npos);
  // A series without points has no empty array.
  EXPECT_NE(text.find("static const mub_kav_chart_series_t kav_main_t_1_series = {\n    .point_binds = NULL,\n"),
            std::string::npos);
  EXPECT_EQ(text.find("kav_main_t_1_point_binds"), std::string::npos);
  lines.clear();
  // A chart without series adds no lines at all.
  write_chart_series_helpers(lines, "kav_main_t", {});
  EXPECT_TRUE(lines.empty());
}

TEST(ChartHelpers, NameClaimsNameTheirOwner) {
  // The last argument is the series count. With one series the chart's own name makes the helper
  // names, so the claim points there and not into the series.
  const ChartNameClaim single = chart_name_claim(3, "temps", 0, std::nullopt, 1);
  EXPECT_EQ(single.path, "$.objects[3].name");
  EXPECT_EQ(single.description, "chart name \"temps\"");
  EXPECT_EQ(single.property, "name");
  const ChartNameClaim named = chart_name_claim(3, "temps", 1, "in", 2);
  EXPECT_EQ(named.path, "$.objects[3].series[1].name");
  EXPECT_EQ(named.description, "chart name \"temps\" with series name \"in\"");
  EXPECT_EQ(named.property, "series");
  // An unnamed series has no name field to point at, so the path stops at the series itself.
  const ChartNameClaim unnamed = chart_name_claim(3, "temps", 1, std::nullopt, 2);
  EXPECT_EQ(unnamed.path, "$.objects[3].series[1]");
  EXPECT_EQ(unnamed.description, "chart name \"temps\" with unnamed series index 1");
}

TEST(ChartHelpers, HelperNamespacesThatMeetAreRefused) {
  const nlohmann::json objects = nlohmann::json::parse(R"([
    {"type": "chart", "name": "a", "series": [{"name": "b_c", "points": [1, 2]}, {"name": "x", "points": [1, 2]}]},
    {"type": "chart", "name": "a_b", "series": [{"name": "c", "points": [1, 2]}, {"name": "y", "points": [1, 2]}]}
  ])");
  // Chart "a" with series "b_c" and chart "a_b" with series "c" both come to a_b_c. Series x and y
  // give a_x and a_b_y, which meet nothing, and make each chart one of several series.
  const std::vector<LoweredChart> charts{{"a", {{"b_c", {1, 2}}, {"x", {3, 4}}}}, {"a_b", {{"c", {5, 6}}, {"y", {7, 8}}}}};
  const std::vector<bool> marks{true, true};
  const std::vector<Diagnostic> found = check_chart_c_names(objects, marks, charts, {});
  // One meeting is one error, filed under the later claim (object 1); the earlier claim is only
  // named in the message.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].code, "KAVC-RS-CHART-C-SYMBOL-COLLISION");
  EXPECT_EQ(found[0].severity, Severity::Error);
  EXPECT_EQ(found[0].message,
            "$.objects[1].series[0].name: generated Chart C helper namespace \"a_b_c\" from chart name \"a_b\" with "
            "series name \"c\" conflicts with chart name \"a\" with series name \"b_c\" at $.objects[0].series[0].name; "
            "rename the chart, series or authored bind so their generated names differ");
  EXPECT_EQ(found[0].path, "$.objects[1].series[0].name");
  EXPECT_EQ(found[0].object_index, 1u);
  EXPECT_EQ(found[0].property, "series");
}

TEST(ChartHelpers, PointBindMacrosMeetingAuthoredBindsAreRefused) {
  const nlohmann::json objects = nlohmann::json::parse(R"([
    {"type": "chart", "bind": "speed", "points": [1, 2, 3]},
    {"type": "label", "bind": "speed_0"},
    {"type": "label", "bind": "a-b"},
    {"type": "label", "bind": "a_b"}
  ])");
  // The dot and the underscore both become "_" in a macro, so speed.0 and speed_0 meet in
  // KAV_BIND_SPEED_0. The binds a-b and a_b meet as well, but neither is a chart point bind, so
  // they add no finding.
  const std::map<std::string, std::uint16_t> binds{
      {"a-b", 9}, {"a_b", 10}, {"speed.0", 1}, {"speed.1", 2}, {"speed.2", 3}, {"speed_0", 4}};
  const std::vector<Diagnostic> found = check_chart_c_names(objects, {}, {}, binds);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].code, "KAVC-RS-CHART-BIND-MACRO-COLLISION");
  EXPECT_EQ(found[0].message,
            "$.objects[0].bind: generated Chart bind macro \"KAV_BIND_SPEED_0\" from generated Chart point bind "
            "\"speed.0\" named \"speed.0\" conflicts with authored bind \"speed_0\" named \"speed_0\" at "
            "$.objects[1].bind; rename the chart, series or authored bind so their generated names differ");
  EXPECT_EQ(found[0].path, "$.objects[0].bind");
  EXPECT_EQ(found[0].property, "bind");
  EXPECT_EQ(found[0].object_index, 0u);
}

TEST(ChartHelpers, UnnamedChartSeriesBindsAreNamedBySeries) {
  const nlohmann::json objects = nlohmann::json::parse(R"([
    {"type": "chart", "bind": "t", "series": [{"name": "in", "points": [1, 2]}, {"points": [3, 4]}]},
    {"type": "label", "__kav_dynamic": {"text": {"property": "t_1_1"}}}
  ])");
  // The second series has no name, so its second point is t.1.1 by series index and point index.
  // No object here authors t_in_0, which is why its message says "public bind" and gives only
  // $.objects as the place.
  const std::map<std::string, std::uint16_t> binds{{"t.1.1", 2}, {"t.in.0", 1}, {"t_1_1", 5}, {"t_in_0", 6}};
  const std::vector<Diagnostic> found = check_chart_c_names(objects, {}, {}, binds);
  ASSERT_EQ(found.size(), 2u);
  // Series 1 is reported ahead of series 0, just as t.1.1 sorts ahead of t.in.0 in the bind map.
  EXPECT_EQ(found[0].message,
            "$.objects[0].series[1]: generated Chart bind macro \"KAV_BIND_T_1_1\" from generated Chart point bind "
            "\"t.1.1\" named \"t.1.1\" conflicts with authored dynamic property \"t_1_1\" named \"t_1_1\" at "
            "$.objects[1].text.property; rename the chart, series or authored bind so their generated names differ");
  EXPECT_EQ(found[1].message,
            "$.objects[0].series[0].name: generated Chart bind macro \"KAV_BIND_T_IN_0\" from generated Chart point "
            "bind \"t.in.0\" named \"t.in.0\" conflicts with public bind \"t_in_0\" named \"t_in_0\" at "
            "$.objects; rename the chart, series or authored bind so their generated names differ");
  EXPECT_EQ(found[1].property, "series");
}

TEST(ChartHelpers, SceneWithoutChartsIsClean) {
  // The scene does hold a chart, but its bind drives the color. So c.0 does not count as one of
  // its point binds, and c.0 meeting c_0 is not reported.
  const nlohmann::json objects = nlohmann::json::parse(R"([{"type": "label", "bind": "a-b"}, {"type": "chart",
    "bind": "c", "bind_target": "color", "points": [1, 2]}])");
  const std::map<std::string, std::uint16_t> binds{{"a-b", 1}, {"a_b", 2}, {"c.0", 3}, {"c_0", 4}};
  EXPECT_TRUE(check_chart_c_names(objects, {}, {}, binds).empty());
}

}  // namespace
}  // namespace kav
