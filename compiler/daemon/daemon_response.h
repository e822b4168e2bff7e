#pragma once
// The daemon's reply record: one per request line, and one per notification a
// request queued, each written as one compact JSON line.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "compiler/project/optional_json.h"
#include "compiler/support/result.h"

namespace kav {

/// The machine-readable side of a failed request.
struct DaemonErrorInfo {
  std::string code;                       ///< a "KAVC-DAEMON-" code
  std::string message;                    ///< the failure's display text
  std::optional<std::string> path;        ///< JSON path of the offending part of the request
  std::vector<std::string> related_paths;  ///< written "relatedPaths", only when not empty
  friend bool operator==(const DaemonErrorInfo&, const DaemonErrorInfo&) = default;
};

/// One reply or notification. A success has ok and a result; a failure has
/// error and error_info; id is the request's id (absent when it had none).
struct DaemonResponse {
  OptionalJson id;
  std::optional<std::string> method;
  bool ok = false;
  OptionalJson result;
  std::optional<std::string> error;
  std::optional<DaemonErrorInfo> error_info;  ///< written "errorInfo"
  friend bool operator==(const DaemonResponse&, const DaemonResponse&) = default;
};

/// The compact JSON object of a response, without a line feed: "id" (null when
/// absent) and "ok" always; "method", "result", "error", "errorInfo" when present.
[[nodiscard]] std::string daemon_response_json(const DaemonResponse& response);

/// Appends daemon_response_json to `out`; the caller writes the line feed.
/// A failed write is the Io error of the stream, and nothing more is written.
[[nodiscard]] Result<void> write_daemon_response(const DaemonResponse& response,
                                                 std::ostream& out);

}  // namespace kav
