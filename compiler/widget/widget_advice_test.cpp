/*
 * Checks both outcomes of the lookup against the real registry: the spec pointer for a known name
 * and the full message text for a miss.
 */
#include "compiler/widget/widget_advice.h"

#include <string>

#include <gtest/gtest.h>

#include "compiler/diagnostics/suggest.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

TEST(WidgetTypeAdvice, ExactNameGivesTheRegisteredSpec) {
  auto result = widget_type_advice("label");
  ASSERT_TRUE(std::holds_alternative<const WidgetSpec*>(result));
  // Compares addresses, so an equal copy of the spec would fail.
  EXPECT_EQ(std::get<const WidgetSpec*>(result), widget_registry_entry("label"));
}

TEST(WidgetTypeAdvice, MissesExplainThemselves) {
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {"foo", "unknown widget \"foo\"; run `kavc cards --list` for the supported list"},
      {"btn", "unknown widget \"btn\"; did you mean \"button\"?"},
      {"ProgressBar", "unknown widget \"ProgressBar\"; did you mean \"progress\"?"},
      {"Label", "unknown widget \"Label\"; did you mean \"label\"?"},  // matching is byte for byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = widget_type_advice(c.name);
    // Stops the test before std::get would throw on the wrong alternative; the cases after a
    // failing one do not run.
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result), c.message);
  }
}

TEST(WidgetTypeAdvice, SpinboxGetsItsOwnAdvice) {
  // The expected text comes from the advice itself, so rewording it keeps the test valid, while a
  // spelling suggestion for this name would break it.
  auto advice = spinbox_advice("Spinbox");
  ASSERT_TRUE(advice.has_value());
  auto result = widget_type_advice("Spinbox");
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  EXPECT_EQ(std::get<std::string>(result), "unknown widget \"Spinbox\"; " + std::string(*advice));
}

}  // namespace
}  // namespace kav
