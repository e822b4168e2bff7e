#pragma once
// One runtime-creatable template of a scene as lowering leaves it: the one record that the
// templates header and the build manifest both print, so the two never tell a template's
// size, viewport or rows apart.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kav {

enum class TemplateSlotKind : std::uint8_t { Text = 0, Color = 1, Value = 2, Angle = 3, Image = 4 };

struct TemplateSlotHeaderInfo {
  std::string name;
  TemplateSlotKind kind = TemplateSlotKind::Text;
  std::uint16_t slot = 0;
  std::uint16_t box_w = 0;  ///< text slots
  std::uint16_t box_h = 0;
  std::int32_t angle_min = 0;  ///< angle slots, degrees
  std::int32_t angle_max = 0;
};

struct TemplateHeaderInfo {
  std::string name;
  std::uint16_t id = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t max_instances = 1;
  std::int32_t viewport_x = 0;
  std::int32_t viewport_y = 0;
  std::uint16_t viewport_w = 0;
  std::uint16_t viewport_h = 0;
  std::uint16_t row_height = 0;  ///< 0: not a repeater row
  std::optional<std::uint16_t> text_slot;
  std::uint16_t item_count = 0;
  std::vector<TemplateSlotHeaderInfo> slots;
};

}  // namespace kav
