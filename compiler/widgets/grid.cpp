// Grids: a recycled grid of cells in a fixed number of columns. With a cell template the
// runtime lays the cells out and the grid is handed on as a list record; without one a
// compile-time preview draws the cells as solid rectangles in the grid's layout.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/support/json_access.h"
#include "compiler/widgets/repeater_support.h"
#include "compiler/widgets/widget_families.h"
#include "compiler/widgets/widgets.h"

namespace kav {

namespace {

constexpr std::uint32_t kGridPreviewColor = 0x2A4160;

/// Stops once a row starts below the grid or below what a 16-bit box can hold: every later
/// cell lies lower still, so a huge `item_count` or `h` never runs the loop unbounded.
void draw_grid_preview(const WidgetLoweringInput& input, ObjectOrigin origin, std::int64_t w, std::int64_t h) {
  const nlohmann::json& object = input.object;
  const std::int64_t columns = std::clamp<std::int64_t>(json_field_i64_or(object, "column_count", 1), 1, 32);
  const std::int64_t column_gap = repeater_non_negative(object, "column_gap", 0);
  const std::int64_t row_gap = repeater_non_negative(object, "row_gap", 0);
  const std::int64_t count = json_field_i64_or(object, "item_count", 3 * columns);
  const __int128 cell_w128 = (static_cast<__int128>(w) - static_cast<__int128>(columns - 1) * column_gap) / columns;
  const std::int64_t cell_w = cell_w128 < 1 ? 1 : static_cast<std::int64_t>(std::min<__int128>(cell_w128, INT64_MAX));
  const std::int64_t cell_h = std::max<std::int64_t>(json_field_i64_or(object, "item_height", cell_w), 1);
  const std::uint32_t color =
      parse_color_or_none(json_member(object, "bg_color"), input.pixel_format).transform([](const ParsedColor& c) {
        return c.value;
      }).value_or(kGridPreviewColor);
  if (count < 1) return;
  const __int128 end_y = static_cast<__int128>(origin.y) + h;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t column = i % columns;
    const std::int64_t row = i / columns;
    const __int128 top = origin.y + static_cast<__int128>(row) * (static_cast<__int128>(cell_h) + row_gap);
    if (top >= end_y || top > 32767) return;
    const __int128 left = origin.x + static_cast<__int128>(column) * (static_cast<__int128>(cell_w) + column_gap);
    const __int128 right = left + cell_w;
    const __int128 bottom = std::min<__int128>(top + cell_h, end_y);
    if (left < -32768 || right > 32767 || top < -32768 || bottom > 32767) continue;
    if (std::optional<DrawBox> box = repeater_box(static_cast<std::int64_t>(left), static_cast<std::int64_t>(top),
                                                  static_cast<std::int64_t>(right), static_cast<std::int64_t>(bottom)))
      push_repeater_fill(input, *box, color, 255);
  }
}

}  // namespace

void lower_grid_widget(const WidgetLoweringInput& input) {
  lower_box_visual(input);
  const std::optional<ObjectOrigin> origin = repeater_origin(input);
  if (!origin) return;
  const std::int64_t w = json_field_i64_or(input.object, "w", 0);
  const std::int64_t h = json_field_i64_or(input.object, "h", 0);
  // Its own events answer to its whole box, beside what its cells answer.
  if (const std::optional<DrawBox> box = box_in_i16(origin->x, origin->y, w, h)) register_widget_events(input, *box);
  if (const std::string* cell_template = json_field_str_ptr(input.object, "cell_template")) {
    // Scene lowering resolves the template and checks that its cells fit the grid; gaps
    // beyond what the configuration holds saturate.
    RepeaterFields fields = repeater_fields(input.object, *origin, w, h);
    fields.is_grid = true;
    fields.columns = static_cast<std::uint16_t>(std::clamp<std::int64_t>(json_field_i64_or(input.object, "column_count", 1), 1, 32));
    fields.column_gap = repeater_u16(repeater_non_negative(input.object, "column_gap", 0));
    fields.row_gap = repeater_u16(repeater_non_negative(input.object, "row_gap", 0));
    fields.item_count = repeater_i32(repeater_non_negative(input.object, "item_count", 0));
    fields.scroll_snapshot = json_field_bool_or(input.object, "scroll_snapshot", false);
    input.context.lists.push_back(ListRecord{input.index, *cell_template, std::move(fields)});
    return;
  }
  draw_grid_preview(input, *origin, w, h);
}

}  // namespace kav
