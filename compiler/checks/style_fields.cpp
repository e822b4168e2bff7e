// Two small field checks: layout and style members that authors put on any
// object, against each object's widget type; and the integer members of a
// component instance, whose widget type is not checked.

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks_codes.h"
#include "compiler/diagnostics/suggest.h"
#include "compiler/checks/checks.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

inline constexpr std::array<std::string_view, 16> kStyleFieldNames{
    "min_width",      "max_width",      "min_height",     "max_height",
    "bg_opacity",     "align_main",     "align_cross",    "pressed_dim",
    "pressed_color",  "pressed_shadow", "press_feedback", "border_side",
    "border_opacity", "image_opacity",  "text_line_space", "text_vertical_align"};

// Every style field starts with one of these bytes; most members of an object do not.
inline constexpr std::string_view kStyleFieldFirstBytes = "abimopst";

bool is_style_field(std::string_view name) {
  if (name.empty() || kStyleFieldFirstBytes.find(name.front()) == std::string_view::npos) return false;
  // "shadow_" and "margin_" themselves count; "outline_" needs eight bytes, which it has.
  if (name.starts_with("outline_") || name.starts_with("shadow_") || name.starts_with("margin_"))
    return true;
  return std::find(kStyleFieldNames.begin(), kStyleFieldNames.end(), name) != kStyleFieldNames.end();
}

static_assert([] {
  for (std::string_view name : kStyleFieldNames)
    if (kStyleFieldFirstBytes.find(name.front()) == std::string_view::npos) return false;
  return true;
}(), "every style field's first byte is let through");

std::string style_type_of(const nlohmann::json& object) {
  const nlohmann::json* type = json_member(object, "type");
  if (type == nullptr || !type->is_string()) return {};
  const std::string& text = type->get_ref<const std::string&>();
  if (is_rect_alias(text)) return "rect";
  return text;
}

/// The properties of each widget type met in one pass over the objects, looked up once a type.
class PropertyTables {
 public:
  struct Table {
    const WidgetSpec* widget = nullptr;
    const PropertyMap* properties = nullptr;  ///< the registry's; an unknown type has none
    std::vector<std::string_view> names;
  };

  const Table& of(const std::string& type) {
    static const PropertyMap kNoProperties;
    auto [at, fresh] = tables_.try_emplace(type);
    if (fresh) {
      at->second.widget = widget_registry_entry(type);
      at->second.properties = at->second.widget != nullptr ? &widget_property_map(*at->second.widget) : &kNoProperties;
      for (const auto& [name, descriptor] : *at->second.properties) at->second.names.push_back(name);
    }
    return at->second;
  }

 private:
  std::map<std::string, Table, std::less<>> tables_;
};

/// Checks the members of one object that `wanted` selects: a supported style field's value,
/// and an unsupported member with a rename hint where a close name exists.
template <typename Wanted>
void check_object_members(const nlohmann::json& object, std::size_t i, const std::string& type,
                          const PropertyTables::Table& table, Wanted wanted, std::vector<Diagnostic>& diagnostics) {
  const auto index = static_cast<std::uint32_t>(i);
  for (const auto& [name, value] : object.get_ref<const nlohmann::json::object_t&>()) {
    if (!wanted(name)) continue;
    if (const auto found = table.properties->find(name); found != table.properties->end()) {
      if (!is_style_field(name)) continue;
      const PropertyDescriptor& descriptor = *found->second;
      if (type == "image" && name == "image_opacity" && json_is_bounded_expression(value)) continue;
      if (descriptor.kind == PropertyKind::Color && json_is_theme_color(value)) continue;
      // No text and no file here: the root check adds the file, its closing range pass the place.
      check_property_value(std::nullopt, {}, index, descriptor, value, diagnostics);
      continue;
    }
    Diagnostic diagnostic = make_diagnostic(kUnsupportedFieldCode, type + " does not support " + name);
    diagnostic = diagnostic_at_path(std::move(diagnostic), object_field_path(index, name));
    if (table.widget != nullptr && !property_alias_suggestion(name)) {
      if (auto suggested = suggest_name(name, table.names, property_name_aliases()))
        // The build places the finding where the member was written, the rename with it.
        diagnostic = diagnostic_with_suggestion(
            std::move(diagnostic), suggestion_replace("Rename field to `" + std::string(*suggested) + "`", *suggested));
    }
    diagnostics.push_back(std::move(diagnostic));
  }
}

}  // namespace

void check_style_field_support(std::span<const nlohmann::json> objects,
                               std::vector<Diagnostic>& diagnostics) {
  PropertyTables tables;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const nlohmann::json& object = objects[i];
    if (!object.is_object() || json_has_member(object, "use")) continue;
    const std::string type = style_type_of(object);
    const PropertyTables::Table& table = tables.of(type);
    // The object check judges every member of a widget it knows, style fields among them: a
    // second finding here would only repeat its one.
    if (table.widget != nullptr) continue;
    check_object_members(object, i, type, table, is_style_field, diagnostics);
  }
}

void check_unsupported_fields(std::span<const nlohmann::json> objects, std::vector<Diagnostic>& diagnostics) {
  PropertyTables tables;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const nlohmann::json& object = objects[i];
    if (!object.is_object() || json_has_member(object, "use") || json_has_member(object, "__kav_component_source"))
      continue;
    const std::string type = style_type_of(object);
    const PropertyTables::Table& table = tables.of(type);
    // An unknown type is the loader's finding, and a composite's objects carry members of
    // its own making: there only the layout and style members are judged.
    if (table.widget == nullptr || json_has_member(object, "__kav_composite_owner") ||
        json_has_member(object, "__kav_composite_id")) {
      check_object_members(object, i, type, table, is_style_field, diagnostics);
      continue;
    }
    // A rect (or one of its aliases) may give its fill as `color` or `fill`: both stand in
    // for `bg_color`, as the loader's field checks read them.
    const bool rect = type == "rect";
    check_object_members(
        object, i, type, table,
        [rect](std::string_view name) {
          if (rect && (name == "color" || name == "fill")) return false;
          return !is_free_object_member(name);
        },
        diagnostics);
  }
}

void check_optional_int_field(const OptionalPath& file, const SceneText& text,
                              const nlohmann::json& object, std::uint32_t index,
                              std::string_view field, std::vector<Diagnostic>& diagnostics) {
  const nlohmann::json* value = json_member(object, field);
  if (value == nullptr || json_int64(*value) || json_is_bounded_expression(*value))
    return;
  Diagnostic diagnostic = make_member_diagnostic(
      kObjectMemberTypeCode, field,
      "$.objects[" + std::to_string(index) + "]." + std::string(field) + " must be an integer");
  diagnostic = place_on_object_field(text, index, field, std::move(diagnostic));
  diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
}

}  // namespace kav
