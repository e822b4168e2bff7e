#pragma once
// Failure as a value: every operation that can fail on input returns Result<T>.

#include <expected>
#include <string>
#include <utility>

namespace kav {

/// Broad classes of failure; callers branch on these, never on message text.
enum class ErrorKind {
  InvalidInput,  ///< the caller's arguments or the user's input are unacceptable
  InvalidData,   ///< a file or stream holds bytes that do not form what was expected
  NotFound,      ///< a named thing (file, entry, name) does not exist
  OutOfRange,    ///< a value does not fit where it must go
  Io,            ///< the operating system refused an operation
  Unsupported,   ///< well-formed but not handled by this build or target
  Internal,      ///< an impossible state: a bug in kavc, never the user's fault
};

/// One failure: its kind and a message meant for the user.
struct Error {
  ErrorKind kind = ErrorKind::Internal;
  std::string message;
  int os_error = 0;  ///< the operating system's error number when it refused, else 0

  friend bool operator==(const Error&, const Error&) = default;
};

template <typename T>
using Result = std::expected<T, Error>;

/// Shorthand for `return fail(ErrorKind::InvalidInput, "...")`.
[[nodiscard]] inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
  return std::unexpected(Error{kind, std::move(message), 0});
}

}  // namespace kav
