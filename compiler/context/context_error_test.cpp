/*
 * Pins the wording and structure of compile-context errors. A table pairs each sample error with
 * its expected kind, message, developer form and cause list, and one loop compares all four
 * through the error's own accessors. A second test goes through context_profile_builder, first
 * with a profile it accepts and then with one it rejects, and checks that the outer error still
 * holds the inner profile error with its text unchanged.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/context/context.h"

namespace kav {
namespace {

using E = CompileContextError;

// Starts with a space because it is appended straight after the field name: "compile context
// kavc_version" plus this tail gives "compile context kavc_version differs from this compiler;
// ...".
constexpr const char* kMismatchTail =
    " differs from this compiler; use the compiler selected by the build, or rebuild with the intended toolchain";

TEST(CompileContextErrorForms, MessagesDeveloperFormsAndCauses) {
  // Named outside the table so that the Format rows can take expected text from the catalog error
  // itself; those comparisons then test the pass-through, not the catalog's own wording.
  const CatalogError yaml{CatalogError::Yaml{"tab in indentation"}};
  const CatalogError field{CatalogError::UnknownField{"file_header", "crc"}};
  struct Case {
    CompileContextError error;
    CompileContextErrorKind kind;
    std::string message;
    std::string developer_form;
    std::vector<std::string> causes;
  };
  const Case cases[] = {
      {{E::Io{Error{ErrorKind::InvalidData, "stream did not contain valid UTF-8", 0}}},
       CompileContextErrorKind::Io, "stream did not contain valid UTF-8",
       "Io(Custom { kind: InvalidData, error: \"stream did not contain valid UTF-8\" })", {}},
      {{E::Json{JsonError{"missing field `scenes`", 3, 1, true, JsonErrorCategory::Data}}},
       CompileContextErrorKind::Json, "missing field `scenes` at line 3 column 1",
       "Json(Error(\"missing field `scenes`\", line: 3, column: 1))", {}},
      // A profile error passes through unchanged: its text is the message.
      {{E::Profile{ProfileError::validation("profile name must be a string")}}, CompileContextErrorKind::Profile,
       "profile name must be a string", "Profile(Validation(\"profile name must be a string\"))", {}},
      {{E::Profile{ProfileError{ProfileError::Json{JsonError{"unknown field `profile_id`"}}}}},
       CompileContextErrorKind::Profile, "unknown field `profile_id`",
       "Profile(Json(Error(\"unknown field `profile_id`\", line: 0, column: 0)))", {}},
      {{E::Format{field}}, CompileContextErrorKind::Format, field.message(),
       "Format(UnknownField { structure: \"file_header\", field: \"crc\" })", {}},
      // The catalog's YAML failure is the cause of the context error too.
      {{E::Format{yaml}}, CompileContextErrorKind::Format, yaml.message(), "Format(" + yaml.developer_form() + ")",
       {"tab in indentation"}},
      {{E::CompilerMismatch{"kavc_version"}}, CompileContextErrorKind::CompilerMismatch,
       std::string("compile context kavc_version") + kMismatchTail, "CompilerMismatch(\"kavc_version\")", {}},
      {{E::Invalid{"compile context slot capacities must be in 1..65535"}}, CompileContextErrorKind::Invalid,
       "compile context slot capacities must be in 1..65535",
       "Invalid(\"compile context slot capacities must be in 1..65535\")", {}},
  };
  for (const Case& c : cases) {
    // The checks below do not stop the loop, so the trace is what tells which row a failure
    // belongs to.
    SCOPED_TRACE(c.developer_form);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.developer_form(), c.developer_form);
    EXPECT_EQ(c.error.causes(), c.causes);
  }
}

TEST(CompileContextErrorForms, ProfileFailureFromValidationKeepsTheInnerError) {
  CompileContext context;
  context.schema_version = kCompileContextSchemaVersion;
  context.scenes = {"/app/main.json"};
  context.profile.emplace(nlohmann::json::object());
  auto got = context_profile_builder(context);
  ASSERT_TRUE(got.has_value()) << got.error().developer_form();

  // A negative width is refused while the profile JSON is read, so the inner kind is Json and not
  // Validation.
  context.profile.emplace(nlohmann::json{{"tile_width", -1}});
  got = context_profile_builder(context);
  ASSERT_FALSE(got.has_value());
  // Looks at the stored alternative directly; the assertion after it must stay fatal because the
  // pointer is dereferenced next.
  const auto* profile = std::get_if<E::Profile>(&got.error().detail);
  ASSERT_NE(profile, nullptr) << got.error().developer_form();
  EXPECT_EQ(profile->error.kind(), ProfileErrorKind::Json);
  EXPECT_EQ(got.error().message(), profile->error.message());
}

}  // namespace
}  // namespace kav
