#pragma once
// The two small option records every compile carries: which draw-list passes
// run, and the runtime slot capacities of the target application.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

/// Whether the runtime accepts `capacity` as a slot capacity: the one check of the range, which
/// the command line's options, the daemon's requests and a compile context's limits all take.
[[nodiscard]] constexpr bool slot_capacity_in_range(std::uint64_t capacity) {
  return capacity >= kSlotCapacityMin && capacity <= kSlotCapacityMax;
}

/// The range as a refusal names it: "1..65535".
[[nodiscard]] std::string slot_capacity_range_text();

/// One runtime slot capacity as the command line and the editor daemon know it. Its default is
/// the SlotLimits member's own (slot_limit_default).
struct SlotLimitRow {
  std::uint32_t SlotLimits::*field;
  std::string_view name;        ///< the member's name: the command line's argument id
  std::string_view option;      ///< the command line's long option, without its dashes
  std::string_view value_name;  ///< the command line's placeholder in help
  std::string_view request;     ///< the daemon's compile option
  std::uint8_t request_order;   ///< where the daemon reads it: the font packs first
  std::string_view meaning;     ///< the command line's help
};

/// The five capacities in the members' order.
inline constexpr std::array<SlotLimitRow, 5> kSlotLimitRows{{
    {&SlotLimits::list_max_slots, "list_max_slots", "list-max-slots", "LIST_MAX_SLOTS", "listMaxSlots", 1,
     "Target recycled-row slot capacity"},
    {&SlotLimits::list_text_slots, "list_text_slots", "list-text-slots", "LIST_TEXT_SLOTS", "listTextSlots", 2,
     "Target dynamic-text slots per recycled row"},
    {&SlotLimits::instance_states_per_slot, "instance_states_per_slot", "instance-states-per-slot",
     "INSTANCE_STATES_PER_SLOT", "instanceStatesPerSlot", 3, "Target state slots per template instance"},
    {&SlotLimits::max_dynamic_image_targets, "max_dynamic_image_targets", "max-dynamic-image-targets",
     "MAX_DYNAMIC_IMAGE_TARGETS", "maxDynamicImageTargets", 4, "Target simultaneous runtime image target limit"},
    {&SlotLimits::max_font_packs, "max_font_packs", "max-font-packs", "MAX_FONT_PACKS", "maxFontPacks", 0,
     "Maximum distinct (font, size) packs in a scene or linked bundle"},
}};

/// The capacity a row stands for when nothing names it.
constexpr std::uint32_t slot_limit_default(const SlotLimitRow& row) { return SlotLimits{}.*row.field; }

// Every default is a capacity the runtime accepts, and the daemon reads each row once.
static_assert([] {
  unsigned orders = 0;
  for (const SlotLimitRow& row : kSlotLimitRows) {
    if (!slot_capacity_in_range(slot_limit_default(row))) return false;
    orders |= 1u << row.request_order;
  }
  return orders == (1u << kSlotLimitRows.size()) - 1;
}());

/// True when every capacity lies in 1..65535.
[[nodiscard]] bool slot_limits_in_range(const SlotLimits& limits);

/// One object with the members in declaration order, in the writer's layout.
void write_pass_options_json(const PassOptions& options, JsonWriter& writer);
void write_slot_limits_json(const SlotLimits& limits, JsonWriter& writer);

/// Strict readers: every member required, unknown and repeated members
/// refused; the array form of the values in declaration order is accepted.
JsonResult<void> read_json_field(JsonIn& in, PassOptions& out);
JsonResult<void> read_json_field(JsonIn& in, SlotLimits& out);

}  // namespace kav
