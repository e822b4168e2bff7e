// The readers of C call sites the migration scan's recognisers use: finding a call and its
// arguments on one line, and reading integer and colour arguments.
//
// A call is found by its name at identifier boundaries, an opening parenthesis after optional
// white space, and the matching closing parenthesis on the same text, where parentheses
// inside double-quoted strings do not count. A line is read once to pair every parenthesis
// outside strings; a search then looks the pair up instead of scanning to the end of the line
// again for every occurrence, which keeps a line full of unclosed calls linear.

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "compiler/support/text.h"
#include "compiler/tools/lvgl_migration.h"

namespace kav {
namespace {

constexpr std::uint32_t kCallNotPaired = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kCallUnclosed = kCallNotPaired - 1;

bool is_c_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// The first byte at or after `pos` that does not start a white-space character.
std::size_t skip_call_white_space(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const DecodedScalar decoded = decode_utf8(text, pos);
    if (!decoded.valid || !is_white_space(decoded.scalar)) break;
    pos += decoded.length;
  }
  return pos;
}

/// The ")" that closes a call whose "(" stands right before `start`, reading from `start`
/// with no string open; npos when the text ends first.
std::size_t scan_call_close(std::string_view text, std::size_t start) {
  int depth = 1;
  bool in_string = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '(') ++depth;
    else if (c == ')' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

/// The argument texts between a call's parentheses: split at commas outside brackets and
/// strings, each trimmed; an empty last piece is dropped.
std::vector<std::string> split_call_arguments(std::string_view inner) {
  std::vector<std::string> args;
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '"') {
      // A string stays whole, escapes included: skip to its closing quote.
      for (++i; i < inner.size() && inner[i] != '"'; ++i)
        if (inner[i] == '\\') ++i;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    else if (c == ')' || c == ']' || c == '}') --depth;
    else if (c == ',' && depth == 0) {
      args.emplace_back(trim_white_space(inner.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (start < inner.size())
    if (std::string_view last = trim_white_space(inner.substr(start)); !last.empty()) args.emplace_back(last);
  return args;
}

/// Digits of `radix` with one optional sign, as a signed 32-bit value.
std::optional<std::int32_t> parse_c_digits(std::string_view text, int radix) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * radix + digit;
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string_view drop_integer_suffix(std::string_view text) {
  while (!text.empty() && (text.back() == 'u' || text.back() == 'U' || text.back() == 'l' || text.back() == 'L'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

CallLine::CallLine(std::string_view text) { assign(text); }

void CallLine::assign(std::string_view text) {
  text_ = text;
  close_.assign(text.size(), kCallNotPaired);
  identifiers_.clear();
  open_.clear();
  // A name is found only as a whole identifier, so the line's identifiers answer most
  // searches before any text is compared.
  for (std::size_t i = 0; i < text.size();) {
    if (!is_c_identifier_byte(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && is_c_identifier_byte(text[i])) ++i;
    identifiers_.push_back(text.substr(start, i - start));
  }
  std::sort(identifiers_.begin(), identifiers_.end());
  // Pair the parentheses as one left-to-right reading of the line sees them. A search that
  // starts at a "(" this reading saw outside strings reads exactly the same afterwards, so
  // its closing parenthesis is the pair found here.
  std::vector<std::size_t>& open = open_;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '(') {
      close_[i] = kCallUnclosed;
      open.push_back(i);
    } else if (c == ')' && !open.empty()) {
      close_[open.back()] = static_cast<std::uint32_t>(std::min<std::size_t>(i, kCallUnclosed - 1));
      open.pop_back();
    }
  }
}

std::size_t CallLine::close_of(std::size_t open) const {
  const std::uint32_t paired = close_[open];
  if (paired == kCallUnclosed) return std::string_view::npos;
  // A "(" inside a string literal of this reading: the search reads it with no string open,
  // which this reading never did there, so it scans for itself.
  if (paired == kCallNotPaired || text_.size() >= kCallUnclosed) return scan_call_close(text_, open + 1);
  return paired;
}

std::optional<CallSite> CallLine::find(std::string_view name) const {
  if (name.empty() || !std::binary_search(identifiers_.begin(), identifiers_.end(), name)) return std::nullopt;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text_.find(name, from);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t end = at + name.size();
    from = end;
    if ((at > 0 && is_c_identifier_byte(text_[at - 1])) || (end < text_.size() && is_c_identifier_byte(text_[end])))
      continue;
    const std::size_t open = skip_call_white_space(text_, end);
    if (open + 1 >= text_.size() || text_[open] != '(') continue;
    const std::size_t close = close_of(open);
    if (close == std::string_view::npos) continue;
    return CallSite{at, split_call_arguments(text_.substr(open + 1, close - open - 1))};
  }
}

std::optional<CallSite> find_call_args(std::string_view text, std::string_view name) {
  return CallLine(text).find(name);
}

std::optional<std::int32_t> parse_c_int(std::string_view text) {
  text = trim_white_space(text);
  while (!text.empty() && (text.front() == '(' || text.front() == ')')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '(' || text.back() == ')')) text.remove_suffix(1);
  text = trim_white_space(text);
  if (text.starts_with("0x") || text.starts_with("0X")) return parse_c_digits(drop_integer_suffix(text.substr(2)), 16);
  return parse_c_digits(drop_integer_suffix(text), 10);
}

std::optional<std::string> parse_color_arg(std::string_view text) {
  char colour[8];
  if (const auto hex = find_call_args(text, "lv_color_hex"); hex && !hex->args.empty()) {
    if (const auto value = parse_c_int(hex->args[0])) {
      std::snprintf(colour, sizeof colour, "#%06x", static_cast<unsigned>(*value) & 0xFFFFFFu);
      return std::string(colour);
    }
  }
  const auto make = find_call_args(text, "lv_color_make");
  if (!make || make->args.size() != 3) return std::nullopt;
  const auto r = parse_c_int(make->args[0]);
  const auto g = parse_c_int(make->args[1]);
  const auto b = parse_c_int(make->args[2]);
  if (!r || !g || !b) return std::nullopt;
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", static_cast<unsigned>(*r) & 0xFFu,
                static_cast<unsigned>(*g) & 0xFFu, static_cast<unsigned>(*b) & 0xFFu);
  return std::string(colour);
}

}  // namespace kav
