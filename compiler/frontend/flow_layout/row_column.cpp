// Single-line rows and columns: padding, gap, margins, grow shares, size bounds, main and
// cross alignment, and the runtime positions of dynamic_reflow children.

#include "compiler/frontend/flow_layout/flow_layout.h"

#include <algorithm>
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

}  // namespace

void layout_row_or_column(nlohmann::json& objects, std::size_t container_index,
                          std::span<const std::size_t> all_children, std::vector<Diagnostic>& diagnostics,
                          InspectionSink* inspection) {
  // As in a grid, the parts a composite made take no room of their own: they follow their
  // composite (fit_composites_to_layout), and overlays and placeholders hold no place.
  std::vector<std::size_t> children;
  for (const std::size_t index : all_children) {
    const nlohmann::json& child = objects[index];
    if (json_field_is_true(child, "__kav_overlay") || json_field_is_true(child, "__kav_placeholder") ||
        json_has_member(child, "__kav_composite_owner"))
      continue;
    children.push_back(index);
  }
  const nlohmann::json& container = objects[container_index];
  const bool is_row = json_field_str_is(container, "layout", "row");
  const std::int64_t main_extent = json_field_nonneg_int(container, is_row ? "w" : "h", 0);
  const std::int64_t cross_extent = json_field_nonneg_int(container, is_row ? "h" : "w", 0);
  const std::int64_t pad_main_start = side_value(container, is_row ? "padding_left" : "padding_top", "padding");
  const std::int64_t pad_main_end = side_value(container, is_row ? "padding_right" : "padding_bottom", "padding");
  const std::int64_t pad_cross_start = side_value(container, is_row ? "padding_top" : "padding_left", "padding");
  const std::int64_t pad_cross_end = side_value(container, is_row ? "padding_bottom" : "padding_right", "padding");
  const std::int64_t gap = json_field_nonneg_int(container, "gap", 0);
  const LayoutAlign align_main = layout_align_keyword(container, "align_main");
  const LayoutAlign align_cross = layout_align_keyword(container, "align_cross");
  const bool dynamic_reflow = json_field_is_true(container, "dynamic_reflow");

  const std::string_view main_pos = is_row ? "x" : "y";
  const std::string_view cross_pos = is_row ? "y" : "x";
  const std::string_view main_size_name = is_row ? "w" : "h";
  const std::string_view cross_size_name = is_row ? "h" : "w";
  const std::string_view main_min = is_row ? "min_width" : "min_height";
  const std::string_view main_max = is_row ? "max_width" : "max_height";

  // Alignment guard and records.
  std::vector<std::size_t> scope(children.begin(), children.end());
  scope.push_back(container_index);
  const bool check_main =
      align_main != LayoutAlign::Absent || any_object_has_either_field(objects, scope, main_min, main_max);
  bool conflict = false;
  std::vector<FlowChild> records;
  for (const std::size_t index : children) {
    const auto& child = objects[index];
    const auto index32 = static_cast<std::uint32_t>(index);
    if (check_main) {
      conflict |= check_layout_dynamic_alignment(child, index32, main_pos, diagnostics);
      if (json_field_i64(child, "grow").value_or(0) > 0)
        conflict |= check_layout_dynamic_alignment(child, index32, main_size_name, diagnostics);
    }
    if (align_cross != LayoutAlign::Absent) {
      conflict |= check_layout_dynamic_alignment(child, index32, cross_pos, diagnostics);
      if (align_cross == LayoutAlign::Stretch)
        conflict |= check_layout_dynamic_alignment(child, index32, cross_size_name, diagnostics);
    }
    records.push_back(read_flow_child(child, index, is_row));
  }
  if (conflict) return;

  // Sums.
  const auto n = static_cast<std::int64_t>(records.size());
  std::int64_t fixed = 0;
  std::int64_t margins = 0;
  u128 total_grow = 0;
  bool bounded_grow = false;
  for (const auto& record : records) {
    if (record.grow == 0) fixed = sat_add(fixed, record.main_size);
    margins = sat_add(margins, sat_add(record.margin_main_start, record.margin_main_end));
    total_grow += static_cast<u128>(record.grow);
    if (record.grow > 0 && record.main_bounds.present) bounded_grow = true;
  }
  const std::int64_t gaps = n == 0 ? 0 : sat_mul(gap, n - 1);
  const std::int64_t free = clamp0(sat_sub(
      sat_sub(sat_sub(clamp0(sat_sub(sat_sub(main_extent, pad_main_start), pad_main_end)), fixed), margins), gaps));

  // Grow and main alignment.
  std::int64_t cursor = pad_main_start;
  std::int64_t spacing = 0;
  std::int64_t extra = 0;
  bool aligned = true;
  std::int64_t leftover = free;
  if (total_grow != 0 && bounded_grow) {
    leftover = clamp0(sat_sub(free, flow_children_extent(records, free)));
  } else if (total_grow != 0) {
    aligned = false;
    std::int64_t shared = 0;
    for (auto& record : records) {
      if (record.grow <= 0) continue;
      const u128 share = static_cast<u128>(free) * static_cast<u128>(record.grow) / total_grow;
      record.main_size = share > static_cast<u128>(kI64Max) ? kI64Max : static_cast<std::int64_t>(share);
      shared = sat_add(shared, record.main_size);
    }
    if (align_main != LayoutAlign::Absent) {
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
  }
  if (aligned) {
    if (align_main == LayoutAlign::Center) {
      cursor = sat_add(pad_main_start, leftover / 2);
    } else if (align_main == LayoutAlign::End) {
      cursor = sat_add(pad_main_start, leftover);
    } else if (align_main == LayoutAlign::SpaceBetween && n >= 2) {
      spacing = leftover / (n - 1);
      extra = leftover % (n - 1);
    }
  }

  // Cross space and placement.
  const std::int64_t cross_inner = clamp0(sat_sub(sat_sub(cross_extent, pad_cross_start), pad_cross_end));
  const std::int64_t cross_end_edge = sat_sub(cross_extent, pad_cross_end);
  for (std::int64_t i = 0; i < n; ++i) {
    const FlowChild& record = records[static_cast<std::size_t>(i)];
    const std::size_t index = static_cast<std::size_t>(record.object_index);
    auto& child = objects[index];
    cursor = sat_add(cursor, record.margin_main_start);
    const std::int64_t main_position = cursor;
    const std::int64_t room =
        clamp0(sat_sub(sat_sub(cross_inner, record.margin_cross_start), record.margin_cross_end));
    std::int64_t cross_position = sat_add(pad_cross_start, record.margin_cross_start);
    std::int64_t cross_size = record.cross_size;
    switch (align_cross) {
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
        record.grow > 0 || (record.main_bounds.present && !child.contains(main_size_name));

    std::vector<std::string_view> names{main_pos};
    if (write_main_size) names.push_back(main_size_name);
    if (align_cross != LayoutAlign::Absent) names.push_back(cross_pos);
    if (align_cross == LayoutAlign::Stretch) names.push_back(cross_size_name);
    record_layout_paths(inspection, index, names);

    if (dynamic_reflow) record_reflow_position(child, index, main_pos, main_position, diagnostics);

    child[std::string(main_pos)] = main_position;
    if (write_main_size) child[std::string(main_size_name)] = record.main_size;
    if (align_cross != LayoutAlign::Absent) child[std::string(cross_pos)] = cross_position;
    if (align_cross == LayoutAlign::Stretch) child[std::string(cross_size_name)] = cross_size;

    cursor = sat_add(sat_add(sat_add(sat_add(cursor, record.main_size), record.margin_main_end), gap), spacing);
    if (i < n - 1 && extra > 0) {
      cursor = sat_add(cursor, 1);
      --extra;
    }
  }
}

}  // namespace kav
