// What a plain "bind" drives: the widget table's column says it for most types; a type bound
// by what it shows is answered from the object's own members.

#include "compiler/widget/widget.h"

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"

namespace kav {
namespace {

bool has_colour(const nlohmann::json& object) {
  return json_member(object, "bg_color") != nullptr || json_member(object, "color") != nullptr ||
         json_member(object, "fill") != nullptr;
}

/// Whether the object has a string `key`; for a container only a non-empty one counts, since
/// an empty text or picture shows nothing that a bind could stand for.
bool shows(const nlohmann::json& object, std::string_view key, bool container) {
  const std::string* value = json_field_str_ptr(object, key);
  return value != nullptr && !(container && value->empty());
}

}  // namespace

std::optional<std::string_view> implicit_bind_target(const nlohmann::json& object, std::string_view type) {
  const WidgetSpec* widget = widget_registry_entry(type);
  const ImplicitBind implicit = widget != nullptr ? widget->implicit_bind : ImplicitBind::Members;
  switch (implicit) {
    case ImplicitBind::Value:
    case ImplicitBind::Angle:
      return "value";
    case ImplicitBind::Text:
      return "text";
    case ImplicitBind::Resource:
      return "resource";
    case ImplicitBind::Nothing:
      return std::nullopt;
    case ImplicitBind::Members:
    case ImplicitBind::Container:
      break;
  }
  const bool container = implicit == ImplicitBind::Container;
  if (shows(object, "text", container)) return "text";
  if (has_colour(object)) return "color";
  if (shows(object, "image", container)) return "resource";
  if (container) return "visible";
  return std::nullopt;
}

bool is_container_widget(const WidgetSpec& widget) { return widget.implicit_bind == ImplicitBind::Container; }

bool is_container_type(std::string_view type) {
  const WidgetSpec* widget = widget_registry_entry(type);
  return widget != nullptr && is_container_widget(*widget);
}

}  // namespace kav
