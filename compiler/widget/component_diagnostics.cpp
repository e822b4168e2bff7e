// JSON path reading and writing for diagnostics. The grammar is small: "$", then ".name"
// (up to the next "." or "["), `["json string"]` or "[digits]" with an optional "+".

#include "compiler/widget/component_diagnostics.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "compiler/support/json.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

// A JSON string literal starting at `pos` (on the opening quote); returns its decoded text
// and moves `pos` past the closing quote.
std::optional<std::string> read_string_literal(std::string_view text, std::size_t& pos) {
  // The scan skips two characters at a backslash, so an escaped quote does not close the literal:
  // in `"a\"b"` it stops at the last quote. A backslash at the very end can carry `end` past the
  // size, which the `>=` test below also catches.
  std::size_t end = pos + 1;
  while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
  if (end >= text.size()) return std::nullopt;
  // The JSON parser decodes the escapes and refuses malformed ones; `pos` moves only once that has
  // succeeded.
  auto parsed = parse_json(text.substr(pos, end + 1 - pos));
  if (!parsed || !parsed->is_string()) return std::nullopt;
  pos = end + 1;
  return parsed->get<std::string>();
}

}  // namespace

std::string component_field_path(std::string_view base, std::string_view name) {
  std::string out(base);
  if (is_identifier(name)) {
    out += '.';
    out += name;
    return out;
  }
  // Quotes, backslashes and control characters in the name are escaped, so parse_json_path can
  // find where the literal ends.
  out += '[';
  append_json_string(out, name);
  out += ']';
  return out;
}

std::string format_json_path(const std::vector<JsonPathSegment>& segments) {
  std::string out = "$";
  for (const JsonPathSegment& segment : segments) {
    if (const auto* index = std::get_if<std::uint64_t>(&segment))
      out += "[" + std::to_string(*index) + "]";
    else
      out = component_field_path(out, std::get<std::string>(segment));
  }
  return out;
}

std::optional<std::vector<JsonPathSegment>> parse_json_path(std::string_view text) {
  if (text.empty() || text[0] != '$') return std::nullopt;
  std::vector<JsonPathSegment> segments;
  std::size_t pos = 1;
  while (pos < text.size()) {
    if (text[pos] == '.') {
      const std::size_t start = pos + 1;
      std::size_t end = start;
      while (end < text.size() && text[end] != '.' && text[end] != '[') ++end;
      // An empty name is refused, so "$." and "$..a" are not paths.
      if (end == start) return std::nullopt;
      // The name is taken raw, so "$.a b" gives the segment "a b", which format_json_path writes
      // back in brackets.
      segments.emplace_back(std::string(text.substr(start, end - start)));
      pos = end;
      continue;
    }
    if (text[pos] != '[') return std::nullopt;
    ++pos;
    if (pos < text.size() && text[pos] == '"') {
      auto name = read_string_literal(text, pos);
      // `pos` now stands after the closing quote and may equal the size, so the bound is tested
      // before the "]".
      if (!name || pos >= text.size() || text[pos] != ']') return std::nullopt;
      segments.emplace_back(std::move(*name));
      ++pos;
      continue;
    }
    const std::size_t close = text.find(']', pos);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view digits = text.substr(pos, close - pos);
    // from_chars takes no leading "+", so one is dropped here; a second one still fails.
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t index = 0;
    auto [stop, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // `stop` catches trailing characters as in "[1x]", and `ec` catches "[-1]" and values above 64
    // bits.
    if (ec != std::errc{} || stop != digits.data() + digits.size()) return std::nullopt;
    segments.emplace_back(index);
    pos = close + 1;
  }
  return segments;
}

}  // namespace kav
