// Themes: colour fields that refer to a named theme receive its value. A dynamic theme also
// leaves its name in "__kav_theme_<field>", which lowering binds to the runtime theme. The
// theme table lives only for one call.

#include "compiler/frontend/member_expansion.h"
#include "compiler/frontend/styling.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/diagnostics/suggest.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/frontend/json_access.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

// These fields are tried on every object whatever its type, and their order here is the order in
// which an object's findings appear. expand_themes leaves them out of its second round, so that a
// refused reference is not reported twice.
inline constexpr std::array<std::string_view, 8> kThemeableFields{
    "bg_color",     "fg_color",      "border_color", "outline_color",
    "shadow_color", "pressed_color", "bg_gradient",  "knob_color",
};

using frontend::ThemeTable;

/// "<path>: <text>", placed at the path.
void report_themes(std::vector<Diagnostic>& diagnostics, const std::string& path, std::string_view text) {
  diagnostics.push_back(diagnostic_at_path(make_diagnostic(kThemesCode, path + ": " + std::string(text)), path));
}

/// A theme's value is a colour the way lowering reads one; a value that is none is reported
/// here, where it was written, with the colour reader's own words.
bool check_theme_colour(const nlohmann::json& value, const std::string& path, std::vector<Diagnostic>& diagnostics) {
  // The parsed colour serves only as a test; the table keeps the JSON value as it was written.
  auto parsed = parse_color(value, kPixelFormatRgb888);
  if (parsed) return true;
  report_themes(diagnostics, path, parsed.error().message);
  return false;
}

}  // namespace

namespace frontend {

// A definition with a bad name, an unsupported type or no default gets no entry, so references to
// it are later reported as unknown. One whose value is no colour does get an entry, marked as
// such, so that its uses are not reported again.
ThemeTable build_theme_table(const nlohmann::json* themes, std::vector<Diagnostic>& diagnostics) {
  ThemeTable table;
  if (themes == nullptr) return table;
  if (!themes->is_object()) {
    report_themes(diagnostics, "$.themes", "expected object");
    return table;
  }
  for (const auto& [name, definition] : themes->items()) {
    const std::string path = "$.themes." + name;
    if (!is_identifier(name)) {
      report_themes(diagnostics, path, "theme name must be a C identifier");
      continue;
    }
    // The short form, such as "accent": "#FF8800", is the value itself and is never dynamic. Any
    // other value that is not an object comes this way too and is left to the colour check.
    if (!definition.is_object()) {
      table[name] = {definition, false, check_theme_colour(definition, path, diagnostics)};
      continue;
    }
    const nlohmann::json* type = json_member(definition, "type");
    // Only a string other than "color" is refused; a definition without "type" counts as a colour.
    if (type != nullptr && type->is_string() && type->get_ref<const std::string&>() != "color") {
      report_themes(diagnostics, path + ".type", "only color themes are currently supported");
      continue;
    }
    const nlohmann::json* value = json_member(definition, "default");
    if (value == nullptr) {
      report_themes(diagnostics, path + ".default", "required");
      continue;
    }
    table[name] = {*value, json_field_is_true(definition, "dynamic"),
                   check_theme_colour(*value, path + ".default", diagnostics)};
  }
  return table;
}

}  // namespace frontend

namespace {

// The names come out sorted, as the map holds them, so the message does not depend on the order of
// writing.
std::string defined_names(const ThemeTable& table) {
  std::vector<std::string> names;
  for (const auto& [name, unused] : table) names.push_back(name);
  return frontend::quoted_list(names);
}

}  // namespace

namespace frontend {

// Each refusal returns before the object is touched, so a reference that cannot be resolved stays
// in the field as written.
void resolve_theme_reference(nlohmann::json& object, std::size_t index, std::string_view field,
                             const ThemeTable& table, std::vector<Diagnostic>& diagnostics) {
  auto found = object.find(field);
  if (found == object.end() || !json_is_theme_color(*found)) return;
  const std::string path = frontend::object_path(index) + "." + std::string(field);
  if (found->size() != 1) {
    report_themes(diagnostics, path, "theme reference accepts only the 'theme' key");
    return;
  }
  const nlohmann::json& theme = (*found)["theme"];
  if (!theme.is_string()) {
    report_themes(diagnostics, path + ".theme", "expected string");
    return;
  }
  const std::string name = theme.get<std::string>();
  auto entry = table.find(name);
  if (entry == table.end()) {
    std::vector<std::string_view> candidates;
    for (const auto& [defined, unused] : table) candidates.push_back(defined);
    report_themes(diagnostics, path + ".theme", "unknown theme " + quote_name(name) + " (defined: " + defined_names(table) + ")");
    // This amends the finding pushed just above, so nothing may be reported between the two lines.
    diagnostics.back() = with_names_offered(std::move(diagnostics.back()), names_meant(name, candidates, {}), {"theme"});
    return;
  }
  // The definition's finding already names a value that is no colour.
  if (!entry->second.colour) return;
  if (entry->second.dynamic) {
    // The gradient is refused before the theme's name is stored, otherwise the object would keep a
    // "__kav_theme_bg_gradient" for a field that was never resolved.
    if (field == "bg_gradient") {
      report_themes(diagnostics, path,
                    "dynamic gradient-stop themes are unsupported; use a static theme token or literal color "
                    "for bg_gradient");
      return;
    }
    // Adding a member does not invalidate `found`, because the JSON object is a map whose
    // iterators survive insertion; the assignment below relies on that.
    object["__kav_theme_" + std::string(field)] = name;
  }
  *found = entry->second.value;
}

}  // namespace frontend

// The table is built before the objects are looked at, so its findings come first and are reported
// even when `objects` is no array. With null `themes` the table is empty and a well-formed
// reference is refused as unknown.
void expand_themes(nlohmann::json& objects, const nlohmann::json* themes,
                   std::vector<Diagnostic>& diagnostics) {
  const ThemeTable table = frontend::build_theme_table(themes, diagnostics);
  if (!objects.is_array()) return;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    nlohmann::json& object = objects[i];
    // A theme reference is itself a JSON object, so an object with no such member has nothing to
    // resolve.
    if (!object.is_object() || !frontend::has_object_member(object)) continue;
    for (std::string_view field : kThemeableFields)
      frontend::resolve_theme_reference(object, i, field, table, diagnostics);
    // Every other colour field of the widget takes a theme as well (a glass's tint, a
    // clock's hands).
    const std::string type = json_field_str_or(object, "type", "");
    // The names are gathered before any is resolved, because resolving a dynamic theme adds a
    // "__kav_theme_" member to the very object the loop is walking.
    std::vector<std::string> colours;
    for (const auto& [key, value] : object.items()) {
      // The lookup yields null for a key that is no property of this widget type, and such a key
      // keeps its reference without a finding.
      const PropertyDescriptor* field = widget_property_lookup(type, key);
      if (field != nullptr && field->kind == PropertyKind::Color && json_is_theme_color(value) &&
          std::find(kThemeableFields.begin(), kThemeableFields.end(), key) == kThemeableFields.end())
        colours.push_back(key);
    }
    for (const std::string& key : colours) frontend::resolve_theme_reference(object, i, key, table, diagnostics);
  }
}

}  // namespace kav
