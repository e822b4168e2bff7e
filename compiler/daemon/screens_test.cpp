/*
 * Sends requests to a daemon harness and checks the diagnostics/watch, diagnostics/unwatch and
 * diagnostics/pull methods. The watch tests look at the replies and at daemon.state.notifications,
 * which collects the notices the daemon sends unasked. That list keeps its entries from one
 * request to the next, so a test clears it once a notice is checked and the next count starts from
 * zero. The pull test uses replies alone and sets three sources of a screen's text against each
 * other.
 */
#include <gtest/gtest.h>

#include "compiler/daemon/daemon_response.h"
#include "compiler/daemon/daemon_test_support.h"

namespace kav {
namespace {

using daemon_test::DaemonHarness;
using daemon_test::kBoxScene;
using daemon_test::kBrokenScene;
using daemon_test::kUnparsableScene;
using json = nlohmann::json;

TEST(DaemonWatch, APushedTextThatChangesTheFindingsNotifiesOnce) {
  DaemonHarness daemon;
  const std::string root = daemon.path("");
  const std::string path = daemon.dir.write("main.json", kBoxScene).string();
  // The watch reply carries the current findings at once, so a client has a starting state to
  // which later notices are changes.
  EXPECT_EQ((daemon.result("diagnostics/watch", {{"path", path}})), (json({{"diagnostics", json::array()}, {"path", path}})));

  // A new text whose root checks find the same (nothing): no notice.
  (void)daemon.result("project/updateScreen", {{"root", root}, {"path", path}, {"text", std::string(kBoxScene) + " "}});
  EXPECT_TRUE(daemon.state.notifications.empty());

  // Kept in a variable because the same request is sent again below, where the repeat must stay
  // silent.
  const json update{{"root", root}, {"path", path}, {"text", kUnparsableScene}};
  // Sent as a raw line so that the exact reply text is checked: the reply reports the update and
  // holds no findings, which travel in the notice instead.
  EXPECT_EQ((daemon.line(R"({"id":3,"method":"project/updateScreen","params":)" + update.dump() + "}")),
            (R"({"id":3,"ok":true,"result":{"changed":true,"updated":true}})"));
  ASSERT_EQ(daemon.state.notifications.size(), 1u);
  const std::string notice = daemon_response_json(daemon.state.notifications.front());
  // A notice has a null id because it answers no request; the method name tells the client what it
  // is. The open "[{" shows that at least one finding is listed.
  EXPECT_TRUE((notice.starts_with(R"({"id":null,"method":"diagnostics/notify","ok":true,"result":{"diagnostics":[{)")))
      << notice;
  EXPECT_TRUE(notice.ends_with(R"(],"path":")" + path + R"("}})")) << notice;
  daemon.state.notifications.clear();

  // The same text again changes nothing; an unwatched screen is nobody's news.
  (void)daemon.result("project/updateScreen", update);
  (void)daemon.result("project/updateScreen", {{"root", root}, {"path", daemon.path("other.json")}, {"text", "x"}});
  EXPECT_TRUE(daemon.state.notifications.empty());

  // Back to a clean text: the empty list is news.
  (void)daemon.result("project/updateScreen", {{"root", root}, {"path", path}, {"text", kBoxScene}});
  ASSERT_EQ(daemon.state.notifications.size(), 1u);
  EXPECT_EQ((*daemon.state.notifications.front().result)["diagnostics"], json::array());
  daemon.state.notifications.clear();

  EXPECT_EQ((daemon.result("diagnostics/unwatch", {{"path", path}})), (json::parse(R"({"unwatched":true})")));
  (void)daemon.result("project/updateScreen", {{"root", root}, {"path", path}, {"text", kUnparsableScene}});
  // The same unparsable text caused a notice while the screen was watched, so the silence here
  // comes from the unwatch.
  EXPECT_TRUE(daemon.state.notifications.empty());
}

// A file that cannot be read does not fail the watch. The read error becomes a finding in a
// successful reply, and the path is still recorded as watched.
TEST(DaemonWatch, AMissingFileIsWatchedWithItsReadFinding) {
  DaemonHarness daemon;
  const json reply = daemon.result("diagnostics/watch", {{"path", daemon.path("none.json")}});
  ASSERT_EQ(reply["diagnostics"].size(), 1u);
  EXPECT_EQ(reply["diagnostics"][0]["code"], "KAVC-RS-IO");
  EXPECT_EQ(reply["diagnostics"][0]["file"], daemon.path("none.json"));
  EXPECT_TRUE(daemon.state.watched.contains(daemon.path("none.json")));
  // A path of the wrong JSON type is refused as a bad parameter, unlike a well-formed path to a
  // missing file.
  EXPECT_EQ((daemon.failure("diagnostics/watch", {{"path", 4}})),
            "KAVC-DAEMON-INVALID-PARAM path must be a string $.params.path");
}

TEST(DaemonPull, ChecksTheRootOrCompilesAtTheAskedLevel) {
  DaemonHarness daemon;
  const std::string path = daemon.dir.write("main.json", kBoxScene).string();
  // Level names are case-sensitive. The request also lacks a path and a text, so this reply shows
  // that the level is checked first.
  EXPECT_EQ((daemon.failure("diagnostics/pull", {{"level", "Compile"}})),
            "KAVC-DAEMON-INVALID-PARAM level must be `schema` or `compile` $.params.level");
  EXPECT_EQ(daemon.failure("diagnostics/pull", json::object()),
            "KAVC-DAEMON-INVALID-REQUEST path or text is required $.params");
  // At the schema level the compile options are not read at all.
  EXPECT_EQ((daemon.result("diagnostics/pull", {{"path", path}, {"pixelFormat", "none"}})), json::array());
  // The same option that was ignored above is refused once the compile level is asked for.
  EXPECT_EQ((daemon.failure("diagnostics/pull", {{"path", path}, {"pixelFormat", "none"}, {"level", "compile"}})),
            "KAVC-DAEMON-INVALID-PARAM unsupported pixel format: none; expected rgb565, rgb888 or argb8888 "
            "$.params.pixelFormat");
  EXPECT_EQ((daemon.result("diagnostics/pull", {{"path", path}, {"level", "compile"}})), json::array());

  // "text" before the open project's text, and that before the file.
  const std::string root = daemon.path("");
  (void)daemon.result("project/updateScreen", {{"root", root}, {"path", path}, {"text", kUnparsableScene}});
  // The file on disk still holds the box scene, which has no findings, so the one error must come
  // from the text held by the project.
  const json held = daemon.result("diagnostics/pull", {{"root", root}, {"path", path}});
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0]["severity"], "error");
  // The unsupported-type code belongs to the text given in the request; the project still holds
  // the unparsable one.
  const json given = daemon.result("diagnostics/pull", {{"root", root}, {"path", path}, {"text", kBrokenScene}});
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0]["code"], "KAVC-RS-UNSUPPORTED-TYPE");
  const json unreadable = daemon.result("diagnostics/pull", {{"path", daemon.path("none.json")}});
  ASSERT_EQ(unreadable.size(), 1u);
  EXPECT_EQ(unreadable[0]["code"], "KAVC-RS-IO");
  EXPECT_EQ(unreadable[0]["file"], daemon.path("none.json"));
}

}  // namespace
}  // namespace kav
