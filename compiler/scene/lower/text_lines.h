#pragma once
// Text line layout: how a text is broken into lines that fit an object's box, shortened with
// an ellipsis, aligned and turned into positioned glyphs. Three layouts exist:
//
//   - static lines (unbound text, no wrapping): shaped line strings, one glyph run per line;
//   - wrapped glyphs (text_wrap on): one glyph list for the whole block, lines broken by the
//     per-glyph advances of the pack;
//   - the default text of a runtime-bound label: the glyphs the runtime shows before its first
//     update, laid out the way the runtime lays out its own updates.
//
// Each line is drawn in its visual form, so right-to-left text reads the same in all three.
//
// None of them fails: they report what did not fit instead.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/font/font.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/text_measuring.h"
#include "compiler/scene/lower/text_placement.h"

namespace kav {

/// Alignment codes of a text line: 0 left, 1 center, 2 right.
inline constexpr std::uint8_t kTextAlignLeft = 0;
inline constexpr std::uint8_t kTextAlignCenter = 1;
inline constexpr std::uint8_t kTextAlignRight = 2;

/// Checks the text layout keys of a label or a template text; false after an error: wrapped
/// text in an input field, or custom line spacing or vertical alignment on a text the compiler
/// cannot lay out for good (`text_bound`, wrapped, an input or of dynamic size).
[[nodiscard]] bool parse_text_layout(const nlohmann::json& object, std::uint64_t index, const OptionalPath& file,
                                     bool text_bound, std::vector<Diagnostic>& diagnostics);

/// Every CR LF pair becomes LF, then every remaining CR becomes LF.
[[nodiscard]] std::string normalize_newlines(std::string_view text);

/// The left offset of a line `line_width` wide in a box `box_width` wide; negative when the
/// line is wider than the box.
[[nodiscard]] std::int64_t text_line_offset(std::uint8_t align, std::int64_t box_width, std::int64_t line_width);

/// Greedy word wrap by shaped width: white space collapses, and a word wider than `width`
/// stands alone on its line rather than being split.
[[nodiscard]] std::vector<std::string> wrap_words_to_width(const MeasuringFont& font, std::string_view text,
                                                           std::int64_t width);

struct StaticLines {
  std::vector<std::string> lines;
  std::uint32_t dropped = 0;  ///< lines with text that did not fit below the box
};

/// The lines of an unbound, unwrapped text in a box `width` x `height` with `line_space`
/// pixels between lines. Sets `clipped` (never clears it) when lines were dropped.
[[nodiscard]] StaticLines layout_static_lines(const MeasuringFont& font, std::string_view text, std::int64_t width,
                                              std::int64_t height, bool ellipsis, std::int64_t line_space,
                                              bool& clipped);

/// Whether an unbound, unwrapped text is laid out and placed in a box `width` x `height` without
/// clipping, as a box without custom line spacing or vertical alignment places it.
[[nodiscard]] bool static_text_fits(const MeasuringFont& font, std::string_view text, std::int64_t width,
                                    std::int64_t height, bool ellipsis, std::uint8_t align);

/// The least height of a box `width` wide in which `static_text_fits`; none when no height
/// holds the text, as when one word is wider than the box.
[[nodiscard]] std::optional<std::int64_t> static_text_height(const MeasuringFont& font, std::string_view text,
                                                             std::int64_t width, bool ellipsis, std::uint8_t align);

/// The least width of a box in which `static_text_fits`: at `height` when given, else at some
/// height (`static_text_height` holds it); none when no width does.
[[nodiscard]] std::optional<std::int64_t> static_text_width(const MeasuringFont& font, std::string_view text,
                                                            std::optional<std::int64_t> height, bool ellipsis,
                                                            std::uint8_t align);

/// Where each static line lands: line boxes stacked from the top of the object box with
/// `line_space` between them, shifted down by the vertical alignment ("center", "bottom";
/// anything else is the top), and the line shaped into each. A lone line with "auto" uses the
/// whole object box. Lines without ink give nothing; `clipped` is set when ink leaves its box.
[[nodiscard]] std::vector<PlacedText> place_static_lines(const MeasuringFont& font,
                                                         const std::vector<std::string>& lines, const DrawBox& box,
                                                         std::uint8_t align, std::string_view vertical_align,
                                                         std::int64_t line_space, bool& clipped);

/// A text in a pack as the device draws it. A line of it, its code points in the order they
/// were written, is drawn in its visual form (visual_line): right-to-left letters joined and
/// in visual order, as static text is shaped; its width is the sum of the pack's advances of
/// that form. Lines are broken and shortened in written order, then drawn.
class DrawnText {
 public:
  DrawnText(const RasterizedFontPack& pack, std::string_view text);

  [[nodiscard]] const RasterizedFontPack& pack() const { return pack_; }
  [[nodiscard]] const std::u32string& code_points() const { return code_points_; }
  /// The width of the code points [start, end) drawn as one line.
  [[nodiscard]] std::int64_t width(std::size_t start, std::size_t end) const;
  /// `line`, code points in written order, as drawn.
  [[nodiscard]] std::u32string drawn(std::u32string_view line) const;

 private:
  const RasterizedFontPack& pack_;
  std::u32string code_points_;
  bool right_to_left_ = false;        ///< the text holds right-to-left characters
  std::vector<std::int64_t> prefix_;  ///< without them: the advances summed up to each code point
};

/// One line of the glyph-advance line breaker, over the text's code points.
struct WrapLine {
  std::size_t start = 0;
  std::size_t end = 0;  ///< exclusive
  std::int64_t width = 0;
  bool more = false;      ///< more text follows this line
  bool overwide = false;  ///< one glyph alone is wider than the box
};

/// Where the line breaker stands in a text.
struct WrapCursor {
  std::size_t position = 0;
  bool exhausted = false;
};

/// The next line of `text` at most `width` wide as drawn, breaking at spaces (which are
/// dropped at the break) and inside a word only when it has no space; none once the text is
/// used up.
[[nodiscard]] std::optional<WrapLine> next_wrap_line(const DrawnText& text, std::int64_t width, WrapCursor& cursor);

struct WrappedGlyphs {
  std::vector<PositionedGlyph> glyphs;  ///< relative to the box origin, y the bitmap top
  std::uint32_t dropped = 0;            ///< lines with visible text below the box (when counted)
  bool overflow = false;                ///< a position left 16 bits or the list was full
};

/// The wrapped layout of `text` (newlines already normalised) in a box `width` x `height`.
/// With `count_dropped`, lines that do not fit are counted, and a box lower than one line
/// gives no glyphs but counts every line; without it such a box gives nothing at all.
[[nodiscard]] WrappedGlyphs layout_wrapped_glyphs(const RasterizedFontPack& pack, std::string_view text,
                                                  std::int64_t width, std::int64_t height, std::uint8_t align,
                                                  bool ellipsis, bool count_dropped);

/// The default text of a bound label laid out as the runtime shows it before its first update.
[[nodiscard]] std::vector<PositionedGlyph> wrap_label_text(const RasterizedFontPack& pack, std::string_view text,
                                                           std::int16_t width, std::int16_t height,
                                                           std::uint8_t align, bool ellipsis, bool wrap);

/// What the slot of a bound text is given for `text`, in written order: the lines the layout
/// of wrap_label_text shows, each shortened as it shows it, joined by line feeds. The device
/// draws a slot's text glyph after glyph from the left, so a slot holds each line in its
/// visual form; given whole, a right-to-left paragraph would be one reversed line that the
/// device breaks from its last words. Given its lines, in written order, each one the device
/// draws whole, it shows them top to bottom as the compiled run does. A text without
/// right-to-left characters is returned as it is: the device breaks it as it is written.
[[nodiscard]] std::string slot_text_lines(const RasterizedFontPack& pack, std::string_view text, std::int16_t width,
                                          std::int16_t height, std::uint8_t align, bool ellipsis, bool wrap);

}  // namespace kav
