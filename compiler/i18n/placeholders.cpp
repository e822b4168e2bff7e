// Placeholders: the pieces of a translation that a program fills in at run
// time. Translations may reorder them but must keep each one exactly, so the
// audit compares sorted lists and the C table refuses to pre-shape them.

#include <algorithm>
#include <string_view>

#include "compiler/i18n/i18n.h"

namespace kav {
namespace {

// Flags, width, precision and length characters of the printf form.
bool is_printf_modifier(char c) {
  return (c >= '0' && c <= '9') || std::string_view(" #$*+-.Lhjltz").find(c) != std::string_view::npos;
}

bool is_printf_conversion(char c) { return std::string_view("AEFGXacdefginopsux").find(c) != std::string_view::npos; }

bool is_brace_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == ':' ||
         c == '_';
}

}  // namespace

std::vector<std::string> i18n_placeholders(std::string_view text) {
  std::vector<std::string> found;
  std::size_t pos = 0;
  // The next "}" at or after some earlier position; reused while it lies
  // ahead, so a text full of unclosed braces is still scanned in linear time.
  std::size_t next_close = 0;
  bool close_known = false;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '%') {
      if (pos + 1 >= text.size()) break;
      if (text[pos + 1] == '%') {
        pos += 2;
        continue;
      }
      std::size_t end = pos + 1;
      while (end < text.size() && is_printf_modifier(text[end])) ++end;
      if (end >= text.size()) break;
      if (is_printf_conversion(text[end])) found.emplace_back(text.substr(pos, end - pos + 1));
      pos = end + 1;
    } else if (c == '{') {
      if (pos + 1 < text.size() && text[pos + 1] == '{') {
        pos += 2;
        continue;
      }
      if (!close_known || (next_close != std::string_view::npos && next_close <= pos)) {
        next_close = text.find('}', pos + 1);
        close_known = true;
      }
      const std::size_t close = next_close;
      if (close != std::string_view::npos) {
        const std::string_view name = text.substr(pos + 1, close - pos - 1);
        if (!name.empty() && std::all_of(name.begin(), name.end(), is_brace_name_char)) {
          found.emplace_back(text.substr(pos, close - pos + 1));
          pos = close + 1;
          continue;
        }
      }
      ++pos;
    } else {
      ++pos;
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace kav
