// A resize kept up to date as its canvas changes matches a whole resize of the canvas after
// every change, to the byte, whether it keeps the filtered rows or works from whole windows.

#include <gtest/gtest.h>

#include <string>

#include "compiler/image/decoders.h"
#include "compiler/image/image.h"

namespace kav {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t next(std::uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

// Paints `area` of the canvas with noise (some of it transparent).
void paint(DecodedImage& canvas, const CanvasRect& area, std::uint32_t& seed) {
  for (std::uint32_t y = area.y; y < area.y + area.height; ++y)
    for (std::uint32_t x = area.x; x < area.x + area.width; ++x) {
      std::uint8_t* p = canvas.samples.data() + (std::size_t{y} * canvas.width + x) * 4;
      for (int c = 0; c < 4; ++c) p[c] = static_cast<std::uint8_t>(next(seed));
      if (next(seed) % 4 == 0) p[3] = 0;
    }
}

CanvasRect random_rect(std::uint32_t width, std::uint32_t height, std::uint32_t& seed) {
  const std::uint32_t x = next(seed) % width, y = next(seed) % height;
  return CanvasRect{x, y, 1 + next(seed) % (width - x), 1 + next(seed) % (std::min(height - y, 5u))};
}

TEST(CanvasResizer, EveryUpdateEqualsAWholeResize) {
  struct Case {
    std::uint32_t canvas_w, canvas_h, width, height;
    std::uint64_t rows_limit;
    const char* what;
  };
  const Case cases[] = {
      {300, 200, 7, 5, kResizerRowsLimit, "shrunk far: the filtered rows are kept"},
      {120, 80, 119, 81, kResizerRowsLimit, "nearly the same size"},
      {12, 9, 50, 40, kResizerRowsLimit, "grown"},
      {300, 200, 7, 5, 5 * 300 * 16 - 1, "filtered rows past the limit: whole windows"},
      {12, 9, 50, 40, 0, "grown, whole windows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint32_t seed = c.canvas_w * 31 + c.height;
    DecodedImage canvas{c.canvas_w, c.canvas_h, ChannelLayout::Rgba, Bytes(std::size_t{c.canvas_w} * c.canvas_h * 4, 0)};
    CanvasResizer resizer(c.canvas_w, c.canvas_h, c.width, c.height, c.rows_limit);
    DecodedImage out{c.width, c.height, ChannelLayout::Rgba, Bytes(std::size_t{c.width} * c.height * 4, 0)};
    for (int step = 0; step < 12; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      std::vector<CanvasRect> changed;
      if (step == 5) {
        // A whole canvas once in between: the kept rows fall behind and are brought up again.
        changed.push_back(CanvasRect{0, 0, c.canvas_w, c.canvas_h});
      } else {
        for (int n = 0; n < 1 + step % 3; ++n) changed.push_back(random_rect(c.canvas_w, c.canvas_h, seed));
      }
      for (const CanvasRect& area : changed) paint(canvas, area, seed);
      resizer.update(canvas.samples, changed, out);
      ASSERT_EQ(out.samples, resize_lanczos3(canvas, c.width, c.height).samples);
    }
  }
}

TEST(CanvasResizer, AnUnchangedCanvasLeavesTheResultAlone) {
  DecodedImage canvas{30, 20, ChannelLayout::Rgba, Bytes(30 * 20 * 4, 77)};
  CanvasResizer resizer(30, 20, 9, 6);
  DecodedImage out{9, 6, ChannelLayout::Rgba, Bytes(9 * 6 * 4, 0)};
  const CanvasRect whole{0, 0, 30, 20};
  resizer.update(canvas.samples, std::span(&whole, 1), out);
  const Bytes first = out.samples;
  ASSERT_EQ(first, resize_lanczos3(canvas, 9, 6).samples);
  resizer.update(canvas.samples, {}, out);
  const CanvasRect none{4, 4, 0, 3};
  resizer.update(canvas.samples, std::span(&none, 1), out);
  EXPECT_EQ(out.samples, first);
}

}  // namespace
}  // namespace kav
