// Grids and wrapping flows: lines of children, grow shares, composites that move with
// their generated objects, the 16-bit range checks and the all-or-nothing commit.

#include "compiler/frontend/flow_layout/flow_layout.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/flow_layout/layout_internal.h"
#include "compiler/frontend/frontend.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/support/json_access.h"

namespace kav {

using namespace layout_detail;

namespace {

using u128 = unsigned __int128;

struct FlowPlacement {
  std::size_t object_index = 0;
  std::int64_t x = 0, y = 0, w = 0, h = 0;
};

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

constexpr AxisNames kHorizontal{"w", "h", "min_width", "max_width", "min_height", "max_height",
                                "margin_left", "margin_right", "margin_top", "margin_bottom"};
constexpr AxisNames kVertical{"h", "w", "min_height", "max_height", "min_width", "max_width",
                              "margin_top", "margin_bottom", "margin_left", "margin_right"};

}  // namespace

namespace layout_detail {

std::int64_t side_value(const nlohmann::json& object, std::string_view name, std::string_view fallback_name) {
  if (auto value = json_field_i64(object, name)) return clamp0(*value);
  return json_field_nonneg_int(object, fallback_name, 0);
}

void record_layout_paths(InspectionSink* record, std::size_t object_index,
                         std::span<const std::string_view> names) {
  if (record == nullptr) return;
  record->record_layout_paths(static_cast<std::uint32_t>(object_index), names);
}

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
  child.main_size = apply_bounds(json_field_nonneg_int(object, names.main_size, 0), child.main_bounds);
  child.cross_size = apply_bounds(json_field_nonneg_int(object, names.cross_size, 0), child.cross_bounds);
  return child;
}

}  // namespace layout_detail

std::int64_t json_field_nonneg_int(const nlohmann::json& object, std::string_view name, std::int64_t fallback) {
  return clamp0(json_field_i64(object, name).value_or(fallback));
}

std::optional<AxisBounds> json_axis_bounds(const nlohmann::json& object, std::string_view min_name,
                                           std::string_view max_name) {
  const auto min = json_field_i64(object, min_name);
  const auto max = json_field_i64(object, max_name);
  if (!min && !max) return std::nullopt;
  return AxisBounds{true, min.value_or(0), max.value_or(kI64Max)};
}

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

void layout_flow_diagnostic(std::vector<Diagnostic>& diagnostics, std::uint32_t object_index,
                            std::string_view field, std::string_view text) {
  layout_error(diagnostics, kLayoutFlowCode, object_index, field,
               frontend::object_path(object_index) + "." + std::string(field) + ": " + std::string(text));
}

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
  if (free <= base) return total_size();
  std::int64_t remaining = sat_sub(free, base);
  while (!active.empty()) {
    u128 total = 0;
    for (const auto* child : active) total += static_cast<u128>(child->grow);
    std::int64_t distributed = 0;
    for (auto* child : active) {
      u128 share128 = static_cast<u128>(remaining) * static_cast<u128>(child->grow) / total;
      std::int64_t addition = share128 > static_cast<u128>(kI64Max) ? kI64Max : static_cast<std::int64_t>(share128);
      if (child->main_bounds.present) {
        const std::int64_t room = sat_sub(child->main_bounds.max, child->main_size);
        if (room < addition) addition = room;
      }
      if (addition > 0) {
        child->main_size = sat_add(child->main_size, addition);
        distributed = sat_add(distributed, addition);
      }
    }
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
    std::erase_if(active, [](const FlowChild* child) {
      return child->main_bounds.present && child->main_size >= child->main_bounds.max;
    });
    if (distributed >= started_with) break;
  }
  return total_size();
}

bool compute_flow_layout(nlohmann::json& objects, std::size_t container_index,
                         std::span<const std::size_t> children, std::vector<Diagnostic>& diagnostics,
                         InspectionSink* inspection) {
  const nlohmann::json& container = objects[container_index];
  const bool grid = json_field_str_is(container, "layout", "grid");
  if (!grid && !json_field_is_true(container, "layout_wrap")) return false;
  const bool horizontal = grid || json_field_str_is(container, "layout", "row");

  const std::int64_t pad_main_start = side_value(container, horizontal ? "padding_left" : "padding_top", "padding");
  const std::int64_t pad_main_end = side_value(container, horizontal ? "padding_right" : "padding_bottom", "padding");
  const std::int64_t pad_cross_start = side_value(container, horizontal ? "padding_top" : "padding_left", "padding");
  const std::int64_t main_extent = json_field_nonneg_int(container, horizontal ? "w" : "h", 0);
  const std::int64_t inner = clamp0(sat_sub(sat_sub(main_extent, pad_main_start), pad_main_end));
  const std::int64_t gap = json_field_nonneg_int(container, "gap", 0);
  const LayoutAlign align_main = layout_align_keyword(container, "align_main");
  const LayoutAlign align_cross = layout_align_keyword(container, "align_cross");
  const std::int64_t columns = std::max<std::int64_t>(json_field_nonneg_int(container, "grid_columns", 1), 1);

  // Records of the children that take part.
  std::vector<FlowChild> records;
  std::vector<std::int64_t> grid_column;
  std::vector<std::int64_t> spans;
  for (const std::size_t index : children) {
    const auto& object = objects[index];
    if (!object.is_object()) continue;
    if (json_field_is_true(object, "__kav_overlay") || json_field_is_true(object, "__kav_placeholder") ||
        object.contains("__kav_composite_owner"))
      continue;
    records.push_back(layout_detail::read_flow_child(object, index, horizontal));
    spans.push_back(grid ? json_field_nonneg_int(object, "grid_column_span", 1) : 0);
    grid_column.push_back(0);
  }

  // Lines.
  std::vector<std::vector<std::size_t>> lines;
  std::int64_t used = 0;
  std::int64_t column = 0;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const FlowChild& child = records[r];
    if (grid) {
      const std::int64_t span = spans[r];
      if (!lines.empty() && !lines.back().empty() && sat_add(column, span) > columns) {
        lines.emplace_back();
        column = 0;
      }
      if (lines.empty()) lines.emplace_back();
      grid_column[r] = column;
      column = sat_add(column, span);
    } else {
      const std::int64_t outer = sat_add(sat_add(child.margin_main_start, child.main_size), child.margin_main_end);
      if (!lines.empty() && !lines.back().empty() && sat_add(sat_add(used, gap), outer) > inner) {
        lines.emplace_back();
        used = outer;
      } else if (lines.empty()) {
        lines.emplace_back();
        used = outer;
      } else {
        used = sat_add(sat_add(used, gap), outer);
      }
    }
    lines.back().push_back(r);
  }

  auto cross_place = [&](const FlowChild& child, std::int64_t line_extent, std::int64_t& size,
                         std::int64_t& offset) {
    const std::int64_t content =
        clamp0(sat_sub(sat_sub(line_extent, child.margin_cross_start), child.margin_cross_end));
    if (align_cross == LayoutAlign::Stretch) {
      size = apply_bounds(content, child.cross_bounds);
      offset = 0;
      return;
    }
    size = child.cross_size;
    const std::int64_t free = clamp0(sat_sub(content, size));
    offset = align_cross == LayoutAlign::End ? free : align_cross == LayoutAlign::Center ? free / 2 : 0;
  };

  std::vector<FlowPlacement> placements;
  std::int64_t cross_position = pad_cross_start;
  for (auto& line : lines) {
    std::int64_t line_extent = 0;
    for (const std::size_t r : line) {
      const FlowChild& child = records[r];
      line_extent = std::max(line_extent,
                             sat_add(sat_add(child.cross_size, child.margin_cross_start), child.margin_cross_end));
    }
    if (grid) {
      const std::int64_t available = clamp0(sat_sub(inner, sat_mul(columns - 1, gap)));
      const std::int64_t cell = available / columns;
      const std::int64_t rem = available % columns;
      for (const std::size_t r : line) {
        const FlowChild& child = records[r];
        const std::int64_t s = spans[r];
        const std::int64_t k = grid_column[r];
        const std::int64_t span_width =
            sat_add(sat_add(sat_mul(cell, s), std::min(sat_add(k, s), rem) - std::min(k, rem)),
                    sat_mul(sat_sub(s, 1), gap));
        const std::int64_t content =
            clamp0(sat_sub(sat_sub(span_width, child.margin_main_start), child.margin_main_end));
        const std::int64_t width = apply_bounds(content, child.main_bounds);
        const std::int64_t free = clamp0(sat_sub(content, width));
        const std::int64_t offset =
            align_main == LayoutAlign::End ? free : align_main == LayoutAlign::Center ? free / 2 : 0;
        std::int64_t x = sat_add(pad_main_start, sat_mul(k, cell));
        x = sat_add(x, std::min(k, rem));
        x = sat_add(x, sat_mul(k, gap));
        x = sat_add(sat_add(x, child.margin_main_start), offset);
        std::int64_t height = 0;
        std::int64_t cross_offset = 0;
        cross_place(child, line_extent, height, cross_offset);
        const std::int64_t y = sat_add(sat_add(cross_position, child.margin_cross_start), cross_offset);
        placements.push_back({static_cast<std::size_t>(child.object_index), x, y, width, height});
      }
    } else {
      const auto n = static_cast<std::int64_t>(line.size());
      std::vector<FlowChild> line_records;
      std::int64_t fixed = 0;
      std::int64_t margins = 0;
      for (const std::size_t r : line) {
        FlowChild child = records[r];
        if (child.grow == 0) fixed = sat_add(fixed, child.main_size);
        margins = sat_add(margins, sat_add(child.margin_main_start, child.margin_main_end));
        if (child.grow > 0)
          child.main_bounds = AxisBounds{true, child.main_size, child.main_bounds.present ? child.main_bounds.max : kI64Max};
        line_records.push_back(child);
      }
      const std::int64_t gaps = sat_mul(n - 1, gap);
      flow_children_extent(line_records, clamp0(sat_sub(sat_sub(sat_sub(inner, fixed), margins), gaps)));
      std::int64_t line_used = gaps;
      for (const auto& child : line_records)
        line_used = sat_add(line_used, sat_add(sat_add(child.margin_main_start, child.main_size), child.margin_main_end));
      const std::int64_t leftover = clamp0(sat_sub(inner, line_used));
      std::int64_t spacing = 0;
      std::int64_t extra = 0;
      std::int64_t start = 0;
      if (align_main == LayoutAlign::SpaceBetween && n != 1) {
        spacing = leftover / (n - 1);
        extra = leftover % (n - 1);
      } else if (align_main == LayoutAlign::Center) {
        start = leftover / 2;
      } else if (align_main == LayoutAlign::End) {
        start = leftover;
      }
      std::int64_t position = sat_add(pad_main_start, start);
      for (const auto& child : line_records) {
        const std::int64_t main_position = sat_add(position, child.margin_main_start);
        std::int64_t cross_size = 0;
        std::int64_t cross_offset = 0;
        cross_place(child, line_extent, cross_size, cross_offset);
        const std::int64_t cross = sat_add(sat_add(cross_position, child.margin_cross_start), cross_offset);
        if (horizontal)
          placements.push_back({static_cast<std::size_t>(child.object_index), main_position, cross, child.main_size, cross_size});
        else
          placements.push_back({static_cast<std::size_t>(child.object_index), cross, main_position, cross_size, child.main_size});
        position = sat_add(sat_add(sat_add(sat_add(position, child.margin_main_start), child.main_size),
                                   child.margin_main_end),
                           sat_add(gap, spacing));
        if (extra > 0) {
          position = sat_add(position, 1);
          --extra;
        }
      }
    }
    cross_position = sat_add(sat_add(cross_position, line_extent), gap);
  }

  // Composites, range checks.
  const std::size_t reported_before = diagnostics.size();
  std::vector<CompositeChildMove> moves;
  for (const auto& place : placements) {
    const auto& object = objects[place.object_index];
    const auto index32 = static_cast<std::uint32_t>(place.object_index);
    const auto* geometry = json_member(object, "__kav_composite_geometry");
    if (geometry != nullptr && geometry->is_array()) {
      // A composite given another size is expanded again at it once layout is done
      // (fit_composites_to_layout); here its parts beside it only move with it.
      if (const auto* id = json_member(object, "__kav_composite_id")) {
        auto element = [&](std::size_t i) {
          return i < geometry->size() ? json_int64((*geometry)[i]).value_or(0) : 0;
        };
        const std::int64_t dx = sat_sub(place.x, element(0));
        const std::int64_t dy = sat_sub(place.y, element(1));
        const std::int64_t parent = json_field_i64(object, "parent").value_or(-1);
        for (std::size_t i = 0; i < objects.size(); ++i) {
          const auto& other = objects[i];
          const auto* owner = json_member(other, "__kav_composite_owner");
          if (owner == nullptr || *owner != *id) continue;
          if (json_field_i64(other, "parent").value_or(-1) != parent) continue;
          const std::int64_t nx = sat_add(json_field_i64(other, "x").value_or(0), dx);
          const std::int64_t ny = sat_add(json_field_i64(other, "y").value_or(0), dy);
          if ((nx < -32768 || nx > 32767 || ny < -32768 || ny > 32767)) {
            layout_flow_diagnostic(diagnostics, index32, "layout",
                                   "moving the composite exceeds the supported geometry range");
          }
          moves.push_back({i, nx, ny});
        }
      }
    }
    constexpr std::string_view kRange = "computed layout exceeds the supported geometry range";
    if (place.x < 0 || place.x > 32767) layout_flow_diagnostic(diagnostics, index32, "x", kRange);
    if (place.y < 0 || place.y > 32767) layout_flow_diagnostic(diagnostics, index32, "y", kRange);
    if (place.w < 0 || place.w > 65535) layout_flow_diagnostic(diagnostics, index32, "w", kRange);
    if (place.h < 0 || place.h > 65535) layout_flow_diagnostic(diagnostics, index32, "h", kRange);
    if (sat_add(place.x, place.w) > 32767 || sat_add(place.y, place.h) > 32767)
      layout_flow_diagnostic(diagnostics, index32, "layout",
                             "computed right/bottom edge exceeds the supported geometry range");
  }
  if (diagnostics.size() != reported_before) return true;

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
    record_layout_paths(inspection, move.object_index, std::span(kPlacedNames).first(2));
    auto& object = objects[move.object_index];
    object["x"] = move.x;
    object["y"] = move.y;
  }
  return true;
}

}  // namespace kav
