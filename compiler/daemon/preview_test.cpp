/*
 * Sends preview requests to a daemon held in a DaemonHarness and checks the JSON replies, along
 * with the state those requests leave behind. The single-screen tests cover where the source text
 * comes from, the remembered last good preview and the clearing of a screen's changed mark. The
 * project tests cover which screens compile again and how checks across the whole project refuse
 * them. Every test makes its own harness, but the requests inside a test share its state, so their
 * order matters: each expectation rests on the marks, summaries and remembered preview left by the
 * calls before it.
 */
#include <gtest/gtest.h>

#include "compiler/daemon/daemon_test_support.h"

namespace kav {
namespace {

using daemon_test::DaemonHarness;
using daemon_test::kBoxScene;
using daemon_test::kBrokenScene;
using json = nlohmann::json;

// The json type keeps object keys sorted, so this list comes out in alphabetical order however the
// reply was filled. Comparing it whole catches an extra member as well as a missing one.
std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(DaemonPreview, WithoutAnySourceAnswersTheInputFinding) {
  DaemonHarness daemon;
  const json reply = daemon.result("compile/preview");
  // The whole reply is compared, which also pins what is absent: "staleReason" belongs to a failed
  // compile, and here the request is answered before anything compiles.
  EXPECT_EQ(reply, (json::parse(R"({"apiJson":null,"artifactIdentity":null,"binary":null,"binaryLength":null,
    "bundleBase64":null,"changed":[],"diagnostics":[{"code":"KAVC-RS-PREVIEW-INPUT",
    "message":"preview requires scene text or a scene path","severity":"error","file":null,"screen":null,
    "path":null,"objectIndex":null,"property":null,"range":null,"suggestions":[]}],
    "inputIdentity":null,"stale":false,"success":false})")));
}

// The path does more than name the screen: a preview without one is not remembered, so the last
// two checks depend on it.
TEST(DaemonPreview, ATextCompilesIntoAOneScreenBundle) {
  DaemonHarness daemon;
  const json reply = daemon.result("compile/preview", {{"text", kBoxScene}, {"path", daemon.path("main.json")}});
  EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"apiJson", "artifactIdentity", "binary", "binaryLength",
                                                      "bundleBase64", "changed", "diagnostics", "inputIdentity",
                                                      "stale", "success"}));
  EXPECT_TRUE(reply["success"].get<bool>());
  // A braced list holding one string makes a JSON array, so this expects ["bundle"] and not a bare
  // string.
  EXPECT_EQ(reply["changed"], (json{"bundle"}));
  // Six base64 characters carry 36 bits: the 32 of the four magic letters and the top four bits of
  // the fifth byte. "S0FW" is "KAV", "Q" and the first two bits of "g" are "B", and the rest of
  // "g" says those four bits are zero.
  EXPECT_EQ(reply["bundleBase64"].get<std::string>().substr(0, 6), "S0FWQg");  // "KAVB"
  // The two identities stay equal only while the compiled screen's content id matches the source
  // CRC. If they differed, the artifact identity would take the content id and lose its byte
  // count.
  EXPECT_EQ(reply["artifactIdentity"], reply["inputIdentity"]);
  EXPECT_EQ(reply["inputIdentity"]["path"], daemon.path("main.json"));
  EXPECT_EQ(reply["inputIdentity"]["sourceBytes"], kBoxScene.size());
  EXPECT_EQ(reply["apiJson"]["scenes"][0]["content_id"], reply["inputIdentity"]["sourceCrc32"]);
  ASSERT_TRUE(daemon.state.last_preview.has_value());
  EXPECT_EQ(daemon.state.last_preview->bundle_base64, reply["bundleBase64"]);
}

// The fallback needs the same path, root and options as the remembered preview. Only the text
// differs between the first two requests, so the second one qualifies.
TEST(DaemonPreview, AFailingEditOfTheSameScreenKeepsTheLastGoodBundle) {
  DaemonHarness daemon;
  const std::string path = daemon.path("main.json");
  const json good = daemon.result("compile/preview", {{"text", kBoxScene}, {"path", path}});
  const json stale = daemon.result("compile/preview", {{"text", kBrokenScene}, {"path", path}});
  EXPECT_FALSE(stale["success"].get<bool>());
  EXPECT_TRUE(stale["stale"].get<bool>());
  EXPECT_EQ(stale["staleReason"], "compile_failed");
  EXPECT_EQ(stale["bundleBase64"], good["bundleBase64"]);
  EXPECT_EQ(stale["apiJson"], good["apiJson"]);
  EXPECT_EQ(stale["artifactIdentity"], good["artifactIdentity"]);
  // The input identity describes the broken text just sent, while the artifact identity above
  // still describes the picture being shown.
  EXPECT_NE(stale["inputIdentity"], good["inputIdentity"]);
  EXPECT_EQ(stale["diagnostics"][0]["code"], "KAVC-RS-UNSUPPORTED-TYPE");
  // A stale bundle is not a new one, so nothing is listed as changed even though "bundleBase64" is
  // filled.
  EXPECT_EQ(stale["changed"], json::array());

  // Streamed, or built for another pixel format: nothing stale to show.
  for (const json& extra : {json{{"streamBinary", true}}, json{{"pixelFormat", "rgb888"}}}) {
    // A failed compile leaves the remembered preview alone, so both rounds run with the good one
    // still stored. What withholds it is the extra member: streaming rules out a fallback, and
    // another pixel format changes the options it is matched on.
    json params{{"text", kBrokenScene}, {"path", path}};
    params.update(extra);
    const json fresh = daemon.result("compile/preview", params);
    SCOPED_TRACE(extra.dump());
    EXPECT_FALSE(fresh["stale"].get<bool>());
    EXPECT_EQ(fresh["staleReason"], nullptr);
    EXPECT_EQ(fresh["bundleBase64"], nullptr);
    EXPECT_EQ(fresh["apiJson"], nullptr);
  }
  // A streamed success forgets the last preview.
  (void)daemon.result("compile/preview", {{"text", kBoxScene}, {"path", path}, {"streamBinary", true}});
  EXPECT_FALSE(daemon.state.last_preview.has_value());
  // This is the request that came back stale earlier in the test; now there is nothing left to
  // fall back on.
  EXPECT_FALSE((daemon.result("compile/preview", {{"text", kBrokenScene}, {"path", path}})["stale"].get<bool>()));
}

TEST(DaemonPreview, TakesTheOpenProjectTextThenTheFile) {
  DaemonHarness daemon;
  const std::string path = daemon.dir.write("main.json", kBoxScene).string();
  // A text that is not a string counts as absent: the file is previewed.
  const json from_file = daemon.result("compile/preview", {{"text", 5}, {"path", path}});
  // The request names no root, so no open project can supply the text and the file on disk is the
  // only source left.
  EXPECT_TRUE(from_file["success"].get<bool>());

  const std::string root = daemon.path("");
  (void)daemon.result("project/updateScreen", {{"root", root}, {"path", path}, {"text", kBrokenScene}});
  // The file still holds the good scene. A failure here therefore shows that the project's text
  // was taken before the file.
  const json from_project = daemon.result("compile/preview", {{"root", root}, {"path", path}});
  EXPECT_FALSE(from_project["success"].get<bool>());
  EXPECT_EQ(from_project["inputIdentity"]["sourceBytes"], kBrokenScene.size());
}

TEST(DaemonPreview, ACompileOfTheHeldTextClearsTheChangedMark) {
  DaemonHarness daemon;
  const std::string root = daemon.path("");
  const std::string path = daemon.path("main.json");
  (void)daemon.result("project/updateScreen", {{"root", root}, {"path", path}, {"text", kBoxScene}});
  std::string other(kBoxScene);
  // Five characters are replaced by five, moving the box from x 2 to x 3. If the scene lost this
  // exact spelling, find would return npos and replace would throw.
  other.replace(other.find("\"x\":2"), 5, "\"x\":3");
  (void)daemon.result("compile/preview", {{"root", root}, {"path", path}, {"text", other}});
  // The compile succeeded, but of a text other than the one the project holds, so it proves
  // nothing about the held text and the mark stays.
  EXPECT_EQ((daemon.result("project/dirtyScreens", {{"root", root}})), (json{{"screens", {path}}}));
  (void)daemon.result("compile/preview", {{"root", root}, {"path", path}, {"text", kBoxScene}});
  EXPECT_EQ((daemon.result("project/dirtyScreens", {{"root", root}})), (json{{"screens", json::array()}}));
  // Clearing the mark also stores a summary of the options and the files read. Without one, the
  // next project preview would mark the screen again.
  EXPECT_TRUE(daemon.state.projects.at(root).summaries.contains(path));
}

TEST(DaemonPreview, AuthoringGeometryOnlyWhenAskedWithTrue) {
  DaemonHarness daemon;
  // The flag counts only as JSON true; the string "true" is read as false.
  const json plain = daemon.result("compile/preview", {{"text", kBoxScene}, {"authoringGeometry", "true"}});
  EXPECT_FALSE(plain.contains("authoringGeometry"));
  const json asked = daemon.result("compile/preview", {{"text", kBoxScene}, {"authoringGeometry", true}});
  ASSERT_TRUE(asked.contains("authoringGeometry"));
  // Indexing a const json array past its end is undefined, so the test must stop here if the list
  // is empty.
  ASSERT_FALSE(asked["authoringGeometry"].empty());
  EXPECT_EQ(asked["authoringGeometry"][0]["source_index"], 0);
  EXPECT_EQ(asked["authoringGeometry"][0]["node_index"], 0);
}

TEST(DaemonPreviewProject, CompilesOnlyScreensThatChanged) {
  DaemonHarness daemon;
  const std::string root = daemon.path("");
  // A failure is compared as its code, message and parameter path joined by spaces. The root is
  // checked for presence, then type, then whether it names an open project.
  EXPECT_EQ(daemon.failure("compile/previewProject"), "KAVC-DAEMON-MISSING-PARAM missing field: root $.params.root");
  EXPECT_EQ((daemon.failure("compile/previewProject", {{"root", 5}})),
            "KAVC-DAEMON-INVALID-PARAM root must be a string $.params.root");
  EXPECT_EQ((daemon.failure("compile/previewProject", {{"root", root}})),
            "KAVC-DAEMON-INVALID-REQUEST project is not open; call project/open or project/updateScreen first "
            "$.params");
  (void)daemon.result("project/open", {{"root", root}});
  // A project just opened holds no screen, and the reply says how to send one.
  EXPECT_EQ((daemon.result("compile/previewProject", {{"root", root}})),
            (json{{"changed", json::array()},
                  {"note", "the project holds no screen yet: send each screen's text with project/updateScreen"},
                  {"screens", json::array()},
                  {"success", true}}));

  std::string second(kBoxScene);
  // Only the first "main" is replaced, giving this screen its own name so that it does not clash
  // with the one in a.json.
  second.replace(second.find("main"), 4, "second");
  (void)daemon.result("project/updateScreen", {{"root", root}, {"path", daemon.path("b.json")}, {"text", second}});
  (void)daemon.result("project/updateScreen", {{"root", root}, {"path", daemon.path("a.json")}, {"text", kBoxScene}});
  (void)daemon.result("project/updateScreen",
                      {{"root", root}, {"path", daemon.path("c.json")}, {"text", kBrokenScene}});
  const json first = daemon.result("compile/previewProject", {{"root", root}});
  EXPECT_FALSE(first["success"].get<bool>());
  // b.json was sent before a.json, yet "main" comes first because answers follow path order. The
  // broken c.json has no name to list.
  EXPECT_EQ(first["changed"], (json({"main", "second"})));
  ASSERT_EQ(first["screens"].size(), 3u);
  EXPECT_EQ(first["screens"][0]["path"], daemon.path("a.json"));
  EXPECT_EQ(first["screens"][2]["name"], nullptr);
  // A refused screen in a project preview has no "apiJson" member at all, whereas a failed single
  // preview carries it as null.
  EXPECT_FALSE(first["screens"][2].contains("apiJson"));
  EXPECT_EQ(keys_of(first["screens"][0]),
            (std::vector<std::string>{"apiJson", "artifactIdentity", "binary", "binaryLength", "bundleBase64",
                                      "diagnostics", "inputIdentity", "name", "path", "success"}));
  EXPECT_EQ((daemon.result("project/dirtyScreens", {{"root", root}})), (json{{"screens", {daemon.path("c.json")}}}));

  // Nothing edited: only the failing screen compiles again.
  const json again = daemon.result("compile/previewProject", {{"root", root}});
  // The first preview cleared the marks of a.json and b.json and stored their summaries, so c.json
  // alone is still marked.
  EXPECT_EQ(again["screens"].size(), 1u);
  // Other options change every screen's context.
  const json other = daemon.result("compile/previewProject", {{"root", root}, {"pixelFormat", "rgb888"}});
  // The stored summaries no longer match once restamped with the new options, so the two good
  // screens are marked again and join the failing one.
  EXPECT_EQ(other["screens"].size(), 3u);
  EXPECT_EQ(other["screens"][0]["inputIdentity"]["pixelFormat"], "RGB888");
}

// Two screens that draw with three (font, size) glyph packs between them, over a limit of two:
// the project is refused as pack refuses it, and each screen refused says why. Both stay
// marked until a limit that lets them in previews them.
TEST(DaemonPreviewProject, EveryScreenTheProjectRefusesSaysWhy) {
  DaemonHarness daemon;
  const std::string root = daemon.path("");
  // Builds a screen with one label per font size, each 40 below the last: sizes 14 and 24 give
  // labels at y 0 and y 40. The comma goes before each object but the first.
  const auto labels = [](std::string_view screen, std::initializer_list<int> sizes) {
    std::string objects;
    int y = 0;
    for (const int size : sizes) {
      objects += std::string(objects.empty() ? "" : ",") + R"({"type":"label","x":0,"y":)" + std::to_string(y) +
                 R"(,"w":120,"h":40,"font_size":)" + std::to_string(size) + R"(,"text":"Size","fg_color":"#FFFFFF"})";
      y += 40;
    }
    return R"({"screen":")" + std::string(screen) +
           R"(","w":160,"h":120,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[)" + objects +
           "]}";
  };
  (void)daemon.result("project/open", {{"root", root}});
  (void)daemon.result("project/updateScreen",
                      {{"root", root}, {"path", daemon.path("s1.json")}, {"text", labels("first", {14, 24})}});
  (void)daemon.result("project/updateScreen",
                      {{"root", root}, {"path", daemon.path("s2.json")}, {"text", labels("second", {18})}});

  // The sizes 14, 24 and 18 in one font make three packs, one over the limit. Neither screen
  // exceeds two on its own, so only a check over the whole project can refuse them.
  const json refused = daemon.result("compile/previewProject", {{"root", root}, {"maxFontPacks", 2}});
  EXPECT_FALSE(refused["success"].get<bool>());
  EXPECT_EQ(refused["changed"], json::array());
  ASSERT_EQ(refused["screens"].size(), 2u) << refused.dump();
  const json& why = refused["screens"][0]["diagnostics"];
  ASSERT_EQ(why.size(), 1u) << refused.dump();
  EXPECT_EQ(why[0]["code"], "KAVC-RS-BUNDLE-FONT-LIMIT");
  EXPECT_EQ(why[0]["severity"], "error");
  EXPECT_EQ(why[0]["message"],
            "bundle requires 3 distinct (font, size) packs across 2 scenes; --max-font-packs is 2. Reuse font sizes "
            "or raise the limit to match the target runtime capacity");
  for (const json& screen : refused["screens"]) {
    EXPECT_FALSE(screen["success"].get<bool>());
    EXPECT_EQ(screen["bundleBase64"], nullptr);
    EXPECT_EQ(screen["diagnostics"], why) << refused.dump();
  }
  EXPECT_EQ((daemon.result("project/dirtyScreens", {{"root", root}})),
            (json{{"screens", {daemon.path("s1.json"), daemon.path("s2.json")}}}));

  // No text is sent again: both screens are still marked from the refusal. Three packs under a
  // limit of three also shows that reaching the limit is allowed.
  const json roomy = daemon.result("compile/previewProject", {{"root", root}, {"maxFontPacks", 3}});
  EXPECT_TRUE(roomy["success"].get<bool>()) << roomy.dump();
  EXPECT_EQ(roomy["changed"], (json{"first", "second"}));
  EXPECT_EQ((daemon.result("project/dirtyScreens", {{"root", root}})), (json{{"screens", json::array()}}));
}

// The project's screens keep their names apart as pack keeps them apart, across previews: a
// screen previewed now whose name an earlier screen has fails with pack's finding, and a
// screen previewed earlier whose name a later edit took fails at once with it and is judged
// again by the next preview.
TEST(DaemonPreviewProject, TheScreensOfAProjectKeepTheirNamesApart) {
  DaemonHarness daemon;
  const std::string root = daemon.path("");
  // Makes a copy of the box scene under another screen name, so the scenes in this test differ in
  // nothing else.
  const auto named = [](const std::string& screen) {
    std::string text(kBoxScene);
    return text.replace(text.find("main"), 4, screen);
  };
  const auto codes = [](const json& screen) {
    json found = json::array();
    for (const json& d : screen["diagnostics"]) found.push_back(d["code"]);
    return found;
  };
  (void)daemon.result("project/open", {{"root", root}});
  (void)daemon.result("project/updateScreen", {{"root", root}, {"path", daemon.path("a.json")}, {"text", named("a")}});
  (void)daemon.result("project/updateScreen", {{"root", root}, {"path", daemon.path("b.json")}, {"text", named("home")}});
  const json apart = daemon.result("compile/previewProject", {{"root", root}});
  EXPECT_TRUE(apart["success"].get<bool>()) << apart.dump();

  // a takes b's name: a, first in path order, keeps it; b, not edited, is refused with pack's
  // finding and judged again next time.
  (void)daemon.result("project/updateScreen", {{"root", root}, {"path", daemon.path("a.json")}, {"text", named("home")}});
  const json renamed = daemon.result("compile/previewProject", {{"root", root}});
  EXPECT_FALSE(renamed["success"].get<bool>());
  // One screen was edited but two are answered: b.json is not compiled again, yet it appears
  // because the project's checks refused it.
  ASSERT_EQ(renamed["screens"].size(), 2u) << renamed.dump();
  EXPECT_TRUE(renamed["screens"][0]["success"].get<bool>());
  EXPECT_EQ(renamed["screens"][1]["path"], daemon.path("b.json"));
  EXPECT_FALSE(renamed["screens"][1]["success"].get<bool>());
  EXPECT_EQ(codes(renamed["screens"][1]), json::array({"KAVC-RS-SCENE-NAME-CONFLICT"}));
  EXPECT_EQ(renamed["changed"], json::array({"home"}));
  // The refusal puts a mark on b.json and drops what was kept of its last compile, while a.json
  // compiled and lost its mark.
  EXPECT_EQ((daemon.result("project/dirtyScreens", {{"root", root}})), (json{{"screens", {daemon.path("b.json")}}}));
  const json judged = daemon.result("compile/previewProject", {{"root", root}});
  // Now b.json is the one compiled, and a.json is judged from what its last good preview kept.
  // That includes the name "home", so the clash is found without a.json being answered again.
  ASSERT_EQ(judged["screens"].size(), 1u) << judged.dump();
  EXPECT_EQ(judged["screens"][0]["path"], daemon.path("b.json"));
  EXPECT_FALSE(judged["screens"][0]["success"].get<bool>());
  EXPECT_EQ(codes(judged["screens"][0]), json::array({"KAVC-RS-SCENE-NAME-CONFLICT"}));
  EXPECT_EQ(judged["screens"][0]["bundleBase64"], nullptr);

  // Apart again: b previews.
  (void)daemon.result("project/updateScreen", {{"root", root}, {"path", daemon.path("a.json")}, {"text", named("a")}});
  const json again = daemon.result("compile/previewProject", {{"root", root}});
  EXPECT_TRUE(again["success"].get<bool>()) << again.dump();
  // Both are answered: a.json because its text was edited, and b.json because its refusal left it
  // marked.
  EXPECT_EQ(again["screens"].size(), 2u);
}

}  // namespace
}  // namespace kav
