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
  EXPECT_EQ(format_command_error({"bad", {"one\ntwo"}}), "Error: bad\n\nCaused by:\n    one\n    two\n");
  EXPECT_EQ(format_command_error({"bad", {"a", "b\nc"}}),
            "Error: bad\n\nCaused by:\n    0: a\n    1: b\n       c\n");
}

TEST(CommandError, WrappingKeepsTheInnerCauses) {
  const CommandError inner{"cannot read scene.json", {"permission denied", "mount is read-only"}};
  const auto wrapped = command_error("cannot compile the project", inner);
  EXPECT_EQ(wrapped.error().message, "cannot compile the project");
  EXPECT_EQ(wrapped.error().causes,
            (std::vector<std::string>{"cannot read scene.json", "permission denied", "mount is read-only"}));
  EXPECT_EQ(format_command_error(command_error("outer", command_error("middle", inner).error()).error()),
            "Error: outer\n\nCaused by:\n    0: middle\n    1: cannot read scene.json\n    2: permission denied\n"
            "    3: mount is read-only\n");
  EXPECT_EQ(format_command_error(command_error("cannot write out.kavb", Error{ErrorKind::Io, "disk full", 28}).error()),
            "Error: cannot write out.kavb\n\nCaused by:\n    disk full\n");
}

TEST(ParseCacheBudgetText, FollowsTheEnvironmentRule) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> want;
  };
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

TEST(ResourceUsageSizes, FormatAsTheSummariesShowThem) {
  const std::pair<std::uint64_t, const char*> compact[] = {
      {0, "0B"}, {1023, "1023B"}, {1024, "1.0KiB"}, {1048575, "1024.0KiB"}, {1048576, "1.0MiB"}, {1536, "1.5KiB"}};
  for (const auto& [n, want] : compact) EXPECT_EQ(format_compact_size(n), want) << n;
  EXPECT_EQ(format_spaced_size(1536), "1.5 KiB");
  EXPECT_EQ(format_spaced_size(0), "0 B");
  EXPECT_EQ(format_byte_count(999), "999 B (999 bytes)");
  EXPECT_EQ(format_byte_count(1000), "1000 B (1,000 bytes)");
  EXPECT_EQ(format_byte_count(1234567), "1.2 MiB (1,234,567 bytes)");
  EXPECT_EQ(group_thousands(18446744073709551615u), "18,446,744,073,709,551,615");
}

}  // namespace
}  // namespace kav::cli
