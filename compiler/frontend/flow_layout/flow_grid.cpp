// Grids and wrapping flows: lines of children, grow shares, composites that move with
// their generated objects, the 16-bit range checks and the all-or-nothing commit.

#include "compiler/frontend/flow_layout/flow_layout.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/composite_expansion.h"
#include "compiler/frontend/flow_layout/layout_internal.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/frontend/frontend_services.h"
#include "compiler/support/json_access.h"

namespace kav {

using namespace layout_detail;

namespace {

using u128 = unsigned __int128;

// The final box of one child in the object's own x, y, w and h; place_flow_line has already
// swapped the axes for a vertical flow. Placements are only collected at first, so the JSON stays
// unchanged until all of them have passed the range checks.
struct FlowPlacement {
  std::size_t object_index = 0;
  std::int64_t x = 0, y = 0, w = 0, h = 0;
};

// Holds no size, because a part beside a composite is only shifted here and keeps the w and h it
// has.
struct CompositeChildMove {
  std::size_t object_index = 0;
  std::int64_t x = 0, y = 0;
};

/// Member names of one axis orientation.
struct AxisNames {
  std::string_view main_size, cross_size;
  std::string_view main_min, main_max, cross_min, cross_max;
  std::string_view margin_main_start, margin_main_end, margin_cross_start, margin_cross_end;
};

// Both tables are filled by position, so their order must follow the fields of AxisNames: sizes,
// main bounds, cross bounds, main margins, cross margins.
constexpr AxisNames kHorizontal{"w", "h", "min_width", "max_width", "min_height", "max_height",
                                "margin_left", "margin_right", "margin_top", "margin_bottom"};
constexpr AxisNames kVertical{"h", "w", "min_height", "max_height", "min_width", "max_width",
                              "margin_top", "margin_bottom", "margin_left", "margin_right"};

}  // namespace

namespace layout_detail {

// The member for the one side wins whenever it holds a readable integer, even a negative one,
// which becomes 0 and does not fall back. With "margin" 8 and "margin_left" -3 the left margin is
// 0; without "margin_left" it is 8.
std::int64_t side_value(const nlohmann::json& object, std::string_view name, std::string_view fallback_name) {
  if (auto value = json_field_i64(object, name)) return clamp0(*value);
  return json_field_nonneg_int(object, fallback_name, 0);
}

void record_layout_paths(InspectionSink* record, std::size_t object_index,
                         std::span<const std::string_view> names) {
  if (record == nullptr) return;
  record->record_layout_paths(static_cast<std::uint32_t>(object_index), names);
}

// Turns an object's widths and heights into main and cross values, so the code that breaks and
// fills lines needs no case for the direction until place_flow_line writes x and y.
FlowChild read_flow_child(const nlohmann::json& object, std::size_t index, bool horizontal) {
  const AxisNames& names = horizontal ? kHorizontal : kVertical;
  FlowChild child;
  child.main_bounds = json_axis_bounds(object, names.main_min, names.main_max).value_or(AxisBounds{});
  child.cross_bounds = json_axis_bounds(object, names.cross_min, names.cross_max).value_or(AxisBounds{});
  child.object_index = index;
  child.margin_main_start = side_value(object, names.margin_main_start, "margin");
  child.margin_main_end = side_value(object, names.margin_main_end, "margin");
  child.margin_cross_start = side_value(object, names.margin_cross_start, "margin");
  child.margin_cross_end = side_value(object, names.margin_cross_end, "margin");
  child.grow = json_field_nonneg_int(object, "grow", 0);
  // The written size goes through its bounds here, before lines are broken, so a line is measured
  // with the bounded size and not the raw "w" or "h".
  child.main_size = apply_bounds(json_field_nonneg_int(object, names.main_size, 0), child.main_bounds);
  child.cross_size = apply_bounds(json_field_nonneg_int(object, names.cross_size, 0), child.cross_bounds);
  return child;
}

}  // namespace layout_detail

// The fallback stands in only for a missing or unreadable member. A negative value becomes 0
// instead: "grid_columns" of -2 gives 0, not the fallback 1, which is why read_flow_container
// raises it to 1 afterwards.
std::int64_t json_field_nonneg_int(const nlohmann::json& object, std::string_view name, std::int64_t fallback) {
  return clamp0(json_field_i64(object, name).value_or(fallback));
}

// One bound is enough for a result: a missing minimum becomes 0 and a missing maximum the largest
// 64-bit value. Only when both are missing is there no result.
std::optional<AxisBounds> json_axis_bounds(const nlohmann::json& object, std::string_view min_name,
                                           std::string_view max_name) {
  const auto min = json_field_i64(object, min_name);
  const auto max = json_field_i64(object, max_name);
  if (!min && !max) return std::nullopt;
  return AxisBounds{true, min.value_or(0), max.value_or(kI64Max)};
}

// A missing member, a value that is no string and an unknown word all give Absent, which the
// placement code below treats as start.
LayoutAlign layout_align_keyword(const nlohmann::json& object, std::string_view name) {
  const auto* value = json_member(object, name);
  if (value == nullptr || !value->is_string()) return LayoutAlign::Absent;
  const auto& text = value->get_ref<const std::string&>();
  if (text == "start") return LayoutAlign::Start;
  if (text == "center") return LayoutAlign::Center;
  if (text == "end") return LayoutAlign::End;
  if (text == "space_between") return LayoutAlign::SpaceBetween;
  if (text == "stretch") return LayoutAlign::Stretch;
  return LayoutAlign::Absent;
}

// Presence alone counts, whatever the value. Indices past the end and entries that are no objects
// are passed over.
bool any_object_has_either_field(const nlohmann::json& objects, std::span<const std::size_t> indices,
                                 std::string_view first_name, std::string_view second_name) {
  for (const std::size_t index : indices) {
    if (index >= objects.size()) continue;
    const auto& object = objects[index];
    if (!object.is_object()) continue;
    if (object.contains(first_name) || object.contains(second_name)) return true;
  }
  return false;
}

// The message repeats the object's path and the field in front of the text, so callers pass only
// the bare reason.
void layout_flow_diagnostic(std::vector<Diagnostic>& diagnostics, std::uint32_t object_index,
                            std::string_view field, std::string_view text) {
  layout_error(diagnostics, kLayoutFlowCode, object_index, field,
               frontend::object_path(object_index) + "." + std::string(field) + ": " + std::string(text));
}

// Shares `free` among the children with a positive grow, writes the result into their main_size
// and returns the sum of those sizes; the others are neither changed nor counted. Each starts at
// its minimum, and what a child at its maximum can't take goes round again. With 100 free and two
// children of grow 1, one with a maximum of 30, the first round gives 30 and 50, the second gives
// the last 20 to the open one: 30 and 70.
std::int64_t flow_children_extent(std::span<FlowChild> children, std::int64_t free) {
  std::vector<FlowChild*> active;
  std::int64_t base = 0;
  for (auto& child : children) {
    if (child.grow <= 0) continue;
    child.main_size = child.main_bounds.present ? child.main_bounds.min : 0;
    base = sat_add(base, child.main_size);
    active.push_back(&child);
  }
  auto total_size = [&] {
    std::int64_t sum = 0;
    for (const auto& child : children)
      if (child.grow > 0) sum = sat_add(sum, child.main_size);
    return sum;
  };
  // With no room beyond the minimums, every growing child stays at its minimum, so the returned
  // total may be larger than `free`.
  if (free <= base) return total_size();
  std::int64_t remaining = sat_sub(free, base);
  while (!active.empty()) {
    u128 total = 0;
    for (const auto* child : active) total += static_cast<u128>(child->grow);
    std::int64_t distributed = 0;
    for (auto* child : active) {
      // The product of two 64-bit values can pass 64 bits, hence the wide type. `total` can't be
      // zero, since only children with a positive grow are in `active`.
      u128 share128 = static_cast<u128>(remaining) * static_cast<u128>(child->grow) / total;
      std::int64_t addition = share128 > static_cast<u128>(kI64Max) ? kI64Max : static_cast<std::int64_t>(share128);
      if (child->main_bounds.present) {
        // A maximum at or below the present size leaves no positive room, and the test for a
        // positive addition then keeps the child as it is.
        const std::int64_t room = sat_sub(child->main_bounds.max, child->main_size);
        if (room < addition) addition = room;
      }
      if (addition > 0) {
        child->main_size = sat_add(child->main_size, addition);
        distributed = sat_add(distributed, addition);
      }
    }
    // Every share may round down to zero while pixels are left: 2 pixels for three children of
    // grow 1 give 2 * 1 / 3 = 0 each. They are then handed out singly in child order, so the first
    // two get one each. If no child can take a pixel, the loop ends here instead of running
    // forever.
    if (distributed == 0) {
      for (auto* child : active) {
        if (distributed >= remaining) break;
        if (!child->main_bounds.present || child->main_size < child->main_bounds.max) {
          child->main_size = sat_add(child->main_size, 1);
          ++distributed;
        }
      }
      if (distributed == 0) break;
    }
    const std::int64_t started_with = remaining;
    remaining = sat_sub(remaining, distributed);
    // Children at their maximum leave only after the round, so that their grow no longer counts in
    // the next total and the rest divide everything that remains.
    std::erase_if(active, [](const FlowChild* child) {
      return child->main_bounds.present && child->main_size >= child->main_bounds.max;
    });
    if (distributed >= started_with) break;
  }
  return total_size();
}

namespace {

// What a grid or wrapping flow reads from its container: the main axis, the room inside
// the padding, the gap, the alignments and the grid's column count.
struct FlowContainer {
  bool grid = false;
  bool horizontal = true;
  std::int64_t pad_main_start = 0;
  std::int64_t pad_cross_start = 0;
  std::int64_t inner = 0;  ///< the main extent inside the padding
  std::int64_t gap = 0;
  LayoutAlign align_main = LayoutAlign::Absent;
  LayoutAlign align_cross = LayoutAlign::Absent;
  // Kept at 1 or more by read_flow_container, because place_grid_line divides by it.
  std::int64_t columns = 1;
};

// The container, when it lays its children out as a grid or a wrapping flow.
std::optional<FlowContainer> read_flow_container(const nlohmann::json& container) {
  // "grid" wins over "layout_wrap" and always runs horizontally. A wrapping container is
  // horizontal only when its layout is "row"; with any other value its lines run downwards.
  const bool grid = json_field_str_is(container, "layout", "grid");
  if (!grid && !json_field_is_true(container, "layout_wrap")) return std::nullopt;
  FlowContainer c;
  c.grid = grid;
  c.horizontal = grid || json_field_str_is(container, "layout", "row");
  const bool horizontal = c.horizontal;
  c.pad_main_start = side_value(container, horizontal ? "padding_left" : "padding_top", "padding");
  const std::int64_t pad_main_end = side_value(container, horizontal ? "padding_right" : "padding_bottom", "padding");
  c.pad_cross_start = side_value(container, horizontal ? "padding_top" : "padding_left", "padding");
  const std::int64_t main_extent = json_field_nonneg_int(container, horizontal ? "w" : "h", 0);
  // Padding wider than the container leaves 0, not a negative extent: w 100 with 60 on both sides
  // gives 0. The padding at the cross end isn't read, as lines are stacked without regard to the
  // container's cross extent.
  c.inner = clamp0(sat_sub(sat_sub(main_extent, c.pad_main_start), pad_main_end));
  c.gap = json_field_nonneg_int(container, "gap", 0);
  c.align_main = layout_align_keyword(container, "align_main");
  c.align_cross = layout_align_keyword(container, "align_cross");
  c.columns = std::max<std::int64_t>(json_field_nonneg_int(container, "grid_columns", 1), 1);
  return c;
}

// The children that take part, each with its grid span (0 in a flow) and, once the lines
// are broken, its first grid column.
struct FlowRecords {
  // The three vectors run in step: entry r of each belongs to the same child. Lines hold these r
  // values, not object indices, so an entry must be added to all three together.
  std::vector<FlowChild> children;
  std::vector<std::int64_t> spans;
  std::vector<std::int64_t> grid_column;
};

FlowRecords read_flow_records(const nlohmann::json& objects, std::span<const std::size_t> children,
                              const FlowContainer& c) {
  FlowRecords records;
  for (const std::size_t index : children) {
    const auto& object = objects[index];
    if (!object.is_object()) continue;
    // Overlays and placeholders take no place in a line. Parts owned by a composite are skipped
    // too, since move_composite_parts shifts them along with their owner.
    if (json_field_is_true(object, "__kav_overlay") || json_field_is_true(object, "__kav_placeholder") ||
        object.contains("__kav_composite_owner"))
      continue;
    records.children.push_back(layout_detail::read_flow_child(object, index, c.horizontal));
    records.spans.push_back(c.grid ? json_field_nonneg_int(object, "grid_column_span", 1) : 0);
    records.grid_column.push_back(0);
  }
  return records;
}

using FlowLines = std::vector<std::vector<std::size_t>>;

// The records line by line: a grid line ends where the next span passes the last column, a
// flow line where the next child would pass the inner extent.
FlowLines break_into_lines(FlowRecords& records, const FlowContainer& c) {
  FlowLines lines;
  std::int64_t used = 0;
  std::int64_t column = 0;
  for (std::size_t r = 0; r < records.children.size(); ++r) {
    const FlowChild& child = records.children[r];
    if (c.grid) {
      const std::int64_t span = records.spans[r];
      // With 3 columns and spans 2, 2, 1 the second child would reach 4, so it starts a new line
      // at column 0; the third fits after it at column 2.
      if (!lines.empty() && !lines.back().empty() && sat_add(column, span) > c.columns) {
        lines.emplace_back();
        column = 0;
      }
      if (lines.empty()) lines.emplace_back();
      records.grid_column[r] = column;
      column = sat_add(column, span);
    } else {
      const std::int64_t outer = sat_add(sat_add(child.margin_main_start, child.main_size), child.margin_main_end);
      // The gap counts only between children. With an inner extent of 100, a gap of 10 and outer
      // sizes 40, 40 and 20, the line reaches 40, then 90; the third would reach 120 and starts
      // the next line.
      if (!lines.empty() && !lines.back().empty() && sat_add(sat_add(used, c.gap), outer) > c.inner) {
        lines.emplace_back();
        used = outer;
      } else if (lines.empty()) {
        lines.emplace_back();
        used = outer;
      } else {
        used = sat_add(sat_add(used, c.gap), outer);
      }
    }
    lines.back().push_back(r);
  }
  return lines;
}

// A child's size and offset across a line `line_extent` deep.
void place_across(const FlowContainer& c, const FlowChild& child, std::int64_t line_extent, std::int64_t& size,
                  std::int64_t& offset) {
  const std::int64_t content = clamp0(sat_sub(sat_sub(line_extent, child.margin_cross_start), child.margin_cross_end));
  if (c.align_cross == LayoutAlign::Stretch) {
    size = apply_bounds(content, child.cross_bounds);
    offset = 0;
    return;
  }
  size = child.cross_size;
  const std::int64_t free = clamp0(sat_sub(content, size));
  offset = c.align_cross == LayoutAlign::End ? free : c.align_cross == LayoutAlign::Center ? free / 2 : 0;
}

// One grid line at `cross_position`: each child fills the cells its span covers, the
// remainder of the division going one pixel each to the first columns.
void place_grid_line(const FlowContainer& c, const FlowRecords& records, std::span<const std::size_t> line,
                     std::int64_t line_extent, std::int64_t cross_position, std::vector<FlowPlacement>& placements) {
  // Gaps come off before the division. With an inner extent of 102, 3 columns and a gap of 5, 92
  // is left: cells of 30 and a remainder of 2, so the columns are 31, 31 and 30 wide.
  const std::int64_t available = clamp0(sat_sub(c.inner, sat_mul(c.columns - 1, c.gap)));
  const std::int64_t cell = available / c.columns;
  const std::int64_t rem = available % c.columns;
  for (const std::size_t r : line) {
    const FlowChild& child = records.children[r];
    const std::int64_t s = records.spans[r];
    const std::int64_t k = records.grid_column[r];
    // The difference of the two minimums counts how many of the span's columns got an extra pixel,
    // and the gaps inside the span belong to it. For those columns, a span of 2 from column 1 is
    // 60 + (2 - 1) + 5 = 66 wide. Its x is 30 + 1 + 5 = 36 past the padding, so it ends exactly at
    // 102.
    const std::int64_t span_width = sat_add(sat_add(sat_mul(cell, s), std::min(sat_add(k, s), rem) - std::min(k, rem)),
                                            sat_mul(sat_sub(s, 1), c.gap));
    const std::int64_t content = clamp0(sat_sub(sat_sub(span_width, child.margin_main_start), child.margin_main_end));
    // A grid child's written main size plays no part: it fills its cells between the margins.
    // Alignment matters only when a maximum makes it narrower than that.
    const std::int64_t width = apply_bounds(content, child.main_bounds);
    const std::int64_t free = clamp0(sat_sub(content, width));
    const std::int64_t offset =
        c.align_main == LayoutAlign::End ? free : c.align_main == LayoutAlign::Center ? free / 2 : 0;
    std::int64_t x = sat_add(c.pad_main_start, sat_mul(k, cell));
    x = sat_add(x, std::min(k, rem));
    x = sat_add(x, sat_mul(k, c.gap));
    x = sat_add(sat_add(x, child.margin_main_start), offset);
    std::int64_t height = 0;
    std::int64_t cross_offset = 0;
    place_across(c, child, line_extent, height, cross_offset);
    const std::int64_t y = sat_add(sat_add(cross_position, child.margin_cross_start), cross_offset);
    placements.push_back({static_cast<std::size_t>(child.object_index), x, y, width, height});
  }
}

// The line's children with their grow shares of the room the fixed ones leave.
std::vector<FlowChild> grown_line(const FlowContainer& c, const FlowRecords& records,
                                  std::span<const std::size_t> line) {
  const auto n = static_cast<std::int64_t>(line.size());
  std::vector<FlowChild> line_records;
  std::int64_t fixed = 0;
  std::int64_t margins = 0;
  for (const std::size_t r : line) {
    FlowChild child = records.children[r];
    if (child.grow == 0) fixed = sat_add(fixed, child.main_size);
    margins = sat_add(margins, sat_add(child.margin_main_start, child.margin_main_end));
    // flow_children_extent starts each growing child at its minimum. Making the size already read
    // the minimum keeps the child from ending up smaller than break_into_lines measured it.
    if (child.grow > 0)
      child.main_bounds = AxisBounds{true, child.main_size, child.main_bounds.present ? child.main_bounds.max : kI64Max};
    line_records.push_back(child);
  }
  const std::int64_t gaps = sat_mul(n - 1, c.gap);
  flow_children_extent(line_records, clamp0(sat_sub(sat_sub(sat_sub(c.inner, fixed), margins), gaps)));
  return line_records;
}

// One flow line at `cross_position`: children grown, then spread along the main axis as
// align_main asks, space_between handing the remainder out a pixel at a time.
void place_flow_line(const FlowContainer& c, const FlowRecords& records, std::span<const std::size_t> line,
                     std::int64_t line_extent, std::int64_t cross_position, std::vector<FlowPlacement>& placements) {
  const auto n = static_cast<std::int64_t>(line.size());
  const std::vector<FlowChild> line_records = grown_line(c, records, line);
  std::int64_t line_used = sat_mul(n - 1, c.gap);
  for (const auto& child : line_records)
    line_used = sat_add(line_used, sat_add(sat_add(child.margin_main_start, child.main_size), child.margin_main_end));
  const std::int64_t leftover = clamp0(sat_sub(c.inner, line_used));
  std::int64_t spacing = 0;
  std::int64_t extra = 0;
  std::int64_t start = 0;
  // A single child has no gap to widen and would mean a division by zero, so it stays at the
  // start. With 11 left over and 4 children, spacing is 3 and extra 2: the three gaps grow by 4, 4
  // and 3.
  if (c.align_main == LayoutAlign::SpaceBetween && n != 1) {
    spacing = leftover / (n - 1);
    extra = leftover % (n - 1);
  } else if (c.align_main == LayoutAlign::Center) {
    start = leftover / 2;
  } else if (c.align_main == LayoutAlign::End) {
    start = leftover;
  }
  std::int64_t position = sat_add(c.pad_main_start, start);
  for (const auto& child : line_records) {
    const std::int64_t main_position = sat_add(position, child.margin_main_start);
    std::int64_t cross_size = 0;
    std::int64_t cross_offset = 0;
    place_across(c, child, line_extent, cross_size, cross_offset);
    const std::int64_t cross = sat_add(sat_add(cross_position, child.margin_cross_start), cross_offset);
    const auto index = static_cast<std::size_t>(child.object_index);
    if (c.horizontal)
      placements.push_back({index, main_position, cross, child.main_size, cross_size});
    else
      placements.push_back({index, cross, main_position, cross_size, child.main_size});
    position = sat_add(sat_add(sat_add(sat_add(position, child.margin_main_start), child.main_size),
                               child.margin_main_end),
                       sat_add(c.gap, spacing));
    if (extra > 0) {
      position = sat_add(position, 1);
      --extra;
    }
  }
}

// Every line placed in turn, each as deep as its deepest child and a gap below the last.
std::vector<FlowPlacement> place_lines(const FlowContainer& c, const FlowRecords& records, const FlowLines& lines) {
  std::vector<FlowPlacement> placements;
  std::int64_t cross_position = c.pad_cross_start;
  for (const auto& line : lines) {
    // Depth comes from the cross sizes before stretching, so a stretched child grows to the
    // deepest child of its own line and not to the container.
    std::int64_t line_extent = 0;
    for (const std::size_t r : line) {
      const FlowChild& child = records.children[r];
      line_extent =
          std::max(line_extent, sat_add(sat_add(child.cross_size, child.margin_cross_start), child.margin_cross_end));
    }
    if (c.grid)
      place_grid_line(c, records, line, line_extent, cross_position, placements);
    else
      place_flow_line(c, records, line, line_extent, cross_position, placements);
    cross_position = sat_add(sat_add(cross_position, line_extent), c.gap);
  }
  return placements;
}

// The parts a composite generated beside it, moved as far as the composite was; a part that
// would leave the 16-bit range is reported against the composite.
void move_composite_parts(const nlohmann::json& objects, const FlowPlacement& place,
                          std::vector<CompositeChildMove>& moves, std::vector<Diagnostic>& diagnostics) {
  const auto& object = objects[place.object_index];
  const auto* geometry = json_member(object, "__kav_composite_geometry");
  if (geometry == nullptr || !geometry->is_array()) return;
  // A composite given another size is expanded again at it once layout is done
  // (fit_composites_to_layout); here its parts beside it only move with it.
  const auto* id = json_member(object, "__kav_composite_id");
  if (id == nullptr) return;
  auto element = [&](std::size_t i) { return i < geometry->size() ? json_int64((*geometry)[i]).value_or(0) : 0; };
  const std::int64_t dx = sat_sub(place.x, element(0));
  const std::int64_t dy = sat_sub(place.y, element(1));
  const std::int64_t parent = json_field_i64(object, "parent").value_or(-1);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const auto& other = objects[i];
    const auto* owner = json_member(other, "__kav_composite_owner");
    if (owner == nullptr || *owner != *id) continue;
    // Only parts under the composite's own parent are shifted; a part with another parent keeps
    // its x and y.
    if (json_field_i64(other, "parent").value_or(-1) != parent) continue;
    const std::int64_t nx = sat_add(json_field_i64(other, "x").value_or(0), dx);
    const std::int64_t ny = sat_add(json_field_i64(other, "y").value_or(0), dy);
    // Unlike a placed child, a part may have a negative position. An out-of-range move is still
    // added to the list, but the report made here stops the whole commit.
    if ((nx < -32768 || nx > 32767 || ny < -32768 || ny > 32767)) {
      layout_flow_diagnostic(diagnostics, static_cast<std::uint32_t>(place.object_index), "layout",
                             "moving the composite exceeds the supported geometry range");
    }
    moves.push_back({i, nx, ny});
  }
}

// A placement that leaves the 16-bit geometry of the scene file is reported at the member
// it would write.
void check_placement_range(const FlowPlacement& place, std::vector<Diagnostic>& diagnostics) {
  const auto index32 = static_cast<std::uint32_t>(place.object_index);
  constexpr std::string_view kRange = "computed layout exceeds the supported geometry range";
  if (place.x < 0 || place.x > 32767) layout_flow_diagnostic(diagnostics, index32, "x", kRange);
  if (place.y < 0 || place.y > 32767) layout_flow_diagnostic(diagnostics, index32, "y", kRange);
  if (place.w < 0 || place.w > 65535) layout_flow_diagnostic(diagnostics, index32, "w", kRange);
  if (place.h < 0 || place.h > 65535) layout_flow_diagnostic(diagnostics, index32, "h", kRange);
  if (sat_add(place.x, place.w) > 32767 || sat_add(place.y, place.h) > 32767)
    layout_flow_diagnostic(diagnostics, index32, "layout",
                           "computed right/bottom edge exceeds the supported geometry range");
}

// The placements and composite moves written into the objects.
void commit_placements(nlohmann::json& objects, std::span<const FlowPlacement> placements,
                       std::span<const CompositeChildMove> moves, InspectionSink* inspection) {
  static constexpr std::string_view kPlacedNames[] = {"x", "y", "w", "h"};
  for (const auto& place : placements) {
    record_layout_paths(inspection, place.object_index, kPlacedNames);
    auto& object = objects[place.object_index];
    object["x"] = place.x;
    object["y"] = place.y;
    object["w"] = place.w;
    object["h"] = place.h;
  }
  for (const auto& move : moves) {
    // Only "x" and "y" are recorded for a part, the two members written to it.
    record_layout_paths(inspection, move.object_index, std::span(kPlacedNames).first(2));
    auto& object = objects[move.object_index];
    object["x"] = move.x;
    object["y"] = move.y;
  }
}

}  // namespace

// Returns false, with nothing changed, when the container is neither a grid nor a wrapping flow.
// True means this function dealt with it, even if a range error kept the placements from being
// written; that shows only in the diagnostics.
bool compute_flow_layout(nlohmann::json& objects, std::size_t container_index,
                         std::span<const std::size_t> children, std::vector<Diagnostic>& diagnostics,
                         InspectionSink* inspection) {
  const auto container = read_flow_container(objects[container_index]);
  if (!container) return false;
  FlowRecords records = read_flow_records(objects, children, *container);
  const FlowLines lines = break_into_lines(records, *container);
  const std::vector<FlowPlacement> placements = place_lines(*container, records, lines);

  // The list may already hold findings from earlier work, so its length is compared before and
  // after: only new reports from this container stop its commit.
  const std::size_t reported_before = diagnostics.size();
  std::vector<CompositeChildMove> moves;
  for (const auto& place : placements) {
    move_composite_parts(objects, place, moves, diagnostics);
    check_placement_range(place, diagnostics);
  }
  // All or nothing: a container with a placement out of range keeps every child as written.
  if (diagnostics.size() != reported_before) return true;
  commit_placements(objects, placements, moves, inspection);
  return true;
}

}  // namespace kav
