// Painting for the static bake. Every rule here is integer arithmetic fixed to the byte,
// except the rounded-box coverage, sampled at pixel centres in double precision.

#include "compiler/scene/passes/bake_canvas.h"

#include <algorithm>
#include <cmath>

#include "format/common.h"
#include "format/ksb.h"

namespace kav {

namespace {

/// The 4 x 4 ordered-dither thresholds of 565 gradients, by screen position.
constexpr std::uint8_t kBakeDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The ranges depend on the format: 0 to 31, 0 to 63 and 0 to 31 for 565, and 0 to 255 for 888.
// Values of the two scales must not be mixed.
struct BakeChannels {
  int c[3];  ///< red, green, blue in the format's own units
};

// Repeating the top bits in the low ones makes the ends exact: 31 becomes 248 | 7 = 255, and 0
// stays 0.
int bake_widen5(int v) { return (v << 3) | (v >> 2); }
int bake_widen6(int v) { return (v << 2) | (v >> 4); }
// Rounds to the nearest step and undoes the widening: 16 widens to 132, and (132 * 31 + 127) / 255
// is 16 again.
int bake_narrow5(int c) { return (c * 31 + 127) / 255; }
int bake_narrow6(int c) { return (c * 63 + 127) / 255; }

BakeChannels bake_split(bool rgb565, std::uint32_t v) {
  if (rgb565) return {{static_cast<int>(v >> 11 & 0x1F), static_cast<int>(v >> 5 & 0x3F), static_cast<int>(v & 0x1F)}};
  return {{static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF)}};
}

// Nothing is masked here, so a channel above its range would spill into its neighbour.
std::uint32_t bake_join(bool rgb565, const BakeChannels& ch) {
  if (rgb565)
    return static_cast<std::uint32_t>(ch.c[0] << 11 | ch.c[1] << 5 | ch.c[2]);
  return static_cast<std::uint32_t>(ch.c[0] << 16 | ch.c[1] << 8 | ch.c[2]);
}

/// The cells of `box` clipped to the canvas, in screen coordinates.
struct BakeClip {
  // Half-open: x1 and y1 are the first cells outside. Boxes that do not meet give an inverted
  // clip, which empty() reports and over which the paint loops run zero times.
  int x0, y0, x1, y1;
  [[nodiscard]] bool empty() const { return x1 <= x0 || y1 <= y0; }
};

BakeClip bake_clip_to(const BakeCanvas& canvas, DrawBox box) {
  return {std::max<int>(box.x1, canvas.region.x1), std::max<int>(box.y1, canvas.region.y1),
          std::min<int>(box.x2, canvas.region.x2), std::min<int>(box.y2, canvas.region.y2)};
}

// Does no bounds check; the caller must have clipped to the region. With a region starting at (10,
// 20) and 5 wide, pixel (12, 21) is cell 1 * 5 + 2 = 7.
std::uint32_t& bake_cell_at(BakeCanvas& canvas, int x, int y) {
  return canvas.cells[static_cast<std::size_t>(y - canvas.region.y1) * static_cast<std::size_t>(canvas.width()) +
                      static_cast<std::size_t>(x - canvas.region.x1)];
}

void bake_put_blended(BakeCanvas& canvas, int x, int y, std::uint32_t color, std::uint8_t a) {
  if (a == 0) return;
  std::uint32_t& cell = bake_cell_at(canvas, x, y);
  cell = blend_bake_color(canvas.rgb565, color, cell, a);
}

/// One gradient cell: offset `t` of `n` + 1 steps from `start` to `end`.
std::uint32_t bake_gradient_color(bool rgb565, std::uint32_t start, std::uint32_t end, int t, int e, int x, int y) {
  // A box one cell long has no steps, and n would be 0 in the divisions below.
  if (e <= 1) return start;
  // Dividing by the extent less one lets the last cell, t = n, reach the end colour exactly.
  const std::int64_t n = e - 1;
  const BakeChannels a = bake_split(rgb565, start);
  const BakeChannels b = bake_split(rgb565, end);
  BakeChannels out{};
  for (int k = 0; k < 3; ++k) {
    // The channel value scaled by n. It stays non-negative for t from 0 to n, so the divisions
    // below round down.
    const std::int64_t v = static_cast<std::int64_t>(b.c[k] - a.c[k]) * t + n * a.c[k];
    if (!rgb565) {
      // Nearest value: from 0 to 255 over 5 cells, t = 1 gives (255 + 2) / 4 = 64.
      out.c[k] = static_cast<int>((v + n / 2) / n);
    } else {
      // The thresholds become odd 32nds from 1 to 31, compared with the remainder as a fraction of
      // n. From 0 to 31 over 5 cells, t = 1 is 7 remainder 3 of 4, so 12 of the 16 dither
      // positions round up to 8 and the rest keep 7. An exact value has no remainder and is never
      // raised, so a channel cannot pass its maximum.
      const std::int64_t threshold = 2 * kBakeDither[y & 3][x & 3] + 1;
      out.c[k] = static_cast<int>(v / n + ((v % n) * 32 > threshold * n ? 1 : 0));
    }
  }
  return bake_join(rgb565, out);
}

/// Coverage of a rounded box at a pixel centre: 1 inside, less in the corner bands.
double bake_round_box_coverage(double x1, double y1, double x2, double y2, double r, double cx, double cy) {
  // Two corner arcs may not overlap, so the radius stops at half the shorter side.
  r = std::min(r, std::min(x2 - x1, y2 - y1) / 2.0);
  if (r <= 0) return 1.0;
  const bool band_x = cx < x1 + r || cx >= x2 - r;
  const bool band_y = cy < y1 + r || cy >= y2 - r;
  // Outside the corner bands the answer is 1 even for a point beyond the box, so callers must test
  // the box bounds themselves.
  if (!(band_x && band_y)) return 1.0;
  const double ox = cx < x1 + r ? x1 + r : x2 - r;
  const double oy = cy < y1 + r ? y1 + r : y2 - r;
  const double distance = std::hypot(cx - ox, cy - oy);
  // The edge is a ramp one pixel wide centred on the arc: with r = 4, distance 3.5 gives 1, 4
  // gives 0.5 and 4.5 gives 0.
  return std::clamp(r + 0.5 - distance, 0.0, 1.0);
}

// Little-endian and unchecked: the caller must know that both bytes exist.
int bake_read_u16(std::span<const std::uint8_t> bytes, std::size_t at) { return bytes[at] | bytes[at + 1] << 8; }

}  // namespace

BakeCanvas make_bake_canvas(bool rgb565, DrawBox region, std::uint32_t background) {
  BakeCanvas canvas;
  canvas.rgb565 = rgb565;
  canvas.region = region;
  // The region has to be stored before this, since width() and height() read it. An inverted
  // region counts as zero cells.
  const std::size_t cells = static_cast<std::size_t>(std::max(canvas.width(), 0)) *
                            static_cast<std::size_t>(std::max(canvas.height(), 0));
  canvas.cells.assign(cells, background);
  return canvas;
}

std::uint32_t blend_bake_color(bool rgb565, std::uint32_t c, std::uint32_t d, std::uint8_t a) {
  // The two end alphas return a colour untouched, without the trip through 8 bits and back.
  if (a == 255) return c;
  if (a == 0) return d;
  BakeChannels cc = bake_split(rgb565, c);
  BakeChannels dd = bake_split(rgb565, d);
  if (rgb565) {
    cc = {{bake_widen5(cc.c[0]), bake_widen6(cc.c[1]), bake_widen5(cc.c[2])}};
    dd = {{bake_widen5(dd.c[0]), bake_widen6(dd.c[1]), bake_widen5(dd.c[2])}};
  }
  BakeChannels out{};
  // The weights sum to 255, so the result stays in range: 200 over 100 at alpha 128 gives (25600 +
  // 12700 + 127) / 255 = 150.
  for (int k = 0; k < 3; ++k) out.c[k] = (cc.c[k] * a + dd.c[k] * (255 - a) + 127) / 255;
  if (rgb565) out = {{bake_narrow5(out.c[0]), bake_narrow6(out.c[1]), bake_narrow5(out.c[2])}};
  return bake_join(rgb565, out);
}

void paint_bake_fill_rect(BakeCanvas& canvas, DrawBox box, const FillRect& fill) {
  if (fill.opacity == 0) return;
  const BakeClip clip = bake_clip_to(canvas, box);
  // Needed before the row address is taken below, because an empty clip may have no cell to point
  // at.
  if (clip.empty()) return;
  const bool vertical = fill.grad_dir == ksb::grad_dir::vertical;
  const bool horizontal = fill.grad_dir == ksb::grad_dir::horizontal;
  if (!vertical && !horizontal) {
    // One colour: plain stores at full opacity, one blend per cell below it.
    for (int y = clip.y0; y < clip.y1; ++y) {
      std::uint32_t* row = &bake_cell_at(canvas, clip.x0, y);
      if (fill.opacity == 255) {
        std::fill(row, row + (clip.x1 - clip.x0), fill.color);
        continue;
      }
      for (int x = 0; x < clip.x1 - clip.x0; ++x) row[x] = blend_bake_color(canvas.rgb565, fill.color, row[x], fill.opacity);
    }
    return;
  }
  // Offsets are measured from the unclipped box and the dither from screen coordinates, so a
  // canvas that holds only part of the box gets the same colours there as a larger one.
  for (int y = clip.y0; y < clip.y1; ++y)
    for (int x = clip.x0; x < clip.x1; ++x) {
      std::uint32_t color = fill.color;
      if (vertical)
        color = bake_gradient_color(canvas.rgb565, fill.color, fill.grad_color, y - box.y1, box.y2 - box.y1, x, y);
      else if (horizontal)
        color = bake_gradient_color(canvas.rgb565, fill.color, fill.grad_color, x - box.x1, box.x2 - box.x1, x, y);
      bake_put_blended(canvas, x, y, color, fill.opacity);
    }
}

void paint_bake_round_rect(BakeCanvas& canvas, DrawBox box, const FillRoundRect& fill) {
  const BakeClip clip = bake_clip_to(canvas, box);
  if (clip.empty() || fill.opacity == 0) return;
  const double x1 = box.x1, y1 = box.y1, x2 = box.x2, y2 = box.y2;
  const double w = fill.stroke_width;
  const double radius = fill.radius;
  const auto half_side = [](double ax1, double ay1, double ax2, double ay2) {
    return std::min(ax2 - ax1, ay2 - ay1) / 2.0;
  };
  // The outer shape, and the inner one a stroke leaves open.
  double outer_r = std::min(radius, half_side(x1, y1, x2, y2));
  bool stroke = fill.stroke_width != 0;
  double ix1 = 0, iy1 = 0, ix2 = 0, iy2 = 0, inner_r = 0;
  if (stroke) {
    // Here the radius belongs to the outer edge and the hole's corners shrink by the stroke:
    // radius 10 with stroke 3 leaves 7.
    if (fill.stroke_mode == ksb::stroke_mode::inside) {
      ix1 = x1 + w, iy1 = y1 + w, ix2 = x2 - w, iy2 = y2 - w;
      inner_r = std::max(outer_r - w, 0.0);
    } else if (fill.stroke_mode == ksb::stroke_mode::center) {
      // The halves add up to the whole stroke, with the odd pixel on the outer side: width 3 gives
      // a = 2 and b = 1. The radius applies to the line between them, so the outer radius is a
      // more and the inner one b less.
      const double a = (fill.stroke_width + 1) / 2;
      const double b = fill.stroke_width / 2;
      const double mx1 = x1 + a, my1 = y1 + a, mx2 = x2 - a, my2 = y2 - a;
      const bool middle_empty = mx2 <= mx1 || my2 <= my1;
      const double m = fill.radius == 0 || middle_empty ? 0.0 : std::min(radius, half_side(mx1, my1, mx2, my2));
      outer_r = a + m;
      ix1 = mx1 + b, iy1 = my1 + b, ix2 = mx2 - b, iy2 = my2 - b;
      inner_r = std::max(m - b, 0.0);
    } else {
      ix1 = x1 + w, iy1 = y1 + w, ix2 = x2 - w, iy2 = y2 - w;
      const bool inner_empty = ix2 <= ix1 || iy2 <= iy1;
      // In this mode the radius belongs to the hole, and the outer edge adds the stroke: radius 8
      // with stroke 3 gives 11 outside, before the coverage function limits it again.
      inner_r = fill.radius == 0 || inner_empty ? 0.0 : std::min(radius, half_side(ix1, iy1, ix2, iy2));
      outer_r = inner_r + w;
    }
  }
  // A stroke that uses up the box leaves no hole, and the shape is then painted solid.
  const bool inner_present = stroke && ix2 > ix1 && iy2 > iy1;
  for (int y = clip.y0; y < clip.y1; ++y)
    for (int x = clip.x0; x < clip.x1; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      double coverage = bake_round_box_coverage(x1, y1, x2, y2, outer_r, cx, cy);
      // The hole's coverage is subtracted only within its bounds, since the coverage function
      // would report 1 for points beyond them too.
      if (inner_present && cx >= ix1 && cx < ix2 && cy >= iy1 && cy < iy2)
        coverage = std::max(coverage - bake_round_box_coverage(ix1, iy1, ix2, iy2, inner_r, cx, cy), 0.0);
      const int level = static_cast<int>(coverage * 255.0 + 0.5);
      bake_put_blended(canvas, x, y, fill.color, static_cast<std::uint8_t>((level * fill.opacity + 127) / 255));
    }
}

bool paint_bake_glyph_run(BakeCanvas& canvas, DrawBox box, const DrawGlyphRun& run, const BakeSources& sources) {
  if (!sources.has_glyph_pack(run.font_ref)) return false;
  const std::span<const std::uint8_t> pool = sources.glyph_runs();
  const std::size_t at = run.run_off;
  // The offset is compared first because the unsigned subtraction would wrap for a run starting
  // past the pool. The 8 bytes are the run's header, which holds the glyph count at offset 2.
  if (at > pool.size() || pool.size() - at < 8) return false;
  const std::size_t count = static_cast<std::size_t>(bake_read_u16(pool, at + 2));
  // Dividing the space left by the 6-byte entry size avoids multiplying the count: 24 bytes after
  // the header hold at most 4 glyphs.
  if ((pool.size() - at - 8) / 6 < count) return false;
  // Comes after the checks, so an invisible run that does not fit the pool still returns false.
  if (run.opacity == 0 || count == 0) return true;
  const BakeClip clip = bake_clip_to(canvas, box);
  for (std::size_t g = 0; g < count; ++g) {
    const std::size_t entry = at + 8 + 6 * g;
    const auto id = static_cast<std::uint16_t>(bake_read_u16(pool, entry));
    // Glyph offsets are signed and relative to the box corner, so a glyph may start left of or
    // above it; the clip test below cuts off what sticks out.
    const int gx = box.x1 + static_cast<std::int16_t>(bake_read_u16(pool, entry + 2));
    const int gy = box.y1 + static_cast<std::int16_t>(bake_read_u16(pool, entry + 4));
    const std::optional<BakeGlyph> glyph = sources.glyph(run.font_ref, id);
    // A glyph without a bitmap is left out, and the run still counts as painted.
    if (!glyph) continue;
    const std::size_t w = glyph->width;
    if (glyph->coverage.size() / std::max<std::size_t>(w, 1) < glyph->height) continue;  // short bitmap
    for (int row = 0; row < glyph->height; ++row)
      for (int column = 0; column < glyph->width; ++column) {
        const int x = gx + column, y = gy + row;
        if (x < clip.x0 || x >= clip.x1 || y < clip.y0 || y >= clip.y1) continue;
        const int coverage = glyph->coverage[static_cast<std::size_t>(row) * w + static_cast<std::size_t>(column)];
        bake_put_blended(canvas, x, y, run.color, static_cast<std::uint8_t>((coverage * run.opacity + 127) / 255));
      }
  }
  return true;
}

bool blit_image_to_canvas(BakeCanvas& canvas, DrawBox box, const BakeImage& image, std::uint8_t opacity, bool blend) {
  namespace pf = common::pixel_format;
  const std::uint32_t format = image.pixel_format;
  std::size_t bytes_per_pixel = 0;
  bool with_alpha = false;
  // An image is accepted only if its colour channels match the canvas format. Formats with alpha
  // also need blend, as a plain copy would lose the alpha.
  if (canvas.rgb565 && format == pf::rgb565) {
    bytes_per_pixel = 2;
  } else if (canvas.rgb565 && format == pf::rgb565_a8 && blend) {
    bytes_per_pixel = 2;
    with_alpha = true;
  } else if (!canvas.rgb565 && format == pf::rgb888) {
    bytes_per_pixel = 3;
  } else if (!canvas.rgb565 && format == pf::argb8888 && blend) {
    bytes_per_pixel = 4;
    with_alpha = true;
  } else {
    return false;
  }
  // Only blending looks at opacity; a copy stores its pixels whatever the opacity is.
  if (blend && opacity == 0) return true;
  const BakeClip clip = bake_clip_to(canvas, box);
  const std::span<const std::uint8_t> data = image.data;
  for (int y = clip.y0; y < clip.y1; ++y) {
    const std::size_t row = static_cast<std::size_t>(y - box.y1);
    // A box larger than the image is painted only as far as the image reaches, without repeating
    // or scaling.
    if (row >= image.height) break;
    for (int x = clip.x0; x < clip.x1; ++x) {
      const std::size_t column = static_cast<std::size_t>(x - box.x1);
      if (column >= image.width) break;
      const std::size_t at = row * image.stride + column * bytes_per_pixel;
      // Pixels past the stored bytes are not painted: the image's header and data disagree.
      if (at + bytes_per_pixel > data.size()) continue;
      std::uint32_t color = 0;
      int coverage = 255;
      if (bytes_per_pixel == 2) {
        color = static_cast<std::uint32_t>(bake_read_u16(data, at));
        if (with_alpha) {
          // The alpha values form a plane of their own, one byte per pixel with a separate offset
          // and stride. A pixel whose alpha byte lies past the data is skipped.
          const std::size_t alpha_at = image.alpha_offset + row * image.alpha_stride + column;
          if (alpha_at >= data.size()) continue;
          coverage = data[alpha_at];
        }
      } else {
        // Bytes are stored blue, green, red, with alpha fourth if present, and become 0x00RRGGBB.
        color = static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 1]) << 8 | data[at];
        if (with_alpha) coverage = data[at + 3];
      }
      if (!blend) {
        bake_cell_at(canvas, x, y) = color;
        continue;
      }
      const int product = coverage * opacity;
      // Products up to 127 round to alpha 0 and would change nothing; 128 is the first to give 1.
      if (product <= 127) continue;
      bake_put_blended(canvas, x, y, color, static_cast<std::uint8_t>((product + 127) / 255));
    }
  }
  return true;
}

std::vector<std::uint8_t> encode_bake_canvas(const BakeCanvas& canvas, std::uint32_t stride) {
  const std::size_t w = static_cast<std::size_t>(canvas.width());
  const std::size_t h = static_cast<std::size_t>(canvas.height());
  // The stride must cover a full row, 2 or 3 bytes per pixel: 10 pixels need at least 20 or 30.
  // Bytes beyond that stay zero as padding.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(stride) * h, 0);
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* row = out.data() + y * stride;
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint32_t v = canvas.cells[y * w + x];
      if (canvas.rgb565) {
        row[2 * x] = static_cast<std::uint8_t>(v & 0xFF);
        row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8 & 0xFF);
      } else {
        row[3 * x] = static_cast<std::uint8_t>(v & 0xFF);
        row[3 * x + 1] = static_cast<std::uint8_t>(v >> 8 & 0xFF);
        row[3 * x + 2] = static_cast<std::uint8_t>(v >> 16 & 0xFF);
      }
    }
  }
  return out;
}

}  // namespace kav
