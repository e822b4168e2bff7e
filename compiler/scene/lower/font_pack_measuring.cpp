// Measuring over the compile's rendered glyph packs: the font subsystem's shaper behind the
// MeasuringFont interface lowering uses.

#include <map>

#include "compiler/font/font.h"
#include "compiler/scene/lower/text_placement.h"

namespace kav {

namespace {

// Keeps a reference to the pack, so the pack must outlive this object.
class PackMeasuringFont final : public MeasuringFont {
 public:
  explicit PackMeasuringFont(const RasterizedFontPack& pack) : pack_(pack) {}
  MeasuredRun shape(std::string_view line) const override {
    ShapedRun shaped = shape_text_run(pack_, line);
    MeasuredRun run;
    run.advance = shaped.advance;
    run.glyphs.reserve(shaped.glyphs.size());
    for (const PositionedGlyph& glyph : shaped.glyphs) run.glyphs.push_back({glyph.glyph_index, glyph.x, glyph.y});
    // Without ink bounds from the shaper, run.ink stays as MeasuredRun initialises it.
    if (shaped.ink_bounds)
      run.ink = MeasuredInk{shaped.ink_bounds->min_x, shaped.ink_bounds->min_y, shaped.ink_bounds->max_x,
                            shaped.ink_bounds->max_y};
    return run;
  }
  std::int32_t ascent() const override { return pack_.ascent; }
  std::int32_t descent() const override { return pack_.descent; }

 private:
  const RasterizedFontPack& pack_;
};

// Wraps a pack on the first request for its path and size and reuses the wrapper afterwards.
class FontPackMeasuring final : public TextMeasuring {
 public:
  explicit FontPackMeasuring(const FontPackSet& packs) : packs_(packs) {}
  Result<const MeasuringFont*> measuring_font(const FontChoice& choice) const override {
    const FontPackKey key{choice.path, choice.pixel_size};
    // The size must match exactly; no neighbouring size is substituted.
    const auto pack = packs_.packs.find(key);
    if (pack == packs_.packs.end())
      return std::unexpected(Error{ErrorKind::NotFound,
                                   "no glyph pack was rendered for " + choice.path.generic_string() + " at " +
                                       std::to_string(choice.pixel_size) + "px",
                                   0});
    // An existing entry is left alone. Map nodes do not move on insertion, so pointers handed out
    // earlier stay valid as long as this object lives.
    auto [font, added] = fonts_.try_emplace(key, pack->second);
    return &font->second;
  }

 private:
  const FontPackSet& packs_;
  // Mutable because the const lookup fills it.
  mutable std::map<FontPackKey, PackMeasuringFont> fonts_;
};

}  // namespace

// The result refers to packs without copying them, so the set must outlive it.
std::unique_ptr<TextMeasuring> font_pack_measuring(const FontPackSet& packs) {
  return std::make_unique<FontPackMeasuring>(packs);
}

}  // namespace kav
