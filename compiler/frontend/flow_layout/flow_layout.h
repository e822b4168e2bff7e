#pragma once
// Compile-time layout: turns the layout members of containers (layout, layout_wrap, padding,
// gap, align_main, align_cross, grid_columns, dynamic_reflow) and of their children (grow,
// margins, size bounds, grid_column_span) into plain integer x, y, w and h members.
//
// apply_scene_layout is the entry for one scene's objects array. It checks the layout
// members first (check_layout_size_bounds, check_compile_time_layout) and lays nothing out
// when either reports; then it clamps sizes to their bounds and lays every container out,
// parents first: grids and wrapping flows through compute_flow_layout, every other
// container through layout_row_or_column. A scene holding a grid or wrapping container keeps
// its new geometry only when no error was reported.
//
// All geometry is signed 64-bit with saturating sums; the 16-bit range of the runtime is
// checked where the geometry is committed.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/checks/layout_bounds.h"

namespace kav {

struct Diagnostic;        // compiler/diagnostics/diagnostics.h
class InspectionSink;  // compiler/frontend/frontend_services.h: the editor's provenance record

// ---- Records ----

/// Optional min/max pair of one axis; an absent min reads 0, an absent max INT64_MAX.
struct AxisBounds {
  bool present = false;
  std::int64_t min = 0;
  std::int64_t max = 0;
  friend bool operator==(const AxisBounds&, const AxisBounds&) = default;
};

/// Alignment codes of align_main / align_cross.
enum class LayoutAlign : std::uint8_t { Start = 0, Center = 1, End = 2, SpaceBetween = 3, Stretch = 4, Absent = 255 };

/// One laid-out child along a main and a cross axis.
struct FlowChild {
  AxisBounds main_bounds;
  AxisBounds cross_bounds;
  std::uint64_t object_index = 0;
  std::int64_t margin_main_start = 0;
  std::int64_t margin_main_end = 0;
  std::int64_t margin_cross_start = 0;
  std::int64_t margin_cross_end = 0;
  std::int64_t grow = 0;
  std::int64_t main_size = 0;
  std::int64_t cross_size = 0;
  friend bool operator==(const FlowChild&, const FlowChild&) = default;
};

// ---- Value readers ----

/// Integer member within the signed 64-bit range, else `fallback`; then raised to 0.
[[nodiscard]] std::int64_t json_field_nonneg_int(const nlohmann::json& object, std::string_view name,
                                                 std::int64_t fallback);
/// The bounds of one axis; absent when neither member is an integer.
[[nodiscard]] std::optional<AxisBounds> json_axis_bounds(const nlohmann::json& object,
                                                         std::string_view min_name,
                                                         std::string_view max_name);
/// The alignment code of a string member; Absent for anything else.
[[nodiscard]] LayoutAlign layout_align_keyword(const nlohmann::json& object, std::string_view name);
/// True when some object among `indices` has a member `first_name` or `second_name`.
[[nodiscard]] bool any_object_has_either_field(const nlohmann::json& objects,
                                               std::span<const std::size_t> indices,
                                               std::string_view first_name,
                                               std::string_view second_name);

/// Appends a "KAVC-RS-LAYOUT-FLOW" error at "$.objects[index].field".
void layout_flow_diagnostic(std::vector<Diagnostic>& diagnostics, std::uint32_t object_index,
                            std::string_view field, std::string_view text);

// ---- Checks ----

/// Types, ranges and structural rules of the layout members; true when nothing was reported.
bool check_compile_time_layout(const nlohmann::json& objects, std::vector<Diagnostic>& diagnostics);

// ---- Layout ----

/// Shares `free` among the children with grow above 0, within their main bounds; returns
/// the sum of their new main sizes. Children without grow are left alone.
std::int64_t flow_children_extent(std::span<FlowChild> children, std::int64_t free);

/// Lays out a grid or wrapping container; false (nothing done) for any other container.
bool compute_flow_layout(nlohmann::json& objects, std::size_t container, std::span<const std::size_t> children,
                         std::vector<Diagnostic>& diagnostics, InspectionSink* inspection);
/// Lays out the children of one single-line row or column container.
void layout_row_or_column(nlohmann::json& objects, std::size_t container,
                          std::span<const std::size_t> children, std::vector<Diagnostic>& diagnostics,
                          InspectionSink* inspection);

/// Indices of every object whose "layout" is a string, in index order.
[[nodiscard]] std::vector<std::size_t> collect_layout_containers(const nlohmann::json& objects);
/// Checks, size-bounds pre-pass and every container, parents first.
void resolve_object_layout(nlohmann::json& objects, std::vector<Diagnostic>& diagnostics,
                           InspectionSink* inspection);
/// The layout of one scene; all or nothing when the scene has a grid or wrapping container.
void apply_scene_layout(nlohmann::json& objects, std::vector<Diagnostic>& diagnostics,
                        InspectionSink* inspection);

}  // namespace kav
