/*
 * Reads one line byte by byte and judges it only once it has been consumed, so a line refused for
 * its length or encoding leaves the stream at the start of the next one.
 */
#include "cli/stdin_line_reader.h"

#include <utility>

#include "compiler/support/text.h"

namespace kav::cli {

std::expected<std::optional<std::string>, Error> read_stdin_line(std::istream& in, std::size_t max_bytes) {
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr || in.bad()) return fail(ErrorKind::Io, "standard input cannot be read");
  std::string line;
  bool read_any = false;
  bool ended_by_newline = false;
  bool too_long = false;
  try {
    for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
      read_any = true;
      if (c == '\n') {
        ended_by_newline = true;
        break;
      }
      // Past the limit the rest of the line is read and dropped, never stored.
      if (line.size() < max_bytes)
        line.push_back(static_cast<char>(c));
      else
        too_long = true;
    }
  } catch (...) {
    return fail(ErrorKind::Io, "standard input cannot be read");
  }
  // A lone line feed counts as read and gives an empty line; only true end of input gives none.
  if (!read_any) return std::nullopt;
  if (too_long)
    return fail(ErrorKind::InvalidData, "request line is longer than " + std::to_string(max_bytes) + " bytes");
  // The carriage return is removed after the length check, so it counts towards max_bytes.
  if (ended_by_newline && !line.empty() && line.back() == '\r') line.pop_back();
  if (!is_valid_utf8(line)) return fail(ErrorKind::InvalidData, "stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(line));
}

}  // namespace kav::cli
