// Bind targets by widget type and by the members an object shows.

#include "compiler/checks/bind_targets.h"

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

const std::string* string_of(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = json_member(object, key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

}  // namespace

bool widget_type_has_value(std::string_view type) {
  const WidgetSpec* widget = widget_registry_entry(type);
  return widget != nullptr && widget->implicit_bind == ImplicitBind::Value;
}

std::optional<std::string> bind_property_target(const nlohmann::json& object, std::string_view type) {
  if (!is_container_type(type)) return std::nullopt;
  const std::string* bind = string_of(object, "bind");
  if (bind == nullptr) return std::nullopt;
  if (const std::string* target = string_of(object, "bind_target"))
    return *target == "visible" ? std::optional<std::string>(*bind) : std::nullopt;
  // A container that shows something of its own binds that, not its visibility.
  if (implicit_bind_target(object, type) != "visible") return std::nullopt;
  return *bind;
}

std::string needle_angle_bind_name(const nlohmann::json& object, std::uint64_t index) {
  const std::string* bind = string_of(object, "bind");
  const std::string* target = string_of(object, "bind_target");
  if (bind != nullptr && (target == nullptr || *target == "value")) return *bind;
  return "__obj" + std::to_string(index) + "_angle";
}

std::optional<std::string> object_text_bind(const nlohmann::json& object) {
  if (const std::string* generated = string_of(object, "__kav_dyn_bind_text")) return *generated;
  const std::string* bind = string_of(object, "bind");
  if (bind == nullptr) return std::nullopt;
  if (json_member(object, "bind_target") != nullptr) {
    const std::string* target = string_of(object, "bind_target");
    return target != nullptr && *target == "text" ? std::optional<std::string>(*bind) : std::nullopt;
  }
  // Of the objects whose plain bind drives their text, only a label and a button lay one out
  // at run time.
  const std::string* type = string_of(object, "type");
  if (type == nullptr || (*type != "label" && *type != "button")) return std::nullopt;
  if (implicit_bind_target(object, *type) != "text") return std::nullopt;
  return *bind;
}

}  // namespace kav
