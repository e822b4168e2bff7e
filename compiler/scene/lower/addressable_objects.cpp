// The addressable objects of a lowered scene. The bind names are rebuilt exactly as lowering
// made them (the user's `bind` steered by `bind_target`, the front end's reserved bind keys,
// and the generated "__obj<N>_<property>" names) and looked up in the context; nothing here
// creates a bind. Rules, in the order properties are listed: bounded dynamic declarations,
// the value of value widgets, selection and checked state, text, colour and resource binds,
// visibility and the enabled state.

#include "compiler/scene/lower/addressable_objects.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/bind_targets.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 14> kValueWidgets{
    "arc",      "list",     "radio",    "wheel",     "slider",       "toggle",      "effect",
    "progress", "checkbox", "dropdown", "carousel", "flip_card",    "message_list", "charging_orb"};

bool is_value_widget(std::string_view type) {
  return std::find(kValueWidgets.begin(), kValueWidgets.end(), type) != kValueWidgets.end();
}

std::string generated(std::uint64_t index, std::string_view property) {
  return "__obj" + std::to_string(index) + "_" + std::string(property);
}

struct PropertyRow {
  std::string_view name;
  std::string_view codec;
  std::string_view type;
  std::string_view storage;
  std::int64_t minimum = 0;
  std::int64_t maximum = 0;
};

class PropertyList {
 public:
  PropertyList(const SceneContext& context, std::vector<AddressableProperty>& out) : context_(context), out_(out) {}

  /// Adds the property when its bind exists; unless `always`, a second rule naming the same
  /// property on the same slot adds nothing.
  void push(const PropertyRow& row, std::string_view bind, bool always = false) {
    const auto slot = context_.bind_slots.find(bind);
    if (slot == context_.bind_slots.end()) return;
    for (const AddressableProperty& p : out_)
      if (!always && p.name == row.name && p.slot == slot->second) return;
    out_.push_back(AddressableProperty{std::string(row.name), std::nullopt, std::string(row.codec),
                                       std::string(row.type), std::string(row.storage), row.minimum, row.maximum,
                                       slot->second});
  }

 private:
  const SceneContext& context_;
  std::vector<AddressableProperty>& out_;
};

/// The user's bind and its target, as step one of the property rules reads them.
struct UserBind {
  const std::string* bind = nullptr;
  const std::string* target = nullptr;
  bool target_is(std::string_view name) const { return target != nullptr && *target == name; }
};

std::optional<std::string> override_or(const json& object, std::string_view key, std::optional<std::string> bind) {
  if (const std::string* reserved = json_field_str_ptr(object, key)) return *reserved;
  return bind;
}

std::string value_bind(const UserBind& user, std::uint64_t index, bool value_widget) {
  const bool steered_elsewhere = user.target_is("text") || user.target_is("color") || user.target_is("visible") ||
                                 user.target_is("resource");
  if (!value_widget || steered_elsewhere || user.bind == nullptr || user.bind->starts_with("__"))
    return generated(index, "value");
  return *user.bind;
}

void dynamic_rules(const json& object, std::uint64_t index, std::string_view type, PropertyList& list) {
  const json* declarations = json_member(object, "__kav_dynamic");
  if (declarations == nullptr || !declarations->is_object()) return;
  for (const auto& [key, entry] : declarations->items()) {
    const auto integer = [&](std::string_view member) {
      const json* value = entry.is_object() ? json_member(entry, member) : nullptr;
      return value ? json_int64(*value).value_or(0) : 0;
    };
    const std::string* named = entry.is_object() ? json_field_str_ptr(entry, "property") : nullptr;
    const bool direct = key == "x" || key == "y" || (key == "image_opacity" && type == "image");
    const std::string name = named ? *named : key;
    // Each declaration is listed, also when another rule names the same property.
    list.push(PropertyRow{name, direct ? "direct" : "range_0_100", "i32", "i32", integer("min"), integer("max")},
              generated(index, key), true);
  }
}

void value_rules(const json& object, std::string_view type, const std::string& v, PropertyList& list) {
  if (type == "arc" || type == "slider" || type == "progress") {
    list.push(PropertyRow{"value", "range_0_100", "i32", "i32", widget_prop_int(object, type, "min"),
                          widget_prop_int(object, type, "max")},
              v);
  } else if (type == "radio" || type == "checkbox" || type == "flip_card") {
    list.push(PropertyRow{"value", "direct", "i32", "i32", 0, 1}, v);
  } else if (type == "toggle" || type == "effect" || type == "charging_orb") {
    list.push(PropertyRow{"value", "direct", "i32", "i32", 0, 100}, v);
  } else if (type == "list" || type == "wheel" || type == "message_list") {
    list.push(PropertyRow{"value", "direct", "i32", "i32", INT32_MIN, INT32_MAX}, v);
  }
  if (type == "list" || type == "wheel" || type == "message_list")
    list.push(PropertyRow{"selected", "direct", "u32", "u32", 0, UINT32_MAX}, v);
  if (type == "radio" || type == "checkbox") list.push(PropertyRow{"checked", "bool_0_1", "bool", "i32", 0, 1}, v);
  if (type == "toggle") list.push(PropertyRow{"checked", "bool_0_100", "bool", "i32", 0, 1}, v);
}

void bound_content_rules(const json& object, const UserBind& user, std::string_view type, bool value_widget,
                         PropertyList& list) {
  const bool untargeted = user.target == nullptr && user.bind != nullptr;
  const bool has_text = json_field_str_ptr(object, "text") != nullptr;
  std::optional<std::string> text, color, resource;
  if (user.bind != nullptr) {
    if (untargeted ? has_text && !value_widget : user.target_is("text")) text = *user.bind;
    if (untargeted ? object_has_visual_color_key(object) && !has_text && !value_widget : user.target_is("color"))
      color = *user.bind;
    if (untargeted ? type == "image" && !color : user.target_is("resource")) resource = *user.bind;
  }
  text = override_or(object, "__kav_dyn_bind_text", text);
  color = override_or(object, "__kav_dyn_bind_color", color);
  resource = override_or(object, "__kav_dyn_bind_resource", resource);
  if (text) list.push(PropertyRow{"text", "direct", "text", "text", 0, UINT32_MAX}, *text);
  if (color) list.push(PropertyRow{"color", "direct", "color", "color", 0, UINT32_MAX}, *color);
  if (resource) list.push(PropertyRow{"resource", "direct", "resource", "resource", 0, UINT32_MAX}, *resource);
}

}  // namespace

std::vector<AddressableObject> lowered_addressable_objects(std::span<const json> objects,
                                                           const std::vector<bool>& in_template,
                                                           const SceneContext& context) {
  std::set<std::uint64_t> hit_objects;
  for (const BehaviorTarget& target : context.behavior_targets) hit_objects.insert(target.object);
  for (const NavTargetRef& target : context.pending_nav_targets) hit_objects.insert(target.object);

  std::vector<AddressableObject> out;
  for (std::uint64_t i = 0; i < objects.size(); ++i) {
    const json& object = objects[i];
    if (!object.is_object()) continue;
    const std::string* name = json_field_str_ptr(object, "name");
    if (name == nullptr && !hit_objects.contains(i)) continue;
    const bool templated = i < in_template.size() && in_template[i];
    const std::string type = object_type(object);
    const bool value_widget = is_value_widget(type);
    const UserBind user{json_field_str_ptr(object, "bind"), json_field_str_ptr(object, "bind_target")};

    AddressableObject record{name ? *name : "__hit_" + std::to_string(i), type, templated, {}};
    PropertyList list(context, record.properties);
    dynamic_rules(object, i, type, list);
    if (value_widget) value_rules(object, type, value_bind(user, i, true), list);
    bound_content_rules(object, user, type, value_widget, list);
    std::optional<std::string> visible = dyn_bind_visible_target(object);
    if (!visible) visible = bind_property_target(object, type);
    if (visible) list.push(PropertyRow{"visible", "direct", "bool", "visible", 0, 1}, *visible);
    list.push(PropertyRow{"visible", "direct", "bool", "visible", 0, 1}, generated(i, "visible"));
    list.push(PropertyRow{"enabled", "bool_0_100", "bool", "i32", 0, 1}, generated(i, "enabled"));

    const bool named_key = object.contains("name");
    if ((named_key && !templated) || !record.properties.empty()) out.push_back(std::move(record));
  }
  return out;
}

}  // namespace kav
