#pragma once
// Where a chart's points land and what names its runtime points take.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kav {

struct ChartSeries;

/// The x of each of `n` points: x + half + ((w - 2 half) i) / (n - 1), truncated.
[[nodiscard]] std::vector<std::int64_t> chart_point_x_positions(std::int64_t x, std::int64_t half, std::int64_t w,
                                                                std::size_t n);
/// The y of each value: bottom - ((v - min)(bottom - top)) / (max - min), in 128-bit arithmetic.
[[nodiscard]] std::vector<std::int64_t> chart_point_y_positions(std::span<const std::int64_t> values,
                                                                std::int64_t min, std::int64_t max, std::int64_t top,
                                                                std::int64_t bottom);
/// The base name of a chart's point binds: its `bind`, else its `name`, else "__chart_<N>".
[[nodiscard]] std::string chart_bind_base(const nlohmann::json& object, std::uint64_t index);
/// Half the line thickness plus one: how far lines reach past their points (thickness 0
/// draws 2, at most 65535).
[[nodiscard]] std::int64_t chart_line_half(const nlohmann::json& object);

}  // namespace kav
