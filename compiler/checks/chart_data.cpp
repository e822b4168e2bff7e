/*
 * Turns a chart object's JSON into checked series of integers, or into the message of the first
 * rule it breaks. parse_chart_data settles the value range, brings `points` and `series` to one
 * list of ParsedChartSeries, then checks names, capacity and values in that order, so an object
 * with several faults reports the earliest. The intermediate list only borrows the point arrays
 * from the JSON, while the returned ChartData owns copies. chart_is_dynamic is independent of this
 * and judges no values.
 */
#include "compiler/checks/chart_data.h"

#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

// A value json_int64 cannot read falls back without an error, just as an absent member does:
// "max": 2.5 leaves the chart's maximum at 100.
std::int64_t integer_member_or(const nlohmann::json& object, std::string_view key,
                               std::int64_t fallback) {
  const nlohmann::json* value = json_member(object, key);
  if (value == nullptr) return fallback;
  return json_int64(*value).value_or(fallback);
}

}  // namespace

// `series` is tested first, so it makes the chart dynamic whatever `bind_target` says.
bool chart_is_dynamic(const nlohmann::json& object) {
  if (json_member(object, "series")) return true;
  if (!json_member(object, "bind")) return false;
  const nlohmann::json* target = json_member(object, "bind_target");
  // The string test must come before get_ref, which throws on another JSON type. A target that is
  // no string counts as no target.
  return target == nullptr || !target->is_string() || target->get_ref<const std::string&>() == "data";
}

std::expected<ParsedChartSeries, std::string> parse_chart_series(const nlohmann::json& element) {
  if (!element.is_object()) return std::unexpected("each chart series must be an object");
  // Members come in the object's own order, which is sorted by key in the default json type, so of
  // "label" and "zeta" the message names "label".
  for (const auto& [key, value] : element.get_ref<const nlohmann::json::object_t&>()) {
    if (key != "name" && key != "color" && key != "points")
      return std::unexpected("unknown chart series field `" + key + "`");
  }
  auto points = element.find("points");
  if (points == element.end() || !points->is_array())
    return std::unexpected("each chart series requires points");
  ParsedChartSeries parsed;
  // Points into `element`, so the result must not outlive the JSON it was read from.
  parsed.points = &*points;
  // A name or colour that is no string is dropped rather than refused, and the series goes on
  // without it.
  if (auto name = element.find("name"); name != element.end() && name->is_string())
    parsed.series.name = name->get<std::string>();
  if (auto color = element.find("color"); color != element.end() && color->is_string())
    parsed.series.color = color->get<std::string>();
  return parsed;
}

std::expected<ChartData, std::string> parse_chart_data(const nlohmann::json& object) {
  if (!object.is_object()) return std::unexpected("chart requires points or series");
  ChartData data;
  data.min = integer_member_or(object, "min", 0);
  data.max = integer_member_or(object, "max", 100);
  // One bound is tested on each side; with min < max checked next, both values end up within 32
  // bits.
  if (data.min < INT32_MIN || data.max > INT32_MAX)
    return std::unexpected("chart min and max must fit signed 32-bit integers");
  if (data.min >= data.max) return std::unexpected("chart min must be less than max");
  const auto series_it = object.find("series");
  const auto points_it = object.find("points");
  // Presence alone decides, before either member's type is looked at.
  if (series_it != object.end() && points_it != object.end())
    return std::unexpected("chart points and series are mutually exclusive");

  std::vector<ParsedChartSeries> parsed;
  if (series_it != object.end()) {
    if (!series_it->is_array()) return std::unexpected("chart series must be an array of objects");
    if (series_it->empty()) return std::unexpected("chart series must not be empty");
    for (const nlohmann::json& element : *series_it) {
      auto one = parse_chart_series(element);
      if (!one) return std::unexpected(std::move(one.error()));
      parsed.push_back(std::move(*one));
    }
  } else {
    if (points_it == object.end() || !points_it->is_array())
      return std::unexpected("chart requires points or series");
    // Plain `points` become one unnamed series, so the checks below need no second path, and their
    // messages speak of "series[0]".
    parsed.push_back(ParsedChartSeries{ChartSeries{}, &*points_it});
  }

  // Unnamed series are skipped, so several may stand side by side; only written names must be
  // unique.
  std::set<std::string, std::less<>> names;
  for (const ParsedChartSeries& one : parsed) {
    if (!one.series.name) continue;
    const std::string& name = *one.series.name;
    if (name.empty()) return std::unexpected("chart series name must not be empty");
    if (!is_identifier(name))
      return std::unexpected("chart series name `" + name + "` must be an identifier");
    if (!names.insert(name).second)
      return std::unexpected("duplicate chart series name `" + name + "`");
  }

  // front() is valid here: an empty `series` was refused above, and plain `points` add one entry.
  const std::size_t capacity = parsed.front().points->size();
  if (capacity < 2) return std::unexpected("chart requires at least two points per series");
  for (const ParsedChartSeries& one : parsed)
    if (one.points->size() != capacity)
      return std::unexpected("all chart series must have the same fixed capacity");

  for (std::size_t s = 0; s < parsed.size(); ++s) {
    // Moves only the name and colour out; `parsed[s].points` stays usable for the loop below.
    ChartSeries series = std::move(parsed[s].series);
    series.values.reserve(capacity);
    for (std::size_t j = 0; j < capacity; ++j) {
      const std::string place = "series[" + std::to_string(s) + "][" + std::to_string(j) + "]";
      std::optional<std::int64_t> value = json_int64((*parsed[s].points)[j]);
      if (!value) return std::unexpected(place + " must be an integer");
      // Both ends belong to the range: with 0..100 the value 100 passes and 101 is refused.
      if (*value < data.min || *value > data.max)
        return std::unexpected(place + " must be in " + std::to_string(data.min) + ".." +
                               std::to_string(data.max));
      series.values.push_back(*value);
    }
    data.series.push_back(std::move(series));
  }
  return data;
}

}  // namespace kav
