#pragma once
// Where a scene object sits once lowered: its absolute bounds with the visibility slots that
// govern it and the runtime ranges of a bounded-dynamic size. Lowering builds it for its
// inspection nodes; code generation writes it as a visibility target and the reports embed
// its JSON form.

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kav {

class JsonWriter;

struct DynamicRegion {
  std::uint32_t scene_content_id = 0;
  std::int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::uint16_t group_ref = 0;
  std::vector<std::uint16_t> visible_slots;
  std::uint16_t width_slot_ref = 0;
  std::int64_t width_min = 0, width_max = 0;
  std::uint16_t height_slot_ref = 0;
  std::int64_t height_min = 0, height_max = 0;
  friend bool operator==(const DynamicRegion&, const DynamicRegion&) = default;
};

/// The region as a JSON object with all thirteen keys, every one always present.
[[nodiscard]] nlohmann::json dynamic_region_json(const DynamicRegion& region);
/// The same object written at the writer's place, for documents that stream their records
/// (the runtime API sidecar writes one per object); dynamic_region_json reads this text back.
void write_dynamic_region(JsonWriter& writer, const DynamicRegion& region);

}  // namespace kav
