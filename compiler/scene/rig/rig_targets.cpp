// Movable ranges for rig targets. A target may be thrown past the screen edge by a joint, so
// its range reaches at least 256 pixels (or twice its own size, or one screen) beyond either
// side; sums saturate so a huge authored size cannot wrap the range around.

#include "compiler/scene/rig/rig_targets.h"

#include <algorithm>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"
#include "compiler/support/number.h"

namespace kav {
namespace {

std::set<std::string, std::less<>> joint_targets(const nlohmann::json& rigs) {
  std::set<std::string, std::less<>> targets;
  for (const auto& [name, rig] : rigs.items()) {
    const nlohmann::json* joints = json_member(rig, "joints");
    if (joints == nullptr || !joints->is_array()) continue;
    for (const nlohmann::json& joint : *joints) {
      const nlohmann::json* target = json_member(joint, "target");
      if (target != nullptr && target->is_string()) targets.insert(target->get<std::string>());
    }
  }
  return targets;
}

/// How far beyond the screen a target may travel along one axis.
std::int64_t travel(const nlohmann::json& object, std::string_view size_key, std::int64_t screen) {
  const nlohmann::json* size = json_member(object, size_key);
  const std::optional<std::int64_t> value = size != nullptr ? json_int64(*size) : std::nullopt;
  std::int64_t extent = value && *value >= 1 ? sat_mul(*value, 2) : 0;
  extent = std::max(extent, screen);
  return extent < 257 ? 256 : extent;
}

void make_movable(nlohmann::json& object, const char* key, std::int64_t extent, std::int64_t screen) {
  auto member = object.find(key);
  if (member != object.end() && member->is_object()) return;
  const std::int64_t value = member != object.end() ? json_int64(*member).value_or(0) : 0;
  object[key] = nlohmann::json{{"default", value},
                               {"min", std::min(value, sat_sub(0, extent))},
                               {"max", std::max(value, sat_add(extent, screen))}};
}

}  // namespace

void scan_rig_targets(nlohmann::json& objects, const nlohmann::json* rigs, std::int64_t screen_w,
                      std::int64_t screen_h) {
  if (rigs == nullptr || !rigs->is_object() || !objects.is_array()) return;
  const auto targets = joint_targets(*rigs);
  if (targets.empty()) return;
  for (nlohmann::json& object : objects) {
    const nlohmann::json* name = json_member(object, "name");
    if (name == nullptr || !name->is_string() || !targets.contains(name->get_ref<const std::string&>())) continue;
    const std::int64_t ex = travel(object, "w", screen_w);
    const std::int64_t ey = travel(object, "h", screen_h);
    make_movable(object, "x", ex, screen_w);
    make_movable(object, "y", ey, screen_h);
    const nlohmann::json* type = json_member(object, "type");
    if (type != nullptr && type->is_string() && type->get_ref<const std::string&>() == "image" &&
        !object.contains("rotation"))
      object["rotation"] = 0;
  }
}

}  // namespace kav
