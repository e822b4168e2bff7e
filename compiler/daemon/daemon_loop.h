#pragma once
// The daemon's read loop: request lines read from a file descriptor within a
// bound, each answered through the line handler, replies and notifications
// written back one line each.
//
//   DaemonState state(build_id);
//   run_daemon_loop(state, STDIN_FILENO, STDOUT_FILENO);

#include <cstddef>
#include <memory>
#include <string>

#include "compiler/support/result.h"

namespace kav {

struct DaemonState;

/// The longest request line read; a longer one is answered with a parse error and skipped
/// without being held in memory.
inline constexpr std::size_t kDaemonLineLimit = std::size_t{64} << 20;

/// Reads the request lines of a file descriptor in chunks, so that a line is never held past
/// the limit however long it runs. The daemon's only reader of its standard input.
class RequestLineReader {
 public:
  enum class Status { Line, TooLong, End };

  RequestLineReader(int fd, std::size_t limit);

  /// The next line in `line` without its line feed and one carriage return before it (the
  /// last line needs no line feed); TooLong for a line past the limit, read to its end and
  /// dropped so that the next call reads the line after it; End at the end of the input.
  /// A failed read is the system's error.
  [[nodiscard]] Result<Status> next(std::string& line);

 private:
  Status finish(std::string& line, bool too_long);
  /// False at the end of input.
  Result<bool> fill();

  int fd_;
  std::size_t limit_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

/// Reads request lines from `input_fd` until end of input or a shutdown request; writes each
/// reply, then the notifications it queued, one compact JSON text and a line feed each, and
/// flushes them together. A read error, a line that is not UTF-8 or a failed write (a closed
/// pipe among them) ends the loop with that error.
[[nodiscard]] Result<void> run_daemon_loop(DaemonState& state, int input_fd, int output_fd,
                                           std::size_t line_limit = kDaemonLineLimit);

}  // namespace kav
