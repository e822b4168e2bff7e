#include "compiler/support/json_access.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/json.h"

namespace kav {
namespace {

using nlohmann::json;

TEST(JsonMember, FindsMembersOfObjectsOnly) {
  const json object = json::parse(R"({"a": 1, "b": null})");
  ASSERT_NE(json_member(object, "a"), nullptr);
  EXPECT_EQ(*json_member(object, "a"), json(1));
  ASSERT_NE(json_member(object, "b"), nullptr);  // present, even as null
  EXPECT_TRUE(json_member(object, "b")->is_null());
  EXPECT_EQ(json_member(object, "c"), nullptr);
  EXPECT_EQ(json_member(json::array({"a"}), "a"), nullptr);
  EXPECT_EQ(json_member(json("a"), "a"), nullptr);
  EXPECT_EQ(json_member(json(), "a"), nullptr);
}

// Small objects are walked and large ones searched: both find every member by its whole name,
// and neither takes a prefix, an extension or a name of the same length for it.
TEST(JsonMember, SmallAndLargeObjectsAnswerAlike) {
  for (const std::size_t count : {0u, 3u, 16u, 17u, 40u}) {
    SCOPED_TRACE(count);
    json object = json::object();
    for (std::size_t i = 0; i < count; ++i) object["m" + std::to_string(i)] = i;
    if (count > 0) object[""] = "empty";
    for (std::size_t i = 0; i < count; ++i) {
      const json* found = json_member(object, "m" + std::to_string(i));
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(*found, json(i));
    }
    for (const std::string_view absent : {"m", "m1x", "n1", "mm", "M1"})
      EXPECT_EQ(json_member(object, absent), nullptr) << absent;
    EXPECT_EQ(json_member(object, "") != nullptr, count > 0);
  }
}

TEST(JsonIntegers, AcceptIntegerTokensWithinRange) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::string text;
    std::optional<std::int64_t> as_int64;
    std::optional<std::uint64_t> as_uint64;
    std::optional<std::int64_t> saturating;
  };
  const Case cases[] = {
      {"0", 0, 0u, 0},
      {"5", 5, 5u, 5},
      {"-5", -5, std::nullopt, -5},
      {"9223372036854775807", kMax, 9223372036854775807u, kMax},
      {"9223372036854775808", std::nullopt, 9223372036854775808u, kMax},  // past the signed range
      {"18446744073709551615", std::nullopt, 18446744073709551615u, kMax},
      {"-9223372036854775808", kMin, std::nullopt, kMin},
      {"1.0", std::nullopt, std::nullopt, std::nullopt},  // a fraction is not an integer
      {"1e2", std::nullopt, std::nullopt, std::nullopt},
      {"-0", 0, 0u, 0},  // read as a double, but written as an integer
      {"-0.0", 0, 0u, 0},  // the same double: the value cannot tell the two apart
      {"0.0", std::nullopt, std::nullopt, std::nullopt},
      {"-0.5", std::nullopt, std::nullopt, std::nullopt},
      {"\"5\"", std::nullopt, std::nullopt, std::nullopt},
      {"true", std::nullopt, std::nullopt, std::nullopt},
      {"null", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = parse_json(c.text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(json_int64(*value), c.as_int64);
    EXPECT_EQ(json_uint64(*value), c.as_uint64);
    EXPECT_EQ(json_int64_saturating(*value), c.saturating);
  }
}

TEST(JsonIntegers, AcceptEitherNumberKindBuiltInCode) {
  EXPECT_EQ(json_int64(json(std::int64_t{7})), 7);    // a non-negative signed value
  EXPECT_EQ(json_uint64(json(std::int64_t{7})), 7u);
  EXPECT_EQ(json_int64(json(std::uint64_t{7})), 7);
  EXPECT_EQ(json_uint64(json(std::int64_t{-1})), std::nullopt);
}

// Every member reader on one object: each member of each kind, read by each
// reader, so a rule that drifts in one reader shows up as one wrong cell.
TEST(JsonFields, ReadEachKindAndTreatOtherKindsAsAbsent) {
  const auto parsed = parse_json(
      R"({"i": -3, "u": 7, "big": 18446744073709551615, "f": 1.5, "whole": 2.0, "s": "ab",)"
      R"( "e": "", "t": true, "fl": false, "n": null})");
  ASSERT_TRUE(parsed.has_value());
  const json& o = *parsed;
  struct Case {
    std::string key;
    std::optional<std::int64_t> i64;
    std::optional<std::uint64_t> u64;
    std::optional<std::string> str;
    std::optional<std::string> non_empty;
    bool is_true;
    double number;  // json_field_number_or with the fallback -1
  };
  const Case cases[] = {
      {"i", -3, std::nullopt, std::nullopt, std::nullopt, false, -3.0},
      {"u", 7, 7u, std::nullopt, std::nullopt, false, 7.0},
      {"big", std::nullopt, 18446744073709551615u, std::nullopt, std::nullopt, false, 18446744073709551615.0},
      {"f", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, 1.5},
      {"whole", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, 2.0},
      {"s", std::nullopt, std::nullopt, "ab", "ab", false, -1.0},
      {"e", std::nullopt, std::nullopt, "", std::nullopt, false, -1.0},
      {"t", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, -1.0},
      {"fl", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, -1.0},
      {"n", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, -1.0},
      {"missing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(json_has_member(o, c.key), c.key != "missing");
    EXPECT_EQ(json_field_i64(o, c.key), c.i64);
    EXPECT_EQ(json_field_u64(o, c.key), c.u64);
    EXPECT_EQ(json_field_str(o, c.key), c.str);
    EXPECT_EQ(json_field_non_empty_str(o, c.key), c.non_empty);
    EXPECT_EQ(json_field_is_true(o, c.key), c.is_true);
    EXPECT_EQ(json_field_number_or(o, c.key, -1.0), c.number);
    EXPECT_EQ(json_field_i64_or(o, c.key, 99), c.i64.value_or(99));
    EXPECT_EQ(json_field_u64_or(o, c.key, 99u), c.u64.value_or(99u));
    EXPECT_EQ(json_field_str_or(o, c.key, "x"), c.str.value_or("x"));
    EXPECT_EQ(json_field_str_is(o, c.key, "ab"), c.str == std::optional<std::string>("ab"));
    // The borrowed reading points into the document itself.
    const std::string* borrowed = json_field_str_ptr(o, c.key);
    EXPECT_EQ(borrowed != nullptr, c.str.has_value());
    if (borrowed != nullptr) {
      EXPECT_EQ(*borrowed, *c.str);
      EXPECT_EQ(borrowed, o.at(c.key).get_ptr<const std::string*>());
    }
    EXPECT_EQ(json_field_bool_or(o, c.key, true), c.key != "fl");  // only a boolean replaces it
    EXPECT_EQ(json_field_bool_or(o, c.key, false), c.is_true);
  }
  // A value that is not an object has no members.
  EXPECT_FALSE(json_has_member(json::array({"i"}), "i"));
  EXPECT_EQ(json_field_i64_or(json(5), "i", 4), 4);
  EXPECT_EQ(json_field_str_ptr(json("s"), "s"), nullptr);
}

TEST(JsonShapes, ThemeColoursAndBoundedExpressions) {
  struct Case {
    std::string text;
    bool theme_color;
    bool theme_reference;
    bool bounded;
  };
  const Case cases[] = {
      {R"({"theme": "accent"})", true, true, false},
      {R"({"theme": 3})", true, false, false},                     // any value counts for a colour
      {R"({"theme": "accent", "alpha": 1})", true, false, false},  // a reference has no other member
      {R"({"default": 1, "min": 0, "max": 2})", false, false, true},
      {R"({"default": 1, "min": 0})", false, false, false},
      {R"({"default": 1, "min": 0, "max": 2, "theme": "a"})", true, false, true},
      {R"("#ff0000")", false, false, false},
      {R"(["theme"])", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = parse_json(c.text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(json_is_theme_color(*value), c.theme_color);
    EXPECT_EQ(json_is_theme_reference(*value), c.theme_reference);
    EXPECT_EQ(json_is_bounded_expression(*value), c.bounded);
  }
}

}  // namespace
}  // namespace kav
