// Field checks of one component use. The produced objects are checked as scene objects,
// and every finding is pointed at the text the offending value came from: the use's own
// member, the argument or parameter default it was substituted from, a shared style, or
// the component definition. The produced objects themselves are never changed.

#include "compiler/frontend/frontend.h"

#include <algorithm>
#include <array>
#include <span>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/checks/checks_codes.h"
#include "compiler/frontend/json_access.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/component_diagnostics.h"

namespace kav {
namespace {


inline constexpr std::array<std::string_view, 5> kInstanceOverrides{"x", "y", "name", "parent", "parent_name"};

struct Finding {
  std::uint32_t index;
  std::string property;
};

std::vector<JsonPathSegment> sub_path(const Diagnostic& d, const Finding& f) {
  if (!d.path) return {};
  const std::string prefix = "$.objects[" + std::to_string(f.index) + "]." + f.property;
  if (!d.path->starts_with(prefix)) return {};
  return parse_json_path("$" + d.path->substr(prefix.size())).value_or(std::vector<JsonPathSegment>{});
}

// The member of the authored object that the checked property came from; a filled-in
// "bg_color" may have been written as "color" or "fill".
std::string authored_property(const nlohmann::json& checked, const nlohmann::json& authored,
                              const std::string& property) {
  if (property != "bg_color" || checked.contains("bg_color")) return property;
  if (json_has_member(authored, "color")) return "color";
  if (json_has_member(authored, "fill")) return "fill";
  return property;
}

std::optional<std::vector<JsonPathSegment>> parameter_target(const nlohmann::json& authored,
                                                             const std::string& property,
                                                             const nlohmann::json& definition,
                                                             const nlohmann::json& use,
                                                             std::string_view component,
                                                             std::uint32_t use_index) {
  auto value = json_field_str(authored, property);
  if (!value || !value->starts_with('$')) return std::nullopt;
  const std::string name = value->substr(1);
  const nlohmann::json* params = json_member(definition, "params");
  if (params == nullptr || !params->is_array()) return std::nullopt;
  for (std::size_t j = 0; j < params->size(); ++j) {
    const nlohmann::json& entry = (*params)[j];
    const bool names_it = (entry.is_string() && entry.get_ref<const std::string&>() == name) ||
                          json_field_str(entry, "name") == name;
    if (!names_it) continue;
    if (use.contains(name)) return std::vector<JsonPathSegment>{"objects", std::uint64_t{use_index}, name};
    if (entry.is_object() && entry.contains("default"))
      return std::vector<JsonPathSegment>{"components", std::string(component), "params", std::uint64_t{j},
                                          "default"};
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

void check_component_fields(const nlohmann::json& produced, const nlohmann::json& definition,
                            const nlohmann::json& use, std::string_view component, std::uint32_t use_index,
                            const nlohmann::json* styles, std::vector<Diagnostic>& diagnostics) {
  if (!produced.is_array()) return;
  nlohmann::json checked = produced;
  if (std::any_of(checked.begin(), checked.end(), [](const nlohmann::json& o) { return json_has_member(o, "style"); })) {
    std::vector<Diagnostic> style_findings;
    expand_styles(checked, styles, style_findings);
    // The scene's own style step reports these.
    if (!style_findings.empty()) return;
  }
  const auto& array = checked.get_ref<const nlohmann::json::array_t&>();
  for (Diagnostic& d : component_scene_diagnostics(std::span<const nlohmann::json>(array))) {
    if (!d.object_index || !d.property || *d.object_index >= array.size()) {
      diagnostics.push_back(std::move(d));
      continue;
    }
    const Finding f{*d.object_index, *d.property};
    const std::vector<JsonPathSegment> below = sub_path(d, f);
    const nlohmann::json* authored_objects = json_member(definition, "objects");
    const nlohmann::json authored = authored_objects != nullptr && authored_objects->is_array() &&
                                            authored_objects->size() > f.index
                                        ? (*authored_objects)[f.index]
                                        : nlohmann::json();
    const nlohmann::json& object = array[f.index];
    const std::string p = authored_property(object, authored, f.property);
    const bool overridden = f.index == 0 &&
                            std::find(kInstanceOverrides.begin(), kInstanceOverrides.end(), f.property) !=
                                kInstanceOverrides.end() &&
                            use.contains(f.property);
    auto target = parameter_target(authored, p, definition, use, component, use_index);
    // An unsupported field is about the member name, which the component object holds.
    if (d.code == kUnsupportedFieldCode.code) target.reset();
    if (overridden) {
      target = std::vector<JsonPathSegment>{"objects", std::uint64_t{use_index}, f.property};
    } else if (!target) {
      // The style is read from the object as produced: applying styles removed it from the copy.
      auto style = json_field_str(produced[f.index], "style");
      const nlohmann::json* style_def = style && styles != nullptr && styles->is_object() ? json_member(*styles, *style) : nullptr;
      if (!json_has_member(authored, p) && style_def != nullptr && json_has_member(*style_def, f.property))
        target = std::vector<JsonPathSegment>{"styles", *style, f.property};
      else
        target = std::vector<JsonPathSegment>{"components", std::string(component), "objects",
                                              std::uint64_t{f.index}, p};
    }
    target->insert(target->end(), below.begin(), below.end());
    const std::string path = format_json_path(*target);
    if (d.path) d.message = str_replace_all(d.message, *d.path, path);
    d.path = path;
    d.object_index.reset();
    d.range.reset();
    diagnostics.push_back(std::move(d));
  }
}

}  // namespace kav
