/*
 * Reads scene values without reporting anything: an absent member or one of the wrong type gives
 * the caller's fallback or false, so a caller cannot tell a bad value from an absent one.
 */
#include "compiler/checks/scene_values.h"

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav::scene_values {

bool has_member(const nlohmann::json& object, std::string_view key) {
  return json_member(object, key) != nullptr;
}

std::int64_t int_member(const nlohmann::json& object, std::string_view key, std::int64_t fallback) {
  const nlohmann::json* value = json_member(object, key);
  if (value == nullptr) return fallback;
  return json_int64(*value).value_or(fallback);
}

// `get<double>` throws on a string, so the type is tested first; a boolean is not a number to the
// library and gives the fallback.
double number_member(const nlohmann::json& object, std::string_view key, double fallback) {
  const nlohmann::json* value = json_member(object, key);
  if (value == nullptr || !value->is_number()) return fallback;
  return value->get<double>();
}

// The number 1 and the string "true" both give false.
bool is_true(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = json_member(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

bool is_bounded_expression(const nlohmann::json& value) {
  return value.is_object() && value.contains("default") && value.contains("min") &&
         value.contains("max");
}

bool is_theme_color(const nlohmann::json& value) {
  return value.is_object() && value.contains("theme");
}

std::string upper_field(std::string_view field) { return to_ascii_uppercase(field); }

}  // namespace kav::scene_values
