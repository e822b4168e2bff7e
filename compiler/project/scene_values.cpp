/*
 * Reads typed values out of parsed JSON without throwing on a wrong type: a mismatch becomes an
 * empty optional, a null pointer, false or the caller's fallback. The member readers all go
 * through `member`, which also accepts a value that is not an object.
 */
#include "compiler/project/scene_values.h"

#include <nlohmann/json.hpp>

#include "compiler/support/text.h"

namespace kav::scene_values {

std::optional<std::int64_t> integer(const nlohmann::json& value) {
  // Unsigned is tested first because is_number_integer is true for unsigned numbers too.
  // 9223372036854775808 is one past INT64_MAX and gives none instead of wrapping to a negative
  // number.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::uint64_t> non_negative(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Reached by numbers stored as signed, such as those built from an int in code.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  // The pointer refers into `object`, so it is usable only while that value lives and keeps the
  // member.
  return it == object.end() ? nullptr : &*it;
}

bool has_member(const nlohmann::json& object, std::string_view key) {
  return member(object, key) != nullptr;
}

std::int64_t int_member(const nlohmann::json& object, std::string_view key, std::int64_t fallback) {
  const nlohmann::json* value = member(object, key);
  if (value == nullptr) return fallback;
  // A float such as 2.0 or an integer out of range gives the fallback, just like an absent member.
  return integer(*value).value_or(fallback);
}

double number_member(const nlohmann::json& object, std::string_view key, double fallback) {
  const nlohmann::json* value = member(object, key);
  if (value == nullptr || !value->is_number()) return fallback;
  return value->get<double>();
}

bool is_true(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = member(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Checks only that the three keys exist, not what type their values have.
bool is_bounded_expression(const nlohmann::json& value) {
  return value.is_object() && value.contains("default") && value.contains("min") &&
         value.contains("max");
}

bool is_theme_color(const nlohmann::json& value) {
  return value.is_object() && value.contains("theme");
}

std::string upper_field(std::string_view field) { return to_ascii_uppercase(field); }

}  // namespace kav::scene_values
