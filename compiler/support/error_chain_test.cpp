/*
 * Holds format_error_report to its exact text: a table of small reports is compared character for
 * character, then a chain of twelve causes covers the step from one-digit to two-digit numbers.
 */
#include "compiler/support/error_chain.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(ErrorReport, LaysOutCausesAsTheCommandLinePrintsThem) {
  struct Case {
    std::string_view message;
    std::vector<std::string> causes;
    std::string_view want;
  };
  // The same two-line cause appears alone and with a second one, since the count of causes decides
  // between a plain indent and a number. The case with an empty middle line expects four spaces on
  // it, because the indent follows every newline.
  const Case cases[] = {
      {"bundle not found", {}, "Error: bundle not found\n"},
      {"failed to read scene.json",
       {"No such file or directory (os error 2)"},
       "Error: failed to read scene.json\n"
       "\n"
       "Caused by:\n"
       "    No such file or directory (os error 2)\n"},
      {"compile failed",
       {"failed to write out.kavb", "disk full"},
       "Error: compile failed\n"
       "\n"
       "Caused by:\n"
       "    0: failed to write out.kavb\n"
       "    1: disk full\n"},
      {"a", {"b\nc"}, "Error: a\n\nCaused by:\n    b\n    c\n"},
      {"a", {"b\nc", "d"}, "Error: a\n\nCaused by:\n    0: b\n       c\n    1: d\n"},
      {"a", {"b\n\nc"}, "Error: a\n\nCaused by:\n    b\n    \n    c\n"},
      {"two\nlines", {}, "Error: two\nlines\n"},  // the message itself is not indented
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.want));
    EXPECT_EQ(format_error_report(c.message, c.causes), c.want);
  }
}

TEST(ErrorReport, NumbersPastNineStayRightAligned) {
  std::vector<std::string> causes;
  for (int i = 0; i < 12; ++i) causes.push_back("c" + std::to_string(i));
  const std::string report = format_error_report("deep", causes);
  // The search starts at the newline before 9, so the padding counts too: four spaces before 9,
  // three before 10.
  EXPECT_NE(report.find("\n    9: c9\n   10: c10\n   11: c11\n"), std::string::npos) << report;
  EXPECT_TRUE(report.starts_with("Error: deep\n\nCaused by:\n    0: c0\n"));
}

}  // namespace
}  // namespace kav
