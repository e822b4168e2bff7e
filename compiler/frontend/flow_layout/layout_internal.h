#pragma once
// Small helpers shared by the layout sources: member readings, size bounds, error reports
// and the inspection recorder. Geometry sums use the saturating arithmetic of number.h.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/frontend/flow_layout/flow_layout.h"
#include "compiler/frontend/json_access.h"
#include "compiler/support/json_access.h"
#include "compiler/support/number.h"

namespace kav {
class InspectionSink;
}

namespace kav::layout_detail {

inline constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

using frontend::is_public_name;

[[nodiscard]] inline std::int64_t clamp0(std::int64_t v) { return v < 0 ? 0 : v; }

/// `value` within the bounds, when there are any.
[[nodiscard]] inline std::int64_t apply_bounds(std::int64_t value, const AxisBounds& bounds) {
  if (!bounds.present) return value;
  return std::min(std::max(value, bounds.min), bounds.max);
}

/// Appends an error under `code` at "$.objects[<index>].<member>", with the object index
/// and `member` as its property; `message` is the whole text.
void layout_error(std::vector<Diagnostic>& diagnostics, const DiagnosticCode& code, std::size_t index,
                  std::string_view member, std::string message);

/// Side reading: padding_left & co. fall back to "padding", margins to "margin".
[[nodiscard]] std::int64_t side_value(const nlohmann::json& object, std::string_view name,
                                      std::string_view fallback_name);

/// The record of one child read along a horizontal or vertical main axis.
[[nodiscard]] kav::FlowChild read_flow_child(const nlohmann::json& object, std::size_t index, bool horizontal);

/// Adds the names to the object's layout-provided members when there is a record.
void record_layout_paths(InspectionSink* record, std::size_t object_index,
                         std::span<const std::string_view> names);

}  // namespace kav::layout_detail
