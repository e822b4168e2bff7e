#pragma once
// Member readings and small builders shared by the composite expanders.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/frontend.h"
#include "compiler/frontend/json_access.h"
#include "compiler/support/number.h"

namespace kav::composite_detail {

using nlohmann::json;

using frontend::member;
using frontend::object_path;
using frontend::signed_member;
using frontend::string_member;

[[nodiscard]] inline std::int64_t int_or(const json& object, std::string_view key, std::int64_t fallback) {
  return frontend::signed_member_or(object, key, fallback);
}
[[nodiscard]] inline std::string str_or(const json& object, std::string_view key, std::string_view fallback) {
  if (auto value = string_member(object, key)) return *std::move(value);
  return std::string(fallback);
}
[[nodiscard]] inline bool bool_or(const json& object, std::string_view key, bool fallback) {
  const json* value = member(object, key);
  if (value != nullptr && value->is_boolean()) return value->get<bool>();
  return fallback;
}

/// Copies `key` from `source` onto `target` when the source has it.
inline void copy_member(const json& source, json& target, std::string_view key) {
  if (const json* value = member(source, key)) target[std::string(key)] = *value;
}

/// "parent_name" with its value, else "parent" with its value, else "parent": -1.
inline void set_parent_reference(const json& source, json& target) {
  if (const json* name = member(source, "parent_name")) {
    target["parent_name"] = *name;
  } else if (const json* parent = member(source, "parent")) {
    target["parent"] = *parent;
  } else {
    target["parent"] = -1;
  }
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
    const json* value = member(object, key);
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
