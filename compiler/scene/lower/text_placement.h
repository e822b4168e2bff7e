#pragma once
// Text placement: which font file and size a text object uses, where a shaped line lands in
// a box (alignment, vertical centring, clipping) and how a line that is too wide is
// shortened with an ellipsis. Shaping itself is the font subsystem's, reached through
// MeasuringFont.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/draw_item.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/text_measuring.h"

namespace kav {

struct FontPackSet;
class FileReads;

/// The font of a text object: its own `font` when it has the key (whatever the value), else
/// the scene's; its `font_size`, else the scene's `default_font_size` (16 when absent or not
/// a non-negative integer, 1 for 0). Appends "KAVC-RS-LABEL-FONT" for a font that is not a
/// text and the `font_size` range finding above 65535, and gives none then. The font's path
/// resolves from `file` through `reads`.
[[nodiscard]] std::optional<FontChoice> resolve_label_font(const nlohmann::json& root, const nlohmann::json& object,
                                                           std::uint64_t index, const OptionalPath& file,
                                                           const FileReads& reads,
                                                           std::vector<Diagnostic>& diagnostics);

/// A line placed in a box: the ink box after clipping, and the glyphs relative to its
/// top-left corner (all of them, also those outside the clip).
struct PlacedText {
  DrawBox bounds;
  std::vector<MeasuredGlyph> glyphs;
  friend bool operator==(const PlacedText&, const PlacedText&) = default;
};

/// Places `text` in the box (x1, y1)-(x2, y2) with alignment 0 left, 1 center, anything else
/// right, the line from ascent to descent centred vertically. A line whose advance fits the
/// box keeps the ink its outer side bearings put past the left or right edge. Sets `overflow`
/// (never clears it) when ink is cut off; none when nothing draws or nothing is left after
/// clipping.
[[nodiscard]] std::optional<PlacedText> place_text_in_box(const MeasuringFont& font, std::string_view text,
                                                          std::int64_t x1, std::int64_t y1, std::int64_t x2,
                                                          std::int64_t y2, std::uint8_t align, bool& overflow);

/// The longest prefix of `text` (trailing white space removed) that fits `max_width` with a
/// "…" after it; "…" alone when none fits; `text` unchanged when not even "…" fits. Callers
/// ask only for texts wider than their box.
[[nodiscard]] std::string ellipsized_text_run(const MeasuringFont& font, std::string_view text,
                                              std::int32_t max_width);

/// Measuring over the rendered glyph packs of a compile, which must outlive it. A choice
/// without a rendered pack is refused by name.
[[nodiscard]] std::unique_ptr<TextMeasuring> font_pack_measuring(const FontPackSet& packs);

}  // namespace kav
