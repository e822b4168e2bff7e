// Request errors: the display text of every kind and the code, path and
// related paths that a failed reply carries.

#include "compiler/daemon/api_error.h"

#include <type_traits>

#include "compiler/daemon/daemon_codes.h"
#include "compiler/daemon/daemon_response.h"
#include "compiler/diagnostics/error_kinds.h"

namespace kav {
namespace {

using A = ApiError;

// "$.params.<name>", or "$.params" when the name is empty.
std::string params_path(std::string_view name) {
  // Without this case an empty name would leave a trailing dot, "$.params.".
  if (name.empty()) return "$.params";
  return "$.params." + std::string(name);
}

// Visitor for the display text, with one overload per alternative and no catch-all, so a new
// alternative in the variant does not compile until it gets a text here. Wrapped errors give their
// own message with no prefix.
struct ApiErrorMessage {
  std::string operator()(const A::Io& e) const { return e.error.message; }
  std::string operator()(const A::Json& e) const { return e.error.message(); }
  std::string operator()(const A::Format& e) const { return e.error.message(); }
  std::string operator()(const A::Binary& e) const { return e.error.message(); }
  std::string operator()(const A::Context& e) const { return e.error.message(); }
  std::string operator()(const A::MissingField& e) const { return "missing field: " + e.name; }
  std::string operator()(const A::UnsupportedSchemaProtocolVersion& e) const {
    return "unsupported schema protocol version: " + std::to_string(e.version);
  }
  std::string operator()(const A::UnsupportedAuthoringSchemaVersion& e) const {
    return "unsupported authoring schema version: " + std::to_string(e.version);
  }
  std::string operator()(const A::UnsupportedMethod& e) const {
    return "unsupported method: " + e.method;
  }
  std::string operator()(const A::InvalidRequest& e) const { return e.message; }
  std::string operator()(const A::InvalidParameter& e) const { return e.message; }
  // Order matters: the field named first is also the one that daemon_error_code reports as the
  // path, and the second becomes the related path.
  std::string operator()(const A::ParameterConflict& e) const {
    return e.field + " cannot be combined with " + e.other;
  }
};

// Visitor for the developer form. Alternatives with a single payload use debug_tuple and those
// with two named members use debug_record. Strings go through debug_text, while version numbers
// and the forms of wrapped errors are inserted as they are. Here too a missing overload stops the
// build.
struct ApiErrorDeveloperForm {
  std::string operator()(const A::Io& e) const { return debug_tuple("Io", {debug_io_error(e.error)}); }
  std::string operator()(const A::Json& e) const {
    return debug_tuple("Json", {debug_json_error(e.error)});
  }
  std::string operator()(const A::Format& e) const {
    return debug_tuple("Format", {e.error.developer_form()});
  }
  std::string operator()(const A::Binary& e) const {
    return debug_tuple("Binary", {e.error.developer_form()});
  }
  std::string operator()(const A::Context& e) const {
    return debug_tuple("Context", {e.error.developer_form()});
  }
  std::string operator()(const A::MissingField& e) const {
    return debug_tuple("MissingField", {debug_text(e.name)});
  }
  std::string operator()(const A::UnsupportedSchemaProtocolVersion& e) const {
    return debug_tuple("UnsupportedSchemaProtocolVersion", {std::to_string(e.version)});
  }
  std::string operator()(const A::UnsupportedAuthoringSchemaVersion& e) const {
    return debug_tuple("UnsupportedAuthoringSchemaVersion", {std::to_string(e.version)});
  }
  std::string operator()(const A::UnsupportedMethod& e) const {
    return debug_tuple("UnsupportedMethod", {debug_text(e.method)});
  }
  std::string operator()(const A::InvalidRequest& e) const {
    return debug_tuple("InvalidRequest", {debug_text(e.message)});
  }
  std::string operator()(const A::InvalidParameter& e) const {
    return debug_record("InvalidParameter",
                        {{"path", debug_text(e.path)}, {"message", debug_text(e.message)}});
  }
  std::string operator()(const A::ParameterConflict& e) const {
    return debug_record("ParameterConflict",
                        {{"field", debug_text(e.field)}, {"other", debug_text(e.other)}});
  }
};

}  // namespace

std::string ApiError::message() const { return std::visit(ApiErrorMessage{}, detail); }

std::string ApiError::developer_form() const { return std::visit(ApiErrorDeveloperForm{}, detail); }

// Only catalog, binary and context errors can bring causes along. For the other alternatives, Io
// and Json included, the list is empty.
std::vector<std::string> ApiError::causes() const {
  if (const auto* e = std::get_if<Format>(&detail)) return catalog_error_causes(e->error);
  if (const auto* e = std::get_if<Binary>(&detail)) return binary_error_causes(e->error);
  if (const auto* e = std::get_if<Context>(&detail)) return e->error.causes();
  return {};
}

// Takes the bare member name, since the prefix is added here: "scene" becomes "$.params.scene",
// and passing a full path would repeat the prefix.
ApiError api_invalid_parameter(std::string_view name, std::string message) {
  return ApiError{ApiError::InvalidParameter{params_path(name), std::move(message)}};
}

// Fills the reply from the stored alternative: the message comes from message(), while the code
// and paths are chosen by type. Io, Format and Binary set no path, because those failures are not
// tied to one member of the request.
DaemonErrorInfo daemon_error_code(const ApiError& error) {
  DaemonErrorInfo info;
  info.message = error.message();
  // A generic visitor with if constexpr: branches for other types are discarded at compile time,
  // which is why a branch may use members such as e.name that only its own type has.
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, A::Io>) {
          info.code = kDaemonIoCode.code;
        } else if constexpr (std::is_same_v<E, A::Json>) {
          // A readable line that is no valid request differs from one that is no JSON.
          info.code = e.error.category == JsonErrorCategory::Data ? kDaemonInvalidRequestCode.code
                                                                  : kDaemonParseErrorCode.code;
          // Both JSON cases point at the root, since the failure concerns the request line as a
          // whole.
          info.path = "$";
        } else if constexpr (std::is_same_v<E, A::Format>) {
          info.code = kDaemonFormatCode.code;
        } else if constexpr (std::is_same_v<E, A::Binary>) {
          info.code = kDaemonBinaryCode.code;
        } else if constexpr (std::is_same_v<E, A::Context>) {
          info.code = kDaemonContextCode.code;
          // A fixed path, because the wrapped error does not record which request member named the
          // context.
          info.path = "$.params.context";
        } else if constexpr (std::is_same_v<E, A::MissingField>) {
          info.code = kDaemonMissingParamCode.code;
          info.path = params_path(e.name);
        } else if constexpr (std::is_same_v<E, A::UnsupportedSchemaProtocolVersion>) {
          info.code = kDaemonUnsupportedProtocolCode.code;
          info.path = "$.params.protocolVersion";
        } else if constexpr (std::is_same_v<E, A::UnsupportedAuthoringSchemaVersion>) {
          info.code = kDaemonUnsupportedSchemaCode.code;
          info.path = "$.params.schemaVersion";
        } else if constexpr (std::is_same_v<E, A::UnsupportedMethod>) {
          info.code = kDaemonUnsupportedMethodCode.code;
          info.path = "$.method";
        } else if constexpr (std::is_same_v<E, A::InvalidRequest>) {
          // Shares its code with JSON of the wrong shape but points at "$.params" instead of "$",
          // so the path tells the two apart.
          info.code = kDaemonInvalidRequestCode.code;
          info.path = "$.params";
        } else if constexpr (std::is_same_v<E, A::InvalidParameter>) {
          info.code = kDaemonInvalidParamCode.code;
          // Already a full JSON path, so it is copied; params_path would add the prefix a second
          // time.
          info.path = e.path;
        } else {
          // Reached only by ParameterConflict, the one alternative left. With field "a" and other
          // "b" the path is "$.params.a" and the related path "$.params.b". A new alternative
          // needs its own branch above, or it lands here and must have both members to compile.
          info.code = kDaemonParamConflictCode.code;
          info.path = params_path(e.field);
          info.related_paths.push_back(params_path(e.other));
        }
      },
      error.detail);
  return info;
}

}  // namespace kav
