#pragma once
// The data of a chart object: one or more series of integer points over a
// fixed capacity and the value range they live in. Failures are the English
// messages that chart diagnostics carry.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kav {

struct ChartSeries {
  std::optional<std::string> name;
  std::optional<std::string> color;  ///< read later by the chart lowering
  std::vector<std::int64_t> values;  ///< the points; as many as the chart's capacity
  friend bool operator==(const ChartSeries&, const ChartSeries&) = default;
};

struct ChartData {
  std::vector<ChartSeries> series;  ///< at least one, in authored order
  std::int64_t min = 0;             ///< fits 32 bits; min < max
  std::int64_t max = 100;
  friend bool operator==(const ChartData&, const ChartData&) = default;
};

/// A chart is dynamic when its points follow binds: any `series`, or a `bind` that names no
/// target or the "data" target (a bind aimed at its colour, visibility, text or picture
/// leaves the points static).
[[nodiscard]] bool chart_is_dynamic(const nlohmann::json& object);

/// Reads `points` or `series` with `min` and `max` from a chart object's members.
[[nodiscard]] std::expected<ChartData, std::string> parse_chart_data(const nlohmann::json& object);

/// One element of `series`, its points still unread (`values` empty); the
/// array itself is returned through `points`.
struct ParsedChartSeries {
  ChartSeries series;
  const nlohmann::json* points = nullptr;  ///< borrows the element's `points` array
};
[[nodiscard]] std::expected<ParsedChartSeries, std::string> parse_chart_series(
    const nlohmann::json& element);

}  // namespace kav
