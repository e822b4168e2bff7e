#pragma once
// Private to compiler/font/: the font library's side of rendering, behind our
// own types. One FontScaler is one face of a font file in memory, at one
// pixel size, with hinting on; it renders glyphs to 8-bit coverage.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kav {

/// One glyph as the scaler rendered it, before the pack's limits apply.
struct ScaledGlyph {
  double advance = 0;      ///< horizontal advance in pixels
  bool oversized = false;  ///< wider or taller than the caller's limit: not rendered
  std::int32_t left = 0;   ///< left of the image relative to the pen
  std::int32_t top = 0;    ///< top of the image above the baseline
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> coverage;  ///< width x height bytes, 0..255; empty when nothing rendered
};

class FontScaler {
 public:
  /// Face 0 of `data`, which must outlive the scaler; none when it is not a font.
  [[nodiscard]] static std::optional<FontScaler> open(std::span<const std::uint8_t> data);
  FontScaler(FontScaler&&) noexcept;
  FontScaler& operator=(FontScaler&&) noexcept;
  ~FontScaler();

  /// Design units per em (0 for fonts without outlines).
  [[nodiscard]] std::uint16_t units_per_em() const;
  /// Ascent and descent in design units as positive distances from the baseline.
  [[nodiscard]] double ascender() const;
  [[nodiscard]] double descender() const;

  /// The glyph the character map gives `c`, 0 when none.
  [[nodiscard]] std::uint32_t glyph_for(char32_t c) const;
  /// Whether the character map in use is a Microsoft symbol map (codes at U+F000 + c).
  [[nodiscard]] bool is_symbol_map() const;

  /// Sets the size that render() uses; size 0 renders empty glyphs.
  void set_pixel_size(std::uint16_t pixel_size);
  /// Renders one glyph, hinted. A glyph whose image would be wider or taller
  /// than `limit` pixels comes back `oversized` without being rendered, so an
  /// absurd size never allocates a huge bitmap. A glyph the library cannot
  /// load comes back empty with advance 0.
  [[nodiscard]] ScaledGlyph render(std::uint32_t glyph_id, std::uint32_t limit);

 private:
  struct Impl;
  explicit FontScaler(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kav
