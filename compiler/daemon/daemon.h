#pragma once
// The editor daemon's reply record, the one-line JSON form in which every
// reply and notification is written, and the request errors that become
// failed replies.

#include <iosfwd>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "compiler/binary/binary.h"
#include "compiler/context/context.h"
#include "compiler/project/optional_json.h"
#include "compiler/support/json.h"
#include "compiler/support/result.h"
#include "format/catalog.h"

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

// ---- Request errors ----------------------------------------------------------

/// The error of the request interface shared by the daemon and the authoring commands.
struct ApiError {
  struct Io {
    Error error;
    bool operator==(const Io&) const = default;
  };
  struct Json {
    JsonError error;
    bool operator==(const Json&) const = default;
  };
  struct Format {
    CatalogError error;
    bool operator==(const Format&) const = default;
  };
  struct Binary {
    BinaryError error;
    bool operator==(const Binary&) const = default;
  };
  struct Context {
    CompileContextError error;
    bool operator==(const Context&) const = default;
  };
  struct MissingField {
    std::string name;  ///< the request member's name, camelCase
    bool operator==(const MissingField&) const = default;
  };
  struct UnsupportedSchemaProtocolVersion {
    std::uint64_t version = 0;
    bool operator==(const UnsupportedSchemaProtocolVersion&) const = default;
  };
  struct UnsupportedAuthoringSchemaVersion {
    std::uint64_t version = 0;
    bool operator==(const UnsupportedAuthoringSchemaVersion&) const = default;
  };
  struct UnsupportedMethod {
    std::string method;
    bool operator==(const UnsupportedMethod&) const = default;
  };
  struct InvalidRequest {
    std::string message;
    bool operator==(const InvalidRequest&) const = default;
  };
  struct InvalidParameter {
    std::string path;  ///< JSON path into the request, normally "$.params.<name>"
    std::string message;
    bool operator==(const InvalidParameter&) const = default;
  };
  struct ParameterConflict {
    std::string field;
    std::string other;
    bool operator==(const ParameterConflict&) const = default;
  };

  std::variant<Io, Json, Format, Binary, Context, MissingField, UnsupportedSchemaProtocolVersion,
               UnsupportedAuthoringSchemaVersion, UnsupportedMethod, InvalidRequest,
               InvalidParameter, ParameterConflict>
      detail;

  /// The display text: the reply's "error" and the "message" of its "errorInfo".
  [[nodiscard]] std::string message() const;
  [[nodiscard]] std::string developer_form() const;
  /// The wrapping variants are transparent: the wrapped error's own causes.
  [[nodiscard]] std::vector<std::string> causes() const;
  friend bool operator==(const ApiError&, const ApiError&) = default;
};

/// InvalidParameter at "$.params.<name>" ("$.params" for an empty name).
[[nodiscard]] ApiError api_invalid_parameter(std::string_view name, std::string message);

/// The code, message, path and related paths of a failed reply.
[[nodiscard]] DaemonErrorInfo daemon_error_code(const ApiError& error);

}  // namespace kav
