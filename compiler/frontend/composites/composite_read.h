#pragma once
// Member readings and small builders shared by the composite expanders.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/frontend.h"

namespace kav::composite_detail {

/// The arguments of one expander call.
struct ExpanderInput {
  const nlohmann::json& object;
  std::uint32_t index = 0;
  std::uint32_t next_index = 0;
  std::int64_t screen_w = 0;
  std::int64_t screen_h = 0;
};

using nlohmann::json;

inline constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

[[nodiscard]] inline std::int64_t add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
  return r;
}
[[nodiscard]] inline std::int64_t sub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMax : kMin;
  return r;
}
[[nodiscard]] inline std::int64_t mul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? kMin : kMax;
  return r;
}
/// Truncating division; the one overflowing case (kMin / -1) saturates.
[[nodiscard]] inline std::int64_t div(std::int64_t a, std::int64_t b) {
  if (b == -1 && a == kMin) return kMax;
  return a / b;
}

[[nodiscard]] inline const json* find(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

/// A JSON integer within the signed 64-bit range.
[[nodiscard]] inline std::optional<std::int64_t> int_member(const json& object, std::string_view key) {
  const json* value = find(object, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(kMax)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}
[[nodiscard]] inline std::int64_t int_or(const json& object, std::string_view key, std::int64_t fallback) {
  return int_member(object, key).value_or(fallback);
}
[[nodiscard]] inline std::string str_or(const json& object, std::string_view key, std::string_view fallback) {
  const json* value = find(object, key);
  if (value != nullptr && value->is_string()) return value->get<std::string>();
  return std::string(fallback);
}
[[nodiscard]] inline std::optional<std::string> str_member(const json& object, std::string_view key) {
  const json* value = find(object, key);
  if (value != nullptr && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}
[[nodiscard]] inline bool bool_or(const json& object, std::string_view key, bool fallback) {
  const json* value = find(object, key);
  if (value != nullptr && value->is_boolean()) return value->get<bool>();
  return fallback;
}

/// Copies `key` from `source` onto `target` when the source has it.
inline void copy_member(const json& source, json& target, std::string_view key) {
  if (const json* value = find(source, key)) target[std::string(key)] = *value;
}

/// "parent_name" with its value, else "parent" with its value, else "parent": -1.
inline void set_parent_reference(const json& source, json& target) {
  if (const json* name = find(source, "parent_name")) {
    target["parent_name"] = *name;
  } else if (const json* parent = find(source, "parent")) {
    target["parent"] = *parent;
  } else {
    target["parent"] = -1;
  }
}

[[nodiscard]] inline std::string object_path(std::uint32_t index) {
  return "$.objects[" + std::to_string(index) + "]";
}

inline void report(std::vector<Diagnostic>& diagnostics, std::string_view code, std::string message) {
  diagnostics.push_back(diagnostic_error_owned(code, std::move(message)));
}

[[nodiscard]] inline json click(std::string_view action, std::string_view target) {
  return json{{"event", "click"}, {"action", std::string(action)}, {"target_name", std::string(target)}};
}

/// Integer geometry the runtime cannot hold: x or y outside -32768..32767, w or h outside
/// -32768..65535 (negative sizes are handed on as computed). Checks `x`, `y`, `w`, `h` of
/// each object; members that are not integers (ranges, copies) are left to later checks.
[[nodiscard]] inline bool geometry_fits(const json& object) {
  static constexpr std::pair<std::string_view, std::int64_t> kLimits[] = {
      {"x", 32767}, {"y", 32767}, {"w", 65535}, {"h", 65535}};
  for (const auto& [key, high] : kLimits) {
    const json* value = find(object, key);
    if (value == nullptr || !value->is_number_integer()) continue;
    if (value->is_number_unsigned()) {
      if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(high)) return false;
      continue;
    }
    const auto v = value->get<std::int64_t>();
    if (v < -32768 || v > high) return false;
  }
  return true;
}

/// False (after one report under `code`) when some produced object fails geometry_fits.
[[nodiscard]] inline bool check_expanded_geometry(const json& replacement, const std::vector<json>& generated,
                                                  const std::vector<json>& overlay, std::uint32_t index,
                                                  std::string_view code, std::vector<Diagnostic>& diagnostics) {
  bool fits = geometry_fits(replacement);
  for (const auto& object : generated) fits = fits && geometry_fits(object);
  for (const auto& object : overlay) fits = fits && geometry_fits(object);
  if (!fits)
    report(diagnostics, code, object_path(index) + ": expanded geometry exceeds the supported 16-bit range");
  return fits;
}

}  // namespace kav::composite_detail
