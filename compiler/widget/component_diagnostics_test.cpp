/*
 * Pins down the text form of JSON paths in both directions: how a member name is appended, which
 * texts parse into which segments, which are refused, and how segments are written back.
 */
#include "compiler/widget/component_diagnostics.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(ComponentFieldPath, IdentifiersAfterADotOthersAsStringLiterals) {
  EXPECT_EQ(component_field_path("$.objects[3]", "_x9"), "$.objects[3]._x9");
  EXPECT_EQ(component_field_path("$.objects[3]", "9x"), R"($.objects[3]["9x"])");
  EXPECT_EQ(component_field_path("$", "text-color"), R"($["text-color"])");
  EXPECT_EQ(component_field_path("$", ""), R"($[""])");
  // The quote, backslash, newline and byte 1 come out escaped, while 0x7f and the two UTF-8 bytes
  // of the accented letter pass through unchanged.
  EXPECT_EQ(component_field_path("$", std::string("a\"\\\n\x01\x7f") + "é"), "$[\"a\\\"\\\\\\n\\u0001\x7f\xc3\xa9\"]");
}

TEST(JsonPaths, ParseAndFormat) {
  using Segments = std::vector<JsonPathSegment>;
  EXPECT_EQ(parse_json_path("$"), Segments{});
  EXPECT_EQ(parse_json_path("$.a.b[3]"), (Segments{"a", "b", std::uint64_t{3}}));
  EXPECT_EQ(parse_json_path(R"($["my-button"].x)"), (Segments{"my-button", "x"}));
  EXPECT_EQ(parse_json_path("$[+7]"), (Segments{std::uint64_t{7}}));
  EXPECT_EQ(parse_json_path("$.a b"), (Segments{"a b"}));
  // The long number is 2^64, one more than an index can hold. The last two cases have a complete
  // string literal but no "]" straight after it.
  for (std::string_view bad : {"", "x", "$.", "$.a.", "$[]", "$[-1]", "$[+]", "$[1", "$[18446744073709551616]",
                               R"($["a")", R"($["a"x])"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_json_path(bad).has_value());
  }
  EXPECT_EQ(format_json_path({"objects", std::uint64_t{3}, "text-color"}), R"($.objects[3]["text-color"])");
  EXPECT_EQ(format_json_path({}), "$");
}

}  // namespace
}  // namespace kav
