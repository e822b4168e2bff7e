// Bind targets by widget type and by the members an object shows.

#include "compiler/checks/bind_targets.h"

#include <array>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

constexpr std::array<std::string_view, 5> kContainerTypes{"container", "page_flow", "stackview", "drawer",
                                                          "layer"};

const std::string* string_of(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = json_member(object, key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

bool has_any_color(const nlohmann::json& object) {
  return json_member(object, "bg_color") != nullptr || json_member(object, "color") != nullptr ||
         json_member(object, "fill") != nullptr;
}

bool has_non_empty_string(const nlohmann::json& object, std::string_view key) {
  const std::string* text = string_of(object, key);
  return text != nullptr && !text->empty();
}

}  // namespace

bool widget_type_has_value(std::string_view type) {
  // A needle binds "value" too, but its value is its angle, which needle_angle_bind_name names.
  if (type == "needle") return false;
  // The dropdown's selection and the message list's rows are values, though neither composite
  // lets an author steer its bind with "bind_target", so neither lists bind targets.
  if (type == "dropdown" || type == "message_list") return true;
  const WidgetSpec* widget = widget_registry_entry(type);
  return widget != nullptr && widget_has_bind_target(*widget, "value");
}

std::optional<std::string> bind_property_target(const nlohmann::json& object, std::string_view type) {
  if (std::find(kContainerTypes.begin(), kContainerTypes.end(), type) == kContainerTypes.end())
    return std::nullopt;
  const std::string* bind = string_of(object, "bind");
  if (bind == nullptr) return std::nullopt;
  if (const std::string* target = string_of(object, "bind_target"))
    return *target == "visible" ? std::optional<std::string>(*bind) : std::nullopt;
  // A container that shows something of its own binds that, not its visibility.
  if (has_any_color(object) || has_non_empty_string(object, "image") || has_non_empty_string(object, "text"))
    return std::nullopt;
  return *bind;
}

std::string needle_angle_bind_name(const nlohmann::json& object, std::uint64_t index) {
  const std::string* bind = string_of(object, "bind");
  const std::string* target = string_of(object, "bind_target");
  if (bind != nullptr && (target == nullptr || *target == "value")) return *bind;
  return "__obj" + std::to_string(index) + "_angle";
}

std::optional<std::string> typed_value_properties(const nlohmann::json& object) {
  const std::string* type = string_of(object, "type");
  if (type == nullptr) return std::nullopt;
  if (widget_type_has_value(*type) || *type == "needle") return "value";
  if (*type == "chart" || *type == "clock") return std::nullopt;
  if (*type == "image") return "resource";
  if (*type == "label") return "text";
  if (string_of(object, "text") != nullptr) return "text";
  if (has_any_color(object)) return "color";
  if (string_of(object, "image") != nullptr) return "resource";
  if (bind_property_target(object, *type)) return "visible";
  return std::nullopt;
}

std::optional<std::string> object_text_bind(const nlohmann::json& object) {
  if (const std::string* generated = string_of(object, "__kav_dyn_bind_text")) return *generated;
  const std::string* bind = string_of(object, "bind");
  if (bind == nullptr) return std::nullopt;
  if (json_member(object, "bind_target") != nullptr) {
    const std::string* target = string_of(object, "bind_target");
    return target != nullptr && *target == "text" ? std::optional<std::string>(*bind) : std::nullopt;
  }
  const std::string* type = string_of(object, "type");
  if (type == nullptr) return std::nullopt;
  if (*type == "label" || (*type == "button" && string_of(object, "text") != nullptr)) return *bind;
  return std::nullopt;
}

}  // namespace kav
