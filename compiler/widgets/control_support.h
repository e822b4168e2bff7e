#pragma once
// What the control and gauge widgets share (private to compiler/widgets): the bind name an
// object asks for, touch boxes grown around small controls, and reporting a runtime table
// that could take no more.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/scene/context/context_records.h"
#include "compiler/scene/draw_item.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/widget_lowering.h"
#include "compiler/support/json_access.h"
#include "compiler/support/result.h"

namespace kav::controls {

/// The value clamped into the signed 16-bit range.
[[nodiscard]] inline std::int16_t saturate_i16(std::int64_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767));
}

/// `box` grown by `pad_x` left and right and `pad_y` above and below, each corner
/// saturated to the signed 16-bit range.
[[nodiscard]] inline Rect16 grown_rect(DrawBox box, std::int64_t pad_x, std::int64_t pad_y) {
  return Rect16{saturate_i16(std::int64_t{box.x1} - pad_x), saturate_i16(std::int64_t{box.y1} - pad_y),
                saturate_i16(std::int64_t{box.x2} + pad_x), saturate_i16(std::int64_t{box.y2} + pad_y)};
}

/// The pad that makes a side of `extent` pixels at least `target - 1` wide: (target - extent)
/// / 2 when the extent is at most `limit`, else 0. Small controls stay easy to touch.
[[nodiscard]] inline std::int64_t touch_pad(std::int64_t extent, std::int64_t target, std::int64_t limit) {
  return extent <= limit ? (target - extent) / 2 : 0;
}

/// "__obj<index>_<suffix>".
[[nodiscard]] inline std::string generated_bind_name(std::uint64_t index, std::string_view suffix) {
  return "__obj" + std::to_string(index) + "_" + std::string(suffix);
}

/// The object's `bind` when it is a string, else the generated "__obj<index>_value".
[[nodiscard]] inline std::string value_bind_name(const nlohmann::json& object, std::uint64_t index) {
  const std::string* bind = json_field_str_ptr(object, "bind");
  return bind ? *bind : generated_bind_name(index, "value");
}

/// A non-negative integer member, else `fallback`.
[[nodiscard]] inline std::uint64_t unsigned_member_or(const nlohmann::json& object, std::string_view key,
                                                      std::uint64_t fallback) {
  return json_field_u64_or(object, key, fallback);
}

/// Reports a runtime table that could take no more while the object was lowered; true when
/// `result` failed.
template <typename T>
[[nodiscard]] bool table_failed(const Result<T>& result, const WidgetLoweringInput& input) {
  if (result) return false;
  scene_table_diagnostic(result.error(), input.index, input.diagnostics, input.file);
  return true;
}

}  // namespace kav::controls
