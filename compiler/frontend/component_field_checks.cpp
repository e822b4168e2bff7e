// Field checks of one component use. The produced objects are checked as scene objects,
// and every finding is pointed at the text the offending value came from: the use's own
// member, the argument or parameter default it was substituted from, a shared style, or
// the component definition. The produced objects themselves are never changed.

#include "compiler/frontend/frontend.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <variant>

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

/// One component use as the findings about its objects see it.
struct ComponentUse {
  const nlohmann::json& definition;
  /// The use object; null once expansion has put the component's first object in its place.
  const nlohmann::json* use;
  std::string_view component;
  std::uint32_t use_index;
  const nlohmann::json* styles;
};

/// Whether the use passed argument `name`. Once the use is gone, an argument counts as passed
/// when the value it gave is not the parameter's default.
bool passes_argument(const ComponentUse& at, const std::string& name, const nlohmann::json& param,
                     const nlohmann::json* produced_value) {
  if (at.use != nullptr) return at.use->contains(name);
  const nlohmann::json* fallback = param.is_object() ? json_member(param, "default") : nullptr;
  return fallback == nullptr || produced_value == nullptr || *produced_value != *fallback;
}

std::optional<std::vector<JsonPathSegment>> parameter_target(const ComponentUse& at, const nlohmann::json& authored,
                                                             const std::string& property,
                                                             const nlohmann::json* produced_value) {
  auto value = json_field_str(authored, property);
  if (!value || !value->starts_with('$')) return std::nullopt;
  const std::string name = value->substr(1);
  const nlohmann::json* params = json_member(at.definition, "params");
  if (params == nullptr || !params->is_array()) return std::nullopt;
  for (std::size_t j = 0; j < params->size(); ++j) {
    const nlohmann::json& entry = (*params)[j];
    const bool names_it = (entry.is_string() && entry.get_ref<const std::string&>() == name) ||
                          json_field_str(entry, "name") == name;
    if (!names_it) continue;
    if (passes_argument(at, name, entry, produced_value))
      return std::vector<JsonPathSegment>{"objects", std::uint64_t{at.use_index}, name};
    if (entry.is_object() && entry.contains("default"))
      return std::vector<JsonPathSegment>{"components", std::string(at.component), "params", std::uint64_t{j},
                                          "default"};
    return std::nullopt;
  }
  return std::nullopt;
}

/// Where member `property` of the component's object `index` was written: the use's own
/// member, the argument or parameter default it was substituted from, a shared style, or the
/// definition. `object` is that object as produced (its "style" still named), `checked` as the
/// checks saw it.
std::vector<JsonPathSegment> component_member_origin(const ComponentUse& at, std::uint32_t index,
                                                     const std::string& property, const nlohmann::json& object,
                                                     const nlohmann::json& checked, bool about_member_name) {
  const nlohmann::json* authored_objects = json_member(at.definition, "objects");
  const nlohmann::json authored = authored_objects != nullptr && authored_objects->is_array() &&
                                          authored_objects->size() > index
                                      ? (*authored_objects)[index]
                                      : nlohmann::json();
  const std::string p = authored_property(checked, authored, property);
  const bool instance_member = index == 0 &&
                               std::find(kInstanceOverrides.begin(), kInstanceOverrides.end(), property) !=
                                   kInstanceOverrides.end() &&
                               (at.use != nullptr ? at.use->contains(property) : !json_has_member(authored, property));
  if (instance_member) return {"objects", std::uint64_t{at.use_index}, property};
  // A finding about the member's name is about the component object, which holds the name.
  if (!about_member_name)
    if (auto target = parameter_target(at, authored, p, json_member(object, p))) return std::move(*target);
  // The style is read from the object as produced: applying styles removes it.
  auto style = json_field_str(object, "style");
  const nlohmann::json* style_def =
      style && at.styles != nullptr && at.styles->is_object() ? json_member(*at.styles, *style) : nullptr;
  if (!json_has_member(authored, p) && style_def != nullptr && json_has_member(*style_def, property))
    return {"styles", *style, property};
  return {"components", std::string(at.component), "objects", std::uint64_t{index}, p};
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
  const ComponentUse at{definition, &use, component, use_index, styles};
  for (Diagnostic& d : component_scene_diagnostics(std::span<const nlohmann::json>(array))) {
    if (!d.object_index || !d.property || *d.object_index >= array.size()) {
      diagnostics.push_back(std::move(d));
      continue;
    }
    const Finding f{*d.object_index, *d.property};
    std::vector<JsonPathSegment> target = component_member_origin(
        at, f.index, f.property, produced[f.index], array[f.index], d.code == kUnsupportedFieldCode.code);
    const std::vector<JsonPathSegment> below = sub_path(d, f);
    target.insert(target.end(), below.begin(), below.end());
    const std::string path = format_json_path(target);
    if (d.path) d.message = str_replace_all(d.message, *d.path, path);
    d.path = path;
    d.object_index.reset();
    d.range.reset();
    diagnostics.push_back(std::move(d));
  }
}

void point_findings_at_components(const nlohmann::json& objects, const nlohmann::json* components,
                                  const nlohmann::json* styles, std::vector<Diagnostic>& diagnostics,
                                  std::size_t first) {
  if (components == nullptr || !components->is_object() || !objects.is_array()) return;
  constexpr std::uint64_t kMaxIndex = std::numeric_limits<std::uint32_t>::max();
  for (std::size_t k = first; k < diagnostics.size(); ++k) {
    Diagnostic& d = diagnostics[k];
    if (!d.path) continue;
    const std::optional<std::vector<JsonPathSegment>> segments = parse_json_path(*d.path);
    if (!segments || segments->size() < 2 || (*segments)[0] != JsonPathSegment{std::string("objects")}) continue;
    const auto* index = std::get_if<std::uint64_t>(&(*segments)[1]);
    if (index == nullptr || *index >= objects.size()) continue;
    const nlohmann::json& object = objects[*index];
    const nlohmann::json* source = json_member(object, "__kav_component_source");
    if (source == nullptr || !source->is_array() || source->size() < 3 || !(*source)[1].is_string()) continue;
    const std::optional<std::uint64_t> use_index = json_uint64((*source)[0]);
    const std::optional<std::uint64_t> member = json_uint64((*source)[2]);
    const nlohmann::json* definition = json_member(*components, (*source)[1].get_ref<const std::string&>());
    if (!use_index || !member || definition == nullptr || *use_index > kMaxIndex || *member > kMaxIndex) continue;
    const ComponentUse at{*definition, nullptr, (*source)[1].get_ref<const std::string&>(),
                          static_cast<std::uint32_t>(*use_index), styles};
    const auto* property = segments->size() > 2 ? std::get_if<std::string>(&(*segments)[2]) : nullptr;
    std::vector<JsonPathSegment> target =
        property != nullptr
            ? component_member_origin(at, static_cast<std::uint32_t>(*member), *property, object, object,
                                      d.code == kUnsupportedFieldCode.code)
            : std::vector<JsonPathSegment>{"components", std::string(at.component), "objects", *member};
    target.insert(target.end(), segments->begin() + (property != nullptr ? 3 : 2), segments->end());
    const std::string path = format_json_path(target);
    d.message = str_replace_all(d.message, *d.path, path);
    d.message = str_replace_all(d.message, "$.objects[" + std::to_string(*index) + "]",
                                format_json_path({"components", std::string(at.component), "objects", *member}));
    d.path = path;
    d.object_index.reset();
    d.range.reset();
  }
}

}  // namespace kav
