#pragma once
// The compact working record of one draw command that the draw-list passes and tile binning
// work on instead of the draw items themselves.

#include <cstdint>
#include <span>
#include <vector>

#include "compiler/scene/draw_item.h"

namespace kav {

struct OptCommand {
  std::vector<std::uint32_t> runtime_ancestors;  ///< root first; filled by the caller
  std::int16_t x1 = 0;
  std::int16_t y1 = 0;
  std::int16_t x2 = 0;
  std::int16_t y2 = 0;
  std::uint64_t merge_key = 0;  ///< fill_rect: colour << 32 | opacity; else 0
  /// fill_rect: grad_color << 32 | grad_dir << 8 | value_mode; else 0. Two fills whose
  /// gradients or value modes differ paint differently once joined, so merging compares it too.
  std::uint64_t fill_style = 0;
  std::uint64_t source_index = 0;
  bool opaque = false;
  bool dynamic = false;
  bool mergeable = false;
  bool untiled = false;
  bool moving = false;
  bool background_fill = false;
  std::uint8_t overlay = 0;
  friend bool operator==(const OptCommand&, const OptCommand&) = default;
};

/// The `grad_dir` code (ksb enum) of a fill_rect record, read back from its `fill_style`.
[[nodiscard]] constexpr std::uint32_t opt_command_grad_dir(const OptCommand& record) {
  return static_cast<std::uint32_t>(record.fill_style >> 8 & 0xFF);
}

/// One record per item, in list order, `source_index` counting up from `start`;
/// `background` is the screen background colour (0 without one).
[[nodiscard]] std::vector<OptCommand> opt_command_from_draw_item(std::span<const DrawItem> items,
                                                                 std::uint64_t start, std::uint32_t background);

}  // namespace kav
