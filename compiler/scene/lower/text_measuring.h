#pragma once
// What lowering asks of the font subsystem to place a text: a font loaded for measuring that
// shapes one line and gives its vertical metrics. The pipeline hands an implementation over
// the compile's glyph packs; a build or a test without fonts hands the unavailable one, which
// refuses with a message naming what is missing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "compiler/support/result.h"

namespace kav {

/// Which font file at which pixel size (at least 1) a text object uses.
struct FontChoice {
  std::filesystem::path path;
  std::uint16_t pixel_size = 1;
  friend bool operator==(const FontChoice&, const FontChoice&) = default;
};

/// One glyph of a measured line: its glyph index and pen position, relative to the run
/// origin on the baseline, y growing downwards.
struct MeasuredGlyph {
  std::uint16_t glyph = 0;
  std::int16_t x = 0;
  std::int16_t y = 0;
  friend bool operator==(const MeasuredGlyph&, const MeasuredGlyph&) = default;
};

/// The box the ink of a line covers, relative to the run origin; the far sides exclusive.
struct MeasuredInk {
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;
  std::int32_t y2 = 0;
  friend bool operator==(const MeasuredInk&, const MeasuredInk&) = default;
};

struct MeasuredRun {
  std::vector<MeasuredGlyph> glyphs;
  std::optional<MeasuredInk> ink;  ///< none when nothing of the line draws
  std::int32_t advance = 0;
};

/// A font loaded for measuring; borrowed from whoever owns the glyph packs.
class MeasuringFont {
 public:
  virtual ~MeasuringFont() = default;
  [[nodiscard]] virtual MeasuredRun shape(std::string_view line) const = 0;
  [[nodiscard]] virtual std::int32_t ascent() const = 0;   ///< pixels above the baseline
  [[nodiscard]] virtual std::int32_t descent() const = 0;  ///< negative below the baseline
};

class TextMeasuring {
 public:
  virtual ~TextMeasuring() = default;
  /// The measuring font of a choice; an error names what is missing.
  [[nodiscard]] virtual Result<const MeasuringFont*> measuring_font(const FontChoice& choice) const = 0;
};

/// Refuses every font: "text measurement is not available in this build".
[[nodiscard]] const TextMeasuring& unavailable_text_measuring();

}  // namespace kav
