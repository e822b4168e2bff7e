#include "compiler/support/error_chain.h"

#include <cstdio>

namespace kav {

namespace {

// Writes `text` with `first` before its first line and `rest` before each
// further line (indentation applies to empty lines too).
void append_indented(std::string& out, std::string_view text, std::string_view first,
                     std::string_view rest) {
  out += first;
  std::size_t start = 0;
  for (std::size_t newline; (newline = text.find('\n', start)) != std::string_view::npos;
       start = newline + 1) {
    out += text.substr(start, newline - start);
    out.push_back('\n');
    out += rest;
  }
  out += text.substr(start);
}

}  // namespace

std::string format_error_report(std::string_view message, std::span<const std::string> causes) {
  std::string out = "Error: ";
  out += message;
  if (!causes.empty()) {
    out += "\n\nCaused by:";
    for (std::size_t i = 0; i < causes.size(); ++i) {
      out.push_back('\n');
      if (causes.size() == 1) {
        append_indented(out, causes[i], "    ", "    ");
      } else {
        char number[32];
        std::snprintf(number, sizeof number, "%5zu: ", i);
        append_indented(out, causes[i], number, "       ");
      }
    }
  }
  out.push_back('\n');
  return out;
}

}  // namespace kav
