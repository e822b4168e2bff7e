/*
 * Implements the text conventions used for messages and generated names. Functions that care about
 * characters walk the bytes with decode_utf8 and advance by the length it reports, so an invalid
 * sequence is handled as one unit and the walk still moves on. Character classes for quoting and
 * joining come from ICU, while white space uses a fixed table here. Identifier, colour and case
 * helpers look at ASCII only.
 */
#include "compiler/support/text.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <unicode/uchar.h>

namespace kav {

namespace {

// Characters shown as \u{...} inside a quoted name: those that would be
// invisible, ambiguous or would attach to the quote when printed raw.
bool needs_unicode_escape(char32_t c) {
  const auto code = static_cast<UChar32>(c);
  // Tested before the general category because combining marks such as U+0301 belong to a category
  // that the switch would let through.
  if (u_hasBinaryProperty(code, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(code)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    case U_SPACE_SEPARATOR:
      // Only the plain space prints as itself; a no-break space, U+00A0, would look the same and
      // is therefore escaped.
      return c != U' ';
    default:
      return false;
  }
}

void append_hex_escape(std::string& out, char32_t c) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  out += "\\u{";
  // Code points reach 0x10FFFF, six hex digits, so the scan starts at the sixth. Leading zeros are
  // skipped: for U+200B the shift drops from 20 to 12 and "200b" is written. Stopping at shift 0
  // keeps one digit even for zero.
  int shift = 20;
  while (shift > 0 && ((c >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
  out.push_back('}');
}

}  // namespace

bool joins_previous_character(char32_t c) {
  const auto code = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code, UCHAR_GRAPHEME_EXTEND) || u_charType(code) == U_COMBINING_SPACING_MARK) return true;
  if (c == 0x200D) return true;
  // These are the three blocks of conjoining Hangul jamo. Precomposed syllables, U+AC00 to U+D7A3,
  // lie outside them and do not count as joining.
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF);
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  // An empty pattern would be found at every start without moving it forward, and the loop below
  // would never end.
  if (from.empty()) return std::string(text);
  std::string out;
  std::size_t start = 0;
  // The search resumes after the matched text and never looks at what was inserted: replacing "aa"
  // with "b" in "aaa" gives "ba".
  for (std::size_t found; (found = text.find(from, start)) != std::string_view::npos; start = found + from.size()) {
    out.append(text.substr(start, found - start));
    out.append(to);
  }
  out.append(text.substr(start));
  return out;
}

std::string quote_name(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedScalar d = decode_utf8(text, pos);
    pos += d.length;
    switch (d.scalar) {
      case U'\0': out += "\\0"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\\': out += "\\\\"; continue;
      case U'"': out += "\\\""; continue;
      default: break;
    }
    if (needs_unicode_escape(d.scalar)) {
      append_hex_escape(out, d.scalar);
    } else {
      append_utf8(out, d.scalar);
    }
  }
  out.push_back('"');
  return out;
}

namespace {

// The White_Space property: a closed list that Unicode keeps stable.
inline constexpr std::array<std::pair<char32_t, char32_t>, 10> kWhiteSpaceRanges{{
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0},
    {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F},
    {0x205F, 0x205F}, {0x3000, 0x3000},
}};
static_assert([] {
  for (std::size_t i = 1; i < kWhiteSpaceRanges.size(); ++i)
    if (kWhiteSpaceRanges[i].first <= kWhiteSpaceRanges[i - 1].second) return false;
  return true;
}(), "ranges must be sorted and disjoint");

}  // namespace

bool is_white_space(char32_t c) {
  for (const auto& [low, high] : kWhiteSpaceRanges)
    if (c >= low && c <= high) return true;
  return false;
}

std::string_view trim_start_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const DecodedScalar d = decode_utf8(text, pos);
    // An invalid sequence counts as content, so trimming stops in front of it and its bytes are
    // kept.
    if (!d.valid || !is_white_space(d.scalar)) break;
    pos += d.length;
  }
  return text.substr(pos);
}

std::string_view trim_end_white_space(std::string_view text) {
  // An ASCII byte is always a scalar of its own, so a text ending in one that is not white
  // space keeps every byte without being decoded.
  if (!text.empty() && static_cast<unsigned char>(text.back()) < 0x80 &&
      !is_white_space(static_cast<unsigned char>(text.back())))
    return text;
  // The text is decoded forwards and the end moves up after each scalar worth keeping. For "a b"
  // followed by two spaces it becomes 1, then 3, and the inner space survives. A text of white
  // space alone leaves it at 0 and gives an empty view.
  std::size_t keep = 0;  // end of the last scalar that is not white space
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedScalar d = decode_utf8(text, pos);
    pos += d.length;
    if (!d.valid || !is_white_space(d.scalar)) keep = pos;
  }
  return text.substr(0, keep);
}

std::string_view trim_white_space(std::string_view text) {
  return trim_end_white_space(trim_start_white_space(text));
}

std::string to_ascii_uppercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_ascii_upper(c);
  return out;
}

std::string to_ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_ascii_lower(c);
  return out;
}

bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
  // ASCII case mapping never changes the length, so texts of different byte counts cannot match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (to_ascii_lower(a[i]) != to_ascii_lower(b[i])) return false;
  return true;
}

bool is_identifier(std::string_view text) {
  auto head = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (text.empty() || !head(text.front())) return false;
  for (char c : text.substr(1))
    if (!head(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

bool is_color_text(std::string_view text) {
  text = trim_white_space(text);
  if (text.starts_with('#'))
    text.remove_prefix(1);
  else if (text.starts_with("0x") || text.starts_with("0X"))
    text.remove_prefix(2);
  else
    return false;
  // The prefix is gone by now, so only digits are counted: "#12ab34" passes with six, "#fff" fails
  // with three.
  return (text.size() == 6 || text.size() == 8) && std::all_of(text.begin(), text.end(), is_hex_digit);
}

namespace {

bool is_ascii_alphanumeric(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

// One output character per scalar of `name`: kept (after `map`) or "_".
template <typename Map>
std::string map_c_name(std::string_view name, Map map) {
  std::string out;
  // Every scalar takes at least one byte and yields one character, so the byte count is an upper
  // bound for the result.
  out.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    const DecodedScalar d = decode_utf8(name, pos);
    pos += d.length;
    // The range test comes before the cast, so only ASCII values are narrowed to char. A two-byte
    // letter such as "é" gives a single "_", making "é1" into "_1".
    out.push_back(d.valid && is_ascii_alphanumeric(d.scalar) ? map(static_cast<char>(d.scalar))
                                                             : '_');
  }
  return out;
}

}  // namespace

std::string upper_c_name(std::string_view name) {
  return map_c_name(name, [](char c) { return to_ascii_upper(c); });
}

std::string c_macro_name(std::string_view kind, std::string_view name) {
  // Only the name is mapped: kind "font" with name "a-b" gives "KAV_font_A_B", so a caller wanting
  // capitals throughout must pass the kind in capitals.
  std::string out = "KAV_";
  out += kind;
  out.push_back('_');
  out += upper_c_name(name);
  return out;
}

std::string c_identifier(std::string_view name) {
  return map_c_name(name, [](char c) { return c; });
}

std::string hex32_text(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  // All eight digits are written from the top down, keeping leading zeros, unlike
  // append_hex_escape.
  for (int shift = 28; shift >= 0; shift -= 4) text.push_back(kDigits[(value >> shift) & 0xF]);
  return text;
}

bool is_c_identifier(std::string_view text) {
  if (text.empty()) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(text.front())) return false;
  for (char c : text)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

}  // namespace kav
