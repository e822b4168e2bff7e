/*
 * Turns the charts whose points follow binds into runtime series records and hands them to the
 * retained components of the same name. Charts are found by walking the objects by index, and that
 * index is also the key into the lowering results, so both must describe the same array.
 * attach_chart_series() builds the records first, copies them into the components, then checks the
 * generated names of those same charts.
 */
#include "compiler/pipeline/chart_records.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/chart_data.h"
#include "compiler/codegen/codegen.h"
#include "compiler/scene/lower/lowering_orderings.h"
#include "compiler/scene/lower/scene_ir.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/chart.h"

namespace kav {

namespace {

// Clamps before narrowing, so an edge far off screen stays on its own side: 40000 becomes 32767,
// where a bare cast would wrap to -25536.
std::int16_t chart_plot_edge(std::int64_t value) {
  return static_cast<std::int16_t>(
      std::clamp<std::int64_t>(value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

std::int32_t chart_value_bound(std::int64_t value) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// A chart that fails a condition is skipped without a diagnostic, so the result can be shorter
// than the number of charts in the scene.
std::vector<LoweredChart> lowered_charts(const nlohmann::json& objects, const SceneIr& scene, std::uint32_t content_id) {
  std::vector<LoweredChart> charts;
  if (!objects.is_array()) return charts;
  const ComponentSources& sources = scene.component_sources;
  for (std::uint64_t k = 0; k < objects.size(); ++k) {
    const nlohmann::json& object = objects[k];
    if (!object.is_object() || !json_field_str_is(object, "type", "chart") || !chart_is_dynamic(object)) continue;
    const std::string* name = json_field_str_ptr(object, "name");
    if (name == nullptr || name->empty()) continue;
    // The flags may be shorter than the object array; an index past their end counts as outside a
    // template.
    if (k < sources.in_template.size() && sources.in_template[k]) continue;
    const auto placed = sources.placements.find(k);
    if (placed == sources.placements.end()) continue;
    const std::expected<ChartData, std::string> data = parse_chart_data(object);
    if (!data) continue;
    // The lines reach `half` past their points: the plot runs between those edges.
    const std::int64_t half = chart_line_half(object);
    const std::int64_t h = json_field_i64_or(object, "h", 0);
    const std::string base = chart_bind_base(object, k);
    LoweredChart chart{*name, {}};
    // One series with a missing bind drops the whole chart, so a component never gets only some of
    // its series.
    bool complete = true;
    for (std::size_t s = 0; s < data->series.size() && complete; ++s) {
      const ChartSeries& series = data->series[s];
      ChartSeriesRecord record;
      // An unnamed series of several is known by its index, as its point binds are.
      record.name = series.name ? *series.name : data->series.size() > 1 ? std::to_string(s) : std::string();
      record.scene_content_id = content_id;
      record.value_min = chart_value_bound(data->min);
      record.value_max = chart_value_bound(data->max);
      // With y0 20, h 40 and half 3 the plot runs from 23 to 57. The sums are done in 64 bits and
      // clamped only afterwards.
      record.plot_top = chart_plot_edge(placed->second.y0 + half);
      record.plot_bottom = chart_plot_edge(placed->second.y0 + h - half);
      ChartPointBinds binds =
          chart_point_binds(base, data->series.size(), series.name, s, series.values.size(), scene.bind_ids);
      complete = !binds.missing;
      record.point_binds = std::move(binds.ids);
      chart.series.push_back(std::move(record));
    }
    if (complete) charts.push_back(std::move(chart));
  }
  return charts;
}

std::vector<Diagnostic> attach_chart_series(const nlohmann::json& objects, const SceneIr& scene,
                                            std::uint32_t content_id, std::vector<RetainedComponent>& components) {
  const std::vector<LoweredChart> charts = lowered_charts(objects, scene, content_id);
  for (const LoweredChart& chart : charts)
    for (RetainedComponent& component : components)
      if (!component.theme && component.name == chart.name) {
        // Theme components are passed over, and the first other component with the chart's name
        // takes the series.
        component.chart_series = chart.series;
        break;
      }
  std::map<std::string, std::uint16_t> public_binds;
  // Binds whose names start with two underscores are left out of the name check.
  for (const auto& [name, id] : scene.bind_ids)
    if (!name.starts_with("__")) public_binds.emplace(name, id);
  return check_chart_c_names(objects, scene.component_sources.runtime, charts, public_binds);
}

}  // namespace kav
