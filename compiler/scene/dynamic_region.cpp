#include "compiler/scene/dynamic_region.h"

#include <nlohmann/json.hpp>

namespace kav {

nlohmann::json dynamic_region_json(const DynamicRegion& region) {
  // Member by member: a braced list would first be built as arrays of pairs and then copied.
  nlohmann::json out = nlohmann::json::object();
  out["scene_content_id"] = region.scene_content_id;
  out["x1"] = region.x1;
  out["y1"] = region.y1;
  out["x2"] = region.x2;
  out["y2"] = region.y2;
  out["group_ref"] = region.group_ref;
  out["visible_slots"] = region.visible_slots;
  out["width_slot_ref"] = region.width_slot_ref;
  out["width_min"] = region.width_min;
  out["width_max"] = region.width_max;
  out["height_slot_ref"] = region.height_slot_ref;
  out["height_min"] = region.height_min;
  out["height_max"] = region.height_max;
  return out;
}

}  // namespace kav
