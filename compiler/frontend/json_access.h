#pragma once
// Small readers over scene JSON values shared by the front-end steps. A member read
// as a signed integer counts when it is a JSON integer within the signed 64-bit
// range; anything else gives the caller's default.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"

namespace kav::frontend {

/// The member `key` of an object, or nullptr (also for a non-object `value`).
[[nodiscard]] inline const nlohmann::json* member(const nlohmann::json& value, std::string_view key) {
  return json_member(value, key);
}

[[nodiscard]] inline bool has_member(const nlohmann::json& value, std::string_view key) {
  return member(value, key) != nullptr;
}

/// A JSON integer in the signed 64-bit range.
[[nodiscard]] inline std::optional<std::int64_t> as_signed(const nlohmann::json& value) {
  return json_int64(value);
}

[[nodiscard]] inline std::optional<std::int64_t> as_signed(const nlohmann::json* value) {
  if (value == nullptr) return std::nullopt;
  return as_signed(*value);
}

/// A non-negative JSON integer.
[[nodiscard]] inline std::optional<std::uint64_t> as_unsigned(const nlohmann::json* value) {
  if (value == nullptr) return std::nullopt;
  return json_uint64(*value);
}

/// The member `key` as a JSON integer in the signed 64-bit range, or none.
[[nodiscard]] inline std::optional<std::int64_t> signed_member(const nlohmann::json& object,
                                                               std::string_view key) {
  return as_signed(member(object, key));
}

[[nodiscard]] inline std::int64_t signed_member_or(const nlohmann::json& object, std::string_view key,
                                                   std::int64_t fallback) {
  return as_signed(member(object, key)).value_or(fallback);
}

/// The member as a string, or none.
[[nodiscard]] inline std::optional<std::string> string_member(const nlohmann::json& object,
                                                              std::string_view key) {
  const nlohmann::json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

[[nodiscard]] inline bool member_is_true(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = member(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

/// A non-empty string "name" that does not start with "__" (the prefix of generated names).
[[nodiscard]] inline bool is_public_name(const nlohmann::json& object) {
  const nlohmann::json* name = member(object, "name");
  if (name == nullptr || !name->is_string()) return false;
  const auto& text = name->get_ref<const std::string&>();
  return !text.empty() && !text.starts_with("__");
}

/// A composite of type `kind` that no composite pass has expanded yet: expanded ones carry
/// "__kav_composite_geometry".
[[nodiscard]] inline bool is_unexpanded_composite(const nlohmann::json& object, std::string_view kind) {
  const nlohmann::json* type = member(object, "type");
  return type != nullptr && type->is_string() && type->get_ref<const std::string&>() == kind &&
         !object.contains("__kav_composite_geometry");
}

/// Some element of the array is an object with a "use" member (a component use).
[[nodiscard]] inline bool any_component_use(const nlohmann::json& objects) {
  return std::any_of(objects.begin(), objects.end(),
                     [](const nlohmann::json& o) { return o.is_object() && o.contains("use"); });
}

/// An index written as an unsigned JSON integer.
[[nodiscard]] inline nlohmann::json index_value(std::uint64_t index) { return nlohmann::json(index); }

/// "[" + quoted names joined by ", " + "]".
template <typename Range>
[[nodiscard]] std::string quoted_list(const Range& names);

/// "$.objects[<i>]".
[[nodiscard]] inline std::string object_path(std::uint64_t index) {
  return "$.objects[" + std::to_string(index) + "]";
}

}  // namespace kav::frontend

#include "compiler/support/text.h"

namespace kav::frontend {

template <typename Range>
std::string quoted_list(const Range& names) {
  std::string out = "[";
  bool first = true;
  for (const auto& name : names) {
    if (!first) out += ", ";
    first = false;
    out += quote_name(name);
  }
  out += "]";
  return out;
}

}  // namespace kav::frontend
