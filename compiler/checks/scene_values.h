#pragma once
// Readings of scene member values shared by the scene checks (private to them).
// Members and integers themselves are read with compiler/support/json_access.h.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kav::scene_values {

/// int(m, d): the integer member `key`, else `fallback` (absent or any other value).
[[nodiscard]] std::int64_t int_member(const nlohmann::json& object, std::string_view key,
                                      std::int64_t fallback);
/// num(m, d): any JSON number member as a double, else `fallback`.
[[nodiscard]] double number_member(const nlohmann::json& object, std::string_view key,
                                   double fallback);
/// true(m): the member is the JSON value true.
[[nodiscard]] bool is_true(const nlohmann::json& object, std::string_view key);
[[nodiscard]] bool has_member(const nlohmann::json& object, std::string_view key);

/// An object with the members `default`, `min` and `max`.
[[nodiscard]] bool is_bounded_expression(const nlohmann::json& value);
/// An object with a member `theme` (of any value).
[[nodiscard]] bool is_theme_color(const nlohmann::json& value);

/// ASCII a-z upper-cased, every other byte kept ("parent_name" -> "PARENT_NAME").
[[nodiscard]] std::string upper_field(std::string_view field);

}  // namespace kav::scene_values
