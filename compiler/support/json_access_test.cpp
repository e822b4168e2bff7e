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

TEST(JsonIntegers, AcceptIntegerTokensWithinRange) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::string text;
    std::optional<std::int64_t> as_int64;
    std::optional<std::uint64_t> as_uint64;
  };
  const Case cases[] = {
      {"0", 0, 0u},
      {"5", 5, 5u},
      {"-5", -5, std::nullopt},
      {"9223372036854775807", kMax, 9223372036854775807u},
      {"9223372036854775808", std::nullopt, 9223372036854775808u},  // past the signed range
      {"18446744073709551615", std::nullopt, 18446744073709551615u},
      {"-9223372036854775808", kMin, std::nullopt},
      {"1.0", std::nullopt, std::nullopt},  // a fraction is not an integer
      {"1e2", std::nullopt, std::nullopt},
      {"-0", std::nullopt, std::nullopt},   // reads as a double
      {"\"5\"", std::nullopt, std::nullopt},
      {"true", std::nullopt, std::nullopt},
      {"null", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = parse_json(c.text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(json_int64(*value), c.as_int64);
    EXPECT_EQ(json_uint64(*value), c.as_uint64);
  }
}

TEST(JsonIntegers, AcceptEitherNumberKindBuiltInCode) {
  EXPECT_EQ(json_int64(json(std::int64_t{7})), 7);    // a non-negative signed value
  EXPECT_EQ(json_uint64(json(std::int64_t{7})), 7u);
  EXPECT_EQ(json_int64(json(std::uint64_t{7})), 7);
  EXPECT_EQ(json_uint64(json(std::int64_t{-1})), std::nullopt);
}

}  // namespace
}  // namespace kav
