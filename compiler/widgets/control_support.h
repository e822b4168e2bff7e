#pragma once
// What the control and gauge widgets share (private to compiler/widgets): the bind name an
// object asks for, touch boxes grown around small controls, and reporting a runtime table
// that could take no more.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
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

/// A copy of `object` (a widget of `type`) with the registry's default for each colour of
/// `keys` that it does not set itself, so a control draws in its documented colours. None,
/// with an internal error reported, when the registry has no such default.
[[nodiscard]] std::optional<nlohmann::json> with_registry_colors(const nlohmann::json& object, std::string_view type,
                                                                 std::initializer_list<std::string_view> keys,
                                                                 const WidgetLoweringInput& input);

/// Reports a widget whose "bind_target" is `target` ("text" or "resource") but which carries
/// no `member` ("text" or "image"): the bind would drive a text or picture that is not there.
void report_bound_part_missing(const WidgetLoweringInput& input, std::string_view target, std::string_view member);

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
