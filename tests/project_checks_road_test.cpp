// A project's own checks on every road, through the built kavc: the limit of a compile context
// (the (font, size) glyph packs of the whole project) refuses it on the command line, through
// the context roads and in the daemon, the editor's project preview included (on each screen
// it refuses); a definition two screens share tells its fault once, an error on each screen it
// refuses; and a context's localisation is applied inside the build,
// so its missing keys are placed as with the options written out.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using kav::testing::TempDir;

constexpr std::string_view kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// A run in `dir`, as a user in that folder would run it.
RunOptions in_folder(const TempDir& dir) {
  RunOptions options;
  options.cwd = dir.root().string();
  options.timeout_seconds = 300;
  return options;
}

RunResult run_in(const TempDir& dir, const std::vector<std::string>& args) { return run_kavc(args, in_folder(dir)); }

json request(std::string_view method, json params) { return {{"method", method}, {"params", std::move(params)}}; }

/// A screen of labels in the sizes given.
std::string labels_scene(std::string_view screen, const std::vector<int>& sizes) {
  std::string objects;
  int y = 4;
  for (const int size : sizes) {
    objects += std::string(objects.empty() ? "" : ",") + R"({"type":"label","x":4,"y":)" + std::to_string(y) +
               R"(,"w":150,"h":)" + std::to_string(size + 12) + R"(,"font_size":)" + std::to_string(size) +
               R"(,"text":"Size","fg_color":"#FFFFFF"})";
    y += size + 16;
  }
  return R"({"screen":")" + std::string(screen) + R"(","w":200,"h":160,"font":")" + std::string(kFont) +
         R"(","objects":[)" + objects + "]}";
}

/// The findings of a project preview's reply, over all its screens.
json preview_findings(const json& result) {
  json found = json::array();
  for (const json& screen : result["screens"])
    for (const json& d : screen["diagnostics"]) found.push_back(d);
  return found;
}

/// The codes of `findings` of `severity`.
std::vector<std::string> codes_of(const json& findings, std::string_view severity) {
  std::vector<std::string> codes;
  for (const json& d : findings)
    if (d.value("severity", "") == severity) codes.push_back(d["code"]);
  return codes;
}

/// The requests that open the project in `dir` and send it each screen's text.
std::vector<json> open_project(const TempDir& dir, const std::vector<std::string>& screens) {
  const std::string root = dir.root().string();
  std::vector<json> requests{request("project/open", {{"root", root}})};
  for (const std::string& screen : screens)
    requests.push_back(request("project/updateScreen",
                               {{"root", root}, {"path", (dir / screen).string()}, {"text", read_file(dir / screen)}}));
  return requests;
}

// Two screens with font sizes 14 and 24, and 18, with a context that allows two glyph packs:
// every road refuses the project with the one finding pack gives, the project preview once
// every screen compiled, on each screen it refuses.
TEST(ProjectChecksRoad, AProjectLimitOfTheContextRefusesTheProjectOnEveryRoad) {
  TempDir dir;
  write_file(dir / "first.json", labels_scene("first", {14, 24}));
  write_file(dir / "second.json", labels_scene("second", {18}));
  const std::string message =
      "bundle requires 3 distinct (font, size) packs across 2 scenes; --max-font-packs is 2. Reuse font sizes or "
      "raise the limit to match the target runtime capacity";
  // The context of the project as pack writes it, for the first screen alone, which fits.
  const RunResult packed = run_in(dir, {"pack", "first.json", "-o", "app/app.kavb", "--api-header", "app/app.h",
                                        "--max-font-packs", "2"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  json context = read_json(dir / "app/app.context.json");
  context["scenes"] = json::array({(dir / "first.json").string(), (dir / "second.json").string()});
  write_file(dir / "app/project.context.json", context.dump(2));
  const std::string project_context = (dir / "app/project.context.json").string();

  struct Command {
    std::vector<std::string> args;
    int status;
    bool on_out;
    std::string member;
  };
  const Command commands[] = {
      {{"pack", "first.json", "second.json", "-o", "out/p.kavb", "--max-font-packs", "2"}, 2, false, ""},
      {{"compile", "first.json", "second.json", "-o", "out/c", "--max-font-packs", "2"}, 2, false, ""},
      {{"diagnose", "first.json", "second.json", "--max-font-packs", "2"}, 1, true, ""},
      {{"diagnose", "--context", project_context}, 1, true, ""},
      {{"verify", "--context", project_context}, 1, true, "diagnostics"},
      {{"api", "--context", project_context}, 1, true, "diagnostics"},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const RunResult r = run_in(dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    json findings = c.member.empty() ? printed_findings(c.on_out ? r.out : r.err)
                                     : json::parse(r.out, nullptr, false).value(c.member, json::array());
    ASSERT_EQ(codes_of(findings, "error"), std::vector<std::string>{"KAVC-RS-BUNDLE-FONT-LIMIT"}) << r.out << r.err;
    for (const json& d : findings) {
      if (d["code"] == "KAVC-RS-BUNDLE-FONT-LIMIT") {
        EXPECT_EQ(d["message"], message);
      }
    }
  }

  std::vector<json> requests{request("compile/pack", {{"context", project_context}}),
                             request("compile/build", {{"context", project_context}})};
  for (json& opened : open_project(dir, {"first.json", "second.json"})) requests.push_back(std::move(opened));
  requests.push_back(request("compile/previewProject", {{"root", dir.root().string()}, {"context", project_context}}));
  std::string printed;
  auto replies = daemon_replies(requests, in_folder(dir), &printed);
  for (const int id : {1, 2}) {
    const json& result = replies[id]["result"];
    ASSERT_TRUE(result.is_object()) << printed;
    EXPECT_EQ(codes_of(result["diagnostics"], "error"), std::vector<std::string>{"KAVC-RS-BUNDLE-FONT-LIMIT"});
    // compile/pack answers without "success": a failed pack has no bundle.
    const bool bundled = result.contains("bundleBase64") && !result["bundleBase64"].is_null();
    EXPECT_FALSE(result.value("success", bundled)) << result.dump();
  }
  const json& preview = replies[static_cast<int>(requests.size())]["result"];
  ASSERT_TRUE(preview.is_object()) << printed;
  EXPECT_EQ(preview["success"], false) << preview.dump();
  ASSERT_EQ(preview["screens"].size(), 2u);
  // Both screens are refused, each with the finding of the project as a whole that refuses it.
  for (const json& screen : preview["screens"]) {
    EXPECT_EQ(screen["success"], false);
    EXPECT_TRUE(screen["bundleBase64"].is_null());
    EXPECT_EQ(codes_of(screen["diagnostics"], "error"), std::vector<std::string>{"KAVC-RS-BUNDLE-FONT-LIMIT"})
        << preview.dump();
    EXPECT_EQ(screen["diagnostics"][0]["message"], message);
  }

  // With room for the three packs, the preview shows both screens.
  json roomy = context;
  roomy["slot_limits"]["max_font_packs"] = 3;
  write_file(dir / "app/roomy.context.json", roomy.dump(2));
  std::vector<json> again = open_project(dir, {"first.json", "second.json"});
  again.push_back(request("compile/previewProject",
                          {{"root", dir.root().string()}, {"context", (dir / "app/roomy.context.json").string()}}));
  auto roomy_replies = daemon_replies(again, in_folder(dir), &printed);
  EXPECT_EQ(roomy_replies[static_cast<int>(again.size())]["result"]["success"], true) << printed;
}

// A definition two screens use, whose member's text is clipped (a note) or which misspells a
// field (an error): the project preview tells it at the definition's file, as pack does; the
// note once, the error on each screen it refuses, so that each says why it failed.
TEST(ProjectChecksRoad, ADefinitionTwoScreensShareIsOneFindingInTheProjectPreview) {
  struct Case {
    std::string name;
    std::string definition;
    std::string code;
    bool compiles;
  };
  const Case cases[] = {
      {"a clipped text",
       R"({"objects": [
  {"type": "rect", "w": 80, "h": 30, "bg_color": "#203040"},
  {"type": "label", "parent": 0, "x": 2, "y": 2, "w": 24, "h": 24, "text": "A caption far too long",
   "fg_color": "#FFFFFF"}
 ]})",
       "KAVC-TEXT-CLIPPED", true},
      {"a misspelt field", R"({"objects": [
  {"type": "rect", "w": 40, "h": 20, "bg_colr": "#3C8CDC"}
 ]})",
       "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "components/card.json", c.definition);
    for (const char* screen : {"one", "two"})
      write_file(dir / "scenes" / (std::string(screen) + ".json"),
                 R"({"screen":")" + std::string(screen) + R"(","w":200,"h":120,"font":")" + std::string(kFont) +
                     R"(","objects":[{"use":"card","x":0,"y":0}]})");
    const RunResult packed = run_in(dir, {"pack", "scenes/one.json", "scenes/two.json", "-o", "app/app.kavb",
                                          "--components-dir", "components", "--api-header", "app/app.h"});
    EXPECT_EQ(packed.status, c.compiles ? 0 : 2) << packed.err;
    const json pack_findings = printed_findings(packed.err);
    ASSERT_EQ(pack_findings.size(), 1u) << packed.err;
    // The daemon reads the components folder through a context, written by a pack that passes.
    write_file(dir / "stub.json",
               R"({"screen":"stub","w":8,"h":8,"objects":[{"type":"rect","w":4,"h":4,"bg_color":"#FFFFFF"}]})");
    const RunResult written = run_in(dir, {"pack", "stub.json", "-o", "ctx/app.kavb", "--components-dir",
                                           "components", "--api-header", "ctx/app.h"});
    ASSERT_EQ(written.status, 0) << written.err;

    std::vector<json> requests = open_project(dir, {"scenes/one.json", "scenes/two.json"});
    requests.push_back(request("compile/previewProject", {{"root", dir.root().string()},
                                                          {"context", (dir / "ctx/app.context.json").string()}}));
    std::string printed;
    auto replies = daemon_replies(requests, in_folder(dir), &printed);
    const json& preview = replies[static_cast<int>(requests.size())]["result"];
    ASSERT_TRUE(preview.is_object()) << printed;
    const json found = preview_findings(preview);
    ASSERT_EQ(found.size(), c.compiles ? 1u : 2u) << preview.dump();
    EXPECT_EQ(found[0]["code"], pack_findings[0]["code"]);
    if (!c.code.empty()) {
      EXPECT_EQ(found[0]["code"], c.code);
    }
    EXPECT_EQ(fs::path(found[0]["file"].get<std::string>()).filename(), "card.json");
    EXPECT_EQ(found[0]["range"], pack_findings[0]["range"]);
    // Told on the first screen, and the error on the second too, there still naming the first
    // screen that uses the definition, as every road names it; both screens keep their own
    // outcome.
    EXPECT_EQ(found[0]["screen"], "one");
    EXPECT_EQ(preview["screens"][0]["diagnostics"], json::array({found[0]}));
    EXPECT_EQ(preview["screens"][1]["diagnostics"], c.compiles ? json::array() : json::array({found[0]}));
    for (const json& screen : preview["screens"]) EXPECT_EQ(screen["success"], c.compiles) << preview.dump();
  }
}

// A context whose catalog lacks a scene's key and a components folder's key: diagnose and api
// with the context place both as diagnose with the options written out does, as verify and the
// daemon do: the component's key where its definition writes it, on line 3 of its file.
TEST(ProjectChecksRoad, AContextsLocalisationIsPlacedInsideTheBuildOnEveryRoad) {
  TempDir dir;
  write_file(dir / "comp/card.json", R"({"objects": [
  {"type": "rect", "w": 160, "h": 30, "bg_color": "#203040"},
  {"type": "label", "parent": 0, "x": 4, "y": 4, "w": 150, "h": 22, "text": "$i18n:card.missing", "fg_color": "#FFFFFF"}
 ]})");
  write_file(dir / "scenes/keys.json", R"({"screen": "keys", "w": 240, "h": 120, "font": ")" + std::string(kFont) +
                                           R"(",
 "objects": [
  {"type": "label", "x": 4, "y": 4, "w": 200, "h": 24, "text": "$i18n:screen.missing", "fg_color": "#FFFFFF"},
  {"use": "card", "x": 0, "y": 60}
 ]})");
  write_file(dir / "i18n/en.json", R"({"_meta": {"name": "English"}, "screen": {"present": "Here"}})");
  const std::vector<std::string> options{"--components-dir", "comp", "--i18n", "i18n", "--locale", "en"};
  std::vector<std::string> pack{"pack", "scenes/keys.json", "-o", "app/app.kavb", "--api-header", "app/app.h"};
  pack.insert(pack.end(), options.begin(), options.end());
  const RunResult packed = run_in(dir, pack);
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::string context = (dir / "app/app.context.json").string();

  /// The localisation's findings of a road, each by its file name, object, screen, range and
  /// path, in that order: the roads list them in orders of their own.
  const auto missing_keys = [](const json& findings) {
    std::vector<json> found;
    for (const json& d : findings)
      if (d["code"] == "KAVC-RS-I18N-MISSING")
        found.push_back({fs::path(d["file"].get<std::string>()).filename().string(), d["objectIndex"], d["screen"],
                         d["range"], d["path"]});
    std::sort(found.begin(), found.end());
    return json(found);
  };
  std::vector<std::string> written_out{"diagnose", "scenes/keys.json"};
  written_out.insert(written_out.end(), options.begin(), options.end());
  const RunResult direct = run_in(dir, written_out);
  ASSERT_EQ(direct.status, 0) << direct.err;
  const json expected = missing_keys(json::parse(direct.out));
  ASSERT_EQ(expected.size(), 2u) << direct.out;
  // The components folder's key where its definition writes it, on its third line; the scene's
  // on its object of the screen.
  EXPECT_EQ(expected[0][0], "card.json");
  EXPECT_EQ(expected[0][3]["start"]["line"], 2);
  EXPECT_EQ(expected[0][4], "$.objects[1].text");
  EXPECT_EQ(expected[1][0], "keys.json");
  EXPECT_EQ(expected[1][1], 0);
  EXPECT_EQ(expected[1][2], "keys");
  EXPECT_EQ(expected[1][3]["start"]["line"], 2);

  struct Road {
    std::vector<std::string> args;
    std::string member;
  };
  const Road roads[] = {
      {{"diagnose", "--context", context}, ""},
      {{"diagnose", "--context", context, "scenes/keys.json"}, ""},
      {{"api", "--context", context}, "diagnostics"},
      {{"verify", "--context", context}, "diagnostics"},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.args[0] + " " + road.args.back());
    const RunResult r = run_in(dir, road.args);
    const json report = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << r.out << r.err;
    EXPECT_EQ(missing_keys(road.member.empty() ? report : report.value(road.member, json::array())), expected)
        << r.out;
  }
  std::string printed;
  auto replies = daemon_replies({request("diagnostics/pull", {{"path", (dir / "scenes/keys.json").string()},
                                                               {"level", "compile"},
                                                               {"context", context}}),
                                  request("compile/pack", {{"context", context}})},
                                 in_folder(dir), &printed);
  EXPECT_EQ(missing_keys(replies[1]["result"]), expected) << printed;
  EXPECT_EQ(missing_keys(replies[2]["result"]["diagnostics"]), expected) << printed;
}

}  // namespace
}  // namespace kav::e2e
