// The request loop over two file descriptors. Lines are read in chunks, so a
// line longer than the limit is answered and skipped without being held; the
// reply and the notifications of one request leave in one write, so they
// reach the editor together.

#include "compiler/daemon/daemon_loop.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "compiler/daemon/api_error.h"
#include "compiler/daemon/daemon.h"
#include "compiler/daemon/daemon_response.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(error_from_errno(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

/// The reply to a line past the limit: a parse error, as for any line that is no request.
DaemonResponse too_long_reply(std::size_t limit) {
  const ApiError error{ApiError::Json{JsonError{
      "request line longer than " + std::to_string(limit) + " bytes", 0, 0, false, JsonErrorCategory::Syntax}}};
  DaemonResponse reply;
  reply.error = error.message();
  reply.error_info = daemon_error_code(error);
  return reply;
}

constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

RequestLineReader::RequestLineReader(int fd, std::size_t limit)
    : fd_(fd), limit_(limit), buffer_(std::make_unique<char[]>(kReadChunk)) {}

Result<RequestLineReader::Status> RequestLineReader::next(std::string& line) {
  line.clear();
  bool too_long = false;
  bool any = false;
  for (;;) {
    if (pos_ == end_) {
      Result<bool> filled = fill();
      if (!filled) return std::unexpected(filled.error());
      if (!*filled) break;
    }
    any = true;
    const char* start = buffer_.get() + pos_;
    const std::size_t available = end_ - pos_;
    const void* found = std::memchr(start, '\n', available);
    const std::size_t take = found ? static_cast<std::size_t>(static_cast<const char*>(found) - start) : available;
    if (!too_long && line.size() + take > limit_) {
      too_long = true;
      line.clear();
      line.shrink_to_fit();
    }
    if (!too_long) line.append(start, take);
    pos_ += take;
    if (found) {
      ++pos_;
      return finish(line, too_long);
    }
  }
  if (!any) return Status::End;
  return finish(line, too_long);
}

RequestLineReader::Status RequestLineReader::finish(std::string& line, bool too_long) {
  if (too_long) return Status::TooLong;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return Status::Line;
}

Result<bool> RequestLineReader::fill() {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.get(), kReadChunk);
    if (got > 0) {
      pos_ = 0;
      end_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) return false;
    if (errno != EINTR) return std::unexpected(error_from_errno(errno));
  }
}

Result<void> run_daemon_loop(DaemonState& state, int input_fd, int output_fd, std::size_t line_limit) {
  RequestLineReader reader(input_fd, line_limit);
  std::string line;
  std::string out;
  while (!state.shutdown) {
    Result<RequestLineReader::Status> read = reader.next(line);
    if (!read) return std::unexpected(read.error());
    if (*read == RequestLineReader::Status::End) break;
    DaemonResponse reply;
    if (*read == RequestLineReader::Status::TooLong) {
      reply = too_long_reply(line_limit);
    } else {
      if (!is_valid_utf8(line)) return fail(ErrorKind::InvalidData, "stream did not contain valid UTF-8");
      reply = daemon_handle_line(state, line);
    }
    out = daemon_response_json(reply);
    out.push_back('\n');
    std::vector<DaemonResponse> notifications = std::move(state.notifications);
    state.notifications.clear();
    for (const DaemonResponse& notification : notifications) {
      out += daemon_response_json(notification);
      out.push_back('\n');
    }
    if (Result<void> written = write_all(output_fd, out); !written) return written;
    // A long line's text is not kept for the next, smaller one.
    if (line.capacity() > (std::size_t{1} << 20)) std::string().swap(line);
  }
  return {};
}

}  // namespace kav
