// The scroll shorthand as the field check and the front end both read it.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/support/json.h"

namespace kav {
namespace {

// Case matters, so `"X"` is not recognised, and a number or null is no shorthand either. A label
// gets nothing even for `true`, because the type is tested before the value.
TEST(ScrollShorthand, ReadsTheWordsOfLayersAndContainers) {
  struct Case {
    std::string type;
    std::string value;
    std::optional<std::string> axis;  // none: not a shorthand; "": no scrolling
  };
  const Case cases[] = {
      {"container", R"("x")", "row"},         {"container", R"("horizontal")", "row"},
      {"container", R"("y")", "column"},      {"layer", R"("vertical")", "column"},
      {"container", R"("auto")", "column"},   {"container", R"("both")", "column"},
      {"container", "true", "column"},        {"container", R"("none")", ""},
      {"container", R"("false")", ""},        {"layer", "false", ""},
      {"container", R"("diagonal")", std::nullopt}, {"container", R"("X")", std::nullopt},
      {"container", "1", std::nullopt},       {"container", "null", std::nullopt},
      {"label", R"("x")", std::nullopt},      {"label", "true", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.value);
    // Values are JSON text, which keeps the string `"false"` apart from the literal `false`; both
    // mean no scrolling. The dereference needs the case's value to parse.
    const auto got = read_scroll_shorthand(c.type, *parse_json(c.value));
    // Past this line a value in `got` means `axis` has one too, so the expectations below may
    // dereference it.
    ASSERT_EQ(got.has_value(), c.axis.has_value());
    if (!got) continue;
    EXPECT_EQ(got->scrolling, !c.axis->empty());
    EXPECT_EQ(got->axis, *c.axis);
  }
}

// The root check runs before the front end: it lets every shorthand through to be expanded,
// and holds anything else to the registry's words.
TEST(ScrollShorthand, TheFieldCheckAcceptsWhatTheFrontEndExpands) {
  struct Case {
    std::string type;
    std::string value;
    std::string finding;  // the message at $.objects[0].scroll, empty for none
  };
  // The start of the refusal; a refused case appends `, got` and its value. `both` and `x` are not
  // among these words, so a container gets them through by the shorthand alone, while a button,
  // which has no shorthand, is refused `x` and allowed `vertical`.
  const std::string refused =
      R"($.objects[0].scroll: invalid enum value; expected one of "none", "vertical", "horizontal", "auto")";
  const Case cases[] = {
      {"container", R"("x")", ""},     {"container", R"("y")", ""},       {"container", "true", ""},
      {"container", R"("both")", ""},  {"layer", R"("x")", ""},           {"container", "false", ""},
      {"container", R"("vertical")", ""},
      {"container", R"("diagonal")", refused + R"(, got "diagonal")"},
      {"container", "1", refused + ", got 1"},
      {"button", R"("x")", refused + R"(, got "x")"},
      {"button", R"("vertical")", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.value);
    const std::string text = R"({"screen": "s", "w": 320, "h": 240, "objects": [{"type": ")" + c.type +
                             R"(", "x": 0, "y": 0, "w": 100, "h": 50, "scroll": )" + c.value + "}]}";
    // Findings at other paths are left out, so the test does not depend on what else is said about
    // the object.
    std::vector<std::string> findings;
    for (const Diagnostic& d : parse_scene_root(text, std::nullopt))
      if (d.path == "$.objects[0].scroll") findings.push_back(d.code + " " + d.message);
    if (c.finding.empty()) {
      // The streamed message is evaluated when the expectation fails, so `front()` is reached with
      // a finding present.
      EXPECT_TRUE(findings.empty()) << findings.front();
    } else {
      EXPECT_EQ(findings, (std::vector<std::string>{"KAVC-RS-SCHEMA-FIELD " + c.finding}));
    }
  }
}

}  // namespace
}  // namespace kav
