#pragma once
// Private to compiler/font/: the shaper's side of a loaded font, behind our
// own types. A ShapingContext holds the font library's face, font and a
// reusable buffer for one font file; it shapes one text at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/font/font.h"

namespace kav {

/// One glyph as the shaper placed it, in pixels at the requested size.
struct ShapedGlyph {
  std::uint32_t glyph_id = 0;  ///< the font's own glyph id
  double x_offset = 0;
  double advance = 0;
};

class ShapingContext {
 public:
  /// A context over `data`, which it keeps alive.
  explicit ShapingContext(std::shared_ptr<const SharedFileBuffer> data);
  ~ShapingContext();
  ShapingContext(const ShapingContext&) = delete;
  ShapingContext& operator=(const ShapingContext&) = delete;

  /// Shapes `text` left to right at `pixel_size` with the ligature features
  /// off (the pack renders no ligature glyph), in the shaper's default script
  /// guess; `out` receives the glyphs in the order the shaper delivers them.
  void shape(std::string_view text, std::uint16_t pixel_size, std::vector<ShapedGlyph>& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// A fresh context over the font file of a loaded font.
[[nodiscard]] std::unique_ptr<ShapingContext, ShapingContextDeleter> make_shaping_context(
    std::shared_ptr<const SharedFileBuffer> data);

}  // namespace kav
