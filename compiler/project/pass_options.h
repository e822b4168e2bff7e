#pragma once
// The two small option records every compile carries: which draw-list passes
// run, and the runtime slot capacities of the target application.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "compiler/support/json.h"

namespace kav {

class JsonIn;

/// The four draw-list optimisation passes; all on unless switched off.
struct PassOptions {
  bool occlusion_cull = true;
  bool redundant_fill_cull = true;
  bool rect_merge = true;
  bool static_bake = true;

  friend bool operator==(const PassOptions&, const PassOptions&) = default;
};

/// Runtime slot capacities; each must lie in 1..65535 where it is checked.
struct SlotLimits {
  std::uint32_t list_max_slots = 32;
  std::uint32_t list_text_slots = 4;
  std::uint32_t instance_states_per_slot = 8;
  std::uint32_t max_dynamic_image_targets = 32;
  std::uint32_t max_font_packs = 32;

  friend bool operator==(const SlotLimits&, const SlotLimits&) = default;
};

/// Smallest and largest slot capacity the runtime accepts.
inline constexpr std::uint32_t kSlotCapacityMin = 1;
inline constexpr std::uint32_t kSlotCapacityMax = 65535;

/// True when every capacity lies in 1..65535.
[[nodiscard]] bool slot_limits_in_range(const SlotLimits& limits);

/// One object with the members in declaration order, in the writer's layout.
void write_pass_options_json(const PassOptions& options, JsonWriter& writer);
void write_slot_limits_json(const SlotLimits& limits, JsonWriter& writer);

/// The same as value trees (members therefore in name order).
[[nodiscard]] nlohmann::json pass_options_json_value(const PassOptions& options);
[[nodiscard]] nlohmann::json slot_limits_json_value(const SlotLimits& limits);

/// Strict readers: every member required, unknown and repeated members
/// refused; the array form of the values in declaration order is accepted.
JsonResult<void> read_json_field(JsonIn& in, PassOptions& out);
JsonResult<void> read_json_field(JsonIn& in, SlotLimits& out);

}  // namespace kav
