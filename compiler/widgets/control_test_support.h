#pragma once
// Short draw items and bind look-ups for the control widget tests (private to
// compiler/widgets tests).

#include <optional>
#include <string_view>

#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/draw_item.h"
#include "compiler/widgets/widget_test_support.h"

namespace kav::control_test {

inline DrawItem rounded(DrawBox box, std::uint32_t color, std::uint16_t radius, std::uint8_t opacity = 255,
                        std::uint8_t value_mode = 0, std::optional<std::uint16_t> slot = std::nullopt,
                        std::uint16_t stroke = 0) {
  return DrawItem{box, FillRoundRect{color, radius, stroke, opacity, value_mode, 0, slot}};
}

inline DrawItem flat(DrawBox box, std::uint32_t color, std::uint8_t opacity = 255, std::uint8_t value_mode = 0,
                     std::optional<std::uint16_t> slot = std::nullopt, bool opaque = false) {
  return DrawItem{box, FillRect{color, 0, opaque, opacity, value_mode, 0, slot}};
}

inline DrawItem oval(DrawBox box, std::uint32_t color, std::uint16_t stroke = 0, std::uint8_t opacity = 255) {
  return DrawItem{box, FillEllipse{color, stroke, opacity, std::nullopt}};
}

inline DrawItem hand(DrawBox box, std::uint32_t color, std::uint16_t thickness, std::uint16_t angle,
                     std::uint16_t tail, std::uint8_t opacity = 255) {
  return DrawItem{box, DrawNeedle{color, thickness, angle, tail, opacity}};
}

/// The state slot of bind `name`, none when the scene has no such bind.
inline std::optional<std::uint16_t> slot_of(const widget_test::Tables& tables, std::string_view name) {
  const auto found = tables.context.bind_slots.find(name);
  if (found == tables.context.bind_slots.end()) return std::nullopt;
  return found->second;
}

/// The initial value of bind `name`; none without the bind.
inline std::optional<std::int32_t> initial_of(const widget_test::Tables& tables, std::string_view name) {
  const std::optional<std::uint16_t> slot = slot_of(tables, name);
  if (!slot || *slot >= tables.context.slots.size()) return std::nullopt;
  return tables.context.slots[*slot].value;
}

/// The driven commands of bind `name`.
inline std::vector<std::uint32_t> targets_of(const widget_test::Tables& tables, std::string_view name) {
  const auto id = tables.context.bind_ids.find(name);
  if (id == tables.context.bind_ids.end()) return {};
  for (const BindRecord& bind : tables.context.binds)
    if (bind.bind_id == id->second) return bind.targets;
  return {};
}

/// The hit boxes of the behaviour targets, in order.
inline std::vector<Rect16> hit_boxes(const widget_test::Tables& tables) {
  std::vector<Rect16> boxes;
  for (const BehaviorTarget& target : tables.context.behavior_targets) boxes.push_back(target.hit_box);
  return boxes;
}

}  // namespace kav::control_test
