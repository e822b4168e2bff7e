/*
 * Pins the exact text that users see from the command layer: error reports with their cause
 * chains, the refusals of the two environment settings, and the sizes shown in summaries. The
 * settings and sizes are checked through tables of input and expected result, so a new case is one
 * more row.
 */
#include "cli/command_error.h"

#include <gtest/gtest.h>

#include "cli/cli_main.h"
#include "cli/resource_usage.h"
#include "compiler/support/number.h"

namespace kav::cli {
namespace {

TEST(FormatCommandError, PrintsTheCauseChain) {
  EXPECT_EQ(format_command_error({"bad", {}}), "Error: bad\n");
  EXPECT_EQ(format_command_error({"bad", {"inner"}}), "Error: bad\n\nCaused by:\n    inner\n");
  // A single cause stays unnumbered even over two lines; each line gets the four-space indent.
  EXPECT_EQ(format_command_error({"bad", {"one\ntwo"}}), "Error: bad\n\nCaused by:\n    one\n    two\n");
  // With two causes the number is right-aligned in five columns, and a continuation line is
  // indented seven, to line up after "0: ".
  EXPECT_EQ(format_command_error({"bad", {"a", "b\nc"}}),
            "Error: bad\n\nCaused by:\n    0: a\n    1: b\n       c\n");
}

// inner is passed by value and so copied, which lets the second wrapping below start from the same
// unchanged failure.
TEST(CommandError, WrappingKeepsTheInnerCauses) {
  const CommandError inner{"cannot read scene.json", {"permission denied", "mount is read-only"}};
  const auto wrapped = command_error("cannot compile the project", inner);
  EXPECT_EQ(wrapped.error().message, "cannot compile the project");
  EXPECT_EQ(wrapped.error().causes,
            (std::vector<std::string>{"cannot read scene.json", "permission denied", "mount is read-only"}));
  EXPECT_EQ(format_command_error(command_error("outer", command_error("middle", inner).error()).error()),
            "Error: outer\n\nCaused by:\n    0: middle\n    1: cannot read scene.json\n    2: permission denied\n"
            "    3: mount is read-only\n");
  // Only the lower error's message reaches the report; its kind and the 28 do not.
  EXPECT_EQ(format_command_error(command_error("cannot write out.kavb", Error{ErrorKind::Io, "disk full", 28}).error()),
            "Error: cannot write out.kavb\n\nCaused by:\n    disk full\n");
}

TEST(ParseCacheBudgetText, FollowsTheEnvironmentRule) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> want;
  };
  // 18446744073709551615 is the largest 64-bit value; one more overflows and gives nullopt instead
  // of wrapping to 0.
  const Case cases[] = {
      {"0", 0},          {"+4096", 4096}, {"00012", 12}, {"18446744073709551615", 18446744073709551615u},
      {"", {}},          {"+", {}},       {"-", {}},     {"-1", {}},
      {" 1", {}},        {"1 ", {}},      {"1e3", {}},   {"32MiB", {}},
      {"18446744073709551616", {}},       {"\xFF", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_cache_budget_text(c.text), c.want);
  }
}

TEST(CompileJobsSetting, TakesAWholeNumberFromOneTo256AndNamesTheVariableOtherwise) {
  struct Case {
    const char* text;  ///< nullptr: unset
    std::optional<unsigned> jobs;
    std::string refusal;  ///< empty when taken
  };
  const auto refused = [](std::string shown) {
    return "KAVC_JOBS must be a whole number from 1 to 256, got " + shown;
  };
  // A number too large for unsigned is refused with the same message as 257, and a tab is shown
  // escaped as \t.
  const Case cases[] = {
      {nullptr, std::nullopt, ""}, {"", std::nullopt, ""},  // the machine decides
      {"1", 1u, ""},               {"256", 256u, ""},       {"+8", 8u, ""},        {"0016", 16u, ""},
      {"0", {}, refused("\"0\"")}, {"257", {}, refused("\"257\"")},                {"-1", {}, refused("\"-1\"")},
      {"abc", {}, refused("\"abc\"")},                      {" 2", {}, refused("\" 2\"")},
      {"100000000000000000000", {}, refused("\"100000000000000000000\"")},
      {"a\tb", {}, refused("\"a\\tb\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(unset)");
    const auto got = compile_jobs_setting(c.text);
    // ASSERT rather than EXPECT: a mismatch ends the test before the wrong side of the result is
    // read.
    ASSERT_EQ(got.has_value(), c.refusal.empty());
    if (got)
      EXPECT_EQ(*got, c.jobs);
    else
      EXPECT_EQ(got.error(), c.refusal);
  }
}

TEST(ResourceUsageSizes, FormatAsTheSummariesShowThem) {
  // The unit is chosen before rounding: 1048575 is below 1 MiB, so it stays in KiB, and 1023.999
  // rounds to "1024.0KiB".
  const std::pair<std::uint64_t, const char*> compact[] = {
      {0, "0B"}, {1023, "1023B"}, {1024, "1.0KiB"}, {1048575, "1024.0KiB"}, {1048576, "1.0MiB"}, {1536, "1.5KiB"}};
  for (const auto& [n, want] : compact) EXPECT_EQ(format_compact_size(n), want) << n;
  EXPECT_EQ(format_spaced_size(1536), "1.5 KiB");
  EXPECT_EQ(format_spaced_size(0), "0 B");
  EXPECT_EQ(format_byte_count(999), "999 B (999 bytes)");
  // Units change at 1024 but digits are grouped by thousands, so 1000 is still "1000 B" beside
  // "1,000 bytes".
  EXPECT_EQ(format_byte_count(1000), "1000 B (1,000 bytes)");
  // 1234567 / 1048576 is about 1.18, shown as 1.2.
  EXPECT_EQ(format_byte_count(1234567), "1.2 MiB (1,234,567 bytes)");
  EXPECT_EQ(group_thousands(18446744073709551615u), "18,446,744,073,709,551,615");
}

}  // namespace
}  // namespace kav::cli
