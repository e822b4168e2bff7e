/*
 * Reads JSON from a borrowed text through one moving index, either into values or past them.
 * parse_value builds a tree by recursion: enter_container takes the opening bracket, next_element
 * or read_key with object_colon step through the contents, and end_array or end_object takes the
 * closing one. skip_value walks arrays and objects with a stack of its own and builds nothing.
 * Functions start at the index their caller left and stop just behind what they consumed, so the
 * order of calls is the grammar. The first failure goes straight back to the caller, its line and
 * column worked out from the index at that moment.
 */
#include "compiler/support/json_cursor.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/text.h"

namespace kav {

namespace {

constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kOutOfRange = "number out of range";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";

// Takes an int so that a result of peek(), kEnd included, can be tested directly; the digit loops
// below need no end check of their own.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A byte that is no hex digit gives -1, which hex_escape turns into an error.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The unsigned parameter matters: a UTF-8 byte such as 0xC3 held in a signed char would be
// negative and pass for a control character.
bool is_string_special(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

// Whether a decimal number text (digits, '.', exponent, no sign) that
// std::from_chars refused as out of range is too large rather than too
// small. Only values beyond about 1e308 or below about 1e-324 get here, so
// the order of magnitude decides: the position of the first non-zero digit
// relative to the decimal point, plus the exponent.
bool is_overflow(std::string_view digits) {
  long long int_digits = 0;  // significant digits before the point
  long long leading_fraction_zeros = 0;
  bool seen_nonzero = false;
  bool in_fraction = false;
  std::size_t i = 0;
  for (; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c == '.') {
      in_fraction = true;
      continue;
    }
    if (c == 'e' || c == 'E') break;
    if (!in_fraction) {
      // Leading zeros of the integer part carry no magnitude: "007" counts one digit, "100" counts
      // three.
      if (seen_nonzero || c != '0') ++int_digits;
    } else if (!seen_nonzero && c == '0') {
      ++leading_fraction_zeros;
    }
    if (c != '0') seen_nonzero = true;
  }
  long long exponent = 0;
  if (i < digits.size()) {
    ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
    for (; i < digits.size(); ++i) {
      // The cap keeps the multiplication within long long however many digits follow. Exponents
      // beyond 32 bits do not get this far from parse_number, which settles them itself.
      exponent = std::min(exponent * 10 + (digits[i] - '0'), 1'000'000'000'000LL);
    }
    if (negative) exponent = -exponent;
  }
  // "1e400" has one integer digit, so 1 + 400 = 401 and it is too large. "0.001e-400" has no
  // integer digit and two zeros after the point, so -400 - 2 = -402 and it is too small.
  const long long magnitude = int_digits > 0 ? int_digits + exponent : exponent - leading_fraction_zeros;
  return magnitude > 0;
}

}  // namespace

// Returns the next byte without consuming it, or kEnd, so callers can branch on it and still
// report it with peek_error.
int JsonCursor::skip_whitespace() {
  while (index_ < text_.size()) {
    const char c = text_[index_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
    ++index_;
  }
  return peek();
}

namespace {

JsonError positioned(std::string_view text, std::size_t index, std::string description,
                     JsonErrorCategory category) {
  const std::string_view before = text.substr(0, index);
  const std::size_t last_feed = before.rfind('\n');
  const std::size_t line_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
  const auto feeds = static_cast<std::uint64_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  return JsonError{std::move(description), feeds + 1, index - line_start, true, category};
}

}  // namespace

// Reports the index as it stands. After a byte was consumed, the column is that byte's own,
// counted from 1.
JsonError JsonCursor::error(std::string description, JsonErrorCategory category) const {
  return positioned(text_, index_, std::move(description), category);
}

// Reports a byte that was looked at but not consumed, by counting it in. The cap matters at the
// end of the text, where there is no further byte to count.
JsonError JsonCursor::peek_error(std::string description, JsonErrorCategory category) const {
  return positioned(text_, std::min(text_.size(), index_ + 1), std::move(description), category);
}

// Gives a place to an error made without one, using the current index. An error that already has a
// place keeps it, so the position found closest to the problem survives on the way up.
JsonError JsonCursor::place(JsonError e) const {
  if (e.has_position) return e;
  return error(std::move(e.description), e.category);
}

// Matches what is left of a literal whose first letter the caller has consumed. The mismatching
// byte is consumed too, so "nulx" fails at column 4, on the x. What follows the literal is not
// looked at: in "nullx" the x is left for the next call to refuse.
JsonResult<void> JsonCursor::parse_ident(std::string_view rest) {
  for (const char expected : rest) {
    if (index_ >= text_.size()) return std::unexpected(error(std::string(kJsonEofValue), JsonErrorCategory::Eof));
    const char got = text_[index_++];
    if (got != expected) return std::unexpected(error("expected ident"));
  }
  return {};
}

// Expects the index on the 'e'. The exponent's value is not handed back, since the conversion
// reads it from the text again; callers learn only its sign and whether it outgrew 32 bits. In
// that case the index stops behind the offending digit and the caller must consume the rest.
JsonResult<void> JsonCursor::scan_exponent(bool& overflowed, bool& exponent_positive) {
  eat();  // 'e' or 'E'
  exponent_positive = true;
  if (peek() == '+') {
    eat();
  } else if (peek() == '-') {
    eat();
    exponent_positive = false;
  }
  if (index_ >= text_.size()) return std::unexpected(error(std::string(kJsonEofValue), JsonErrorCategory::Eof));
  const char first = text_[index_++];
  if (!is_digit(first)) return std::unexpected(error(std::string(kInvalidNumber)));
  // The exponent is kept as a signed 32-bit count; one that outgrows it
  // ends the number at that digit.
  std::int32_t exponent = first - '0';
  overflowed = false;
  while (is_digit(peek())) {
    eat();
    const int digit = text_[index_ - 1] - '0';
    const std::int32_t limit = std::numeric_limits<std::int32_t>::max();
    // Tested before multiplying, because signed overflow is undefined. The limit is 2147483647, so
    // with 214748364 read so far a 7 still fits and an 8 does not.
    if (exponent >= limit / 10 && (exponent > limit / 10 || digit > limit % 10)) {
      overflowed = true;
      return {};
    }
    exponent = exponent * 10 + digit;
  }
  return {};
}

// Expects the index on '-' or a digit. The form is checked byte by byte while an integer value is
// gathered alongside; only a number with a fraction, an exponent or too many digits is converted
// from its text at the end.
JsonResult<JsonNumber> JsonCursor::parse_number() {
  bool positive = true;
  if (peek() == '-') {
    eat();
    positive = false;
  }
  // The sign stays out of the text converted later: is_overflow expects none, and the sign is put
  // back on the result.
  const std::size_t digits_start = index_;
  if (index_ >= text_.size()) return std::unexpected(error(std::string(kJsonEofValue), JsonErrorCategory::Eof));
  const char first = text_[index_++];
  std::uint64_t significand = 0;
  bool integer_overflow = false;
  // Whether some digit before the exponent is not zero. It matters only for a huge exponent, where
  // "0e9999999999" is still zero but "1e9999999999" is out of range.
  bool nonzero = false;
  if (first == '0') {
    // A zero may not be followed by another digit, so "01" is refused at the 1.
    if (is_digit(peek())) return std::unexpected(peek_error(std::string(kInvalidNumber)));
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    nonzero = true;
    while (is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(text_[index_] - '0');
      const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
      // The limit is 18446744073709551615: after 1844674407370955161 a 5 still fits and a 6 does
      // not. From then on the significand is frozen, while the loop goes on consuming digits so
      // that the whole text can be converted as a double.
      if (!integer_overflow && significand >= limit / 10 && (significand > limit / 10 || digit > limit % 10)) {
        integer_overflow = true;
      }
      if (!integer_overflow) significand = significand * 10 + digit;
      eat();
    }
  } else {
    return std::unexpected(error(std::string(kInvalidNumber)));
  }

  bool is_float = integer_overflow;
  if (peek() == '.') {
    is_float = true;
    eat();
    bool any_digit = false;
    while (is_digit(peek())) {
      if (text_[index_] != '0') nonzero = true;
      eat();
      any_digit = true;
    }
    if (!any_digit) {
      if (peek() == kEnd) return std::unexpected(peek_error(std::string(kJsonEofValue), JsonErrorCategory::Eof));
      return std::unexpected(peek_error(std::string(kInvalidNumber)));
    }
  }
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    bool overflowed = false;
    bool exponent_positive = true;
    if (auto scanned = scan_exponent(overflowed, exponent_positive); !scanned) {
      return std::unexpected(std::move(scanned.error()));
    }
    // Settled without a conversion, from the exponent's sign and the digits alone:
    // "-5e-9999999999" becomes -0.0.
    if (overflowed) {
      // A huge exponent: an error for a non-zero number growing without
      // bound, otherwise the value underflows to zero of the sign.
      if (nonzero && exponent_positive) return std::unexpected(error(std::string(kOutOfRange)));
      while (is_digit(peek())) eat();
      JsonNumber zero;
      zero.kind = JsonNumber::Kind::Float;
      zero.float_value = positive ? 0.0 : -0.0;
      return zero;
    }
  }

  JsonNumber number;
  if (!is_float) {
    if (positive) {
      number.kind = JsonNumber::Kind::Unsigned;
      number.unsigned_value = significand;
      return number;
    }
    // -0 keeps its sign as a double; negatives beyond the signed range
    // become doubles too.
    if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
      number.kind = JsonNumber::Kind::Signed;
      // 2^63 has no positive counterpart in a signed 64-bit integer, so -9223372036854775808
      // cannot be made by negating and is named directly.
      number.signed_value = significand == (std::uint64_t{1} << 63)
                                ? std::numeric_limits<std::int64_t>::min()
                                : -static_cast<std::int64_t>(significand);
      return number;
    }
    number.kind = JsonNumber::Kind::Float;
    // The conversion comes before the minus because an integer zero has no sign to keep: 0 becomes
    // 0.0 and then -0.0.
    number.float_value = -static_cast<double>(significand);
    return number;
  }

  const std::string_view lexeme = text_.substr(digits_start, index_ - digits_start);
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
  (void)ptr;
  // from_chars reports too large and too small with the same code and leaves `value` untouched, so
  // the text has to tell which it was. Too small is no error and reads as zero.
  if (ec == std::errc::result_out_of_range) {
    if (is_overflow(lexeme)) return std::unexpected(error(std::string(kOutOfRange)));
    value = 0.0;
  } else if (ec != std::errc{}) {
    assert(false && "the number text was checked before conversion");
    return std::unexpected(error(std::string(kInvalidNumber)));
  }
  if (std::isinf(value)) return std::unexpected(error(std::string(kOutOfRange)));
  number.kind = JsonNumber::Kind::Float;
  number.float_value = positive ? value : -value;
  return number;
}

// Converts the text to float directly, because going through the double would round twice.
// "1.00000005960464477539062500001" lies just above the midpoint between 1 and the next float and
// must round up, but as a double it lands on the midpoint and would then fall back to 1. Integers
// that fit 64 bits are rounded once from their exact value.
JsonResult<float> JsonCursor::parse_number_as_float() {
  const std::size_t start = index_;
  auto number = parse_number();
  if (!number) return std::unexpected(std::move(number.error()));
  switch (number->kind) {
    case JsonNumber::Kind::Unsigned:
      return static_cast<float>(number->unsigned_value);
    case JsonNumber::Kind::Signed:
      return static_cast<float>(number->signed_value);
    case JsonNumber::Kind::Float:
      break;
  }
  std::string_view lexeme = text_.substr(start, index_ - start);
  const bool negative = !lexeme.empty() && lexeme.front() == '-';
  if (negative) lexeme.remove_prefix(1);
  // Covers written zeros, values too small for a double and the huge exponents parse_number
  // settled itself. The sign comes from the text.
  if (number->float_value == 0.0) return negative ? -0.0f : 0.0f;
  float value = 0.0f;
  const auto [ptr, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
  (void)ptr;
  // The float range is narrower, so numbers that passed as doubles can fail here: "1e39" has
  // magnitude 40 and is out of range, while "1e-50" has magnitude -49 and becomes zero.
  if (ec == std::errc::result_out_of_range) {
    if (is_overflow(lexeme)) return std::unexpected(error(std::string(kOutOfRange)));
    value = 0.0f;
  }
  if (std::isinf(value)) return std::unexpected(error(std::string(kOutOfRange)));
  return negative ? -value : value;
}

JsonResult<std::uint16_t> JsonCursor::hex_escape() {
  if (text_.size() - index_ < 4) {
    // With fewer than four bytes left the error is the end of the text, placed there, whatever
    // those bytes are.
    index_ = text_.size();
    return std::unexpected(error(std::string(kEofString), JsonErrorCategory::Eof));
  }
  std::uint16_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(text_[index_++]);
    if (digit < 0) return std::unexpected(error(std::string(kInvalidEscape)));
    value = static_cast<std::uint16_t>((value << 4) | digit);
  }
  return value;
}

// Decodes one escape, with the index just behind the backslash. The character goes into `out`; the
// number returned on success is 0 and carries nothing.
JsonResult<std::uint32_t> JsonCursor::parse_escape(std::string& out) {
  if (index_ >= text_.size()) return std::unexpected(error(std::string(kEofString), JsonErrorCategory::Eof));
  const char c = text_[index_++];
  switch (c) {
    case '"': out.push_back('"'); return 0;
    case '\\': out.push_back('\\'); return 0;
    case '/': out.push_back('/'); return 0;
    case 'b': out.push_back('\b'); return 0;
    case 'f': out.push_back('\f'); return 0;
    case 'n': out.push_back('\n'); return 0;
    case 'r': out.push_back('\r'); return 0;
    case 't': out.push_back('\t'); return 0;
    case 'u': break;
    default: return std::unexpected(error(std::string(kInvalidEscape)));
  }
  auto first = hex_escape();
  if (!first) return std::unexpected(std::move(first.error()));
  const std::uint16_t high = *first;
  // DC00 to DFFF is the second half of a surrogate pair and cannot come first.
  if (high >= 0xDC00 && high <= 0xDFFF) {
    return std::unexpected(error("lone leading surrogate in hex escape"));
  }
  if (high < 0xD800 || high > 0xDBFF) {
    append_utf8(out, static_cast<char32_t>(high));
    return 0;
  }
  // A leading surrogate must be followed by an escaped trailing one.
  for (const char expected : {'\\', 'u'}) {
    if (index_ >= text_.size()) return std::unexpected(error(std::string(kEofString), JsonErrorCategory::Eof));
    if (text_[index_++] != expected) return std::unexpected(error("unexpected end of hex escape"));
  }
  auto second = hex_escape();
  if (!second) return std::unexpected(std::move(second.error()));
  const std::uint16_t low = *second;
  if (low < 0xDC00 || low > 0xDFFF) return std::unexpected(error("lone leading surrogate in hex escape"));
  append_utf8(out, static_cast<char32_t>(((high - 0xD800u) << 10 | (low - 0xDC00u)) + 0x10000u));
  return 0;
}

JsonResult<std::string> JsonCursor::parse_string() {
  std::string out;
  if (auto read = read_string(out); !read) return std::unexpected(std::move(read.error()));
  return out;
}

// Expects the index on the opening quote and replaces whatever `out` held, so a caller can reuse
// one string. Raw runs between escapes are copied whole rather than byte by byte. On failure `out`
// may hold part of the text.
JsonResult<void> JsonCursor::read_string(std::string& out) {
  eat();  // the opening quote
  out.clear();
  // Start of the raw run not yet copied; it moves behind each escape, whose decoded form
  // parse_escape has already appended.
  std::size_t segment = index_;
  // Member names and most texts are ASCII and need no UTF-8 check. An escape only ever adds
  // valid UTF-8, so the raw bytes alone decide whether the check runs.
  unsigned char seen = 0;
  while (true) {
    while (index_ < text_.size() && !is_string_special(static_cast<unsigned char>(text_[index_])))
      seen |= static_cast<unsigned char>(text_[index_++]);
    if (index_ >= text_.size()) return std::unexpected(error(std::string(kEofString), JsonErrorCategory::Eof));
    const char c = text_[index_];
    out.append(text_.substr(segment, index_ - segment));
    // Consumed before it is judged, so that the error for a control character points at that
    // character.
    ++index_;
    if (c == '"') break;
    if (c != '\\') return std::unexpected(error(std::string(kControlCharacter)));
    if (auto escaped = parse_escape(out); !escaped) return std::unexpected(std::move(escaped.error()));
    segment = index_;
  }
  // Checked once over the finished text, so the error is placed at the closing quote and not at
  // the bad byte.
  if (seen >= 0x80 && !is_valid_utf8(out)) return std::unexpected(error("invalid unicode code point"));
  return {};
}

// Refuses the container that would use up the last level, so a count of 2 admits one more and
// refuses the one inside it. This bounds the recursion of parse_value. On refusal the count is put
// back and the bracket stays unconsumed.
JsonResult<void> JsonCursor::enter_container() {
  if (--remaining_depth_ == 0) {
    ++remaining_depth_;
    return std::unexpected(peek_error("recursion limit exceeded"));
  }
  eat();
  return {};
}

// True means an element should start at the index; false means `]` is next, left there for
// end_array. `first` must be true for a new array and is cleared here.
JsonResult<bool> JsonCursor::next_element(bool& first) {
  int c = skip_whitespace();
  if (c == ']') return false;
  // A comma before the first element is not taken as a separator: for "[,1]" this returns true and
  // parse_value then refuses the comma with "expected value".
  if (c == ',' && !first) {
    eat();
    c = skip_whitespace();
  } else if (c == kEnd) {
    return std::unexpected(peek_error(std::string(kEofList), JsonErrorCategory::Eof));
  } else if (first) {
    first = false;
  } else {
    return std::unexpected(peek_error("expected `,` or `]`"));
  }
  // Reached only after a comma was consumed, since a `]` without one has returned above.
  if (c == ']') return std::unexpected(peek_error("trailing comma"));
  if (c == kEnd) return std::unexpected(peek_error(std::string(kJsonEofValue), JsonErrorCategory::Eof));
  return true;
}

// read_key for callers that want an owned key; an empty optional means the object has ended, which
// differs from a present but empty key.
JsonResult<std::optional<std::string>> JsonCursor::next_key(bool& first) {
  std::string key;
  auto more = read_key(first, key);
  if (!more) return std::unexpected(std::move(more.error()));
  if (!*more) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(key));
}

// The object's counterpart of next_element. On true `key` is filled and the index is behind its
// closing quote, so object_colon must come next; on false the `}` is left for end_object.
JsonResult<bool> JsonCursor::read_key(bool& first, std::string& key) {
  int c = skip_whitespace();
  if (c == '}') return false;
  if (c == ',' && !first) {
    eat();
    c = skip_whitespace();
  } else if (c == kEnd) {
    return std::unexpected(peek_error(std::string(kEofObject), JsonErrorCategory::Eof));
  } else if (first) {
    first = false;
  } else {
    return std::unexpected(peek_error("expected `,` or `}`"));
  }
  if (c == '"') {
    if (auto read = read_string(key); !read) return std::unexpected(std::move(read.error()));
    return true;
  }
  if (c == '}') return std::unexpected(peek_error("trailing comma"));
  if (c == kEnd) return std::unexpected(peek_error(std::string(kJsonEofValue), JsonErrorCategory::Eof));
  return std::unexpected(peek_error("key must be a string"));
}

JsonResult<void> JsonCursor::object_colon() {
  const int c = skip_whitespace();
  if (c == ':') {
    eat();
    return {};
  }
  if (c == kEnd) return std::unexpected(peek_error(std::string(kEofObject), JsonErrorCategory::Eof));
  return std::unexpected(peek_error("expected `:`"));
}

// After next_element returned false the bracket is known to be there. The other branches answer a
// caller that stops early: with two elements taken from "[1,2,3]", the comma is consumed and the 3
// is reported as trailing characters.
JsonResult<void> JsonCursor::end_array() {
  const int c = skip_whitespace();
  if (c == ']') {
    eat();
    return {};
  }
  if (c == ',') {
    eat();
    if (skip_whitespace() == ']') return std::unexpected(peek_error("trailing comma"));
    return std::unexpected(peek_error("trailing characters"));
  }
  if (c == kEnd) return std::unexpected(peek_error(std::string(kEofList), JsonErrorCategory::Eof));
  return std::unexpected(peek_error("trailing characters"));
}

JsonResult<void> JsonCursor::end_object() {
  const int c = skip_whitespace();
  if (c == '}') {
    eat();
    return {};
  }
  if (c == ',') return std::unexpected(peek_error("trailing comma"));
  if (c == kEnd) return std::unexpected(peek_error(std::string(kEofObject), JsonErrorCategory::Eof));
  return std::unexpected(peek_error("trailing characters"));
}

// Call this after the value when it has to be the whole text: anything but white space behind it
// is an error.
JsonResult<void> JsonCursor::finish() {
  if (skip_whitespace() != kEnd) return std::unexpected(peek_error("trailing characters"));
  return {};
}

// Reads the value at the index and recurses for elements and members. It does not look behind the
// value; that is left to the enclosing container or to finish.
JsonResult<nlohmann::json> JsonCursor::parse_value() {
  const int c = skip_whitespace();
  switch (c) {
    case kEnd:
      return std::unexpected(peek_error(std::string(kJsonEofValue), JsonErrorCategory::Eof));
    case 'n':
      eat();
      if (auto ok = parse_ident("ull"); !ok) return std::unexpected(std::move(ok.error()));
      return nlohmann::json(nullptr);
    case 't':
      eat();
      if (auto ok = parse_ident("rue"); !ok) return std::unexpected(std::move(ok.error()));
      return nlohmann::json(true);
    case 'f':
      eat();
      if (auto ok = parse_ident("alse"); !ok) return std::unexpected(std::move(ok.error()));
      return nlohmann::json(false);
    case '"': {
      // Read straight into the value's own string.
      nlohmann::json text(nlohmann::json::value_t::string);
      if (auto read = read_string(text.get_ref<std::string&>()); !read) return std::unexpected(std::move(read.error()));
      return text;
    }
    case '[': {
      if (auto ok = enter_container(); !ok) return std::unexpected(std::move(ok.error()));
      nlohmann::json array = nlohmann::json::array();
      bool first = true;
      while (true) {
        auto more = next_element(first);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        auto element = parse_value();
        if (!element) return std::unexpected(std::move(element.error()));
        array.push_back(std::move(*element));
      }
      leave_container();
      if (auto ok = end_array(); !ok) return std::unexpected(std::move(ok.error()));
      return array;
    }
    case '{': {
      if (auto ok = enter_container(); !ok) return std::unexpected(std::move(ok.error()));
      nlohmann::json object = nlohmann::json::object();
      auto& members = object.get_ref<nlohmann::json::object_t&>();
      bool first = true;
      // One buffer serves all keys of this object. Its content may be moved into the map below,
      // which is fine because read_string clears it before the next key.
      std::string key;
      while (true) {
        auto more = read_key(first, key);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        if (auto ok = object_colon(); !ok) return std::unexpected(std::move(ok.error()));
        auto member = parse_value();
        if (!member) return std::unexpected(std::move(member.error()));
        // A repeated key keeps its last value.
        members.insert_or_assign(std::move(key), std::move(*member));
      }
      leave_container();
      if (auto ok = end_object(); !ok) return std::unexpected(std::move(ok.error()));
      return object;
    }
    default:
      break;
  }
  if (c == '-' || is_digit(c)) {
    auto number = parse_number();
    if (!number) return std::unexpected(std::move(number.error()));
    // Passing the stored 64-bit type on unchanged keeps the number kind in the value, which is how
    // 1 and 1.0 stay apart for later readers.
    switch (number->kind) {
      case JsonNumber::Kind::Unsigned: return nlohmann::json(number->unsigned_value);
      case JsonNumber::Kind::Signed: return nlohmann::json(number->signed_value);
      case JsonNumber::Kind::Float: return nlohmann::json(number->float_value);
    }
  }
  return std::unexpected(peek_error("expected value"));
}

namespace {

// Skipping a number checks its form only; it never converts it, so a
// skipped number is never out of range.
JsonResult<void> skip_integer(JsonCursor& cursor) {
  // The caller has dealt with any minus sign. The byte is consumed before it is judged, so the
  // error points at it; at the end of the text there is nothing to consume.
  const int first = cursor.peek();
  if (first != JsonCursor::kEnd) cursor.eat();
  if (first == '0') {
    if (is_digit(cursor.peek())) return std::unexpected(cursor.peek_error(std::string(kInvalidNumber)));
  } else if (first >= '1' && first <= '9') {
    while (is_digit(cursor.peek())) cursor.eat();
  } else {
    return std::unexpected(cursor.error(std::string(kInvalidNumber)));
  }
  if (cursor.peek() == '.') {
    cursor.eat();
    bool any_digit = false;
    while (is_digit(cursor.peek())) {
      cursor.eat();
      any_digit = true;
    }
    if (!any_digit) return std::unexpected(cursor.peek_error(std::string(kInvalidNumber)));
  }
  if (cursor.peek() == 'e' || cursor.peek() == 'E') {
    cursor.eat();
    if (cursor.peek() == '+' || cursor.peek() == '-') cursor.eat();
    const int digit = cursor.peek();
    if (digit != JsonCursor::kEnd) cursor.eat();
    if (!is_digit(digit)) return std::unexpected(cursor.error(std::string(kInvalidNumber)));
    while (is_digit(cursor.peek())) cursor.eat();
  }
  return {};
}

}  // namespace

// Starts behind the opening quote, unlike read_string, so callers must consume the quote first.
JsonResult<void> JsonCursor::skip_string() {
  // Escapes are checked for form only; the text is neither decoded nor
  // checked for UTF-8.
  while (true) {
    while (index_ < text_.size() && !is_string_special(static_cast<unsigned char>(text_[index_]))) ++index_;
    if (index_ >= text_.size()) return std::unexpected(error(std::string(kEofString), JsonErrorCategory::Eof));
    const char c = text_[index_];
    if (c == '"') {
      ++index_;
      return {};
    }
    if (c != '\\') return std::unexpected(error(std::string(kControlCharacter)));
    ++index_;
    if (index_ >= text_.size()) return std::unexpected(error(std::string(kEofString), JsonErrorCategory::Eof));
    const char escape = text_[index_++];
    if (escape == 'u') {
      if (auto hex = hex_escape(); !hex) return std::unexpected(std::move(hex.error()));
    } else if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) {
      return std::unexpected(error(std::string(kInvalidEscape)));
    }
  }
}

// One pass of the outer loop takes a scalar or an opening bracket, then handles the closing
// brackets and the comma behind it, then a member's key and colon, so the next pass starts at a
// value again. In "[[1],2]" the pass for 1 closes the inner array, returns to the outer one and
// takes its comma; the pass for 2 closes that and returns.
JsonResult<void> JsonCursor::skip_value() {
  // Containers are tracked on an explicit stack: skipping has no nesting
  // limit and must not recurse.
  std::vector<char> stack;
  // The innermost open container, kept out of the stack, which holds only those around it. A
  // container that directly holds scalars thus costs no push.
  std::optional<char> enclosing;
  while (true) {
    const int c = skip_whitespace();
    // Set only when this pass opened a container, which then has no value yet that a comma could
    // follow.
    std::optional<char> frame;
    switch (c) {
      case kEnd:
        return std::unexpected(peek_error(std::string(kJsonEofValue), JsonErrorCategory::Eof));
      case 'n':
        eat();
        if (auto ok = parse_ident("ull"); !ok) return ok;
        break;
      case 't':
        eat();
        if (auto ok = parse_ident("rue"); !ok) return ok;
        break;
      case 'f':
        eat();
        if (auto ok = parse_ident("alse"); !ok) return ok;
        break;
      case '-':
        eat();
        if (auto ok = skip_integer(*this); !ok) return ok;
        break;
      case '"':
        eat();
        if (auto ok = skip_string(); !ok) return ok;
        break;
      case '[':
      case '{':
        if (enclosing) stack.push_back(*std::exchange(enclosing, std::nullopt));
        eat();
        frame = static_cast<char>(c);
        break;
      default:
        if (is_digit(c)) {
          if (auto ok = skip_integer(*this); !ok) return ok;
          break;
        }
        return std::unexpected(peek_error("expected value"));
    }

    bool accept_comma = false;
    char current = 0;
    if (frame) {
      current = *frame;
    } else if (enclosing) {
      accept_comma = true;
      current = *std::exchange(enclosing, std::nullopt);
    } else if (!stack.empty()) {
      accept_comma = true;
      current = stack.back();
      stack.pop_back();
    } else {
      // A scalar with no container around it was the whole value.
      return {};
    }

    // Closes as many containers as end here, going back to the one outside after each. A bracket
    // closes only its own kind, so "[1}" fails with "expected `,` or `]`".
    while (true) {
      const int next = skip_whitespace();
      if (next == ',' && accept_comma) {
        eat();
        break;
      }
      const bool closes = (next == ']' && current == '[') || (next == '}' && current == '{');
      if (!closes) {
        if (next == kEnd) {
          return std::unexpected(peek_error(std::string(current == '[' ? kEofList : kEofObject),
                                            JsonErrorCategory::Eof));
        }
        if (accept_comma) {
          return std::unexpected(peek_error(current == '[' ? "expected `,` or `]`" : "expected `,` or `}`"));
        }
        // Just after an opening bracket something other than its closing one follows: the first
        // element or key, which the code below and the next pass will judge.
        break;
      }
      eat();
      if (stack.empty()) return {};
      current = stack.back();
      stack.pop_back();
      // The container just closed was itself a value of the one outside, so a comma may follow it.
      accept_comma = true;
    }

    // Inside an object the key and its colon are taken here, both for the first member and after a
    // comma.
    if (current == '{') {
      const int quote = skip_whitespace();
      if (quote == kEnd) return std::unexpected(peek_error(std::string(kEofObject), JsonErrorCategory::Eof));
      if (quote != '"') return std::unexpected(peek_error("key must be a string"));
      eat();
      if (auto ok = skip_string(); !ok) return ok;
      const int colon = skip_whitespace();
      if (colon == kEnd) return std::unexpected(peek_error(std::string(kEofObject), JsonErrorCategory::Eof));
      if (colon != ':') return std::unexpected(peek_error("expected `:`"));
      eat();
    }
    enclosing = current;
  }
}

}  // namespace kav
