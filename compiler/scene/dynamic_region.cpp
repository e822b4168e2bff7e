#include "compiler/scene/dynamic_region.h"

#include <nlohmann/json.hpp>

namespace kav {

nlohmann::json dynamic_region_json(const DynamicRegion& region) {
  return nlohmann::json{{"scene_content_id", region.scene_content_id},
                        {"x1", region.x1},
                        {"y1", region.y1},
                        {"x2", region.x2},
                        {"y2", region.y2},
                        {"group_ref", region.group_ref},
                        {"visible_slots", region.visible_slots},
                        {"width_slot_ref", region.width_slot_ref},
                        {"width_min", region.width_min},
                        {"width_max", region.width_max},
                        {"height_slot_ref", region.height_slot_ref},
                        {"height_min", region.height_min},
                        {"height_max", region.height_max}};
}

}  // namespace kav
