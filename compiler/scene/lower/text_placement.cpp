// Text placement and truncation over a measuring font, and the font choice of a text object.

#include "compiler/scene/lower/text_placement.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav {

namespace {

using nlohmann::json;

constexpr std::string_view kEllipsisText = "\u2026";

class UnavailableMeasuring final : public TextMeasuring {
 public:
  Result<const MeasuringFont*> measuring_font(const FontChoice& choice) const override {
    return std::unexpected(Error{ErrorKind::Unsupported,
                                 "text measurement is not available in this build (font " +
                                     choice.path.generic_string() + " at " + std::to_string(choice.pixel_size) + "px)",
                                 0});
  }
};

// Halves rounding down, where plain division would round a negative towards zero: -3 gives -((3 +
// 1) / 2) = -2, not -1. Centring needs this when the line is wider than its box.
std::int64_t floor_half(std::int64_t value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

// Clamps instead of wrapping, so a glyph far from the clipped corner stays on its own side of it.
std::int16_t saturate16(std::int64_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, INT16_MIN, INT16_MAX));
}

bool fits16(std::int64_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

}  // namespace

// The function-local static is built on first use and lives until the program ends, so callers may
// keep the reference.
const TextMeasuring& unavailable_text_measuring() {
  static const UnavailableMeasuring measuring;
  return measuring;
}

std::optional<FontChoice> resolve_label_font(const json& root, const json& object, std::uint64_t index,
                                             const OptionalPath& file, const FileReads& reads,
                                             std::vector<Diagnostic>& diagnostics) {
  // Presence of the key decides, not its value: an object with "font": null is refused below even
  // when the scene has a usable font.
  const bool own_font = object.is_object() && object.contains("font");
  const json* font = own_font ? json_member(object, "font") : json_member(root, "font");
  if (font == nullptr || !font->is_string()) {
    diagnostics.push_back(object_diagnostic(
        lower_codes::kLabelFont,
        "label uses text but no font is configured (set scene-level \"font\" or object \"font\")", index,
        object_json_path(index, "font"), "font", file));
    return std::nullopt;
  }
  // The same rule holds for the size. With "font_size": "large" over a scene default of 20, the
  // object's value is chosen, gives no integer, and the 16 below stands.
  const json* size = object.is_object() && object.contains("font_size") ? json_member(object, "font_size")
                                                                       : json_member(root, "default_font_size");
  std::uint64_t pixels = 16;
  if (size != nullptr)
    if (const std::optional<std::uint64_t> value = json_uint64(*size)) pixels = *value;
  // Must come before the cast to 16 bits, which would turn 70000 into 4464.
  if (pixels > 0xFFFF) {
    object_property_range_diagnostic(index, "font_size", diagnostics, file);
    return std::nullopt;
  }
  const std::filesystem::path path = own_font ? object_file_path(reads, object, font->get<std::string>(), file)
                                              : resolve_path_from_base(reads, font->get<std::string>(), file);
  return FontChoice{path, static_cast<std::uint16_t>(std::max<std::uint64_t>(pixels, 1))};
}

std::optional<PlacedText> place_text_in_box(const MeasuringFont& font, std::string_view text, std::int64_t x1,
                                            std::int64_t y1, std::int64_t x2, std::int64_t y2, std::uint8_t align,
                                            bool& overflow) {
  const MeasuredRun run = font.shape(text);
  // Returns before overflow is touched, so a line of spaces wider than its box does not count as
  // cut off.
  if (!run.ink) return std::nullopt;
  const std::int64_t width = x2 - x1;
  // An advance of 30 in a box 20 wide gives 0 for left, -5 for centre and -10 for right; a
  // negative dx starts the line left of the box.
  const std::int64_t dx = align == 0 ? 0 : align == 1 ? floor_half(width - run.advance) : width - run.advance;
  // The line from ascent to descent is centred in the box; division truncates towards zero.
  const std::int64_t dy = ((y2 - y1) + font.ascent() + font.descent()) / 2;
  const std::int64_t ix1 = x1 + run.ink->x1 + dx;
  const std::int64_t iy1 = y1 + run.ink->y1 + dy;
  const std::int64_t ix2 = x1 + run.ink->x2 + dx;
  const std::int64_t iy2 = y1 + run.ink->y2 + dy;
  // A line whose advance fits the box is drawn whole: a side bearing that reaches past an
  // edge (the bar of a "T" left of the pen) is part of the glyph, not a clipped text.
  const bool advance_fits = dx >= 0 && dx + run.advance <= width;
  // Widens the clip limits just far enough to take in the ink; top and bottom get no such
  // allowance.
  const std::int64_t drawn_x1 = advance_fits ? std::min(ix1, x1) : x1;
  const std::int64_t drawn_x2 = advance_fits ? std::max(ix2, x2) : x2;
  // Compared before clipping, so the flag is also set for a line that ends up with no visible
  // part.
  if (ix1 < drawn_x1 || iy1 < y1 || ix2 > drawn_x2 || iy2 > y2) overflow = true;
  const std::int64_t cx1 = std::max(ix1, drawn_x1);
  const std::int64_t cy1 = std::max(iy1, y1);
  const std::int64_t cx2 = std::min(ix2, drawn_x2);
  const std::int64_t cy2 = std::min(iy2, y2);
  if (cx2 <= cx1 || cy2 <= cy1) return std::nullopt;
  // DrawBox holds 16-bit corners. A box that does not fit is dropped rather than clamped, since
  // clamping would move or resize it.
  if (!fits16(cx1) || !fits16(cy1) || !fits16(cx2) || !fits16(cy2)) return std::nullopt;
  PlacedText placed{DrawBox{static_cast<std::int16_t>(cx1), static_cast<std::int16_t>(cy1),
                            static_cast<std::int16_t>(cx2), static_cast<std::int16_t>(cy2)},
                    {}};
  placed.glyphs.reserve(run.glyphs.size());
  // The run origin lies at (x1 + dx, y1 + dy); subtracting the clipped corner makes positions
  // relative to bounds. Where clipping cut ink off the left or top, glyphs get negative offsets
  // that keep them in place.
  for (const MeasuredGlyph& glyph : run.glyphs)
    placed.glyphs.push_back(MeasuredGlyph{glyph.glyph, saturate16((x1 - cx1) + dx + glyph.x),
                                          saturate16((y1 - cy1) + dy + glyph.y)});
  return placed;
}

std::string ellipsized_text_run(const MeasuringFont& font, std::string_view text, std::int32_t max_width) {
  if (max_width < font.shape(kEllipsisText).advance) return std::string(text);
  // Byte offsets where each character ends, so that a prefix of n characters is one slice.
  std::vector<std::size_t> ends;
  // Advances only by the decoded length, so decode_utf8 must report at least one byte for each
  // step.
  for (std::size_t k = 0; k < text.size();) {
    k += decode_utf8(text, k).length;
    ends.push_back(k);
  }
  // Tries the longest prefix first and shapes each candidate whole, ellipsis included, so the
  // width compared is that of the returned string. Empty text has no prefixes and falls through to
  // the lone ellipsis.
  for (std::size_t n = ends.size(); n >= 1; --n) {
    std::string candidate(trim_end_white_space(text.substr(0, ends[n - 1])));
    candidate += kEllipsisText;
    if (font.shape(candidate).advance <= max_width) return candidate;
  }
  return std::string(kEllipsisText);
}

}  // namespace kav
