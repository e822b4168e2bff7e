/*
 * Moves the pass switches and slot capacities to and from JSON, and checks the capacities against
 * the accepted range. The writers emit keys by hand in member order, while the readers share
 * read_json_record and differ only in their field tables. Reading checks shape and not range, so
 * SlotLimits read from JSON still need slot_limits_in_range afterwards.
 */
#include "compiler/project/pass_options.h"

#include <nlohmann/json.hpp>

#include "compiler/support/json_record.h"

namespace kav {

std::string slot_capacity_range_text() {
  return std::to_string(kSlotCapacityMin) + ".." + std::to_string(kSlotCapacityMax);
}

bool slot_limits_in_range(const SlotLimits& l) {
  // Walks the capacities through the member pointers in kSlotLimitRows, so a new capacity is
  // checked once it has a row there.
  for (const SlotLimitRow& row : kSlotLimitRows)
    if (!slot_capacity_in_range(l.*row.field)) return false;
  return true;
}

void write_pass_options_json(const PassOptions& o, JsonWriter& w) {
  w.begin_object();
  w.key("occlusion_cull").value(o.occlusion_cull);
  w.key("redundant_fill_cull").value(o.redundant_fill_cull);
  w.key("rect_merge").value(o.rect_merge);
  w.key("static_bake").value(o.static_bake);
  w.end_object();
}

void write_slot_limits_json(const SlotLimits& l, JsonWriter& w) {
  w.begin_object();
  w.key("list_max_slots").value(l.list_max_slots);
  w.key("list_text_slots").value(l.list_text_slots);
  w.key("instance_states_per_slot").value(l.instance_states_per_slot);
  w.key("max_dynamic_image_targets").value(l.max_dynamic_image_targets);
  w.key("max_font_packs").value(l.max_font_packs);
  w.end_object();
}

JsonResult<void> read_json_field(JsonIn& in, PassOptions& out) {
  // Built on the first call and reused by later ones; the entries follow the order of the array
  // form, so [true, true, false, true] turns off rect_merge.
  static const JsonRecord<PassOptions> record = JsonRecord<PassOptions>("struct PassOptions")
      .required("occlusion_cull", &PassOptions::occlusion_cull)
      .required("redundant_fill_cull", &PassOptions::redundant_fill_cull)
      .required("rect_merge", &PassOptions::rect_merge)
      .required("static_bake", &PassOptions::static_bake);
  return read_json_record(in, out, record);
}

JsonResult<void> read_json_field(JsonIn& in, SlotLimits& out) {
  static const JsonRecord<SlotLimits> record = JsonRecord<SlotLimits>("struct SlotLimits")
      .required("list_max_slots", &SlotLimits::list_max_slots)
      .required("list_text_slots", &SlotLimits::list_text_slots)
      .required("instance_states_per_slot", &SlotLimits::instance_states_per_slot)
      .required("max_dynamic_image_targets", &SlotLimits::max_dynamic_image_targets)
      .required("max_font_packs", &SlotLimits::max_font_packs);
  return read_json_record(in, out, record);
}

}  // namespace kav
