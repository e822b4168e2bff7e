// Dynamic declarations: a bounded member written as {"min", "max", "default", "property"}
// moves into the object's "__kav_dynamic" and the member becomes its plain default, so that
// layout and lowering see an ordinary integer with the declaration beside it. Range and
// naming problems are reported but the declaration is still stored; only unknown members
// and non-integer limits leave the member as written.

#include "compiler/frontend/member_expansion.h"

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/frontend/frontend_codes.h"
#include "compiler/frontend/json_access.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

/// "<path>: <text>", placed at the path.
void report_dynamic(std::vector<Diagnostic>& diagnostics, const std::string& path, std::string_view text) {
  diagnostics.push_back(diagnostic_at_path(make_diagnostic(kDynamicCode, path + ": " + std::string(text)), path));
}

// The first character must be a lowercase letter, and underscores may stand only singly and never
// at the end: "slide_x2" passes, while "SlideX", "slide__x", "slide_" and the empty name fail.
bool is_lower_snake_case(std::string_view name) {
  if (name.empty() || name[0] < 'a' || name[0] > 'z' || name.back() == '_') return false;
  // Starting at 1 means name[i - 1] exists for the double-underscore test; the first character was
  // checked above.
  for (std::size_t i = 1; i < name.size(); ++i) {
    const char c = name[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok || (c == '_' && name[i - 1] == '_')) return false;
  }
  return true;
}

// Double quotes with quotes and backslashes escaped, as the property messages write names.
std::string quoted_property(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Works in two stages: unknown keys or a non-integer limit return before anything is written,
// while later findings let the store go ahead. The caller must have checked that
// object[bound.field] is a JSON object. `working` collects the entries and `taken` the property
// names of this one object.
void normalise_member(nlohmann::json& object, std::size_t index, const DynamicExpressionBound& bound,
                      nlohmann::json& working, std::set<std::string>& taken,
                      std::vector<Diagnostic>& diagnostics) {
  const std::string m(bound.field);
  // A reference into the object, which the last assignment overwrites, so whatever is needed from
  // the declaration is copied out before then.
  const nlohmann::json& declaration = object[m];
  const std::string path = frontend::object_path(index) + "." + m;

  std::vector<std::string> unknown;
  for (const auto& [key, unused] : declaration.items())
    if (key != "min" && key != "max" && key != "default" && key != "property") unknown.push_back(key);
  // All unknown keys share one finding, in the sorted order a JSON object keeps them: "step"
  // written before "label" is listed as ["label", "step"].
  if (!unknown.empty()) {
    std::string list = "[";
    for (std::size_t k = 0; k < unknown.size(); ++k) list += (k ? ", \"" : "\"") + unknown[k] + "\"";
    report_dynamic(diagnostics, path, "unknown keys: " + list + "]");
    return;
  }

  constexpr std::array<const char*, 3> kLimits{"min", "max", "default"};
  std::array<std::int64_t, 3> values{};
  bool all_integers = true;
  // The loop goes on after a failure, so {"max":"2","default":1} gets a finding for min and one
  // for max before the return.
  for (std::size_t k = 0; k < kLimits.size(); ++k) {
    auto value = json_field_i64(declaration, kLimits[k]);
    if (!value) {
      report_dynamic(diagnostics, path + "." + kLimits[k], "expected integer");
      all_integers = false;
      continue;
    }
    values[k] = *value;
  }
  if (!all_integers) return;
  for (std::size_t k = 0; k < kLimits.size(); ++k) {
    // Both ends are allowed. For w, whose range is 1..32767, a min of 0 is reported and the
    // declaration still kept.
    if (values[k] < bound.min || values[k] > bound.max)
      report_dynamic(diagnostics, path + "." + kLimits[k],
                     "expected " + std::to_string(bound.min) + ".." + std::to_string(bound.max) + ", got " +
                         std::to_string(values[k]));
  }
  // The names bind by position, so they must keep the order of kLimits.
  const auto [min, max, fallback] = values;
  if (min >= max) report_dynamic(diagnostics, path + ".min", "min must be below max");
  if (fallback < min || fallback > max) report_dynamic(diagnostics, path + ".default", "default must be inside min..max");

  const std::string property = json_field_str(declaration, "property").value_or(m);
  if (!is_lower_snake_case(property))
    report_dynamic(diagnostics, path + ".property",
                   "invalid property key " + quoted_property(property) + "; expected lower_snake_case");
  // The insert tests and claims the name at once, even one just reported as malformed, so a second
  // member using it is reported too.
  if (!taken.insert(property).second)
    report_dynamic(diagnostics, path + ".property", "duplicate property " + quoted_property(property));

  working[m] = nlohmann::json{{"property", property}, {"min", min}, {"max", max}, {"default", fallback}};
  // Must come last: it destroys the JSON object that `declaration` refers to.
  object[m] = fallback;
}

}  // namespace

void expand_dynamic_declarations(nlohmann::json& objects, std::vector<Diagnostic>& diagnostics) {
  if (!objects.is_array()) return;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    nlohmann::json& object = objects[i];
    if (!object.is_object() || object.empty()) continue;
    if (!frontend::has_object_member(object)) continue;
    auto type = json_field_str(object, "type");
    if (!type) continue;
    nlohmann::json working = nlohmann::json::object();
    // Starting from the entries already present keeps them when the member is written back, so
    // declarations can be added in a later call. Their property names count as taken below.
    if (const nlohmann::json* existing = json_member(object, "__kav_dynamic"); existing && existing->is_object())
      working = *existing;
    std::set<std::string> taken;
    for (const auto& [key, entry] : working.items())
      if (auto property = json_field_str(entry, "property")) taken.insert(*property);

    const WidgetSpec* widget = widget_registry_entry(*type);
    if (widget == nullptr) continue;
    const PropertyMap& properties = widget_property_map(*widget);
    // The order of this table, not the order of the authored members, decides which declaration
    // claims a shared property name and which is reported as its duplicate.
    for (const DynamicExpressionBound& bound : kDynamicExpressionBounds) {
      if (!properties.contains(bound.field)) continue;
      const nlohmann::json* value = json_member(object, bound.field);
      if (value == nullptr || !value->is_object()) continue;
      normalise_member(object, i, bound, working, taken, diagnostics);
    }
    // An object without any declaration gains no empty "__kav_dynamic".
    if (!working.empty()) object["__kav_dynamic"] = std::move(working);
  }
}

}  // namespace kav
