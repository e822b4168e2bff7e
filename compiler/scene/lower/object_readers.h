#pragma once
// The properties of a scene object that lowering and the widget builders read over and over,
// each fixed once with its default and its tie-breaks: opacities, text alignment, whether
// the object carries a visual, events or binds, which runtime bind drives which property,
// and the front end's generated members (dynamic declarations and theme references). They
// read the object as the front end left it, report nothing and change nothing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "compiler/scene/context/object_rules.h"

namespace kav {

class FileReads;

/// `opacity` when it is a non-negative integer, at most 255; 255 otherwise.
[[nodiscard]] std::uint8_t object_opacity(const nlohmann::json& object);
/// `border_opacity`, read like `opacity`.
[[nodiscard]] std::uint8_t object_border_opacity(const nlohmann::json& object);
/// `bg_opacity` when it is a non-negative integer (at most 255: larger values lie outside
/// the property's declared range and count as 255); 255 otherwise.
[[nodiscard]] std::uint8_t object_bg_opacity(const nlohmann::json& object);
/// `text_align` as its code: "center" or 2 give 1, "right" or 3 give 2, anything else 0.
[[nodiscard]] std::uint8_t object_text_align(const nlohmann::json& object);

/// Any of `bg_color`, `color`, `fill` is present.
[[nodiscard]] bool object_has_visual_color_key(const nlohmann::json& object);
/// `border_color` is present and `border_width` a non-zero non-negative integer.
[[nodiscard]] bool object_has_border(const nlohmann::json& object);
/// A fill colour, a border, an outline, a shadow, an `image` or a non-empty `text`.
[[nodiscard]] bool object_has_visual(const nlohmann::json& object);

/// The bind that shows and hides the object: `__kav_dyn_bind_visible` when it is a string,
/// else `bind` when `bind_target` is "visible".
[[nodiscard]] std::optional<std::string> dyn_bind_visible_target(const nlohmann::json& object);
/// The bind of the object's colour: `__kav_dyn_bind_color` when it is a string, else `bind`
/// unless `bind_target` names another property.
[[nodiscard]] std::optional<std::string> dyn_bind_color_target(const nlohmann::json& object);
/// The bind of the object's resource, read like the colour bind.
[[nodiscard]] std::optional<std::string> dyn_bind_resource_target(const nlohmann::json& object);
/// The author's bind of a value widget's value: `bind` when it drives the value (a string,
/// with no `bind_target` other than "value"); none for a bind aimed at another state.
[[nodiscard]] std::optional<std::string> object_value_bind(const nlohmann::json& object);
/// The bind of a value widget's value: `object_value_bind`, else the generated
/// "__obj<index>_value".
[[nodiscard]] std::string object_value_bind_name(const nlohmann::json& object, std::uint64_t index);
/// A clock's plain `bind` (one that names no `bind_target`) names its hands by their
/// properties ("hour_angle", ...); a bind aimed at another state leaves them their
/// generated names.
[[nodiscard]] bool clock_hands_named_by_bind(const nlohmann::json& object);
/// The colour bind of a shape or chart: `bind` when `bind_target` is "color".
[[nodiscard]] std::optional<std::string> bind_target_of(const nlohmann::json& object, std::string_view type);

/// Where a file an object names lies: `named` resolved from the scene file that holds the
/// object (`resolve_path_from_base`), except in a registry object (`__kav_registry`): the project
/// resolved its paths once, from the scene that named them, and joined again onto this scene's
/// folder they would name another file.
[[nodiscard]] std::filesystem::path object_file_path(const FileReads& reads, const nlohmann::json& object,
                                                     const std::filesystem::path& named,
                                                     const std::optional<std::filesystem::path>& file);

/// Bilinear sampling ("rotation_filter" "bilinear", or "smooth_rotation" without a filter text).
[[nodiscard]] bool rotation_filter_is_bilinear(const nlohmann::json& object);
/// Anti-aliased edges ("rotation_filter" "edge_aa").
[[nodiscard]] bool rotation_filter_is_edge_aa(const nlohmann::json& object);

/// The object's `type` when it is a string, else empty.
[[nodiscard]] std::string object_type(const nlohmann::json& object);

/// The theme token the front end left for `property` ("__kav_theme_<property>"), when a string.
[[nodiscard]] std::optional<std::string> theme_property_ref(const nlohmann::json& object,
                                                            std::string_view property);
/// The bounded dynamic declaration of `property` under `__kav_dynamic`, when its "min",
/// "max" and "default" are all integers of the signed 64-bit range.
[[nodiscard]] std::optional<DynamicDefault> dynamic_default_value(const nlohmann::json& object,
                                                                  std::string_view property);

/// The readers above as the lowering context asks for them while it registers events.
class SceneBindRules final : public ObjectBindRules {
 public:
  [[nodiscard]] std::optional<std::string> dyn_bind_visible_target(const nlohmann::json& object) const override;
  [[nodiscard]] std::optional<std::string> bind_property_target(const nlohmann::json& object,
                                                                std::string_view type) const override;
  [[nodiscard]] bool widget_type_has_value(std::string_view type) const override;
  [[nodiscard]] std::optional<DynamicDefault> dynamic_default_value(const nlohmann::json& object,
                                                                    std::string_view property) const override;
};

}  // namespace kav
