/*
 * Produces a region's JSON in two forms from one key list: streamed text, and a value tree
 * obtained by parsing that same text. A key added to the writer therefore reaches both.
 */
#include "compiler/scene/dynamic_region.h"

#include <cassert>

#include <nlohmann/json.hpp>

#include "compiler/support/json.h"

namespace kav {

void write_dynamic_region(JsonWriter& writer, const DynamicRegion& region) {
  // Keys in byte order, as a value tree of the region prints them.
  writer.begin_object();
  writer.key("group_ref").value(region.group_ref);
  writer.key("height_max").value(region.height_max);
  writer.key("height_min").value(region.height_min);
  writer.key("height_slot_ref").value(region.height_slot_ref);
  writer.key("scene_content_id").value(region.scene_content_id);
  // The array is written even with no slots, so the key is present as an empty list.
  writer.key("visible_slots").begin_array();
  for (const std::uint16_t slot : region.visible_slots) writer.value(slot);
  writer.end_array();
  writer.key("width_max").value(region.width_max);
  writer.key("width_min").value(region.width_min);
  writer.key("width_slot_ref").value(region.width_slot_ref);
  writer.key("x1").value(region.x1);
  writer.key("x2").value(region.x2);
  writer.key("y1").value(region.y1);
  writer.key("y2").value(region.y2);
  writer.end_object();
}

nlohmann::json dynamic_region_json(const DynamicRegion& region) {
  JsonWriter writer;
  write_dynamic_region(writer, region);
  std::expected<nlohmann::json, JsonError> value = parse_json(writer.text());
  assert(value && "the writer's own text reads back");
  // With NDEBUG the assert vanishes, and a failed parse then yields a null JSON value instead of a
  // dereference of an empty result.
  return value ? std::move(*value) : nlohmann::json();
}

}  // namespace kav
