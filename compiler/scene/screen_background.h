#pragma once
// The screen's background colour as the draw-list passes and the static bake see it.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace kav {

/// The root's `screen_bg` in the target format; 0 when absent or not a colour.
[[nodiscard]] std::uint32_t screen_background_colour(const nlohmann::json& root, std::uint8_t pixel_format);

/// Whether the background can change at run time: the root's `screen_bg` follows a dynamic
/// theme ("__kav_theme_screen_bg") or is still a theme reference. Then no pass may take a
/// fill of the authored colour for bare background, and no bake may paint that colour.
[[nodiscard]] bool screen_background_is_dynamic(const nlohmann::json& root);

}  // namespace kav
