/*
 * Checks that a ProfileError reports its kind, its user message and its developer form from the
 * error it wraps, and that equality looks at both variant and content. The forms are tested with a
 * table of errors and expected texts run through one loop; equality is tested separately on small
 * values. The expected texts are exact, so a change of wording or escaping in the formatters shows
 * up here.
 */
#include "compiler/project/profile.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "compiler/support/path.h"

namespace kav {
namespace {

TEST(ProfileErrorForms, EachVariantShowsItsReadersOwnTexts) {
  const Error missing = error_from_errno(ENOENT);
  // The developer form quotes the system's text without its " (os error N)" tail, so the tail is
  // cut off here. Taking the text from the system avoids fixing its wording in the test.
  const std::string os_text = missing.message.substr(0, missing.message.find(" (os error"));
  struct Case {
    ProfileError error;
    ProfileErrorKind kind;
    std::string message;
    std::string developer_form;
  };
  // Io appears with and without a system code, and Yaml with and without a position, since each
  // pair takes a different form. The tab case shows that the message keeps the raw character while
  // the developer form escapes it.
  const Case cases[] = {
      {{ProfileError::Io{missing}}, ProfileErrorKind::Io, missing.message,
       "Io(Os { code: 2, kind: NotFound, message: \"" + os_text + "\" })"},
      {{ProfileError::Io{Error{ErrorKind::InvalidData, "stream did not contain valid UTF-8", 0}}},
       ProfileErrorKind::Io, "stream did not contain valid UTF-8",
       "Io(Custom { kind: InvalidData, error: \"stream did not contain valid UTF-8\" })"},
      {{ProfileError::Yaml{YamlError{"duplicate entry with key \"name\"", 2, 1, true}}}, ProfileErrorKind::Yaml,
       "duplicate entry with key \"name\" at line 2 column 1",
       "Yaml(Error(\"duplicate entry with key \\\"name\\\"\", line: 2, column: 1))"},
      {{ProfileError::Yaml{YamlError{"unknown variant `a9`, expected `a8` or `a8_rle`"}}}, ProfileErrorKind::Yaml,
       "unknown variant `a9`, expected `a8` or `a8_rle`",
       "Yaml(Error(\"unknown variant `a9`, expected `a8` or `a8_rle`\"))"},
      {{ProfileError::Json{JsonError{"trailing comma", 1, 22, true, JsonErrorCategory::Syntax}}},
       ProfileErrorKind::Json, "trailing comma at line 1 column 22",
       "Json(Error(\"trailing comma\", line: 1, column: 22))"},
      {ProfileError::validation("profile name must be a string"), ProfileErrorKind::Validation,
       "profile name must be a string", "Validation(\"profile name must be a string\")"},
      {ProfileError::validation("tab\there"), ProfileErrorKind::Validation, "tab\there",
       "Validation(\"tab\\there\")"},
  };
  for (const Case& c : cases) {
    // Names the failing row, as all rows share the same four expectations.
    SCOPED_TRACE(c.developer_form);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.developer_form(), c.developer_form);
    EXPECT_TRUE(c.error.causes().empty());
  }
}

TEST(ProfileErrorForms, ComparesByVariantAndContent) {
  EXPECT_EQ(ProfileError::validation("x"), ProfileError::validation("x"));
  EXPECT_NE(ProfileError::validation("x"), ProfileError::validation("y"));
  // Same text, different variant.
  EXPECT_NE(ProfileError::validation("x"), (ProfileError{ProfileError::Yaml{YamlError{"x"}}}));
}

}  // namespace
}  // namespace kav
