// Text line layout. The static layout measures whole lines through the shaper (so kerning
// and reordering count); the wrapped and default-text layouts sum per-glyph advances of the
// pack's character map, which is what the runtime does when it lays out a changed text, so
// the compiled default and the runtime's own layout agree. All of them break and shorten a
// line in written order and draw it in its visual form, the form the shaper is given.

#include "compiler/scene/lower/text_lines.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/bidi/bidi.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/scene/lower/template_codes.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav {

namespace {

constexpr std::size_t kMaxGlyphsInList = 0xFFFF;

bool text_lines_fits16(std::int64_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

bool text_lines_is_space_byte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

/// The glyph of a code point in the pack, the pack's missing glyph when the map lacks it.
struct PackGlyph {
  std::uint16_t index = 0;
  const RasterGlyph* glyph = nullptr;
};

PackGlyph pack_glyph(const RasterizedFontPack& pack, char32_t c) {
  std::uint16_t index = pack.fallback_glyph;
  if (pack.cmap)
    if (const auto found = pack.cmap->find(static_cast<std::uint32_t>(c)); found != pack.cmap->end())
      index = found->second;
  const RasterGlyph* glyph = pack.glyphs && index < pack.glyphs->size() ? &(*pack.glyphs)[index] : nullptr;
  return {index, glyph};
}

// The pen's whole step: the glyph record's byte may hold less, and such a glyph is refused
// in the texts the device lays out by its records.
std::int64_t pen_step(const PackGlyph& g) { return g.glyph ? g.glyph->pen_advance : 0; }

std::int64_t pack_advance(const RasterizedFontPack& pack, char32_t c) { return pen_step(pack_glyph(pack, c)); }

bool has_bitmap(const PackGlyph& g) { return g.glyph && g.glyph->width > 0 && g.glyph->height > 0; }

std::optional<std::int64_t> mapped_advance(const RasterizedFontPack& pack, char32_t c) {
  if (!pack.cmap || !pack.cmap->contains(static_cast<std::uint32_t>(c))) return std::nullopt;
  return pack_advance(pack, c);
}

std::int64_t advance_sum(const RasterizedFontPack& pack, std::u32string_view line) {
  std::int64_t width = 0;
  for (const char32_t c : line) width += pack_advance(pack, c);
  return width;
}

std::string encode_scalars(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) append_utf8(out, c);
  return out;
}

/// The line [start, end) of `text` shortened so that it and an ellipsis after it fit `width`,
/// with the ellipsis; none when the pack has no ellipsis or the ellipsis alone is wider than
/// the box.
std::optional<std::u32string> ellipsized_line(const DrawnText& text, std::size_t start, std::size_t end,
                                              std::int64_t width) {
  const std::optional<std::int64_t> ellipsis = mapped_advance(text.pack(), kEllipsisCodePoint);
  if (!ellipsis || *ellipsis > width) return std::nullopt;
  std::size_t cut = start;
  while (cut < end && text.width(start, cut + 1) + *ellipsis <= width) ++cut;
  std::u32string line = text.code_points().substr(start, cut - start);
  line.push_back(kEllipsisCodePoint);
  return line;
}

std::int64_t shaped_line_width(const MeasuringFont& font, std::string_view text) { return font.shape(text).advance; }

/// A line of the wrapped layout as it is shown, its code points in written order: shortened
/// with an ellipsis when it is the last that fits and more text follows, or when one glyph
/// alone is wider than the box.
std::u32string shown_wrap_line(const DrawnText& text, const WrapLine& line, std::int64_t width, bool ellipsis,
                               bool last) {
  if (ellipsis && ((line.more && last) || (!line.more && line.overwide)))
    if (std::optional<std::u32string> cut = ellipsized_line(text, line.start, line.end, width)) return *cut;
  return text.code_points().substr(line.start, line.end - line.start);
}

/// The whole text on one line as a default text shows it, shortened with an ellipsis when
/// it asks for one and is wider than the box.
std::u32string shown_single_line(const DrawnText& text, std::int64_t width, bool ellipsis) {
  const std::size_t end = text.code_points().size();
  if (ellipsis && text.width(0, end) > width)
    if (std::optional<std::u32string> cut = ellipsized_line(text, 0, end, width)) return *cut;
  return text.code_points();
}

}  // namespace

bool parse_text_layout(const nlohmann::json& object, std::uint64_t index, const OptionalPath& file, bool text_bound,
                       std::vector<Diagnostic>& diagnostics) {
  const auto finding = [&](const DiagnosticCode& code, std::string message, std::string_view property) {
    diagnostics.push_back(
        object_diagnostic(code, std::move(message), index, object_json_path(index, property), property, file));
  };
  const bool wrap = json_field_is_true(object, "text_wrap");
  const bool input = json_field_is_true(object, "input");
  if (wrap && input) {
    finding(lower_codes::kTextWrapInput, "text_wrap is not supported for input fields", "text_wrap");
    return false;
  }
  std::optional<std::string_view> custom;
  if (const nlohmann::json* space = json_member(object, "text_line_space");
      space && space->is_number_integer() && space->get<std::int64_t>() != 0)
    custom = "text_line_space";
  else if (const std::string* valign = json_field_str_ptr(object, "text_vertical_align"); valign && *valign != "auto")
    custom = "text_vertical_align";
  if (!custom) return true;
  const bool dynamic_size = dynamic_default_value(object, "w") || dynamic_default_value(object, "h");
  if (!text_bound && !wrap && !input && !dynamic_size) return true;
  finding(lower_codes::kTextStaticLayout,
          "custom line spacing and vertical alignment require unbound scene text with fixed w/h, text_wrap disabled "
          "and input disabled",
          *custom);
  return false;
}

std::string normalize_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::int64_t text_line_offset(std::uint8_t align, std::int64_t box_width, std::int64_t line_width) {
  const std::int64_t slack = box_width - line_width;
  switch (align) {
    case kTextAlignCenter:
      return slack >= 0 ? slack / 2 : -((-slack + 1) / 2);
    case kTextAlignRight:
      return slack;
    default:
      return 0;
  }
}

std::vector<std::string> wrap_words_to_width(const MeasuringFont& font, std::string_view text, std::int64_t width) {
  std::vector<std::string> lines;
  std::string current;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text_lines_is_space_byte(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !text_lines_is_space_byte(text[i])) ++i;
    if (start == i) break;
    const std::string_view word = text.substr(start, i - start);
    if (current.empty()) {
      current = word;
      continue;
    }
    std::string candidate = current + ' ' + std::string(word);
    if (shaped_line_width(font, candidate) <= width) {
      current = std::move(candidate);
    } else {
      lines.push_back(std::move(current));
      current = word;
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

StaticLines layout_static_lines(const MeasuringFont& font, std::string_view raw_text, std::int64_t width,
                                std::int64_t height, bool ellipsis, std::int64_t line_space, bool& clipped) {
  const std::string text = normalize_newlines(raw_text);
  const std::int64_t lh = std::max<std::int64_t>(font.ascent() - font.descent(), 1);
  const std::int64_t s = std::clamp<std::int64_t>(line_space, 0, 4096);
  const std::int64_t fit = std::max<std::int64_t>(0, (height + s) / (lh + s));
  auto single = [&](std::string_view line) {
    if (ellipsis && shaped_line_width(font, line) > width)
      return ellipsized_text_run(font, line, static_cast<std::int32_t>(std::min<std::int64_t>(width, INT32_MAX)));
    return std::string(line);
  };
  StaticLines out;
  if (text.find('\n') != std::string::npos) {
    std::size_t start = 0;
    while (true) {
      const std::size_t end = text.find('\n', start);
      const std::string_view segment =
          std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (fit >= 2) {
        if (shaped_line_width(font, segment) <= width) {
          out.lines.emplace_back(segment);
        } else {
          std::vector<std::string> pieces = wrap_words_to_width(font, segment, width);
          if (pieces.empty()) out.lines.emplace_back();
          for (std::string& piece : pieces) out.lines.push_back(std::move(piece));
        }
      } else {
        out.lines.push_back(single(segment));
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  } else if (fit < 2 || shaped_line_width(font, text) <= width) {
    out.lines.push_back(single(text));
  } else {
    out.lines = wrap_words_to_width(font, text, width);
  }
  const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(fit, 1));
  if (out.lines.size() > keep) {
    for (std::size_t i = keep; i < out.lines.size(); ++i)
      if (!out.lines[i].empty()) ++out.dropped;
    out.lines.resize(keep);
  }
  if (out.dropped > 0) clipped = true;
  return out;
}

namespace {

/// The least size in [1, most] that `holds`, when a larger size never fails what a smaller one
/// held: found by halving. `most` itself must hold.
template <typename Holds>
std::int64_t least_size_that_holds(std::int64_t most, const Holds& holds) {
  std::int64_t low = 1;
  std::int64_t high = most;
  while (low < high) {
    const std::int64_t middle = low + (high - low) / 2;
    if (holds(middle))
      high = middle;
    else
      low = middle + 1;
  }
  return low;
}

}  // namespace

bool static_text_fits(const MeasuringFont& font, std::string_view text, std::int64_t width, std::int64_t height,
                      bool ellipsis, std::uint8_t align) {
  const auto clamp16 = [](std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, 0, INT16_MAX)); };
  bool clipped = false;
  const StaticLines laid = layout_static_lines(font, text, width, height, ellipsis, 0, clipped);
  (void)place_static_lines(font, laid.lines, DrawBox{0, 0, clamp16(width), clamp16(height)}, align, "auto", 0, clipped);
  return !clipped;
}

std::optional<std::int64_t> static_text_height(const MeasuringFont& font, std::string_view text, std::int64_t width,
                                               bool ellipsis, std::uint8_t align) {
  const std::int64_t lh = std::max<std::int64_t>(font.ascent() - font.descent(), 1);
  // The most lines the text is broken into (the layout breaks it only where two lines fit):
  // a box of that many whole lines holds it, or no box does.
  bool ignored = false;
  const auto most = static_cast<std::int64_t>(
      std::max<std::size_t>(layout_static_lines(font, text, width, INT16_MAX, ellipsis, 0, ignored).lines.size(), 1));
  const std::int64_t tallest = std::min<std::int64_t>(most * lh, INT16_MAX);
  const auto holds = [&](std::int64_t height) { return static_text_fits(font, text, width, height, ellipsis, align); };
  if (!holds(tallest)) return std::nullopt;
  // A taller box never clips what a shorter one held.
  return least_size_that_holds(tallest, holds);
}

std::optional<std::int64_t> static_text_width(const MeasuringFont& font, std::string_view text,
                                              std::optional<std::int64_t> height, bool ellipsis, std::uint8_t align) {
  const auto holds = [&](std::int64_t width) {
    return height ? static_text_fits(font, text, width, *height, ellipsis, align)
                  : static_text_height(font, text, width, ellipsis, align).has_value();
  };
  if (!holds(INT16_MAX)) return std::nullopt;
  // A wider box never clips what a narrower one held.
  return least_size_that_holds(INT16_MAX, holds);
}

std::vector<PlacedText> place_static_lines(const MeasuringFont& font, const std::vector<std::string>& lines,
                                           const DrawBox& box, std::uint8_t align, std::string_view vertical_align,
                                           std::int64_t line_space, bool& clipped) {
  const std::int64_t lh = std::max<std::int64_t>(font.ascent() - font.descent(), 1);
  const std::int64_t s = std::clamp<std::int64_t>(line_space, 0, 4096);
  const auto n = static_cast<std::int64_t>(lines.size());
  const std::int64_t h = std::int64_t{box.y2} - box.y1;
  std::int64_t slack = h - (std::max<std::int64_t>(n - 1, 0) * s + n * lh);
  if (slack < 1) slack = 0;
  std::int64_t shift = 0;
  if (vertical_align == "center") shift = slack / 2;
  if (vertical_align == "bottom") shift = slack;
  const bool whole_box = n == 1 && (vertical_align == "auto" || vertical_align.empty());
  std::vector<PlacedText> placed;
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t top = box.y1;
    std::int64_t bottom = box.y2;
    if (!whole_box) {
      top = box.y1 + shift + i * (lh + s);
      bottom = std::min<std::int64_t>(top + lh, box.y2);
    }
    std::optional<PlacedText> line = place_text_in_box(font, lines[static_cast<std::size_t>(i)], box.x1, top,
                                                       box.x2, bottom, align, clipped);
    if (line) placed.push_back(std::move(*line));
  }
  return placed;
}

DrawnText::DrawnText(const RasterizedFontPack& pack, std::string_view text)
    : pack_(pack), code_points_(decode_scalars(text)), right_to_left_(contains_rtl_text(text)) {
  if (right_to_left_) return;
  prefix_.reserve(code_points_.size() + 1);
  prefix_.push_back(0);
  for (const char32_t c : code_points_) prefix_.push_back(prefix_.back() + pack_advance(pack_, c));
}

std::int64_t DrawnText::width(std::size_t start, std::size_t end) const {
  if (!right_to_left_) return prefix_[end] - prefix_[start];
  return advance_sum(pack_, drawn(std::u32string_view(code_points_).substr(start, end - start)));
}

std::u32string DrawnText::drawn(std::u32string_view line) const {
  if (!right_to_left_) return std::u32string(line);
  return decode_scalars(visual_line(encode_scalars(line)));
}

std::optional<WrapLine> next_wrap_line(const DrawnText& text, std::int64_t width, WrapCursor& cursor) {
  if (cursor.exhausted) return std::nullopt;
  const std::u32string& code_points = text.code_points();
  const std::size_t start = cursor.position;
  WrapLine line{start, start, 0, false, false};
  std::optional<std::size_t> break_end;
  std::int64_t break_width = 0;
  std::size_t break_next = start;
  for (std::size_t i = start;; ++i) {
    if (i >= code_points.size()) {
      line.end = code_points.size();
      cursor.exhausted = true;
      return line;
    }
    const char32_t c = code_points[i];
    if (c == U'\n') {
      line.end = i;
      line.more = true;
      cursor.position = i + 1;
      return line;
    }
    const std::int64_t next = text.width(start, i + 1);
    if (c == U' ') {
      if (line.width > 0) {
        break_end = i;
        break_width = line.width;
        break_next = i + 1;
      }
      line.width = next;
      continue;
    }
    if (line.width > 0 && next > width) {
      line.more = true;
      if (break_end) {
        line.end = *break_end;
        line.width = break_width;
        cursor.position = break_next;
      } else {
        line.end = i;
        cursor.position = i;
      }
      return line;
    }
    line.width = next;
    if (text.width(i, i + 1) > width) line.overwide = true;
  }
}

WrappedGlyphs layout_wrapped_glyphs(const RasterizedFontPack& pack, std::string_view text, std::int64_t width,
                                    std::int64_t height, std::uint8_t align, bool ellipsis, bool count_dropped) {
  WrappedGlyphs out;
  const std::int64_t ascent = pack.ascent;
  const std::int64_t lh = ascent - pack.descent;
  if (lh <= 0 || ascent < pack.descent || (!count_dropped && height < lh)) return out;
  const std::int64_t fit = std::max<std::int64_t>(height / lh, 0);
  const DrawnText drawn_text(pack, text);
  const std::u32string& code_points = drawn_text.code_points();
  WrapCursor cursor;
  for (std::int64_t i = 0; i < fit; ++i) {
    const std::optional<WrapLine> line = next_wrap_line(drawn_text, width, cursor);
    if (!line) break;
    const std::u32string drawn = drawn_text.drawn(shown_wrap_line(drawn_text, *line, width, ellipsis, i == fit - 1));
    const std::int64_t offset = text_line_offset(align, width, advance_sum(pack, drawn));
    std::int64_t pen = 0;
    for (const char32_t c : drawn) {
      const PackGlyph g = pack_glyph(pack, c);
      if (c != U' ' && has_bitmap(g)) {
        const std::int64_t x = offset + pen + g.glyph->left;
        const std::int64_t y = i * lh + ascent - g.glyph->top;
        if (!text_lines_fits16(x) || !text_lines_fits16(y) || out.glyphs.size() >= kMaxGlyphsInList) {
          out.overflow = true;
          return out;
        }
        out.glyphs.push_back({g.index, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)});
      }
      pen += pen_step(g);
    }
  }
  if (count_dropped)
    while (const std::optional<WrapLine> rest = next_wrap_line(drawn_text, width, cursor))
      if (std::any_of(code_points.begin() + static_cast<std::ptrdiff_t>(rest->start),
                      code_points.begin() + static_cast<std::ptrdiff_t>(rest->end),
                      [](char32_t c) { return !is_unicode_white_space(c); }))
        ++out.dropped;
  return out;
}

namespace {

using LineRange = std::pair<std::size_t, std::size_t>;  ///< code points [first, second) of a text

/// The lines of a default text in a box `width` wide that holds `fit` lines, two or more:
/// broken at line feeds and, once a line grows wider than the box, at its last space (which
/// is dropped) or before the character that overflows when it has none; as many as fit.
std::vector<LineRange> default_text_lines(const DrawnText& text, std::int64_t width, std::int64_t fit) {
  const std::u32string& code_points = text.code_points();
  std::vector<LineRange> lines;
  const auto next_line_fits = [&] { return static_cast<std::int64_t>(lines.size()) + 2 <= fit; };
  std::size_t line_start = 0;
  constexpr std::size_t kNoSpace = std::u32string::npos;
  std::size_t last_space = kNoSpace;  // the line's last space
  for (std::size_t i = 0; i < code_points.size(); ++i) {
    const char32_t c = code_points[i];
    if (c == U'\n') {
      const bool more = next_line_fits();
      lines.emplace_back(line_start, i);
      if (!more) return lines;
      line_start = i + 1;
      last_space = kNoSpace;
      continue;
    }
    if (c == U' ') {
      last_space = i;
      continue;
    }
    if (i == line_start || text.width(line_start, i + 1) <= width) continue;
    if (!next_line_fits()) {
      lines.emplace_back(line_start, i);
      return lines;
    }
    if (last_space != kNoSpace) {
      // The word after the space moves to the new line whole.
      lines.emplace_back(line_start, last_space);
      i = last_space;
      line_start = i + 1;
      last_space = kNoSpace;
      continue;
    }
    lines.emplace_back(line_start, i);
    line_start = i;
  }
  lines.emplace_back(line_start, code_points.size());
  return lines;
}

/// Whether a default text that is not wrapped is laid out in top-aligned lines (else on one
/// line): left-aligned, without an ellipsis, in a box two lines high.
bool default_text_in_lines(const RasterizedFontPack& pack, std::int16_t height, std::uint8_t align, bool ellipsis) {
  const std::int64_t lh = std::max<std::int64_t>(std::int64_t{pack.ascent} - pack.descent, 1);
  return !ellipsis && align == kTextAlignLeft && 2 * lh <= height;
}

}  // namespace

std::vector<PositionedGlyph> wrap_label_text(const RasterizedFontPack& pack, std::string_view raw_text,
                                             std::int16_t width, std::int16_t height, std::uint8_t align,
                                             bool ellipsis, bool wrap) {
  const std::string text = normalize_newlines(raw_text);
  if (wrap) return layout_wrapped_glyphs(pack, text, width, height, align, ellipsis, false).glyphs;
  const std::int64_t ascent = pack.ascent;
  const std::int64_t descent = pack.descent;
  const std::int64_t lh = std::max<std::int64_t>(ascent - descent, 1);
  const DrawnText drawn_text(pack, text);
  const std::u32string& code_points = drawn_text.code_points();
  std::vector<PositionedGlyph> glyphs;
  auto clamp16 = [](std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX));
  };
  if (default_text_in_lines(pack, height, align, ellipsis)) {
    // Top-aligned lines, as many as fit.
    const std::int64_t fit = (height + descent - ascent) / lh + 1;
    std::int64_t baseline = ascent;
    for (const auto& [start, end] : default_text_lines(drawn_text, width, fit)) {
      std::int64_t pen = 0;
      for (const char32_t c : drawn_text.drawn(std::u32string_view(code_points).substr(start, end - start))) {
        const PackGlyph g = pack_glyph(pack, c);
        if (c != U' ' && has_bitmap(g) && glyphs.size() < kMaxGlyphsInList)
          glyphs.push_back({g.index, clamp16(pen + g.glyph->left), clamp16(baseline - g.glyph->top)});
        pen += pen_step(g);
      }
      baseline += lh;
    }
    return glyphs;
  }
  const std::u32string drawn = drawn_text.drawn(shown_single_line(drawn_text, width, ellipsis));
  const std::int64_t offset = text_line_offset(align, width, advance_sum(pack, drawn));
  const std::int64_t baseline = (height + ascent + descent) / 2;
  std::int64_t pen = 0;
  for (const char32_t c : drawn) {
    const PackGlyph g = pack_glyph(pack, c);
    if (has_bitmap(g)) {
      const std::int64_t x = offset + pen + g.glyph->left;
      const std::int64_t y = baseline - g.glyph->top;
      if (!text_lines_fits16(x) || !text_lines_fits16(y) || glyphs.size() >= kMaxGlyphsInList) break;
      glyphs.push_back({g.index, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)});
    }
    pen += pen_step(g);
  }
  return glyphs;
}

std::string slot_text_lines(const RasterizedFontPack& pack, std::string_view raw_text, std::int16_t width,
                            std::int16_t height, std::uint8_t align, bool ellipsis, bool wrap) {
  std::string text = normalize_newlines(raw_text);
  // The device breaks a text it draws as written where the compiled layout breaks it.
  if (!contains_rtl_text(text)) return text;
  const DrawnText drawn_text(pack, text);
  std::vector<std::u32string> lines;
  if (wrap) {
    // A shortened last line ends the text the device is given, as it ends what it shows.
    const std::int64_t lh = std::int64_t{pack.ascent} - pack.descent;
    const std::int64_t fit = ellipsis && lh > 0 ? std::max<std::int64_t>(height / lh, 0)
                                                : std::numeric_limits<std::int64_t>::max();
    WrapCursor cursor;
    for (std::int64_t i = 0; i < fit; ++i) {
      const std::optional<WrapLine> line = next_wrap_line(drawn_text, width, cursor);
      if (!line) break;
      lines.push_back(shown_wrap_line(drawn_text, *line, width, ellipsis, i == fit - 1));
    }
  } else if (default_text_in_lines(pack, height, align, ellipsis)) {
    for (const auto& [start, end] :
         default_text_lines(drawn_text, width, std::numeric_limits<std::int64_t>::max()))
      lines.push_back(drawn_text.code_points().substr(start, end - start));
  } else {
    lines.push_back(shown_single_line(drawn_text, width, ellipsis));
  }
  std::u32string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined.push_back(U'\n');
    joined += lines[i];
  }
  return encode_scalars(joined);
}

}  // namespace kav
