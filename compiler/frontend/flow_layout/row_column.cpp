// Single-line rows and columns: padding, gap, margins, grow shares, size bounds, main and
// cross alignment, and the runtime positions of dynamic_reflow children.

#include "compiler/frontend/flow_layout/flow_layout.h"

#include <algorithm>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/flow_layout/layout_internal.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/support/json_access.h"

namespace kav {

using namespace layout_detail;

namespace {

using u128 = unsigned __int128;

void reflow_diagnostic(std::vector<Diagnostic>& diagnostics, std::size_t index, std::string_view key,
                       std::string message) {
  layout_error(diagnostics, kLayoutFlowCode, index, key, std::move(message));
}

/// Records the computed main position as a runtime property with a signed 16-bit range.
void record_reflow_position(nlohmann::json& child, std::size_t index, std::string_view key, std::int64_t position,
                            std::vector<Diagnostic>& diagnostics) {
  if (!child.contains("__kav_dynamic")) child["__kav_dynamic"] = nlohmann::json::object();
  auto& dynamic = child["__kav_dynamic"];
  if (!dynamic.is_object()) {
    reflow_diagnostic(diagnostics, index, key, "invalid dynamic field metadata");
    return;
  }
  if (position > 32767) {
    reflow_diagnostic(diagnostics, index, key,
                      "dynamic_reflow " + std::string(key) + " position exceeds the signed 16-bit range");
    return;
  }
  for (const auto& [name, entry] : dynamic.items()) {
    if (entry.is_object() && json_field_str_is(entry, "property", key)) {
      reflow_diagnostic(diagnostics, index, key,
                        "dynamic_reflow needs the " + std::string(key) + " property; rename the conflicting property");
      return;
    }
  }
  dynamic[std::string(key)] = nlohmann::json{{"default", position}, {"min", -32768}, {"max", 32767},
                                             {"property", std::string(key)}};
}

/// A row or a column read from its container: the main axis runs along the line.
struct LineBox {
  bool is_row = false;
  std::int64_t main_extent = 0;
  std::int64_t cross_extent = 0;
  std::int64_t pad_main_start = 0, pad_main_end = 0;
  std::int64_t pad_cross_start = 0, pad_cross_end = 0;
  std::int64_t gap = 0;
  LayoutAlign align_main = LayoutAlign::Absent;
  LayoutAlign align_cross = LayoutAlign::Absent;
  bool dynamic_reflow = false;
  // The members each axis writes and bounds.
  std::string_view main_pos, cross_pos, main_size_name, cross_size_name, main_min, main_max;
};

/// Where the children start along the main axis and what spreads them apart.
struct MainPlacement {
  std::int64_t cursor = 0;
  std::int64_t spacing = 0;  ///< added after every child
  std::int64_t extra = 0;    ///< one more pixel after each of the first `extra` children
};

/// Step 1: the children that take room in the line. As in a grid, the parts a composite made
/// take no room of their own: they follow their composite (fit_composites_to_layout), and
/// overlays and placeholders hold no place.
std::vector<std::size_t> children_in_line(const nlohmann::json& objects, std::span<const std::size_t> all_children) {
  std::vector<std::size_t> children;
  for (const std::size_t index : all_children) {
    const nlohmann::json& child = objects[index];
    if (json_field_is_true(child, "__kav_overlay") || json_field_is_true(child, "__kav_placeholder") ||
        json_has_member(child, "__kav_composite_owner"))
      continue;
    children.push_back(index);
  }
  return children;
}

/// Step 2: the container's axis, extents, padding, gap and alignments.
LineBox read_line_box(const nlohmann::json& container) {
  LineBox box;
  const bool is_row = json_field_str_is(container, "layout", "row");
  box.is_row = is_row;
  box.main_extent = json_field_nonneg_int(container, is_row ? "w" : "h", 0);
  box.cross_extent = json_field_nonneg_int(container, is_row ? "h" : "w", 0);
  box.pad_main_start = side_value(container, is_row ? "padding_left" : "padding_top", "padding");
  box.pad_main_end = side_value(container, is_row ? "padding_right" : "padding_bottom", "padding");
  box.pad_cross_start = side_value(container, is_row ? "padding_top" : "padding_left", "padding");
  box.pad_cross_end = side_value(container, is_row ? "padding_bottom" : "padding_right", "padding");
  box.gap = json_field_nonneg_int(container, "gap", 0);
  box.align_main = layout_align_keyword(container, "align_main");
  box.align_cross = layout_align_keyword(container, "align_cross");
  box.dynamic_reflow = json_field_is_true(container, "dynamic_reflow");
  box.main_pos = is_row ? "x" : "y";
  box.cross_pos = is_row ? "y" : "x";
  box.main_size_name = is_row ? "w" : "h";
  box.cross_size_name = is_row ? "h" : "w";
  box.main_min = is_row ? "min_width" : "min_height";
  box.main_max = is_row ? "max_width" : "max_height";
  return box;
}

/// Step 3: each child's record, or none when a child declares dynamic a member the
/// alignment writes (each such child is reported).
std::optional<std::vector<FlowChild>> read_line_children(const nlohmann::json& objects, std::size_t container_index,
                                                         std::span<const std::size_t> children, const LineBox& box,
                                                         std::vector<Diagnostic>& diagnostics) {
  std::vector<std::size_t> scope(children.begin(), children.end());
  scope.push_back(container_index);
  const bool check_main = box.align_main != LayoutAlign::Absent ||
                          any_object_has_either_field(objects, scope, box.main_min, box.main_max);
  bool conflict = false;
  std::vector<FlowChild> records;
  for (const std::size_t index : children) {
    const auto& child = objects[index];
    const auto index32 = static_cast<std::uint32_t>(index);
    if (check_main) {
      conflict |= check_layout_dynamic_alignment(child, index32, box.main_pos, diagnostics);
      if (json_field_i64(child, "grow").value_or(0) > 0)
        conflict |= check_layout_dynamic_alignment(child, index32, box.main_size_name, diagnostics);
    }
    if (box.align_cross != LayoutAlign::Absent) {
      conflict |= check_layout_dynamic_alignment(child, index32, box.cross_pos, diagnostics);
      if (box.align_cross == LayoutAlign::Stretch)
        conflict |= check_layout_dynamic_alignment(child, index32, box.cross_size_name, diagnostics);
    }
    records.push_back(read_flow_child(child, index, box.is_row));
  }
  if (conflict) return std::nullopt;
  return records;
}

/// Step 4: the main-axis room left once the fixed sizes, margins, gaps and padding are taken.
std::int64_t free_main_space(std::span<const FlowChild> records, const LineBox& box) {
  const auto n = static_cast<std::int64_t>(records.size());
  std::int64_t fixed = 0;
  std::int64_t margins = 0;
  for (const auto& record : records) {
    if (record.grow == 0) fixed = sat_add(fixed, record.main_size);
    margins = sat_add(margins, sat_add(record.margin_main_start, record.margin_main_end));
  }
  const std::int64_t gaps = n == 0 ? 0 : sat_mul(box.gap, n - 1);
  const std::int64_t inner = clamp0(sat_sub(sat_sub(box.main_extent, box.pad_main_start), box.pad_main_end));
  return clamp0(sat_sub(sat_sub(sat_sub(inner, fixed), margins), gaps));
}

/// Step 5: the free room shared among the growing children, each by its share (bounded
/// children through flow_children_extent); what they leave is spread by the main alignment.
/// Unbounded growth takes all the room: an alignment then only hands out the pixels the
/// shares lost to rounding, one to each growing child in turn.
MainPlacement grow_and_align_main(std::span<FlowChild> records, const LineBox& box, std::int64_t free) {
  const auto n = static_cast<std::int64_t>(records.size());
  u128 total_grow = 0;
  bool bounded_grow = false;
  for (const auto& record : records) {
    total_grow += static_cast<u128>(record.grow);
    if (record.grow > 0 && record.main_bounds.present) bounded_grow = true;
  }
  MainPlacement placement{box.pad_main_start, 0, 0};
  std::int64_t leftover = free;
  if (total_grow != 0 && bounded_grow) {
    leftover = clamp0(sat_sub(free, flow_children_extent(records, free)));
  } else if (total_grow != 0) {
    std::int64_t shared = 0;
    for (auto& record : records) {
      if (record.grow <= 0) continue;
      const u128 share = static_cast<u128>(free) * static_cast<u128>(record.grow) / total_grow;
      record.main_size = share > static_cast<u128>(kI64Max) ? kI64Max : static_cast<std::int64_t>(share);
      shared = sat_add(shared, record.main_size);
    }
    if (box.align_main != LayoutAlign::Absent) {
      std::int64_t lost = clamp0(sat_sub(free, shared));
      while (lost > 0) {
        for (auto& record : records) {
          if (lost == 0) break;
          if (record.grow <= 0) continue;
          record.main_size = sat_add(record.main_size, 1);
          --lost;
        }
      }
    }
    return placement;
  }
  if (box.align_main == LayoutAlign::Center) {
    placement.cursor = sat_add(box.pad_main_start, leftover / 2);
  } else if (box.align_main == LayoutAlign::End) {
    placement.cursor = sat_add(box.pad_main_start, leftover);
  } else if (box.align_main == LayoutAlign::SpaceBetween && n >= 2) {
    placement.spacing = leftover / (n - 1);
    placement.extra = leftover % (n - 1);
  }
  return placement;
}

/// Step 6: each child at its place along the line and across it, its size where the line
/// decides it, and the members written recorded for the editor (and as run-time positions
/// under dynamic_reflow).
void place_line_children(nlohmann::json& objects, std::span<const FlowChild> records, const LineBox& box,
                         MainPlacement placement, std::vector<Diagnostic>& diagnostics, InspectionSink* inspection) {
  const auto n = static_cast<std::int64_t>(records.size());
  const std::int64_t cross_inner = clamp0(sat_sub(sat_sub(box.cross_extent, box.pad_cross_start), box.pad_cross_end));
  const std::int64_t cross_end_edge = sat_sub(box.cross_extent, box.pad_cross_end);
  std::int64_t cursor = placement.cursor;
  std::int64_t extra = placement.extra;
  for (std::int64_t i = 0; i < n; ++i) {
    const FlowChild& record = records[static_cast<std::size_t>(i)];
    const std::size_t index = static_cast<std::size_t>(record.object_index);
    auto& child = objects[index];
    cursor = sat_add(cursor, record.margin_main_start);
    const std::int64_t main_position = cursor;
    const std::int64_t room =
        clamp0(sat_sub(sat_sub(cross_inner, record.margin_cross_start), record.margin_cross_end));
    std::int64_t cross_position = sat_add(box.pad_cross_start, record.margin_cross_start);
    std::int64_t cross_size = record.cross_size;
    switch (box.align_cross) {
      case LayoutAlign::Center:
        cross_position = sat_add(cross_position, sat_sub(room, cross_size) / 2);
        break;
      case LayoutAlign::End:
        cross_position = clamp0(sat_sub(sat_sub(cross_end_edge, record.margin_cross_end), cross_size));
        break;
      case LayoutAlign::Stretch:
        cross_size = apply_bounds(room, record.cross_bounds);
        break;
      default:
        break;
    }
    const bool write_main_size =
        record.grow > 0 || (record.main_bounds.present && !child.contains(box.main_size_name));

    std::vector<std::string_view> names{box.main_pos};
    if (write_main_size) names.push_back(box.main_size_name);
    if (box.align_cross != LayoutAlign::Absent) names.push_back(box.cross_pos);
    if (box.align_cross == LayoutAlign::Stretch) names.push_back(box.cross_size_name);
    record_layout_paths(inspection, index, names);

    if (box.dynamic_reflow) record_reflow_position(child, index, box.main_pos, main_position, diagnostics);

    child[std::string(box.main_pos)] = main_position;
    if (write_main_size) child[std::string(box.main_size_name)] = record.main_size;
    if (box.align_cross != LayoutAlign::Absent) child[std::string(box.cross_pos)] = cross_position;
    if (box.align_cross == LayoutAlign::Stretch) child[std::string(box.cross_size_name)] = cross_size;

    cursor = sat_add(sat_add(sat_add(sat_add(cursor, record.main_size), record.margin_main_end), box.gap),
                     placement.spacing);
    if (i < n - 1 && extra > 0) {
      cursor = sat_add(cursor, 1);
      --extra;
    }
  }
}

}  // namespace

void layout_row_or_column(nlohmann::json& objects, std::size_t container_index,
                          std::span<const std::size_t> all_children, std::vector<Diagnostic>& diagnostics,
                          InspectionSink* inspection) {
  const std::vector<std::size_t> children = children_in_line(objects, all_children);
  const LineBox box = read_line_box(objects[container_index]);
  std::optional<std::vector<FlowChild>> records =
      read_line_children(objects, container_index, children, box, diagnostics);
  if (!records) return;
  const std::int64_t free = free_main_space(*records, box);
  const MainPlacement placement = grow_and_align_main(*records, box, free);
  place_line_children(objects, *records, box, placement, diagnostics, inspection);
}

}  // namespace kav
