#pragma once
// The daemon's request lines: one line of standard input per call, without its terminator.
// A line may not grow past a fixed size, so a peer that never sends a line feed cannot make
// the reader hold its whole output in memory.

#include <cstddef>
#include <expected>
#include <istream>
#include <optional>
#include <string>

#include "compiler/support/result.h"

namespace kav::cli {

/// The longest request line the daemon reads: a whole scene travels inside one request.
inline constexpr std::size_t kMaxStdinLineBytes = std::size_t{64} << 20;

/// The next line of `in` without its line feed (and a carriage return before that line feed),
/// or none at the end of the input. A line that is not UTF-8 or is longer than `max_bytes` is
/// an InvalidData error; its bytes are consumed up to and including its line feed, so the next
/// call reads the next line. A failed read is an Io error.
[[nodiscard]] std::expected<std::optional<std::string>, Error> read_stdin_line(
    std::istream& in, std::size_t max_bytes = kMaxStdinLineBytes);

}  // namespace kav::cli
