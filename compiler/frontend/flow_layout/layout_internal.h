#pragma once
// Small helpers shared by the layout sources: saturating 64-bit arithmetic, integer
// readings of JSON members and the inspection recorder.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/frontend/flow_layout/flow_layout.h"

namespace kav {
struct InspectionRecord;
}

namespace kav::layout_detail {

inline constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

[[nodiscard]] inline std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kI64Max : kI64Min;
  return r;
}
[[nodiscard]] inline std::int64_t sat_sub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kI64Max : kI64Min;
  return r;
}
[[nodiscard]] inline std::int64_t sat_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? kI64Min : kI64Max;
  return r;
}
[[nodiscard]] inline std::int64_t clamp0(std::int64_t v) { return v < 0 ? 0 : v; }

/// A JSON integer that fits the signed 64-bit range.
[[nodiscard]] inline std::optional<std::int64_t> as_i64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(kI64Max)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

/// The member `name` of an object, or null when absent (or not an object).
[[nodiscard]] inline const nlohmann::json* member(const nlohmann::json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

[[nodiscard]] inline std::optional<std::int64_t> member_i64(const nlohmann::json& object,
                                                            std::string_view name) {
  const auto* value = member(object, name);
  return value == nullptr ? std::nullopt : as_i64(*value);
}

[[nodiscard]] inline bool member_is_true(const nlohmann::json& object, std::string_view name) {
  const auto* value = member(object, name);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

[[nodiscard]] inline bool member_string_is(const nlohmann::json& object, std::string_view name,
                                           std::string_view text) {
  const auto* value = member(object, name);
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

/// Side reading: padding_left & co. fall back to "padding", margins to "margin".
[[nodiscard]] std::int64_t side_value(const nlohmann::json& object, std::string_view name,
                                      std::string_view fallback_name);

/// The record of one child read along a horizontal or vertical main axis.
[[nodiscard]] kav::FlowChild read_flow_child(const nlohmann::json& object, std::size_t index, bool horizontal);

/// Adds the names to the object's layout-provided members when a record and a recorder exist.
void record_layout_paths(InspectionRecord* record, std::size_t object_index,
                         std::span<const std::string_view> names);

}  // namespace kav::layout_detail
