// Parameter declarations of components. A parameter is either a bare name or an object
// with name, type, label, description, options (enum only) and default; the first problem
// in the list refuses the use.

#include "compiler/frontend/component_params.h"

#include <algorithm>
#include <array>

#include "compiler/frontend/json_access.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using frontend::quoted_list;

// Each type named here needs a branch in check_param_value; one without it would leave `fits`
// false there, so every value would be refused.
inline constexpr std::array<std::string_view, 8> kParamTypes{
    "string", "number", "integer", "boolean", "color", "image", "font", "enum"};

// A key that read_param is to read has to be listed here too, since the unknown-key check runs
// before the reads.
inline constexpr std::array<std::string_view, 6> kParamKeys{"default", "description", "label",
                                                            "name", "options", "type"};

// Returns the parameter, or nothing after appending exactly one finding. An empty name, a
// duplicate and a default of the wrong type pass here; read_component_params refuses them.
std::optional<ComponentParam> read_param(const nlohmann::json& entry, const std::string& q,
                                         std::vector<Diagnostic>& diagnostics) {
  // A bare name has neither type nor default, so it takes any value and expand_use reports it
  // missing when the use omits it.
  if (entry.is_string()) return ComponentParam{entry.get<std::string>(), std::nullopt, {}, std::nullopt};
  if (!entry.is_object()) {
    component_param_diagnostic(diagnostics, q, "expected a name string or param object");
    return std::nullopt;
  }
  // Gathered first, so that one finding names all the unknown keys of the entry.
  std::vector<std::string> unknown;
  for (const auto& [key, unused] : entry.items())
    if (std::find(kParamKeys.begin(), kParamKeys.end(), key) == kParamKeys.end()) unknown.push_back(key);
  if (!unknown.empty()) {
    component_param_diagnostic(diagnostics, q, "unknown keys: " + quoted_list(unknown));
    return std::nullopt;
  }
  // These two are only checked; ComponentParam doesn't carry them.
  for (const char* key : {"label", "description"}) {
    const nlohmann::json* value = json_member(entry, key);
    if (value != nullptr && !value->is_string()) {
      component_param_diagnostic(diagnostics, q + "." + key, "expected string");
      return std::nullopt;
    }
  }
  ComponentParam param;
  const nlohmann::json* name = json_member(entry, "name");
  if (name == nullptr || !name->is_string()) {
    component_param_diagnostic(diagnostics, q + ".name", "expected string");
    return std::nullopt;
  }
  param.name = name->get<std::string>();
  if (const nlohmann::json* type = json_member(entry, "type")) {
    if (!type->is_string() ||
        std::find(kParamTypes.begin(), kParamTypes.end(), type->get_ref<const std::string&>()) ==
            kParamTypes.end()) {
      component_param_diagnostic(diagnostics, q + ".type", "expected one of " + quoted_list(kParamTypes));
      return std::nullopt;
    }
    param.type = type->get<std::string>();
  }
  const nlohmann::json* options = json_member(entry, "options");
  // An absent type compares unequal to "enum", so options on an untyped parameter are refused
  // below as well.
  if (param.type == "enum") {
    // The emptiness test is needed because all_of is true for an empty array.
    const bool valid = options != nullptr && options->is_array() && !options->empty() &&
                       std::all_of(options->begin(), options->end(),
                                   [](const nlohmann::json& o) { return o.is_string(); });
    if (!valid) {
      component_param_diagnostic(diagnostics, q + ".options", "enum params require a non-empty string array");
      return std::nullopt;
    }
    for (const nlohmann::json& option : *options) param.options.push_back(option.get<std::string>());
  } else if (options != nullptr) {
    component_param_diagnostic(diagnostics, q + ".options", "only enum params accept options");
    return std::nullopt;
  }
  // Kept unchecked at this point; the caller compares it with the finished type and options.
  if (const nlohmann::json* fallback = json_member(entry, "default")) param.fallback = *fallback;
  return param;
}

}  // namespace

// A definition without "params" gives an empty list, which is a success; nullopt means a finding
// was appended, and expand_use then gives up the use.
std::optional<std::vector<ComponentParam>> read_component_params(const nlohmann::json& definition,
                                                                 const std::string& path,
                                                                 std::vector<Diagnostic>& diagnostics) {
  std::vector<ComponentParam> params;
  const nlohmann::json* list = json_member(definition, "params");
  if (list == nullptr) return params;
  if (!list->is_array()) {
    component_param_diagnostic(diagnostics, path + ".params", "expected array");
    return std::nullopt;
  }
  for (std::size_t k = 0; k < list->size(); ++k) {
    // For path "$.components.card" and k = 1 this is "$.components.card.params[1]"; a bad default
    // adds ".default".
    const std::string q = path + ".params[" + std::to_string(k) + "]";
    auto param = read_param((*list)[k], q, diagnostics);
    if (!param) return std::nullopt;
    // With an empty name, component_param_substitute would look for a plain "$" and replace each
    // one in the text.
    if (param->name.empty()) {
      component_param_diagnostic(diagnostics, q, "invalid param name " + quote_name(param->name));
      return std::nullopt;
    }
    // Arguments are stored by name in one JSON object, so a second parameter of the same name
    // would overwrite the first one's value.
    if (std::any_of(params.begin(), params.end(), [&](const ComponentParam& p) { return p.name == param->name; })) {
      component_param_diagnostic(diagnostics, q, "duplicate param " + quote_name(param->name));
      return std::nullopt;
    }
    // expand_use checks only the values a use passes and substitutes defaults as they are, so a
    // default must be proven to fit here.
    if (param->fallback) {
      if (auto problem = check_param_value(*param, *param->fallback)) {
        component_param_diagnostic(diagnostics, q + ".default", *problem);
        return std::nullopt;
      }
    }
    params.push_back(std::move(*param));
  }
  return params;
}

// The message carries no path; callers put the place of the default or argument in front.
std::optional<std::string> check_param_value(const ComponentParam& param, const nlohmann::json& value) {
  if (!param.type) return std::nullopt;
  const std::string& type = *param.type;
  bool fits = false;
  // Images and fonts are checked as strings only, not looked up. "number" takes 3 and 3.5, while
  // "integer" refuses 3.5 and also 3.0, which JSON parsing stores as a float.
  if (type == "string" || type == "image" || type == "font")
    fits = value.is_string();
  else if (type == "number")
    fits = value.is_number();
  else if (type == "integer")
    fits = value.is_number_integer();
  else if (type == "boolean")
    fits = value.is_boolean();
  else if (type == "color") {
    // The string test must come first, because get_ref throws on a value of another kind.
    if ((value.is_string() && is_color_text(value.get_ref<const std::string&>())) || json_is_theme_reference(value))
      return std::nullopt;
    return std::string("expected a color string or theme reference");
  } else if (type == "enum") {
    // The match is exact: with options "on" and "off", the value "On" is refused.
    if (value.is_string() && std::find(param.options.begin(), param.options.end(),
                                       value.get_ref<const std::string&>()) != param.options.end())
      return std::nullopt;
    return "expected one of " + quoted_list(param.options);
  }
  if (fits) return std::nullopt;
  // Also reached by a type name no branch knows, which check_component_argument can pass because
  // it doesn't compare the type with kParamTypes.
  return "expected " + type;
}

}  // namespace kav
