#include "cli/command_error.h"

#include <cstdio>

namespace kav::cli {
namespace {

// Further lines of a multi-line cause keep the cause's indentation.
std::string indent_continuation(const std::string& text, const std::string& indent) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

}  // namespace

std::string format_command_error(const CommandError& error) {
  std::string out = "Error: " + error.message;
  if (!error.causes.empty()) {
    out += "\n\nCaused by:";
    if (error.causes.size() == 1) {
      out += "\n    " + indent_continuation(error.causes.front(), "    ");
    } else {
      for (std::size_t i = 0; i < error.causes.size(); ++i) {
        char index[32];
        std::snprintf(index, sizeof index, "%5zu", i);
        out += "\n" + std::string(index) + ": " + indent_continuation(error.causes[i], "       ");
      }
    }
  }
  out += "\n";
  return out;
}

}  // namespace kav::cli
