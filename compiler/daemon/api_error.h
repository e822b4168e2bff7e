#pragma once
// The errors of the request interface shared by the daemon and the authoring
// commands: every failure a request meets is one of these, and becomes a failed
// reply with its code, message, JSON path and related paths.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "compiler/binary/binary.h"
#include "compiler/context/context.h"
#include "compiler/daemon/daemon_response.h"
#include "compiler/support/json.h"
#include "compiler/support/result.h"
#include "format/catalog.h"

namespace kav {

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
