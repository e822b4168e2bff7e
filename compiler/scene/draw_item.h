#pragma once
// One lowered draw command of a screen. Scene and widget lowering emit them in
// paint order; the draw-list passes reorder, cull, merge, bin and bake them;
// the scene member writer turns each into one command record. The kinds are
// named after the scene member's opcodes and keep their opcode order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace kav {

/// Half-open box in screen pixels: empty when x2 <= x1 or y2 <= y1.
struct DrawBox {
  std::int16_t x1 = 0;
  std::int16_t y1 = 0;
  std::int16_t x2 = 0;
  std::int16_t y2 = 0;
  friend bool operator==(const DrawBox&, const DrawBox&) = default;
};

struct FillRect {
  std::uint32_t color = 0;
  std::uint32_t grad_color = 0;
  bool opaque = false;
  std::uint8_t opacity = 255;
  std::uint8_t value_mode = 0;  ///< non-zero: the size follows the bound value
  std::uint8_t grad_dir = 0;
  std::optional<std::uint16_t> state_slot;
  friend bool operator==(const FillRect&, const FillRect&) = default;
};

struct DrawInstances {
  std::uint32_t paint_after = 0;
  std::uint32_t component_key = 0;
  friend bool operator==(const DrawInstances&, const DrawInstances&) = default;
};

struct FillRoundRect {
  std::uint32_t color = 0;
  std::uint16_t radius = 0;
  std::uint16_t stroke_width = 0;
  std::uint8_t opacity = 255;
  std::uint8_t value_mode = 0;
  std::uint8_t stroke_mode = 0;
  std::optional<std::uint16_t> state_slot;
  friend bool operator==(const FillRoundRect&, const FillRoundRect&) = default;
};

struct FillEllipse {
  std::uint32_t color = 0;
  std::uint16_t stroke_width = 0;
  std::uint8_t opacity = 255;
  std::optional<std::uint16_t> state_slot;
  friend bool operator==(const FillEllipse&, const FillEllipse&) = default;
};

struct DrawLine {
  std::uint32_t color = 0;
  std::uint16_t thickness = 0;
  std::uint8_t diagonal = 0;
  std::uint8_t opacity = 255;
  std::optional<std::uint16_t> state_slot;
  friend bool operator==(const DrawLine&, const DrawLine&) = default;
};

/// An arc gets its state slot when it is made; binding it later does nothing.
struct DrawArc {
  std::uint32_t color = 0;
  std::uint16_t thickness = 0;
  std::uint16_t start_deg = 0;
  std::uint16_t sweep_deg = 0;
  std::uint8_t opacity = 255;
  std::uint8_t value_mode = 0;  ///< 1 on an arc widget's indicator, 0 on its track
  std::optional<std::uint16_t> state_slot;
  friend bool operator==(const DrawArc&, const DrawArc&) = default;
};

struct DrawNeedle {
  std::uint32_t color = 0;
  std::uint16_t thickness = 0;
  std::uint16_t angle_deg = 0;
  std::uint16_t tail_length = 0;
  std::uint8_t opacity = 255;
  friend bool operator==(const DrawNeedle&, const DrawNeedle&) = default;
};

struct ProceduralOptions {
  std::uint8_t strength = 0;
  std::uint8_t depth = 0;
  std::uint8_t spacing = 0;
  std::uint8_t bubbles = 0;
  friend bool operator==(const ProceduralOptions&, const ProceduralOptions&) = default;
};

/// Always state-bound: the slot is given when the item is made.
struct DrawProcedural {
  std::uint32_t color = 0;
  ProceduralOptions procedural_options;
  std::uint16_t phase_slot = 0xFFFF;
  std::uint16_t playing_slot = 0xFFFF;
  std::uint16_t period_ms = 0;
  std::uint8_t kind = 0;  ///< catalog `procedural_kind` code
  std::uint8_t opacity = 255;
  std::uint16_t state_slot = 0;
  friend bool operator==(const DrawProcedural&, const DrawProcedural&) = default;
};

struct DrawGlyphRun {
  std::uint32_t run_off = 0;  ///< byte offset in the screen's glyph-run data
  std::uint32_t color = 0;
  std::uint16_t font_ref = 0;
  std::uint8_t opacity = 255;
  std::optional<std::uint16_t> state_slot;
  friend bool operator==(const DrawGlyphRun&, const DrawGlyphRun&) = default;
};

struct BlitOpaque {
  std::uint16_t res_ref = 0;
  std::optional<std::uint16_t> state_slot;
  friend bool operator==(const BlitOpaque&, const BlitOpaque&) = default;
};

struct BlitAlpha {
  std::uint16_t res_ref = 0;
  std::uint8_t opacity = 255;
  std::uint8_t alpha_mode = 0;
  std::optional<std::uint16_t> state_slot;
  friend bool operator==(const BlitAlpha&, const BlitAlpha&) = default;
};

/// Control-point displacements of a warped image: 4 points (2 x 2) or 9 (3 x 3).
struct ImageWarp {
  std::vector<std::pair<std::int8_t, std::int8_t>> offsets;
  std::optional<std::uint16_t> mask_ref;
  friend bool operator==(const ImageWarp&, const ImageWarp&) = default;
};

struct BlitImageFit {
  std::uint16_t res_ref = 0;
  std::optional<std::uint16_t> scale_slot;
  std::uint16_t min_scale_q8 = 0;
  std::uint16_t max_scale_q8 = 0;
  std::uint8_t fit_mode = 0;
  std::uint8_t position_x = 0;
  std::uint8_t position_y = 0;
  bool vector = false;
  bool tint = false;
  bool vector_opacity = false;
  bool rotation_subdegree = false;
  bool rotation_smooth = false;
  bool rotation_edge_aa = false;
  std::optional<ImageWarp> warp;
  std::optional<std::uint16_t> state_slot;
  friend bool operator==(const BlitImageFit&, const BlitImageFit&) = default;
};

struct DrawStaticTile {
  std::uint16_t res_ref = 0;
  std::int16_t src_x = 0;
  std::int16_t src_y = 0;
  friend bool operator==(const DrawStaticTile&, const DrawStaticTile&) = default;
};

/// The kinds in opcode order; the index of the variant alternative.
enum class DrawKind : std::uint8_t {
  FillRect,
  DrawInstances,
  FillRoundRect,
  FillEllipse,
  DrawLine,
  DrawArc,
  DrawNeedle,
  DrawProcedural,
  DrawGlyphRun,
  BlitOpaque,
  BlitAlpha,
  BlitImageFit,
  DrawStaticTile,
};

using DrawParams = std::variant<FillRect, DrawInstances, FillRoundRect, FillEllipse, DrawLine,
                                DrawArc, DrawNeedle, DrawProcedural, DrawGlyphRun, BlitOpaque,
                                BlitAlpha, BlitImageFit, DrawStaticTile>;

/// One draw command: its box and the fields of its kind. Plain values, so
/// passes move and copy items whole.
struct DrawItem {
  DrawBox box;
  DrawParams params;
  friend bool operator==(const DrawItem&, const DrawItem&) = default;
};

[[nodiscard]] DrawKind draw_item_kind(const DrawItem& item);
[[nodiscard]] DrawBox draw_item_box(const DrawItem& item);
/// False only for a fill_rect or fill_round_rect of opacity 0.
[[nodiscard]] bool draw_item_paints(const DrawItem& item);
/// The item's state slot, when its kind carries one and it is set.
[[nodiscard]] std::optional<std::uint16_t> draw_item_state_slot(const DrawItem& item);
/// Binds item `index` to `slot`. Arcs and procedural items get their slot when
/// made, instances, needles and static tiles never have one: for those, and for
/// an index past the list, nothing changes.
void draw_item_set_state_slot(std::span<DrawItem> items, std::size_t index, std::uint16_t slot);
/// Whether the item's geometry follows its bound value: a fill_rect or
/// fill_round_rect with a value mode, an indicator draw_arc, any draw_procedural.
[[nodiscard]] bool draw_item_follows_value(const DrawItem& item);

}  // namespace kav
