#pragma once
// Text helpers with the exact conventions of the messages and names kavc
// writes: quoted names, Unicode scalar counts, White_Space trimming, ASCII-only
// case mapping, UTF-8 checking and lossy decoding, generated C names. Number
// parsing and formatting live in number.h, included here for convenience.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "compiler/support/number.h"

namespace kav {

/// "…": the character a shortened text ends with, and which every font pack that
/// shortens texts must hold.
inline constexpr char32_t kEllipsisCodePoint = 0x2026;

/// `text` in double quotes for a message: \0 \t \r \n \\ \" escaped; control,
/// format, private-use, unassigned and separator characters (but the space)
/// and grapheme-extending marks as \u{hex} in lower case. Invalid UTF-8 shows
/// as U+FFFD.
[[nodiscard]] std::string quote_name(std::string_view text);

/// `text` with every `from` replaced by `to`, left to right and never overlapping; an empty
/// `from` changes nothing.
[[nodiscard]] std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

/// Number of Unicode scalar values; each invalid UTF-8 sequence counts as one
/// (as it would after lossy decoding).
[[nodiscard]] std::size_t count_scalars(std::string_view text);

/// The scalars of `text`, each invalid UTF-8 sequence as one U+FFFD (so the
/// result has count_scalars(text) elements).
[[nodiscard]] std::u32string decode_scalars(std::string_view text);

/// Unicode White_Space property (what trimming removes).
[[nodiscard]] bool is_white_space(char32_t c);

/// A character a shaper may join with the one before it into a glyph of their own: a
/// combining or spacing mark, a joiner, a conjoining Hangul jamo.
[[nodiscard]] bool joins_previous_character(char32_t c);

/// White_Space trimming; the views borrow `text`'s bytes.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);
[[nodiscard]] std::string_view trim_start_white_space(std::string_view text);
[[nodiscard]] std::string_view trim_end_white_space(std::string_view text);

/// ASCII-only case mapping: every other byte (all of non-ASCII UTF-8) is kept.
[[nodiscard]] constexpr char to_ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
[[nodiscard]] constexpr char to_ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] std::string to_ascii_uppercase(std::string_view text);
[[nodiscard]] std::string to_ascii_lowercase(std::string_view text);
[[nodiscard]] bool eq_ignore_ascii_case(std::string_view a, std::string_view b);

/// 0-9, a-f or A-F.
[[nodiscard]] constexpr bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// An ASCII identifier: a letter or "_", then letters, digits and "_" ("_a1"
/// yes; "", "1a", "a-b" and non-ASCII letters no).
[[nodiscard]] bool is_identifier(std::string_view text);

/// A colour written as text: "#" or "0x" (either case) and 6 or 8 hexadecimal
/// digits, surrounding Unicode white space allowed.
[[nodiscard]] bool is_color_text(std::string_view text);

/// One step of UTF-8 decoding: the scalar and the bytes it took. An invalid
/// sequence gives U+FFFD, `valid` false, and the length of its maximal subpart
/// (the longest prefix of a well-formed sequence, at least one byte).
struct DecodedScalar {
  char32_t scalar = 0;
  std::size_t length = 0;
  bool valid = false;
};
/// Decodes at byte `pos`; `pos` must be below text.size().
[[nodiscard]] DecodedScalar decode_utf8(std::string_view text, std::size_t pos);

/// Appends the UTF-8 form of `c` (surrogates and values past U+10FFFF as U+FFFD).
void append_utf8(std::string& out, char32_t c);

/// Where UTF-8 validation stopped. `error_length` is empty when the text ends
/// inside a sequence that could still be completed.
struct Utf8Error {
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_length;
  /// "invalid utf-8 sequence of N bytes from index I" or
  /// "incomplete utf-8 byte sequence from index I".
  [[nodiscard]] std::string message() const;
  friend bool operator==(const Utf8Error&, const Utf8Error&) = default;
};
[[nodiscard]] std::optional<Utf8Error> find_utf8_error(std::string_view text);
[[nodiscard]] bool is_valid_utf8(std::string_view text);

/// Replaces each maximal invalid subpart with U+FFFD (one per subpart).
[[nodiscard]] std::string utf8_lossy(std::string_view text);

/// Name part of a generated C macro: a-z upper-cased, A-Z and 0-9 kept, every
/// other character (each scalar, not each byte) becomes "_".
[[nodiscard]] std::string upper_c_name(std::string_view name);

/// "KAV_<KIND>_<NAME>" with `kind` as given and `name` through upper_c_name.
[[nodiscard]] std::string c_macro_name(std::string_view kind, std::string_view name);

/// C identifier text: ASCII letters and digits kept, every other character
/// (each scalar) becomes "_".
[[nodiscard]] std::string c_identifier(std::string_view name);

/// True for a non-empty ASCII C identifier: a letter or "_", then letters, digits and "_".
[[nodiscard]] bool is_c_identifier(std::string_view text);

/// "0x" and the value as eight lower-case hexadecimal digits ("0x000000ab"): how CRCs and
/// content identifiers are shown in reports.
[[nodiscard]] std::string hex32_text(std::uint32_t value);

}  // namespace kav
