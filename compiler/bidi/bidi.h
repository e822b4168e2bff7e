#pragma once
// Right-to-left text prepared at build time. The device draws glyphs left to
// right and knows nothing of writing direction or Arabic letter joining, so
// Arabic letters are replaced here by their contextual presentation forms and
// each line is put into visual order by a compact bidirectional algorithm (one
// paragraph, no explicit embeddings). All functions are pure and never fail:
// invalid UTF-8 reads as U+FFFD, one per maximal invalid sequence.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

/// Character classes of the reordering, in this order.
enum class BidiClass : std::uint8_t { L, R, AL, EN, AN, ES, ET, CS, NSM, WS, ON };

/// The paragraph direction asked for; Auto takes it from the first strong character.
enum class BaseDirection : std::uint8_t { Auto, LeftToRight, RightToLeft };

/// The class of one code point.
[[nodiscard]] BidiClass bidi_class(char32_t c);

/// Whether the text holds a Hebrew, Arabic or other right-to-left code point
/// (or U+200F). ASCII-only text is answered without decoding.
[[nodiscard]] bool contains_rtl_text(std::string_view text);

/// Right-to-left when the first character of class L, R or AL is R or AL;
/// left-to-right when it is L or there is none.
[[nodiscard]] BaseDirection resolve_base_direction(std::string_view text);

/// One line with Arabic joining applied, in visual (left-to-right) order.
[[nodiscard]] std::string shape_rtl_line(std::string_view line, BaseDirection direction);

/// `text` converted line by line (lines split at U+000A, which is kept); an
/// automatic direction is resolved once for the whole text.
[[nodiscard]] std::string shape_rtl_text(std::string_view text, BaseDirection direction);

/// One line as the device draws it, glyph after glyph from the left: a line
/// with right-to-left characters joined and put into visual order in its own
/// automatic direction, any other line unchanged. Static text is shaped from
/// this form and text the runtime shows is laid out from it, so both draw the
/// same glyphs.
[[nodiscard]] std::string visual_line(std::string_view line);

/// Each line of `text` (split at U+000A, which is kept) as visual_line draws
/// it, each in its own direction as a label's lines are.
[[nodiscard]] std::string visual_text(std::string_view text);

/// The code points that showing `text` needs: those of its visual form and,
/// with `expand`, every contextual form of its Arabic letters, the mirrors of
/// its brackets and, when it holds lam and an alef, all eight lam-alef
/// ligatures (the runtime may join letters differently when the text changes).
/// Duplicates are possible; empty for text without right-to-left characters.
[[nodiscard]] std::vector<char32_t> rtl_text_code_points(std::string_view text, bool expand);

}  // namespace kav
