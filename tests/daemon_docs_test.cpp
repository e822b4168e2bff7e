// The members of the daemon's cache replies are those docs/daemon.md names for them, no more
// and no fewer.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

using json = nlohmann::json;

/// The names written between backquotes in `text` from `from` up to `to`.
std::set<std::string> quoted_between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t start = text.find(from);
  EXPECT_NE(start, std::string::npos) << from;
  // EXPECT_NE only records the failure, so this return keeps npos out of the offset arithmetic
  // below.
  if (start == std::string::npos) return {};
  // If `to` is missing, `end` is npos and the scan runs to the end of the text.
  const std::size_t end = text.find(to, start + from.size());
  std::set<std::string> names;
  for (std::size_t at = text.find('`', start + from.size()); at < end; at = text.find('`', at + 1)) {
    const std::size_t close = text.find('`', at + 1);
    if (close == std::string::npos || close > end) break;
    names.insert(text.substr(at + 1, close - at - 1));
    // Resuming from the closing quote keeps it from being taken as an opening one: "`a`, `b`"
    // gives a and b, not the comma between them.
    at = close;
  }
  return names;
}

// Takes the top-level names only; members of nested objects are not collected.
std::set<std::string> keys_of(const json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

TEST(DaemonDocs, TheCacheRepliesCarryTheMembersThePageNames) {
  const std::string page = read_file(std::filesystem::path(fixture_path("../../docs/daemon.md")));
  ASSERT_FALSE(page.empty());
  std::string printed;
  const std::map<int, json> replies = daemon_replies({{{"method", "cache/imageStats"}},
                                                      {{"method", "cache/configureImages"},
                                                       {"params", {{"maxPayloadBytes", 1048576}}}},
                                                      {{"method", "cache/clearImages"}}},
                                                     {}, &printed);
  // Stops here on a short count, since the at() calls below throw for a missing reply.
  ASSERT_EQ(replies.size(), 3u) << printed;
  // The search starts after the heading, so the method names quoted in it are not taken for
  // members.
  const std::set<std::string> stats =
      quoted_between(page, "`cache/imageStats` and `cache/configureImages`:", "`cache/clearImages`:");
  // Equality alone would still hold if page and reply both lost this member.
  EXPECT_TRUE(stats.contains("bypasses"));
  EXPECT_EQ(keys_of(replies.at(1).at("result")), stats) << printed;
  EXPECT_EQ(keys_of(replies.at(2).at("result")), stats) << printed;
  EXPECT_EQ(keys_of(replies.at(3).at("result")), quoted_between(page, "`cache/clearImages`:", "`authoring/dependencies`"))
      << printed;
}

}  // namespace
}  // namespace kav::e2e
