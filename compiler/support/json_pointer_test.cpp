#include "compiler/support/json_pointer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/json.h"

namespace kav {
namespace {

TEST(JsonPointer, TokensEscapeTildeBeforeSlash) {
  EXPECT_EQ(json_pointer_token("a/b~c"), "a~1b~0c");
  EXPECT_EQ(json_pointer_token("~1"), "~01");
  EXPECT_EQ(json_pointer_token(""), "");
}

TEST(JsonPointer, ResolvesObjectsArraysAndEscapes) {
  const nlohmann::json doc = *parse_json(R"({"objects":[{"a/b~c":5},{"x":[1,2]}],"":{"":7}})");
  struct Case {
    const char* pointer;
    const char* want;  // compact JSON of the value, nullptr when nothing is named
  };
  const Case cases[] = {
      {"", R"({"":{"":7},"objects":[{"a/b~c":5},{"x":[1,2]}]})"},
      {"/objects/0/a~1b~0c", "5"},
      {"/objects/1/x/1", "2"},
      {"//", "7"},
      {"/objects/01", nullptr},     // no leading zeros
      {"/objects/2", nullptr},      // past the end
      {"/objects/-", nullptr},
      {"/objects/0/a~2b", nullptr},  // bad escape
      {"objects", nullptr},          // must start with a slash
      {"/objects/1/x/0/y", nullptr},  // into a number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer);
    const nlohmann::json* got = resolve_json_pointer(doc, c.pointer);
    if (c.want == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(write_json(*got, JsonStyle::Compact), c.want);
    }
  }
}

}  // namespace
}  // namespace kav
