#include "compiler/checks/object_visuals.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"

namespace kav {

bool object_has_shadow(const nlohmann::json& object) {
  static constexpr std::array<std::string_view, 6> kShadowMembers{
      "shadow_color",    "shadow_opacity", "shadow_offset_x",
      "shadow_offset_y", "shadow_spread",  "shadow_radius"};
  if (!object.is_object()) return false;
  // The object's few members are matched against the six names, not the six looked up.
  for (const auto& member : object.get_ref<const nlohmann::json::object_t&>()) {
    const std::string_view name = member.first;
    if (name.starts_with("shadow_") &&
        std::find(kShadowMembers.begin(), kShadowMembers.end(), name) != kShadowMembers.end())
      return true;
  }
  return false;
}

bool object_has_outline(const nlohmann::json& object) {
  if (!object.is_object() || !json_has_member(object, "outline_color")) return false;
  const nlohmann::json* width = json_member(object, "outline_width");
  if (width == nullptr) return false;
  return json_uint64(*width).value_or(0) > 0;  // a fraction is not an integer width
}

}  // namespace kav
