/*
 * Reads widget properties from an object's JSON, falling back to the default in the type's
 * registry row. A default counts only if it holds the type asked for; otherwise the result is
 * zero, false or no value. The two style checks at the end tell a style defined by the scene from
 * one the widget type offers itself.
 */
#include "compiler/widget/widget.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"

namespace kav {
namespace {

// Null for an unknown type or property; otherwise it points into the registry, which is never
// destroyed.
const PropertyDefault* registry_default(std::string_view type, std::string_view property) {
  const PropertyDescriptor* row = widget_property_lookup(type, property);
  return row == nullptr ? nullptr : &row->default_value;
}

}  // namespace

std::int64_t widget_prop_int(const nlohmann::json& object, std::string_view type,
                             std::string_view property) {
  if (const auto value = json_field_i64(object, property)) return *value;
  const PropertyDefault* fallback = registry_default(type, property);
  // Defaults are not converted: one stored as the bool true reads as 0 here.
  if (fallback != nullptr && std::holds_alternative<std::int64_t>(*fallback))
    return std::get<std::int64_t>(*fallback);
  return 0;
}

std::optional<std::string> widget_prop_str(const nlohmann::json& object, std::string_view type,
                                           std::string_view property) {
  if (std::optional<std::string> value = json_field_str(object, property)) return value;
  if (const std::optional<std::string_view> fallback = widget_default_str(type, property))
    return std::string(*fallback);
  return std::nullopt;
}

// Only the exact name "button" centres; an unknown type gets "left" too.
std::string_view widget_text_align_default(std::string_view type) {
  return type == "button" ? "center" : "left";
}

std::optional<std::string_view> widget_default_str(std::string_view type, std::string_view property) {
  const PropertyDefault* fallback = registry_default(type, property);
  if (fallback != nullptr && std::holds_alternative<std::string_view>(*fallback))
    return std::get<std::string_view>(*fallback);
  return std::nullopt;
}

bool widget_prop_bool(const nlohmann::json& object, std::string_view type,
                      std::string_view property) {
  const nlohmann::json* value = json_member(object, property);
  // The type test comes first because get<bool> throws on other JSON types; a value of 1 therefore
  // falls through to the default.
  if (value != nullptr && value->is_boolean()) return value->get<bool>();
  const PropertyDefault* fallback = registry_default(type, property);
  if (fallback != nullptr && std::holds_alternative<bool>(*fallback))
    return std::get<bool>(*fallback);
  return false;
}

bool names_scene_style(const nlohmann::json& object, const nlohmann::json* styles) {
  const std::string* style = json_field_str_ptr(object, "style");
  return style != nullptr && styles != nullptr && styles->is_object() && styles->contains(*style);
}

bool keeps_widget_style(const nlohmann::json& object, const nlohmann::json* styles) {
  const std::string* style = json_field_str_ptr(object, "style");
  const std::string* type = json_field_str_ptr(object, "type");
  // The scene wins a name clash: if the style table has a key equal to one of the widget's
  // choices, the answer is false.
  if (style == nullptr || type == nullptr || names_scene_style(object, styles)) return false;
  const PropertyDescriptor* row = widget_property_lookup(*type, "style");
  // A type with no style row, or a row without choices, keeps no style.
  return row != nullptr && std::find(row->choices.begin(), row->choices.end(), *style) != row->choices.end();
}

}  // namespace kav
