// Styles: an object naming a style in "style" receives every member of that style that it
// does not set itself. Runs after component and composite expansion so that their objects
// are styled too. A widget whose own "style" property lists the value as a choice keeps it,
// unless the scene declares a style of that name; any other style a scene does not declare is
// refused, whether it declares styles or none.

#include "compiler/frontend/member_expansion.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/suggest.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/frontend/styling.h"
#include "compiler/frontend/json_access.h"
#include "compiler/frontend/origin_records.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/component_diagnostics.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {


/// "<path>: <text>", placed at the path.
void report_styles(std::vector<Diagnostic>& diagnostics, const std::string& path, std::string_view text) {
  diagnostics.push_back(diagnostic_at_path(make_diagnostic(kStylesCode, path + ": " + std::string(text)), path));
}

}  // namespace

namespace frontend {

const nlohmann::json& declared_styles(const nlohmann::json* styles) {
  static const nlohmann::json kNoStyles = nlohmann::json::object();  // never changed
  return styles != nullptr ? *styles : kNoStyles;
}

bool styles_table_usable(const nlohmann::json* styles) {
  if (styles == nullptr || !styles->is_object()) return false;
  return std::all_of(styles->begin(), styles->end(),
                     [](const nlohmann::json& style) { return style.is_object() && !style.contains("style"); });
}

std::vector<std::string> apply_object_style(nlohmann::json& object, std::size_t index, const nlohmann::json& styles,
                                            std::vector<Diagnostic>& diagnostics) {
  std::vector<std::string> taken;
  if (!object.is_object()) return taken;
  auto found = object.find("style");
  if (found == object.end()) return taken;
  if (keeps_widget_style(object, &styles)) return taken;
  nlohmann::json value = std::move(*found);
  object.erase("style");
  const std::string path = object_path(index) + ".style";
  if (!value.is_string()) {
    report_styles(diagnostics, path, "expected string");
    return taken;
  }
  const auto& name = value.get_ref<const std::string&>();
  auto style = styles.find(name);
  if (style == styles.end()) {
    std::vector<std::string> names;
    for (const auto& [defined, unused] : styles.items()) names.push_back(defined);
    report_styles(diagnostics, path, "unknown style " + quote_name(name) + " (defined: " + quoted_list(names) + ")");
    // The name meant may be one of the scene's styles or one the widget draws itself.
    std::vector<std::string_view> candidates(names.begin(), names.end());
    if (const std::string* type = json_field_str_ptr(object, "type"))
      if (const PropertyDescriptor* own = widget_property_lookup(*type, "style"))
        candidates.insert(candidates.end(), own->choices.begin(), own->choices.end());
    diagnostics.back() = with_names_offered(std::move(diagnostics.back()), names_meant(name, candidates, {}), {"style"});
    return taken;
  }
  const std::string written = component_field_path("$.styles", name);
  for (const auto& [key, member_value] : style->items()) {
    if (object.contains(key)) continue;
    object[key] = member_value;
    set_member_written_at(object, key, component_field_path(written, key));
    taken.push_back(key);
  }
  return taken;
}

}  // namespace frontend

void expand_styles(nlohmann::json& objects, const nlohmann::json* styles,
                   std::vector<Diagnostic>& diagnostics) {
  // A scene that declares no styles has none: a style named is refused as with an empty table,
  // and a widget's own style choice is kept as ever.
  styles = &frontend::declared_styles(styles);
  if (!styles->is_object()) {
    report_styles(diagnostics, "$.styles", "expected object");
    return;
  }
  // The table is checked whole before any object changes.
  for (const auto& [name, style] : styles->items()) {
    if (!style.is_object()) {
      report_styles(diagnostics, "$.styles." + name, "expected object");
      return;
    }
    if (style.contains("style")) {
      report_styles(diagnostics, "$.styles." + name, "styles must not nest styles");
      return;
    }
  }
  if (!objects.is_array()) return;
  for (std::size_t i = 0; i < objects.size(); ++i)
    frontend::apply_object_style(objects[i], i, *styles, diagnostics);
}

}  // namespace kav
