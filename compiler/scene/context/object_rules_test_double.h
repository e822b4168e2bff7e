/*
 * Answers each bind rule straight from the JSON keys of the object passed in and keeps no state,
 * so tests can call the methods in any order and share one instance. A bind that is absent or is
 * not a string yields nullopt.
 */
#pragma once
// A plain reading of the object rules for tests: visibility binds from
// `__kav_dyn_bind_visible` or a container's `bind`, value widgets by type,
// dynamic defaults from `__kav_dynamic`.

#include <nlohmann/json.hpp>

#include "compiler/scene/context/object_rules.h"

namespace kav::testing_context {

class PlainObjectRules : public ObjectBindRules {
 public:
  std::optional<std::string> dyn_bind_visible_target(const nlohmann::json& object) const override {
    // The explicit key wins over bind when an object carries both.
    if (auto it = object.find("__kav_dyn_bind_visible"); it != object.end() && it->is_string())
      return it->get<std::string>();
    // Without bind_target the lookup gives a null JSON value, which does not equal "visible", so
    // the object falls through to nullopt.
    if (object.value("bind_target", nlohmann::json()) == "visible" && object.contains("bind") &&
        object["bind"].is_string())
      return object["bind"].get<std::string>();
    return std::nullopt;
  }
  std::optional<std::string> bind_property_target(const nlohmann::json& object,
                                                   std::string_view type) const override {
    if (type != "container" && type != "layer") return std::nullopt;
    auto bind = object.find("bind");
    if (bind == object.end() || !bind->is_string()) return std::nullopt;
    return bind->get<std::string>();
  }
  bool widget_type_has_value(std::string_view type) const override {
    return type == "slider" || type == "arc" || type == "effect" || type == "list";
  }
  std::optional<DynamicDefault> dynamic_default_value(const nlohmann::json& object,
                                                      std::string_view property) const override {
    auto dynamic = object.find("__kav_dynamic");
    if (dynamic == object.end() || !dynamic->is_object()) return std::nullopt;
    auto entry = dynamic->find(std::string(property));
    if (entry == dynamic->end() || !entry->is_object()) return std::nullopt;
    // A bound the entry leaves out counts as 0: {"max": 100} gives minimum 0, maximum 100 and
    // value 0.
    return DynamicDefault{entry->value("min", 0), entry->value("max", 0), entry->value("default", 0)};
  }
};

}  // namespace kav::testing_context
