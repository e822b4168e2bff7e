/*
 * Reads single properties out of a scene object's JSON and turns absent or wrongly typed values
 * into a fixed default or an empty result. Small helpers hold the shared rules for opacities,
 * non-zero widths and binds, and the public functions apply them to particular keys. The bind
 * readers differ on purpose in how they treat a bind without a target, so one cannot stand in for
 * another. SceneBindRules passes calls on to the free functions, so callers of the interface get
 * the same answers.
 */
#include "compiler/scene/lower/object_readers.h"

#include <nlohmann/json.hpp>

#include "compiler/checks/bind_targets.h"
#include "compiler/checks/object_visuals.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/support/json_access.h"

namespace kav {

namespace {

using nlohmann::json;

std::uint8_t opacity_member(const json& object, std::string_view key) {
  const std::optional<std::uint64_t> value = json_field_u64(object, key);
  // The clamp comes before the narrowing cast; without it 300 would wrap to 44 instead of becoming
  // 255.
  return value ? static_cast<std::uint8_t>(std::min<std::uint64_t>(*value, 255)) : 255;
}

bool non_zero_unsigned(const json& object, std::string_view key) {
  const std::optional<std::uint64_t> value = json_field_u64(object, key);
  // A missing or unreadable value counts the same as zero.
  return value && *value != 0;
}

/// The explicit bind key when it is a string; else `bind` when `bind_target` is absent, not
/// a string or exactly `property`.
std::optional<std::string> typed_bind(const json& object, std::string_view explicit_key, std::string_view property) {
  if (const std::string* name = json_field_str_ptr(object, explicit_key)) return *name;
  // Most objects have no bind: their bind_target is not worth a look.
  const std::string* bind = json_field_str_ptr(object, "bind");
  if (bind == nullptr) return std::nullopt;
  // Just a text target that names another property blocks the bind. A bind without a target
  // therefore answers for the colour and for the resource alike.
  if (const std::string* target = json_field_str_ptr(object, "bind_target"); target && *target != property)
    return std::nullopt;
  return *bind;
}

}  // namespace

std::uint8_t object_opacity(const json& object) { return opacity_member(object, "opacity"); }

std::uint8_t object_border_opacity(const json& object) { return opacity_member(object, "border_opacity"); }

std::uint8_t object_bg_opacity(const json& object) { return opacity_member(object, "bg_opacity"); }

std::uint8_t object_text_align(const json& object) {
  const json* value = json_member(object, "text_align");
  if (value == nullptr) return 0;
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    // The comparison is case-sensitive, so "Center" falls through to 0.
    return text == "center" ? 1 : text == "right" ? 2 : 0;
  }
  const std::optional<std::uint64_t> code = json_uint64(*value);
  // The authored codes 2 and 3 become 1 and 2. An empty optional equals neither, so negative or
  // fractional values end at 0 as well.
  return code == 2u ? 1 : code == 3u ? 2 : 0;
}

bool object_has_visual_color_key(const json& object) {
  // Presence alone counts and the value is not looked at, so a null `fill` is enough.
  return json_has_member(object, "bg_color") || json_has_member(object, "color") || json_has_member(object, "fill");
}

bool object_has_border(const json& object) {
  return json_has_member(object, "border_color") && non_zero_unsigned(object, "border_width");
}

bool object_has_visual(const json& object) {
  if (object_has_visual_color_key(object) || object_has_border(object)) return true;
  // An outline needs both a colour and a non-zero width, just like a border.
  if (json_has_member(object, "outline_color") && non_zero_unsigned(object, "outline_width")) return true;
  if (object_has_shadow(object) || json_has_member(object, "image")) return true;
  const std::string* text = json_field_str_ptr(object, "text");
  return text != nullptr && !text->empty();
}

std::optional<std::string> dyn_bind_visible_target(const json& object) {
  if (const std::string* name = json_field_str_ptr(object, "__kav_dyn_bind_visible")) return *name;
  const std::string* bind = json_field_str_ptr(object, "bind");
  if (bind == nullptr) return std::nullopt;
  const std::string* target = json_field_str_ptr(object, "bind_target");
  // Unlike the colour and resource binds, visibility has to be named: a plain `bind` with no
  // target does not show or hide the object.
  if (target && *target == "visible") return *bind;
  return std::nullopt;
}

std::optional<std::string> dyn_bind_color_target(const json& object) {
  return typed_bind(object, "__kav_dyn_bind_color", "color");
}

std::optional<std::string> dyn_bind_resource_target(const json& object) {
  return typed_bind(object, "__kav_dyn_bind_resource", "resource");
}

std::optional<std::string> object_value_bind(const json& object) {
  const std::string* bind = json_field_str_ptr(object, "bind");
  const std::string* target = json_field_str_ptr(object, "bind_target");
  // A target that is not text reads as null here and so counts as absent: `bind_target` 7 still
  // leaves the bind on the value.
  if (bind && (target == nullptr || *target == "value")) return *bind;
  return std::nullopt;
}

std::string object_value_bind_name(const json& object, std::uint64_t index) {
  // The index keeps generated names distinct between objects; object 4 without a value bind gets
  // "__obj4_value".
  return object_value_bind(object).value_or("__obj" + std::to_string(index) + "_value");
}

std::filesystem::path object_file_path(const FileReads& reads, const json& object, const std::filesystem::path& named,
                                       const std::optional<std::filesystem::path>& file) {
  // This check has to come before resolving, since a registry path is returned exactly as given,
  // even when it is relative.
  if (json_field_is_true(object, "__kav_registry")) return named;
  return resolve_path_from_base(reads, named, file);
}

bool clock_hands_named_by_bind(const json& object) {
  // Tests for presence, not type, so it can differ from object_value_bind: with `bind_target` 7
  // the bind still drives the value but does not name the hands, and a numeric `bind` names them
  // yet gives no value bind.
  return json_member(object, "bind") != nullptr && json_member(object, "bind_target") == nullptr;
}

std::optional<std::string> bind_target_of(const json& object, std::string_view type) {
  if (type != "shape" && type != "chart") return std::nullopt;
  const std::string* target = json_field_str_ptr(object, "bind_target");
  const std::string* bind = json_field_str_ptr(object, "bind");
  // The target must say "color" outright. A shape with a plain `bind` gets nothing here, although
  // dyn_bind_color_target would return that bind.
  if (target && *target == "color" && bind) return *bind;
  return std::nullopt;
}

bool rotation_filter_is_bilinear(const json& object) {
  // A text filter decides alone: with any value other than "bilinear" the result is false, even
  // when `smooth_rotation` is true.
  if (const std::string* filter = json_field_str_ptr(object, "rotation_filter")) return *filter == "bilinear";
  return json_field_is_true(object, "smooth_rotation");
}

bool rotation_filter_is_edge_aa(const json& object) { return json_field_str_is(object, "rotation_filter", "edge_aa"); }

std::string object_type(const json& object) {
  const std::string* type = json_field_str_ptr(object, "type");
  return type ? *type : std::string();
}

std::optional<std::string> theme_property_ref(const json& object, std::string_view property) {
  // The key is built from the property, so "bg_color" looks up "__kav_theme_bg_color".
  const std::string* token = json_field_str_ptr(object, "__kav_theme_" + std::string(property));
  return token ? std::optional<std::string>(*token) : std::nullopt;
}

std::optional<DynamicDefault> dynamic_default_value(const json& object, std::string_view property) {
  const json* declarations = json_member(object, "__kav_dynamic");
  if (declarations == nullptr || !declarations->is_object()) return std::nullopt;
  const json* entry = json_member(*declarations, property);
  if (entry == nullptr || !entry->is_object()) return std::nullopt;
  // Reads one bound of the entry as a signed 64-bit integer. A missing key and a value that does
  // not convert both come back empty.
  auto integer = [&](std::string_view key) {
    const json* value = json_member(*entry, key);
    return value ? json_int64(*value) : std::nullopt;
  };
  const auto minimum = integer("min");
  const auto maximum = integer("max");
  const auto value = integer("default");
  // The declaration holds as a whole or not at all; one unusable number discards the other two.
  if (!minimum || !maximum || !value) return std::nullopt;
  return DynamicDefault{*minimum, *maximum, *value};
}

std::optional<std::string> SceneBindRules::dyn_bind_visible_target(const json& object) const {
  // The `::kav::` qualifier is needed: the member has the same name, so an unqualified call would
  // find the member first and recurse without end.
  return ::kav::dyn_bind_visible_target(object);
}

std::optional<std::string> SceneBindRules::bind_property_target(const json& object, std::string_view type) const {
  return ::kav::bind_property_target(object, type);
}

bool SceneBindRules::widget_type_has_value(std::string_view type) const { return ::kav::widget_type_has_value(type); }

std::optional<DynamicDefault> SceneBindRules::dynamic_default_value(const json& object,
                                                                    std::string_view property) const {
  return ::kav::dynamic_default_value(object, property);
}

}  // namespace kav
