#pragma once
// The one set of readers for members of parsed JSON values: scene objects and
// the other records the compiler looks at without a record reader. Each rule
// is written here once:
//
// - Absent: a member that is missing, or any member of a value that is not an
//   object. Readers with a fallback treat a member of another kind (null
//   included) as absent.
// - Integer: one written without fraction or exponent. The reader keeps number
//   kinds apart (json.h): unsigned 64-bit when non-negative, signed 64-bit when
//   negative; values built in code may hold either kind for either sign, and
//   both count. 1.0 is no integer; -0, which the reader keeps as a double, is the
//   integer 0 (and so, since the value cannot tell them apart, is -0.0).
// - Number: any JSON number, integer or not, read as a double.
// - Theme colour: an object with a member "theme"; the stricter theme
//   reference of a component parameter is exactly {"theme": "<name>"}.
// - Bounded expression: an object with the members default, min and max.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kav {

/// The member `key` of an object, or nullptr when absent or when `value` is
/// not an object. The pointer borrows from `value`.
[[nodiscard]] const nlohmann::json* json_member(const nlohmann::json& value, std::string_view key);
/// Whether the object has the member `key`, of any value.
[[nodiscard]] bool json_has_member(const nlohmann::json& value, std::string_view key);

/// A JSON integer within the signed 64-bit range; 1.0 and
/// 9223372036854775808 are not.
[[nodiscard]] std::optional<std::int64_t> json_int64(const nlohmann::json& value);
/// A JSON integer, an unsigned one above the signed 64-bit range saturating
/// to INT64_MAX (for indexes, where "too large" and "out of range" agree).
[[nodiscard]] std::optional<std::int64_t> json_int64_saturating(const nlohmann::json& value);
/// A JSON integer that is not negative, whichever number kind holds it.
[[nodiscard]] std::optional<std::uint64_t> json_uint64(const nlohmann::json& value);

/// The member `key` read as json_int64 / json_uint64; none when absent.
[[nodiscard]] std::optional<std::int64_t> json_field_i64(const nlohmann::json& object,
                                                         std::string_view key);
[[nodiscard]] std::optional<std::uint64_t> json_field_u64(const nlohmann::json& object,
                                                          std::string_view key);
/// The member `key` when it is a string / a non-empty string.
[[nodiscard]] std::optional<std::string> json_field_str(const nlohmann::json& object,
                                                        std::string_view key);
[[nodiscard]] std::optional<std::string> json_field_non_empty_str(const nlohmann::json& object,
                                                                  std::string_view key);
/// The member `key` when it is a string, borrowed from `object`; nullptr otherwise.
[[nodiscard]] const std::string* json_field_str_ptr(const nlohmann::json& object, std::string_view key);
/// Whether the member `key` is the string `text`.
[[nodiscard]] bool json_field_str_is(const nlohmann::json& object, std::string_view key,
                                     std::string_view text);
/// Whether the member `key` is the JSON value true.
[[nodiscard]] bool json_field_is_true(const nlohmann::json& object, std::string_view key);

// The same readings with the caller's fallback for an absent member.

/// A signed 64-bit integer member (an unsigned one above INT64_MAX counts as absent).
[[nodiscard]] std::int64_t json_field_i64_or(const nlohmann::json& object, std::string_view key,
                                             std::int64_t fallback);
/// A non-negative integer member.
[[nodiscard]] std::uint64_t json_field_u64_or(const nlohmann::json& object, std::string_view key,
                                              std::uint64_t fallback);
/// Any number member as a double.
[[nodiscard]] double json_field_number_or(const nlohmann::json& object, std::string_view key,
                                          double fallback);
[[nodiscard]] std::string json_field_str_or(const nlohmann::json& object, std::string_view key,
                                            std::string_view fallback);
[[nodiscard]] bool json_field_bool_or(const nlohmann::json& object, std::string_view key,
                                      bool fallback);

/// An object with a member "theme" (of any value): a colour taken from the theme.
[[nodiscard]] bool json_is_theme_color(const nlohmann::json& value);
/// Exactly {"theme": "<name>"}: the theme reference a component parameter may hold.
[[nodiscard]] bool json_is_theme_reference(const nlohmann::json& value);
/// An object with the members `default`, `min` and `max`.
[[nodiscard]] bool json_is_bounded_expression(const nlohmann::json& value);

}  // namespace kav
