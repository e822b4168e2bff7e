// Shaping one line of text into a glyph run of a rendered pack, and measuring
// it. Runs are computed at build time so that the device needs neither a
// shaper nor a layout engine: each glyph carries its final pixel offset.

#include "compiler/font/font.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <string>

#include "compiler/bidi/bidi.h"
#include "compiler/font/shaping_context.h"
#include "compiler/support/number.h"

namespace kav {
namespace {

// A program fault: the pack was built by rasterize_font_packs and must hold.
[[noreturn]] void broken_pack(const char* what) {
  assert(false && "glyph pack invariant broken");
  static_cast<void>(what);
  std::abort();
}

// Takes the pack's shaping context for the length of one call.
class ExclusiveFont {
 public:
  explicit ExclusiveFont(const LoadedFont& font) : font_(font) {
    if (font_.in_use) broken_pack("a pack was shaped re-entrantly");
    if (!font_.shaper) broken_pack("font data validated at build time");
    font_.in_use = true;
  }
  ~ExclusiveFont() { font_.in_use = false; }
  ExclusiveFont(const ExclusiveFont&) = delete;
  ExclusiveFont& operator=(const ExclusiveFont&) = delete;

  ShapingContext& shaper() const { return *font_.shaper; }

 private:
  const LoadedFont& font_;
};

// Appends the shaper's glyphs to the run, advancing the pen by each rounded
// advance, so a text is exactly as wide as the sum of its glyphs' advances.
void collect_shaped_glyphs(const RasterizedFontPack& pack, std::span<const ShapedGlyph> shaped,
                           std::int64_t& pen, ShapedRun& run) {
  const std::vector<RasterGlyph>& glyphs = *pack.glyphs;
  for (const ShapedGlyph& glyph : shaped) {
    std::uint16_t index = pack.fallback_glyph;
    if (glyph.glyph_id <= 0xFFFF) {
      const auto found = pack.glyph_ids->find(static_cast<std::uint16_t>(glyph.glyph_id));
      if (found != pack.glyph_ids->end()) index = found->second;
    }
    if (index >= glyphs.size()) broken_pack("glyph index out of range");
    const RasterGlyph& g = glyphs[index];
    // Where the glyph stands, which its record may not hold: the run carries it.
    const std::int64_t x = round_to<std::int64_t>(glyph.x_offset) + pen + g.left;
    const std::int64_t y = -static_cast<std::int64_t>(g.top);
    if (g.width != 0 && g.height != 0) {
      const InkBounds box{saturating_cast<std::int32_t>(static_cast<double>(x)),
                          saturating_cast<std::int32_t>(static_cast<double>(y)),
                          saturating_cast<std::int32_t>(static_cast<double>(x + g.width)),
                          saturating_cast<std::int32_t>(static_cast<double>(y + g.height))};
      if (!run.ink_bounds) {
        run.ink_bounds = box;
      } else {
        InkBounds& ink = *run.ink_bounds;
        ink.min_x = std::min(ink.min_x, box.min_x);
        ink.min_y = std::min(ink.min_y, box.min_y);
        ink.max_x = std::max(ink.max_x, box.max_x);
        ink.max_y = std::max(ink.max_y, box.max_y);
      }
    }
    run.glyphs.push_back(PositionedGlyph{
        index, static_cast<std::int16_t>(std::clamp<std::int64_t>(x, -32768, 32767)),
        static_cast<std::int16_t>(std::clamp<std::int64_t>(y, -32768, 32767))});
    pen = sat_add(pen, round_to<std::int64_t>(glyph.advance));
  }
}

}  // namespace

ShapedRun shape_text_run(const RasterizedFontPack& pack, std::string_view text) {
  // Right-to-left text arrives at the shaper already joined and in visual
  // order, and is shaped left to right like any other.
  const std::string visual = visual_line(text);
  ShapedRun run;
  std::int64_t pen = 0;
  {
    ExclusiveFont font(pack.font);
    std::vector<ShapedGlyph> shaped;
    font.shaper().shape(visual, pack.pixel_size, shaped);
    collect_shaped_glyphs(pack, shaped, pen, run);
  }
  run.advance = saturating_cast<std::int32_t>(static_cast<double>(pen));
  return run;
}

}  // namespace kav
