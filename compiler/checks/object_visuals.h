#pragma once
// Whether an object asks for a shadow or an outline, from its members alone.

#include <nlohmann/json_fwd.hpp>

namespace kav {

/// Any of shadow_color, shadow_opacity, shadow_offset_x, shadow_offset_y,
/// shadow_spread or shadow_radius is present, whatever its value.
[[nodiscard]] bool object_has_shadow(const nlohmann::json& object);

/// outline_color is present (any value) and outline_width is an integer above 0.
[[nodiscard]] bool object_has_outline(const nlohmann::json& object);

}  // namespace kav
