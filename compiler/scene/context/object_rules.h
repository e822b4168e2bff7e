#pragma once
// What event lowering needs to know about scene objects that scene lowering
// defines: which bind drives an object's visibility, which widget types hold
// a value, and an object's dynamic defaults. Scene lowering provides the
// implementation; the context only asks through this interface.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kav {

/// Minimum, maximum and default of a property declared dynamic.
struct DynamicDefault {
  std::int64_t minimum = 0;
  std::int64_t maximum = 0;
  std::int64_t value = 0;
  friend bool operator==(const DynamicDefault&, const DynamicDefault&) = default;
};

class ObjectBindRules {
 public:
  virtual ~ObjectBindRules() = default;
  /// The object's `__kav_dyn_bind_visible`, else its `bind` when `bind_target` is "visible".
  [[nodiscard]] virtual std::optional<std::string> dyn_bind_visible_target(
      const nlohmann::json& object) const = 0;
  /// The `bind` that drives the visibility of a container-like object of type `type`.
  [[nodiscard]] virtual std::optional<std::string> bind_property_target(
      const nlohmann::json& object, std::string_view type) const = 0;
  /// Whether widgets of `type` hold a value (arc, slider, toggle, ...).
  [[nodiscard]] virtual bool widget_type_has_value(std::string_view type) const = 0;
  /// The object's dynamic declaration of `property`, when it gives integer bounds and default.
  [[nodiscard]] virtual std::optional<DynamicDefault> dynamic_default_value(
      const nlohmann::json& object, std::string_view property) const = 0;
};

}  // namespace kav
