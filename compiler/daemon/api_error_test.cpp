/*
 * Checks what a request error turns into on its way to an editor: its message, its code and
 * request paths, its nested debug text, its causes and the finished JSON reply. The errors are
 * built by hand, so no daemon state, file or request line takes part. The first test walks a table
 * of expected answers, and the last follows one error into a serialized reply.
 */
#include "compiler/daemon/api_error.h"

#include <gtest/gtest.h>

#include "compiler/daemon/daemon_response.h"

namespace kav {
namespace {

TEST(ApiError, TextsCodesAndPaths) {
  using A = ApiError;
  JsonError syntax{"trailing comma", 1, 9, true, JsonErrorCategory::Syntax};
  JsonError data{"missing field `method`", 0, 0, false, JsonErrorCategory::Data};
  struct Case {
    ApiError error;
    std::string message;
    std::string code;
    // None for Io, Format and Binary errors, which point at no request member; "$" is the request
    // as a whole.
    std::optional<std::string> path;
    std::vector<std::string> related;
  };
  // An empty member name must give "$.params" without a trailing dot. 18446744073709551615 is the
  // largest unsigned 64-bit value, so a signed or narrower conversion would show in the text. The
  // Format row takes its text from CatalogError itself, which keeps that wording out of this
  // table.
  const Case cases[] = {
      {{A::Io{Error{ErrorKind::NotFound, "project file not found: /project/a.json", 0}}},
       "project file not found: /project/a.json", "KAVC-DAEMON-IO", std::nullopt, {}},
      {{A::Json{syntax}}, "trailing comma at line 1 column 9", "KAVC-DAEMON-PARSE-ERROR", "$", {}},
      {{A::Json{data}}, "missing field `method`", "KAVC-DAEMON-INVALID-REQUEST", "$", {}},
      {{A::Format{CatalogError{CatalogError::UnknownEnum{"codec"}}}},
       CatalogError{CatalogError::UnknownEnum{"codec"}}.message(), "KAVC-DAEMON-FORMAT",
       std::nullopt, {}},
      {{A::Binary{BinaryError{BinaryError::EmptyBundle{}}}}, "bundle requires at least one member",
       "KAVC-DAEMON-BINARY", std::nullopt, {}},
      {{A::Context{CompileContextError{CompileContextError::Invalid{"bad context"}}}},
       "bad context", "KAVC-DAEMON-CONTEXT", "$.params.context", {}},
      {{A::MissingField{"maxPayloadBytes"}}, "missing field: maxPayloadBytes",
       "KAVC-DAEMON-MISSING-PARAM", "$.params.maxPayloadBytes", {}},
      {{A::MissingField{""}}, "missing field: ", "KAVC-DAEMON-MISSING-PARAM", "$.params", {}},
      {{A::UnsupportedSchemaProtocolVersion{2}}, "unsupported schema protocol version: 2",
       "KAVC-DAEMON-UNSUPPORTED-PROTOCOL", "$.params.protocolVersion", {}},
      {{A::UnsupportedAuthoringSchemaVersion{18446744073709551615u}},
       "unsupported authoring schema version: 18446744073709551615",
       "KAVC-DAEMON-UNSUPPORTED-SCHEMA", "$.params.schemaVersion", {}},
      {{A::UnsupportedMethod{"scene/explode"}}, "unsupported method: scene/explode",
       "KAVC-DAEMON-UNSUPPORTED-METHOD", "$.method", {}},
      {{A::InvalidRequest{"params must be an object or null"}}, "params must be an object or null",
       "KAVC-DAEMON-INVALID-REQUEST", "$.params", {}},
      {api_invalid_parameter("pixelFormat", "pixelFormat must be a string"),
       "pixelFormat must be a string", "KAVC-DAEMON-INVALID-PARAM", "$.params.pixelFormat", {}},
      {api_invalid_parameter("", "expected scene text"), "expected scene text",
       "KAVC-DAEMON-INVALID-PARAM", "$.params", {}},
      {{A::ParameterConflict{"context", "profile"}}, "context cannot be combined with profile",
       "KAVC-DAEMON-PARAM-CONFLICT", "$.params.context", {"$.params.profile"}},
  };
  for (const Case& c : cases) {
    // Tells which row failed, since every row runs through the same expectations.
    SCOPED_TRACE(c.error.developer_form());
    EXPECT_EQ(c.error.message(), c.message);
    const DaemonErrorInfo info = daemon_error_code(c.error);
    // Compares the whole record, so the message inside it must equal message() too. The extra
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(info, (DaemonErrorInfo{c.code, c.message, c.path, c.related}));
  }
}

// A wrapped error prints inside its wrapper's parentheses, named fields print in braces, and
// strings are quoted while numbers are not.
TEST(ApiError, DeveloperForms) {
  using A = ApiError;
  EXPECT_EQ((ApiError{A::ParameterConflict{"context", "profile"}}.developer_form()),
            "ParameterConflict { field: \"context\", other: \"profile\" }");
  EXPECT_EQ((ApiError{A::MissingField{"path"}}.developer_form()), "MissingField(\"path\")");
  EXPECT_EQ((ApiError{A::UnsupportedSchemaProtocolVersion{2}}.developer_form()),
            "UnsupportedSchemaProtocolVersion(2)");
  // The helper turns "w" into a full path when it builds the error, so the debug text already
  // shows "$.params.w".
  EXPECT_EQ(api_invalid_parameter("w", "w must be an integer in 1..65535").developer_form(),
            "InvalidParameter { path: \"$.params.w\", message: \"w must be an integer in 1..65535\" }");
  EXPECT_EQ((ApiError{A::Binary{BinaryError{BinaryError::Format{
                 CatalogError{CatalogError::UnknownField{"file_header", "crc"}}}}}}
                 .developer_form()),
            "Binary(Format(UnknownField { structure: \"file_header\", field: \"crc\" }))");
  EXPECT_EQ((ApiError{A::Json{JsonError{"expected value", 1, 1, true, JsonErrorCategory::Syntax}}}
                 .developer_form()),
            "Json(Error(\"expected value\", line: 1, column: 1))");
  EXPECT_EQ((ApiError{A::Io{Error{ErrorKind::InvalidInput, "project path escapes its root", 0}}}
                 .developer_form()),
            "Io(Custom { kind: InvalidInput, error: \"project path escapes its root\" })");
  EXPECT_EQ((ApiError{A::Context{CompileContextError{CompileContextError::CompilerMismatch{"kavc_version"}}}}
                 .developer_form()),
            "Context(CompilerMismatch(\"kavc_version\"))");
  EXPECT_EQ((ApiError{A::Context{CompileContextError{CompileContextError::Profile{
                 ProfileError::validation("profile name must be a string")}}}}
                 .developer_form()),
            "Context(Profile(Validation(\"profile name must be a string\")))");
}

TEST(ApiError, WrappedYamlFailureKeepsItsCause) {
  const ApiError error{ApiError::Format{CatalogError{CatalogError::Yaml{"tab in indentation"}}}};
  EXPECT_EQ(error.causes(), (std::vector<std::string>{"tab in indentation"}));
  // An error that wraps nothing has an empty list, not its own message as a cause.
  EXPECT_TRUE((ApiError{ApiError::MissingField{"path"}}.causes().empty()));
  // Through a compile context too: every layer is transparent.
  const ApiError context{ApiError::Context{CompileContextError{
      CompileContextError::Format{CatalogError{CatalogError::Yaml{"tab in indentation"}}}}}};
  EXPECT_EQ(context.causes(), (std::vector<std::string>{"tab in indentation"}));
}

TEST(ApiError, FailedReplyCarriesTheSameTextTwice) {
  const ApiError error{ApiError::ParameterConflict{"context", "profile"}};
  // The id and ok members stay as constructed, which the reply shows as null and false.
  DaemonResponse reply;
  // The text and the error record are set separately, so both must come from the same error to
  // agree.
  reply.error = error.message();
  reply.error_info = daemon_error_code(error);
  // Comparing the exact string fixes the member order as well as the values.
  EXPECT_EQ(daemon_response_json(reply),
            R"({"id":null,"ok":false,"error":"context cannot be combined with profile",)"
            R"("errorInfo":{"code":"KAVC-DAEMON-PARAM-CONFLICT",)"
            R"("message":"context cannot be combined with profile","path":"$.params.context",)"
            R"("relatedPaths":["$.params.profile"]}})");
}

}  // namespace
}  // namespace kav
