#include "compiler/widget/widget.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"

namespace kav {
namespace {

// Non-negative integers read from scene text are unsigned; integers built in code may be
// signed whatever their sign. Both count, as long as the value fits.
std::optional<std::int64_t> as_i64(const nlohmann::json* value) {
  if (value == nullptr) return std::nullopt;
  return json_int64(*value);
}

std::optional<std::uint64_t> as_u64(const nlohmann::json* value) {
  if (value == nullptr) return std::nullopt;
  return json_uint64(*value);
}

const PropertyDefault* registry_default(std::string_view type, std::string_view property) {
  const PropertyDescriptor* row = widget_property_lookup(type, property);
  return row == nullptr ? nullptr : &row->default_value;
}

}  // namespace

std::int64_t json_field_i64_or(const nlohmann::json& object, std::string_view key,
                               std::int64_t fallback) {
  return as_i64(json_member(object, key)).value_or(fallback);
}

std::uint64_t json_field_u64_or(const nlohmann::json& object, std::string_view key,
                                std::uint64_t fallback) {
  return as_u64(json_member(object, key)).value_or(fallback);
}

std::string json_field_str_or(const nlohmann::json& object, std::string_view key,
                              std::string_view fallback) {
  const nlohmann::json* value = json_member(object, key);
  if (value != nullptr && value->is_string()) return value->get<std::string>();
  return std::string(fallback);
}

bool json_field_bool_or(const nlohmann::json& object, std::string_view key, bool fallback) {
  const nlohmann::json* value = json_member(object, key);
  if (value != nullptr && value->is_boolean()) return value->get<bool>();
  return fallback;
}

std::int64_t widget_prop_int(const nlohmann::json& object, std::string_view type,
                             std::string_view property) {
  if (const auto value = as_i64(json_member(object, property))) return *value;
  const PropertyDefault* fallback = registry_default(type, property);
  if (fallback != nullptr && std::holds_alternative<std::int64_t>(*fallback))
    return std::get<std::int64_t>(*fallback);
  return 0;
}

std::optional<std::string> widget_prop_str(const nlohmann::json& object, std::string_view type,
                                           std::string_view property) {
  const nlohmann::json* value = json_member(object, property);
  if (value != nullptr && value->is_string()) return value->get<std::string>();
  const PropertyDefault* fallback = registry_default(type, property);
  if (fallback != nullptr && std::holds_alternative<std::string_view>(*fallback))
    return std::string(std::get<std::string_view>(*fallback));
  return std::nullopt;
}

bool widget_prop_bool(const nlohmann::json& object, std::string_view type,
                      std::string_view property) {
  const nlohmann::json* value = json_member(object, property);
  if (value != nullptr && value->is_boolean()) return value->get<bool>();
  const PropertyDefault* fallback = registry_default(type, property);
  if (fallback != nullptr && std::holds_alternative<bool>(*fallback))
    return std::get<bool>(*fallback);
  return false;
}

}  // namespace kav
