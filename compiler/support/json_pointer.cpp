/*
 * Walks a parsed JSON tree along a slash-separated pointer, and escapes a single name for use in
 * one. The resolver splits off a raw token first and undoes its escapes afterwards, so an escaped
 * slash cannot split a name. The kind of value it stands on decides whether the token is a key or
 * an index. The result points into the caller's document and is valid only as long as that value
 * is.
 */
#include "compiler/support/json_pointer.h"

#include <charconv>
#include <optional>

#include <nlohmann/json.hpp>

namespace kav {
namespace {

// One token with its escapes undone; none for a "~" not followed by "0" or "1".
std::optional<std::string> unescape_token(std::string_view token) {
  std::string out;
  out.reserve(token.size());
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '~') {
      out.push_back(token[i]);
      continue;
    }
    if (i + 1 >= token.size()) return std::nullopt;
    const char next = token[++i];
    if (next == '0')
      out.push_back('~');
    else if (next == '1')
      out.push_back('/');
    else
      return std::nullopt;
  }
  return out;
}

std::optional<std::size_t> array_index(std::string_view token) {
  if (token.empty() || (token.size() > 1 && token.front() == '0')) return std::nullopt;
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  // from_chars stops without an error at the first non-digit, so "1x" would pass as 1 without the
  // end check.
  if (ec != std::errc{} || end != token.data() + token.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string json_pointer_token(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out.push_back(c);
  }
  return out;
}

const nlohmann::json* resolve_json_pointer(const nlohmann::json& document, std::string_view pointer) {
  const nlohmann::json* at = &document;
  if (pointer.empty()) return at;
  if (pointer.front() != '/') return nullptr;
  pointer.remove_prefix(1);
  while (true) {
    const std::size_t slash = pointer.find('/');
    const std::optional<std::string> token = unescape_token(pointer.substr(0, slash));
    if (!token) return nullptr;
    if (at->is_object()) {
      const auto found = at->find(*token);
      if (found == at->end()) return nullptr;
      at = &*found;
    } else if (at->is_array()) {
      const std::optional<std::size_t> index = array_index(*token);
      if (!index || *index >= at->size()) return nullptr;
      at = &(*at)[*index];
    } else {
      return nullptr;
    }
    // After a trailing slash the loop runs once more with an empty token, so "//" looks up the key
    // "" twice.
    if (slash == std::string_view::npos) return at;
    pointer.remove_prefix(slash + 1);
  }
}

}  // namespace kav
