/*
 * Checks the two action argument rules against tables of JSON texts. Each text is parsed first, so
 * the checks see the same kinds of number that the JSON reader produces. A case with a wanted
 * value expects exactly that result, and a case without one expects a diagnostic with the given
 * code and message.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/project/scene_test_support.h"
#include "compiler/support/json.h"

namespace kav {
namespace {

// The text must be complete JSON, inner quotes included: "\"1\"" yields a string and "1" a number.
nlohmann::json value_of(const std::string& text) { return parse_json(text).value(); }

TEST(CheckSetBgColorArg, AcceptsNativeValuesAndSixDigitTexts) {
  using Form = ActionColorArg::Form;
  struct Case {
    std::optional<std::string> arg;  // JSON text; none: absent
    // Left empty for a refusal; only then are code and message compared.
    std::optional<ActionColorArg> want;
    std::string code;
    std::string message;
  };
  const std::string alpha = "set_bg_color does not accept an alpha channel; set opacity separately";
  const std::string type =
      "set_bg_color arg must be a profile-native unsigned integer or a color string like #RRGGBB";
  // 4294967295 is the largest 32-bit value, so the next number is out of range. 1e3 is whole but
  // parses as a floating-point number, hence a type error. "#38BDF8FF" is fully opaque and still
  // refused, because its eight digits spell out an alpha channel. Accepted texts come back as
  // written, with or without "#".
  const Case cases[] = {
      {"16711680", ActionColorArg{Form::Native, 16711680, ""}, "", ""},
      {"4294967295", ActionColorArg{Form::Native, 4294967295u, ""}, "", ""},
      {"\"#38BDF8\"", ActionColorArg{Form::Text, 0, "#38BDF8"}, "", ""},
      {"\"38bdf8\"", ActionColorArg{Form::Text, 0, "38bdf8"}, "", ""},
      {std::nullopt, std::nullopt, "KAVC-RS-ACTION-COLOR-MISSING",
       "set_bg_color requires arg (or the legacy value alias)"},
      {"4294967296", std::nullopt, "KAVC-RS-ACTION-COLOR-RANGE",
       "set_bg_color numeric arg must fit in an unsigned 32-bit integer"},
      {"-1", std::nullopt, "KAVC-RS-ACTION-COLOR-RANGE", "set_bg_color numeric arg must be non-negative"},
      {"1.5", std::nullopt, "KAVC-RS-ACTION-COLOR-TYPE", type},
      {"1e3", std::nullopt, "KAVC-RS-ACTION-COLOR-TYPE", type},
      {"null", std::nullopt, "KAVC-RS-ACTION-COLOR-TYPE", type},
      {"[1]", std::nullopt, "KAVC-RS-ACTION-COLOR-TYPE", type},
      {"\"#38BDF880\"", std::nullopt, "KAVC-RS-ACTION-COLOR-ALPHA", alpha},
      {"\"#38BDF8FF\"", std::nullopt, "KAVC-RS-ACTION-COLOR-ALPHA", alpha},
      {"\"#38BDF\"", std::nullopt, "KAVC-RS-COLOR-FORMAT",
       "invalid color \"#38BDF\"; expected #RRGGBB or #RRGGBBAA"},
      {"\" #38BDF8\"", std::nullopt, "KAVC-RS-COLOR-FORMAT",
       "color contains a non-hexadecimal channel"},  // never trimmed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg.value_or("<absent>"));
    // An absent argument becomes a null pointer and is reported as missing, while JSON null
    // arrives as a value and is a type error. The optional also keeps the value alive during the
    // call.
    std::optional<nlohmann::json> value;
    if (c.arg) value = value_of(*c.arg);
    auto got = check_set_bg_color_arg(value ? &*value : nullptr);
    if (c.want) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, *c.want);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), diagnostic_error(c.code, c.message));
    }
  }
}

TEST(CheckActionArg, RangesByAction) {
  struct Case {
    std::string action;
    std::string arg;
    std::optional<std::uint32_t> want;
    // There is no code field because every refusal of this check carries the same code.
    std::string message;
  };
  // Accepted negatives come back as their 32-bit pattern: -1 becomes 4294967295 and -2147483648
  // becomes 2147483648. "Goto" matches no row and gets the default range, so 70000 passes where
  // "goto" stops at 65535. 18446744073709551615 exceeds a signed 64-bit integer and is refused
  // with the same message as 4294967296.
  const Case cases[] = {
      {"goto", "65535", 65535u, ""},
      {"goto", "65536", std::nullopt, "goto argument must be an integer in 0..=65535"},
      {"stack_push", "-1", std::nullopt, "stack_push argument must be an integer in 0..=65535"},
      {"set_page", "2.0", std::nullopt, "set_page argument must be an integer in 0..=65535"},
      {"drawer_open", "\"1\"", std::nullopt, "drawer_open argument must be an integer in 0..=65535"},
      {"call", "-2147483648", 2147483648u, ""},
      {"add_value", "-1", 4294967295u, ""},
      {"call", "4294967295", 4294967295u, ""},
      {"call", "-2147483649", std::nullopt,
       "call argument must be an integer in -2147483648..=4294967295"},
      {"", "7", 7u, ""},
      {"", "-7", std::nullopt, " argument must be an integer in 0..=4294967295"},
      {"Goto", "70000", 70000u, ""},  // names match exactly
      {"set_value", "4294967296", std::nullopt,
       "set_value argument must be an integer in 0..=4294967295"},
      {"set_value", "18446744073709551615", std::nullopt,
       "set_value argument must be an integer in 0..=4294967295"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + " " + c.arg);
    auto got = check_action_arg(c.action, value_of(c.arg));
    if (c.want) {
      // A failed ASSERT leaves the test, so the result is not read when it holds an error.
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, *c.want);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), diagnostic_error("KAVC-RS-ACTION-ARG", c.message));
    }
  }
}

}  // namespace
}  // namespace kav
