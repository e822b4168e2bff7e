#pragma once
// The static bake's canvas: one u32 cell per pixel in the target format ("rgb565" in the low
// 16 bits, "rgb888" as 0x00RRGGBB) and the painting of the command kinds the bake takes.
// Painting matches the device's own drawing, channel by channel, so a baked tile shows what
// the commands it replaced would have drawn.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compiler/scene/baked_image.h"
#include "compiler/scene/draw_item.h"

namespace kav {

struct BakeCanvas {
  bool rgb565 = true;  ///< else "rgb888"
  DrawBox region;      ///< the screen pixels the canvas holds
  std::vector<std::uint32_t> cells;
  [[nodiscard]] int width() const { return region.x2 - region.x1; }
  [[nodiscard]] int height() const { return region.y2 - region.y1; }
};

/// A canvas over `region` filled with `background`.
[[nodiscard]] BakeCanvas make_bake_canvas(bool rgb565, DrawBox region, std::uint32_t background);

/// C over D with alpha `a`, per channel with rounding; 565 colours blend at 8 bits per channel.
[[nodiscard]] std::uint32_t blend_bake_color(bool rgb565, std::uint32_t c, std::uint32_t d, std::uint8_t a);

/// Paints one stored image unscaled at `box` (clipped to the box and the canvas): copied, or
/// blended with `opacity` and the image's own alpha. False when the image's pixel format
/// cannot be painted onto this canvas.
[[nodiscard]] bool blit_image_to_canvas(BakeCanvas& canvas, DrawBox box, const BakeImage& image, std::uint8_t opacity,
                                        bool blend);

void paint_bake_fill_rect(BakeCanvas& canvas, DrawBox box, const FillRect& fill);
void paint_bake_round_rect(BakeCanvas& canvas, DrawBox box, const FillRoundRect& fill);
/// False when the run lies outside the pool or its glyph pack is missing.
[[nodiscard]] bool paint_bake_glyph_run(BakeCanvas& canvas, DrawBox box, const DrawGlyphRun& run,
                                        const BakeSources& sources);

/// The canvas encoded row by row into `stride` x height bytes: "rgb565" as two bytes
/// little-endian, "rgb888" as blue, green, red.
[[nodiscard]] std::vector<std::uint8_t> encode_bake_canvas(const BakeCanvas& canvas, std::uint32_t stride);

}  // namespace kav
