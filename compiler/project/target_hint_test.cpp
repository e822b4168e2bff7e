/*
 * Runs the target hint reader on whole JSON texts, first those it accepts and then those it
 * refuses. The refusals compare complete messages, so wording, line and column are all fixed by
 * these tests.
 */
#include "compiler/project/target_hint.h"

#include <gtest/gtest.h>

#include "compiler/support/json_record.h"

namespace kav {
namespace {

JsonResult<TargetHint> read_hint(std::string_view text) { return read_json_text_as<TargetHint>(text); }

TEST(TargetHint, ObjectAndArrayFormsReadTheSameRecord) {
  const TargetHint expected{"ui/main.json", "logo"};
  // Key order and surrounding white space make no difference, and the array form gives scene
  // before image.
  for (const char* text : {R"({"scene": "ui/main.json", "image": "logo"})",
                           R"({"image": "logo", "scene": "ui/main.json"})", R"(["ui/main.json", "logo"])",
                           " \n [\"ui/main.json\",\"logo\"] "}) {
    SCOPED_TRACE(text);
    auto got = read_hint(text);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(*got, expected);
  }
  // Empty strings count as present; the reader does not judge what the fields mean.
  auto empty = read_hint(R"({"scene": "", "image": ""})");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, (TargetHint{"", ""}));
}

TEST(TargetHint, RefusalsCarryTheReadersPosition) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Columns count from one and point at the last character read. In the first case the second key
  // spans columns 16 to 22, so the duplicate is reported at its closing quote, before its value is
  // looked at; the truncated second case therefore gives the same message. Likewise an unknown key
  // is refused before the broken value after it. Empty input has read nothing and reports column
  // 0.
  const Case cases[] = {
      {R"({"scene": "a", "scene": "a"})", "duplicate field `scene` at line 1 column 22"},
      {R"({"scene": "a", "scene")", "duplicate field `scene` at line 1 column 22"},
      {R"({"Scene": "a"})", "unknown field `Scene`, expected `scene` or `image` at line 1 column 8"},
      {R"({"scene": "a", "x": {"deep": [})", "unknown field `x`, expected `scene` or `image` at line 1 column 18"},
      {"{}", "missing field `scene` at line 1 column 2"},
      {R"({"scene": "a"})", "missing field `image` at line 1 column 14"},
      {"[]", "invalid length 0, expected struct TargetHint with 2 elements at line 1 column 2"},
      {R"(["a"])", "invalid length 1, expected struct TargetHint with 2 elements at line 1 column 5"},
      {R"(["a", "b", "c"])", "trailing characters at line 1 column 12"},
      {R"(["a", "b",])", "trailing comma at line 1 column 11"},
      {R"(["a",])", "trailing comma at line 1 column 6"},
      {R"("scene")", "invalid type: string \"scene\", expected struct TargetHint at line 1 column 7"},
      {"5", "invalid type: integer `5`, expected struct TargetHint at line 1 column 1"},
      {"true", "invalid type: boolean `true`, expected struct TargetHint at line 1 column 4"},
      {R"({"scene": null, "image": "b"})", "invalid type: null, expected a string at line 1 column 14"},
      {R"({"scene": 3, "image": "b"})", "invalid type: integer `3`, expected a string at line 1 column 11"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = read_hint(c.text);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.message);
  }
}

}  // namespace
}  // namespace kav
