// The analysis of one authored scene: how its constructs refer to each other, read from the
// file as written (no expansion, no checks). Only the top-level "objects" and "actions" are
// scanned; a member of the wrong JSON type counts as absent.

#include <array>

#include <nlohmann/json.hpp>

#include "compiler/codegen/scene_headers.h"
#include "compiler/support/json_access.h"

namespace kav {
namespace {

using json = nlohmann::json;

// The scan walks these keys in this order, so it also sets the order of one object's records in
// theme_uses.
constexpr std::array<const char*, 5> kThemedColourKeys{"bg_color", "fg_color", "border_color", "bg_gradient",
                                                       "knob_color"};

// The values are not looked at, so a definition of any JSON type still has its name listed.
// nlohmann::json keeps object keys sorted, so styles written as b, a come back as a, b.
json definition_names(const json& document, const char* key) {
  json names = json::array();
  if (const json* definitions = json_member(document, key); definitions != nullptr && definitions->is_object())
    for (const auto& [name, value] : definitions->items()) names.push_back(name);
  return names;
}

// Returns a copy of the member whatever its JSON type; the fallback stands in only for an absent
// one. A max_instances of "many" therefore reaches the result unchanged.
json member_or(const json& object, const char* key, json fallback) {
  const json* value = json_member(object, key);
  return value != nullptr ? *value : std::move(fallback);
}

}  // namespace

json analyze_authoring_constructs(const json& document) {
  json names = json::object();
  json instances = json::array();
  json style_uses = json::array();
  json template_roots = json::array();
  json theme_uses = json::array();
  json references = json::array();

  if (const json* objects = json_member(document, "objects"); objects != nullptr && objects->is_array()) {
    // The index counts skipped entries too, so it stays the position in the source array: after a
    // leading 7, the first real object is 1.
    for (std::size_t i = 0; i < objects->size(); ++i) {
      const json& object = (*objects)[i];
      if (!object.is_object()) continue;
      // Assignment lets a later duplicate win: "x" on objects 1 and 3 ends up as 3.
      if (const std::string* name = json_field_str_ptr(object, "name")) names[*name] = i;
      if (const std::string* use = json_field_str_ptr(object, "use"))
        instances.push_back({{"component", *use}, {"object", i}});
      if (const std::string* style = json_field_str_ptr(object, "style"))
        style_uses.push_back({{"object", i}, {"style", *style}});
      if (const std::string* root = json_field_str_ptr(object, "template"))
        template_roots.push_back({{"max_instances", member_or(object, "max_instances", 8)}, {"object", i}, {"template", *root}});
      // One object can add several records here, one for each key holding an object with a string
      // "theme". A plain "#fff" or {"theme":5} adds none.
      for (const char* key : kThemedColourKeys) {
        const json* colour = json_member(object, key);
        if (colour == nullptr || !colour->is_object()) continue;
        if (const std::string* theme = json_field_str_ptr(*colour, "theme"))
          theme_uses.push_back({{"field", key}, {"object", i}, {"theme", *theme}});
      }
      const json* events = json_member(object, "events");
      // This leaves the whole iteration for an object without an event array, so a scan that must
      // see every object belongs above it.
      if (events == nullptr || !events->is_array()) continue;
      for (std::size_t j = 0; j < events->size(); ++j) {
        const json& event = (*events)[j];
        if (!event.is_object()) continue;
        if (const std::string* target = json_field_str_ptr(event, "target_name"))
          references.push_back(
              {{"action", member_or(event, "action", nullptr)}, {"event", j}, {"object", i}, {"target_name", *target}});
      }
    }
  }
  // Runs after the object scan, so event references come first in the shared list. The two kinds
  // differ by their keys: "object" and "event" against "top_level_action".
  if (const json* actions = json_member(document, "actions"); actions != nullptr && actions->is_array()) {
    for (std::size_t k = 0; k < actions->size(); ++k) {
      const json& action = (*actions)[k];
      if (!action.is_object()) continue;
      // Only a string src_name makes a record; target_name is copied as written, so 4 stays 4 and
      // an absent one becomes null.
      if (const std::string* source = json_field_str_ptr(action, "src_name"))
        references.push_back({{"action", member_or(action, "action", nullptr)},
                              {"src_name", *source},
                              {"target_name", member_or(action, "target_name", nullptr)},
                              {"top_level_action", k}});
    }
  }
  return json{{"action_references", std::move(references)},
              {"component_instances", std::move(instances)},
              {"definitions",
               {{"components", definition_names(document, "components")},
                {"styles", definition_names(document, "styles")},
                {"themes", definition_names(document, "themes")}}},
              {"names", std::move(names)},
              {"schema_version", 1},
              {"style_uses", std::move(style_uses)},
              {"template_roots", std::move(template_roots)},
              {"theme_uses", std::move(theme_uses)}};
}

}  // namespace kav
