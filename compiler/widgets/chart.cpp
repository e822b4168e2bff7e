// Line charts: one polyline of line commands per series over a fixed number of points, with
// optional horizontal grid lines under them. A static chart draws each segment in the box of
// its two end points; a dynamic chart gives every point a value bind (its y in pixels) and
// draws each segment over the full chart height so that the runtime can move its ends.

#include "compiler/widgets/chart.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks_codes.h"
#include "compiler/checks/chart_data.h"
#include "compiler/checks/color.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lowering_orderings.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/data_widget_codes.h"
#include "compiler/widgets/widget_families.h"

namespace kav {

namespace {

using nlohmann::json;

/// Where a segment's box would leave the 16-bit range: none.
std::optional<DrawBox> chart_box(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  // The test runs on the 64-bit values because narrowing first would wrap: 32768 would become
  // -32768 and look valid. The caller decides what an empty result means: a grid line is left out,
  // while a series segment ends the chart with a finding.
  const auto fits = [](std::int64_t v) { return v >= -32768 && v <= 32767; };
  if (!fits(x0) || !fits(y0) || !fits(x1) || !fits(y1)) return std::nullopt;
  return DrawBox{static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0), static_cast<std::int16_t>(x1),
                 static_cast<std::int16_t>(y1)};
}

}  // namespace

// The index in the last fallback keeps unnamed charts apart: object 3 with neither key gives
// "__chart_3", and the first point of its only series is then "__chart_3.0".
std::string chart_bind_base(const json& object, std::uint64_t index) {
  if (const std::string* bind = json_field_str_ptr(object, "bind")) return *bind;
  if (const std::string* name = json_field_str_ptr(object, "name")) return *name;
  return "__chart_" + std::to_string(index);
}

// Clamping comes before the default, so a negative thickness becomes 0 and then 2. Thickness 2
// gives 2 and thickness 5 gives 3. The result is the margin that build_chart_widget keeps around
// the points.
std::int64_t chart_line_half(const json& object) {
  std::int64_t thickness = std::clamp<std::int64_t>(widget_prop_int(object, "chart", "thickness"), 0, 0xFFFF);
  if (thickness == 0) thickness = 2;
  return thickness / 2 + 1;
}

// Multiplying before dividing keeps the truncation from adding up, and the last point lands
// exactly on x + w - half. With x 10, half 2, w 100 and three points the result is 12, 60, 108.
std::vector<std::int64_t> chart_point_x_positions(std::int64_t x, std::int64_t half, std::int64_t w, std::size_t n) {
  std::vector<std::int64_t> out;
  // n - 1 is the divisor below: one point would divide by zero, and zero points would wrap the
  // unsigned count.
  if (n < 2) return out;  // the data reader refuses charts of fewer than two points
  out.reserve(n);
  const auto last = static_cast<std::int64_t>(n - 1);
  for (std::int64_t i = 0; i <= last; ++i) out.push_back(x + half + ((w - 2 * half) * i) / last);
  return out;
}

// Screen y grows downwards, so larger values get smaller results: min lands on bottom and max on
// top. With 0..100 drawn between 2 and 38, the value 50 gives 38 - 50 x 36 / 100 = 20. Values
// outside min..max are not clamped here.
std::vector<std::int64_t> chart_point_y_positions(std::span<const std::int64_t> values, std::int64_t min,
                                                  std::int64_t max, std::int64_t top, std::int64_t bottom) {
  std::vector<std::int64_t> out;
  out.reserve(values.size());
  // The data reader guarantees min < max; an empty range draws every point on the bottom.
  const __int128 range = static_cast<__int128>(max) - min;
  for (const std::int64_t v : values) {
    // The value is widened before the subtraction, as the difference of two 64-bit numbers may
    // already need more than 64 bits, and the product with the height needs more still.
    const __int128 scaled = range > 0 ? (static_cast<__int128>(v) - min) * (bottom - top) / range : 0;
    out.push_back(bottom - static_cast<std::int64_t>(scaled));
  }
  return out;
}

// Data, colour, box and size are checked in that order, each reporting and returning before the
// first item is pushed, so a chart refused there leaves nothing drawn. Grid lines follow, then the
// series, each with its segments, theme links and, in a dynamic chart, point binds.
void build_chart_widget(const json& object, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                        const WidgetLoweringInput& input) {
  const std::uint64_t n_index = input.index;
  std::expected<ChartData, std::string> data = parse_chart_data(object);
  if (!data) {
    input.diagnostics.push_back(object_diagnostic(kChartDataCode, data.error(), n_index, object_json_path(n_index),
                                                  "points", input.file));
    return;
  }
  // Works on a copy so that the first series' colour can stand in for a missing fg_color. This
  // happens only when every series has a colour, so the borrowed one passes the check below and is
  // never drawn with. Calling front() relies on parse_chart_data refusing an empty series list.
  json chart = object;
  if (!json_member(chart, "fg_color") &&
      std::all_of(data->series.begin(), data->series.end(), [](const ChartSeries& s) { return s.color.has_value(); }))
    chart["fg_color"] = *data->series.front().color;
  const auto index32 = static_cast<std::uint32_t>(n_index);
  const std::optional<ParsedColor> chart_color =
      optional_color_property(chart, "fg_color", input.pixel_format, index32, input.diagnostics, input.file);
  if (!chart_color) {
    // A colour that does not parse was reported by its reader.
    if (json_member(chart, "fg_color") == nullptr)
      input.diagnostics.push_back(object_diagnostic(data_widget_codes::kChartColor,
                                                    "set chart fg_color or provide color for every series", n_index,
                                                    object_json_path(n_index, "fg_color"), "fg_color", input.file));
    return;
  }
  // A box outside the 16-bit range is refused before any position is computed from it.
  if (!box_in_i16(x, y, w, h)) {
    check_rect_coordinate_range(n_index, input.diagnostics, input.file);
    return;
  }
  // Must follow the same clamp and default as chart_line_half, or the drawn thickness and the
  // margin kept for it would disagree.
  std::int64_t thickness = std::clamp<std::int64_t>(widget_prop_int(object, "chart", "thickness"), 0, 0xFFFF);
  if (thickness == 0) thickness = 2;
  const std::int64_t half = chart_line_half(object);
  // The first series' count stands for all of them: the loops below index every series up to n, so
  // they rely on equal lengths.
  const std::size_t n = data->series.front().values.size();
  // The width must allow two pixels for each gap between points, so ten points need 18. The height
  // must hold four margins, so thickness 5, with a half of 3, needs 12.
  if (w < 2 * static_cast<std::int64_t>(n) - 2 || h < 4 * half) {
    input.diagnostics.push_back(object_diagnostic(data_widget_codes::kChartSize, "chart is too small for its points",
                                                  n_index, object_json_path(n_index), "w", input.file));
    return;
  }
  const std::uint8_t opacity = object_opacity(object);

  // The grid is pushed before the series so that it lies under them. Without a usable bg_color the
  // grid is left out and the chart is still drawn.
  if (const std::optional<ParsedColor> grid =
          optional_color_property(object, "bg_color", input.pixel_format, index32, input.diagnostics, input.file)) {
    // Only the upper end needs a limit: zero or a negative count simply never enters the loop.
    const std::int64_t lines = std::min<std::int64_t>(widget_prop_int(object, "chart", "grid_lines"), 32);
    // Grid lines in a dynamic theme's colour follow the theme, as the series lines do.
    const std::optional<std::string> grid_theme = theme_property_ref(object, "bg_color");
    for (std::int64_t k = 1; k <= lines; ++k) {
      // The lines split the height into lines + 1 bands, so none falls on the top or bottom edge.
      // Height 99 with two lines gives offsets 33 and 66.
      const std::int64_t line_y = y + (h * k) / (lines + 1);
      const std::optional<DrawBox> box = chart_box(x, line_y, x + w, line_y + 1);
      if (!box) continue;
      // Read before the push, so it is the index the new item will get; the theme link needs that
      // index.
      const auto line = static_cast<std::uint32_t>(input.items.size());
      input.items.push_back(
          DrawItem{*box, FillRect{grid->value, 0, false, mul255(grid->alpha, opacity), 0, 0, std::nullopt}});
      if (grid_theme)
        if (Result<std::uint16_t> slot = context_theme_color_prop(input.context, *grid_theme, grid->value, line);
            !slot) {
          scene_table_diagnostic(slot.error(), n_index, input.diagnostics, input.file);
          return;
        }
    }
  }

  const bool dynamic = chart_is_dynamic(object);
  // The limit is on the points of one series, not on their sum: two series of 64 points pass.
  if (dynamic && n > 64) {
    input.diagnostics.push_back(object_diagnostic(
        data_widget_codes::kChartCapacity,
        "dynamic chart capacity " + std::to_string(n) + " exceeds the bounded runtime limit 64", n_index,
        object_json_path(n_index), json_member(object, "series") ? "series" : "points", input.file));
    return;
  }
  const std::vector<std::int64_t> xs = chart_point_x_positions(x, half, w, n);
  const std::string base = chart_bind_base(object, n_index);
  // Top and bottom are drawn in by half so that a thick line through the highest or lowest point
  // stays inside the chart's box.
  const std::int64_t top = y + half;
  const std::int64_t bottom = y + h - half;
  // Looked up in the original object, so a colour borrowed from a series brings no theme with it.
  const std::optional<std::string> theme = theme_property_ref(object, "fg_color");
  SceneContext& context = input.context;

  for (std::size_t s = 0; s < data->series.size(); ++s) {
    const ChartSeries& series = data->series[s];
    std::optional<ParsedColor> color = chart_color;
    // The series colour is put under fg_color in a copy, so it goes through the same reader and
    // pixel format as the chart's own. One that does not parse ends the whole chart.
    if (series.color) {
      json own = object;
      own["fg_color"] = *series.color;
      color = optional_color_property(own, "fg_color", input.pixel_format, index32, input.diagnostics, input.file);
      if (!color) return;
    }
    const std::vector<std::int64_t> ys = chart_point_y_positions(series.values, data->min, data->max, top, bottom);
    // Segment i of this series is command first_line + i. The theme and bind loops count on this,
    // so nothing else may be pushed among the segments.
    const auto first_line = static_cast<std::uint32_t>(input.items.size());
    const std::uint8_t line_opacity = mul255(color->alpha, opacity);
    // n points make n - 1 segments. Writing i + 1 < n avoids subtracting from an unsigned count.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const std::optional<DrawBox> box =
          dynamic ? chart_box(xs[i] - half, y, xs[i + 1] + half, y + h)
                  : chart_box(xs[i] - half, std::min(ys[i], ys[i + 1]) - half, xs[i + 1] + half,
                              std::max(ys[i], ys[i + 1]) + half);
      if (!box) {
        check_rect_coordinate_range(n_index, input.diagnostics, input.file);
        return;
      }
      // A smaller y is higher on the screen, so 1 means the right end is above the left one; a
      // level segment gets 0.
      const std::uint8_t rises = ys[i + 1] < ys[i] ? 1 : 0;
      input.items.push_back(DrawItem{
          *box, DrawLine{color->value, static_cast<std::uint16_t>(thickness), rises, line_opacity, std::nullopt}});
    }
    // Only a series drawn in the chart's colour follows the theme; one with its own colour keeps
    // it.
    if (!series.color && theme)
      for (std::uint32_t c = first_line; c < first_line + n - 1; ++c)
        if (Result<std::uint16_t> slot = context_theme_color_prop(context, *theme, color->value, c); !slot) {
          scene_table_diagnostic(slot.error(), n_index, input.diagnostics, input.file);
          return;
        }
    if (!dynamic) continue;
    std::vector<std::uint16_t> slots;
    slots.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      // A point is the right end of segment i - 1 and the left end of segment i, so inner points
      // target two commands and the first and last point one. With three points, point 1 targets
      // the series' commands 0 and 1.
      std::vector<std::uint32_t> targets;
      if (i > 0) targets.push_back(first_line + static_cast<std::uint32_t>(i - 1));
      if (i + 1 < n) targets.push_back(first_line + static_cast<std::uint32_t>(i));
      // The starting value is the point's y in pixels, not its data value.
      Result<std::uint16_t> slot = context_add_state_bind(
          context, chart_point_bind_name(base, data->series.size(), series.name, s, i), static_cast<std::int32_t>(ys[i]),
          kSlotValue, context.codes.bind_type.i32, context.codes.state_kind.value, kUnbounded, targets);
      if (!slot) {
        scene_table_diagnostic(slot.error(), n_index, input.diagnostics, input.file);
        return;
      }
      slots.push_back(*slot);
    }
    // The segment's ends follow the binds of its two points, measured from the chart's top.
    const auto reference = static_cast<std::uint16_t>(static_cast<std::int16_t>(y));
    // A second pass, because segment i also needs the slot of point i + 1, which the loop above
    // has not made when it handles point i.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      // Indexing creates the command's list if there is none yet; appending keeps links already in
      // it.
      std::vector<PropertyBinding>& links = context.command_properties[first_line + static_cast<std::uint32_t>(i)];
      links.push_back(PropertyBinding{slots[i], reference, 0, context.codes.render_effect.position_y1});
      links.push_back(PropertyBinding{slots[i + 1], reference, 0, context.codes.render_effect.position_y2});
    }
  }
}

}  // namespace kav
