/*
 * Answers two independent questions about the scene root: its background colour value, and whether
 * that colour may change.
 */
#include "compiler/scene/screen_background.h"

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/support/json_access.h"

namespace kav {

std::uint32_t screen_background_colour(const nlohmann::json& root, std::uint8_t pixel_format) {
  const nlohmann::json* value = json_member(root, "screen_bg");
  if (value == nullptr) return 0;
  auto parsed = parse_color(*value, pixel_format);
  // A failed parse gives the same 0 as a colour whose value is 0.
  return parsed ? parsed->value : 0;
}

bool screen_background_is_dynamic(const nlohmann::json& root) {
  // The marker decides alone, even when screen_bg holds a plain colour.
  if (json_member(root, "__kav_theme_screen_bg") != nullptr) return true;
  const nlohmann::json* value = json_member(root, "screen_bg");
  return value != nullptr && value->is_object();
}

}  // namespace kav
