// The built kavc places a finding where its text was written, whichever command compiles the
// scene: a component's findings in the component's file, a scene's findings in the author's
// numbering when a pack puts shared objects in front, the runtime's image pool judged on every
// road, and failures to read a file named with the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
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

/// The JSON array a command printed: on standard output for diagnose, else on standard error.
json printed(const std::string& text) {
  const std::size_t start = text.find('[');
  if (start == std::string::npos) return json::array();
  return json::parse(text.substr(start));
}

/// Where each finding is: code, file, path, object index, property and range, in order.
json places(const json& findings) {
  json out = json::array();
  for (const json& d : findings)
    out.push_back(json{{"code", d["code"]}, {"file", d["file"]}, {"path", d["path"]}, {"objectIndex", d["objectIndex"]},
                       {"property", d["property"]}, {"range", d["range"]}, {"message", d["message"]}});
  return out;
}

RunResult run_in(const TempDir& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = dir.root().string();
  return run_kavc(args, options);
}

/// `args` with the project's components folder, "components".
std::vector<std::string> with_components_folder(std::vector<std::string> args) {
  args.insert(args.end(), {"--components-dir", "components"});
  return args;
}

/// The pack of one.json and two.json in `dir` with its components folder, which writes the
/// compile context "ctx/app.context.json" an editor reads.
RunResult pack_with_context(const TempDir& dir) {
  return run_in(dir, with_components_folder({"pack", "one.json", "two.json", "-o", "ctx/app.kavb", "--api-header",
                                             "ctx/app.h"}));
}

// A component whose label has a member no label has, and whose rectangle names a theme the
// scene does not declare: both findings go to the component's file on every road, the one on
// the member's name, the other on the theme's name as written.
TEST(FindingPlaces, AComponentsFindingsArePlacedAlikeByBuildDiagnoseAndPack) {
  TempDir dir;
  write_file(dir / "components" / "card.json", R"({"objects":[
  {"type":"rect","w":50,"h":20,"bg_color":{"theme":"accent"}},
  {"type":"label","parent":0,"x":2,"y":2,"w":40,"h":16,"text":"hi","fg_color":"#FFFFFF","bogus":1}
]})");
  write_file(dir / "scene.json", R"({"screen":"main","w":320,"h":240,"objects":[
  {"type":"rect","x":0,"y":0,"w":10,"h":10,"bg_color":"#000000"},
  {"use":"card","x":10,"y":10}
]})");
  const std::vector<std::string> components{"--components-dir", "components"};
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), components.begin(), components.end());
    return args;
  };
  const RunResult built = run_in(dir, with({"build", "scene.json", "-o", "out"}));
  const RunResult diagnosed = run_in(dir, with({"diagnose", "scene.json"}));
  const RunResult packed = run_in(dir, with({"pack", "scene.json", "-o", "packed/app.kavb"}));
  EXPECT_EQ(built.status, 2) << built.err;
  EXPECT_EQ(diagnosed.status, 1) << diagnosed.err;
  EXPECT_EQ(packed.status, 2) << packed.err;

  const json expected = json::parse(R"json([
    {"code":"KAVC-RS-UNSUPPORTED-FIELD","file":"components/card.json","path":"$.objects[1].bogus","objectIndex":null,
     "property":"bogus","range":{"start":{"line":2,"character":89},"end":{"line":2,"character":94}},
     "message":"$.objects[1].bogus: field is not supported by label"},
    {"code":"KAVC-RS-THEMES","file":"components/card.json","path":"$.objects[0].bg_color.theme","objectIndex":null,
     "property":"bg_color","range":{"start":{"line":1,"character":51},"end":{"line":1,"character":59}},
     "message":"$.objects[0].bg_color.theme: unknown theme \"accent\" (defined: [])"}])json");
  EXPECT_EQ(places(printed(built.err)), expected) << built.err;
  EXPECT_EQ(places(printed(diagnosed.out)), expected) << diagnosed.out;
  EXPECT_EQ(places(printed(packed.err)), expected) << packed.err;
}

// In a pack of several screens the project's shared objects stand in front of each screen's
// own while it compiles; every index a finding names, in its path and in its text, is the
// author's again.
TEST(FindingPlaces, APackOfSeveralScreensNamesTheAuthorsObjects) {
  TempDir dir;
  write_opaque_png(dir / "pic.png", 8, 8, 0x40, 0x80);
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "sans.ttf");
  write_file(dir / "a.json", R"({"screen":"a","w":320,"h":240,"font":"sans.ttf","objects":[
    {"type":"image","x":0,"y":0,"w":8,"h":8,"image":"pic.png"},
    {"type":"list","x":0,"y":20,"w":100,"h":40,"item_height":20,"fg_color":"#FFFFFF","items":["a","b","c"]}]})");
  write_file(dir / "b.json", R"({"screen":"b","w":320,"h":240,"font":"sans.ttf","objects":[
    {"type":"image","x":0,"y":0,"w":8,"h":8,"image":"pic.png"},
    {"type":"label","x":0,"y":20,"w":100,"h":20,"text":"b","fg_color":"#FFFFFF"}]})");
  const RunResult packed = run_in(dir, {"pack", "a.json", "b.json", "-o", "out/app.kavb"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  json row_templates = json::array();
  for (const json& d : printed(packed.err))
    if (d["code"] == "KAVC-RS-ROW-TEMPLATE") row_templates.push_back(d);
  ASSERT_EQ(row_templates.size(), 1u) << packed.err;
  const json& d = row_templates[0];
  EXPECT_EQ(d["message"],
            "$.objects[1]: list lowered to a row template (3 items) that the application cannot reach; give it a "
            "\"name\" to bind it through its generated objects-header API (rows are clipped to the viewport by the "
            "runtime).");
  EXPECT_EQ(d["path"], "$.objects[1]");
  EXPECT_EQ(d["objectIndex"], 1);
  EXPECT_EQ(d["file"], "a.json");
}

// A font the project shares is rendered once for every screen: when its file cannot be read,
// the one finding goes to the screen and the text that name it.
TEST(FindingPlaces, AFontThatCannotBeReadIsNamedWhereAScreenNamesIt) {
  TempDir dir;
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "sans.ttf");
  write_file(dir / "a.json", R"({"screen":"a","w":320,"h":240,"font":"sans.ttf","objects":[
    {"type":"label","x":0,"y":0,"w":100,"h":20,"text":"a","fg_color":"#FFFFFF"}]})");
  write_file(dir / "b.json", R"({"screen":"b","w":320,"h":240,"font":"sans.ttf","objects":[
    {"type":"rect","x":0,"y":0,"w":10,"h":10,"bg_color":"#000000"},
    {"type":"label","x":0,"y":20,"w":100,"h":20,"text":"b","fg_color":"#FFFFFF","font":"missing.ttf"}]})");
  const RunResult packed = run_in(dir, {"pack", "a.json", "b.json", "-o", "out/app.kavb"});
  EXPECT_EQ(packed.status, 2) << packed.err;
  json fonts = json::array();
  for (const json& d : printed(packed.err))
    if (d["code"] == "KAVC-RS-FONT") fonts.push_back(d);
  ASSERT_EQ(fonts.size(), 1u) << packed.err;
  const std::string message = fonts[0]["message"];
  EXPECT_TRUE(message.starts_with("cannot read font ")) << message;
  EXPECT_TRUE(message.ends_with("missing.ttf: No such file or directory (os error 2)")) << message;
  EXPECT_EQ(fonts[0]["file"], "b.json");
  EXPECT_EQ(fonts[0]["path"], "$.objects[1].font");
  EXPECT_EQ(fonts[0]["objectIndex"], 1);
  EXPECT_EQ(fonts[0]["property"], "font");
}

// A text that takes its screen's font has the fault of that font at the screen's "font", alone
// and in a project alike.
TEST(FindingPlaces, AScreensFontThatCannotBeReadIsNamedAtTheScreensFontOnEveryPack) {
  TempDir dir;
  write_file(dir / "a.json", R"({"screen":"a","w":160,"h":120,"font":"fonts/gone.ttf","objects":[
    {"type":"rect","x":0,"y":0,"w":10,"h":10,"bg_color":"#FF0000"},
    {"type":"label","x":0,"y":20,"w":60,"h":20,"text":"Hi","fg_color":"#FFFFFF"}]})");
  write_file(dir / "b.json", R"({"screen":"b","w":160,"h":120,"objects":[
    {"type":"rect","x":0,"y":0,"w":10,"h":10,"bg_color":"#FF0000"}]})");
  for (const std::vector<std::string>& scenes : {std::vector<std::string>{"a.json"}, {"a.json", "b.json"}}) {
    SCOPED_TRACE(scenes.size());
    std::vector<std::string> args{"pack"};
    args.insert(args.end(), scenes.begin(), scenes.end());
    for (const char* arg : {"-o", "out/app.kavb"}) args.push_back(arg);
    const RunResult packed = run_in(dir, args);
    EXPECT_EQ(packed.status, 2) << packed.err;
    const json found = places(printed(packed.err));
    ASSERT_EQ(found.size(), 1u) << packed.err;
    EXPECT_EQ(found[0]["code"], "KAVC-RS-FONT");
    EXPECT_EQ(found[0]["file"], "a.json");
    EXPECT_EQ(found[0]["path"], "$.font");
    EXPECT_TRUE(found[0]["objectIndex"].is_null()) << found.dump();
    EXPECT_TRUE(found[0]["property"].is_null()) << found.dump();
    EXPECT_EQ(found[0]["range"]["start"], (json{{"line", 0}, {"character", 31}})) << found.dump();  // the key "font"
  }
}

// A grid's cell pictures and the image objects are one figure, which the compile holds to the
// runtime's pool: every command that compiles refuses the scene with the same finding (the
// commands that report findings, diagnose and verify, with their own status 1).
TEST(FindingPlaces, TheDynamicImagePoolIsJudgedOnEveryRoad) {
  TempDir dir;
  write_opaque_png(dir / "pic.png", 8, 8, 0x40, 0x80);
  write_file(dir / "apps.json", R"({"screen":"apps","w":320,"h":240,"objects":[
    {"type":"grid","name":"apps","w":300,"h":200,"cell_template":"app","column_count":3,"column_gap":6,
     "row_gap":6,"item_count":9},
    {"type":"container","template":"app","w":96,"h":60,"bg_color":"#303030"},
    {"type":"image","parent":1,"x":8,"y":8,"w":24,"h":24,"image":"pic.png"}]})");
  const std::string refusal = "dynamic image targets exceed runtime capacity: required=21 max=5";
  const struct {
    std::vector<std::string> args;
    int status;
    bool on_out;  ///< the findings are the command's report on standard output
  } roads[] = {
      {{"build", "apps.json", "-o", "out/build"}, 2, false},
      {{"compile", "apps.json", "-o", "out/compile"}, 2, false},
      {{"pack", "apps.json", "-o", "out/pack/app.kavb"}, 2, false},
      {{"pack", "apps.json", "-o", "out/header/app.kavb", "--api-header", "out/header/app.h"}, 2, false},
      {{"diagnose", "apps.json"}, 1, true},
      {{"verify", "apps.json"}, 1, true},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.args[0]);
    std::vector<std::string> args = road.args;
    args.insert(args.end(), {"--max-dynamic-image-targets", "5"});
    const RunResult r = run_in(dir, args);
    EXPECT_EQ(r.status, road.status) << r.err;
    std::string report = road.on_out ? r.out : r.err;
    json findings = json::array();
    if (road.args[0] == "verify") {
      findings = json::parse(r.out)["diagnostics"];
    } else {
      findings = printed(report);
    }
    ASSERT_FALSE(findings.empty()) << r.out << r.err;
    EXPECT_EQ(findings.back()["code"], "KAVC-RS-DYNAMIC-IMAGE-CAPACITY");
    EXPECT_EQ(findings.back()["message"], refusal);
  }
  EXPECT_EQ(files_below(dir / "out"), std::set<std::string>{});
  // At the pool's size the same scene builds.
  EXPECT_EQ(run_in(dir, {"pack", "apps.json", "-o", "out/app.kavb", "--api-header", "out/app.h",
                         "--max-dynamic-image-targets", "21"})
                .status,
            0);
}

// A failure to read a file the user named says which file.
TEST(FindingPlaces, AFileThatCannotBeReadIsNamed) {
  TempDir dir;
  write_file(dir / "scene.json", R"({"screen":"s","w":64,"h":48,"objects":[
    {"type":"rect","x":0,"y":0,"w":16,"h":16,"bg_color":"#00FF00"}]})");
  const struct {
    std::vector<std::string> args;
    std::string error;  ///< the text after "Error: " on standard error, or inside the report
  } cases[] = {
      {{"asset-info", "missing.png"}, "cannot read missing.png: No such file or directory (os error 2)"},
      {{"asset-info", "missing.ttf"}, "cannot read missing.ttf: No such file or directory (os error 2)"},
      {{"pack", "scene.json", "-o", "out/app.kavb", "--profile", "missing.yaml"},
       "cannot read profile missing.yaml: No such file or directory (os error 2)"},
      {{"verify", "--context", "missing.context.json"},
       "cannot read compile context missing.context.json: No such file or directory (os error 2)"},
      {{"authoring", "missing.json", "--object", "x", "--runtime-property", "value"},
       "cannot read " + (dir / "missing.json").string() + ": No such file or directory (os error 2)"},
      {{"authoring", "scene.json", "--object", "x", "--runtime-property", "value", "--context",
        "missing.context.json"},
       "cannot read compile context missing.context.json: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const RunResult r = run_in(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((r.err + r.out).find(c.error), std::string::npos) << r.err << r.out;
  }
}

// A build that passes still has findings: diagnose reports the warnings build and pack print,
// in the same places, and exits 0 on them.
TEST(FindingPlaces, DiagnoseReportsTheWarningsOfABuildThatPasses) {
  TempDir dir;
  write_file(dir / "scene.json", R"({"screen":"main","w":320,"h":240,"objects":[
  {"type":"rect","x":0,"y":0,"w":10,"h":10,"bg_color":"#000000"},
  {"type":"rect","x":20,"y":0,"w":0,"h":10,"bg_color":"#FF0000"}
]})");
  const RunResult built = run_in(dir, {"build", "scene.json", "-o", "out"});
  const RunResult packed = run_in(dir, {"pack", "scene.json", "-o", "packed/app.kavb"});
  const RunResult diagnosed = run_in(dir, {"diagnose", "scene.json"});
  ASSERT_EQ(built.status, 0) << built.err;
  ASSERT_EQ(packed.status, 0) << packed.err;
  ASSERT_EQ(diagnosed.status, 0) << diagnosed.err;
  const json found = places(printed(diagnosed.out));
  ASSERT_FALSE(found.empty()) << diagnosed.out;
  EXPECT_EQ(found[0]["code"], "KAVC-RS-INVALID-SIZE") << diagnosed.out;
  EXPECT_EQ(found[0]["objectIndex"], 1) << diagnosed.out;
  EXPECT_EQ(found, places(printed(built.err))) << built.err;
  EXPECT_EQ(found, places(printed(packed.err))) << packed.err;
}

/// The replies of a daemon started in `dir` and fed `requests` (one line each, ids from 1), by id.
std::map<int, json> daemon_replies(const TempDir& dir, const std::vector<json>& requests) {
  RunOptions options;
  options.cwd = dir.root().string();
  return e2e::daemon_replies(requests, options);
}

/// The findings of a daemon reply (a pulled list, or the "diagnostics" of a preview), their
/// files named from `dir` as the command line, run in `dir`, names them.
json reply_findings(const json& reply, const TempDir& dir) {
  if (!reply.is_object() || !reply.value("ok", false)) return json(nullptr);
  const json& result = reply["result"];
  json found = result.is_array() ? result : result.value("diagnostics", json(nullptr));
  if (!found.is_array()) return found;
  const std::string prefix = dir.root().string() + "/";
  for (json& d : found)
    if (d["file"].is_string() && d["file"].get<std::string>().starts_with(prefix))
      d["file"] = d["file"].get<std::string>().substr(prefix.size());
  return found;
}

// Two screens whose generated C names meet (screen "s" with an object "x_y", screen "s_x" with
// an object "y": both give s_x_y) are refused by the editor's project preview as pack refuses them.
TEST(FindingPlaces, TheProjectPreviewRefusesCNamesThatMeetAsPackDoes) {
  TempDir dir;
  write_file(dir / "s.json", R"({"screen":"s","w":64,"h":48,"objects":[
    {"type":"rect","name":"x_y","x":0,"y":0,"w":8,"h":8,"bg_color":"#FF0000"}]})");
  write_file(dir / "s_x.json", R"({"screen":"s_x","w":64,"h":48,"objects":[
    {"type":"rect","name":"y","x":0,"y":0,"w":8,"h":8,"bg_color":"#00FF00"}]})");
  const RunResult packed = run_in(dir, {"pack", "s.json", "s_x.json", "-o", "out/app.kavb"});
  EXPECT_EQ(packed.status, 2) << packed.err;
  json pack_codes = json::array();
  for (const json& d : printed(packed.err)) pack_codes.push_back(d["code"]);
  EXPECT_EQ(pack_codes, json::array({"KAVC-RS-C-NAME-COLLISION"})) << packed.err;

  const std::string root = dir.root().string();
  std::vector<json> requests{json{{"method", "project/open"}, {"params", {{"root", root}}}}};
  for (const char* name : {"s.json", "s_x.json"})
    requests.push_back(json{{"method", "project/updateScreen"},
                            {"params", {{"root", root}, {"path", (dir / name).string()}, {"text", read_file(dir / name)}}}});
  requests.push_back(json{{"method", "compile/previewProject"}, {"params", {{"root", root}}}});
  // Previewed again with nothing changed, the screens kept from the last preview are judged too.
  requests.push_back(json{{"method", "project/updateScreen"},
                          {"params", {{"root", root}, {"path", (dir / "s_x.json").string()},
                                      {"text", read_file(dir / "s_x.json") + "\n"}}}});
  requests.push_back(json{{"method", "compile/previewProject"}, {"params", {{"root", root}}}});
  auto replies = daemon_replies(dir, requests);
  for (int id : {4, 6}) {
    SCOPED_TRACE(id);
    const json& result = replies[id]["result"];
    ASSERT_TRUE(result.is_object()) << replies[id].dump();
    EXPECT_FALSE(result.value("success", true)) << result.dump();
    json codes = json::array();
    for (const json& screen : result["screens"])
      for (const json& d : screen["diagnostics"])
        if (d["severity"] == "error") codes.push_back(d["code"]);
    EXPECT_EQ(codes, json::array({"KAVC-RS-C-NAME-COLLISION"})) << result.dump();
  }
}

// A component whose definition has two faults, used three times: every road reports the two
// faults once each, in the component's file.
TEST(FindingPlaces, AComponentsFaultIsOneFindingHoweverManyUsesReachIt) {
  TempDir dir;
  // The daemon finds the components through the compile context of a pack made before the
  // component went wrong.
  write_file(dir / "components" / "chip.json", R"({"objects":[
  {"type":"rect","w":20,"h":10,"bg_color":"#336699"}]})");
  write_file(dir / "scene.json", R"({"screen":"main","w":320,"h":240,"objects":[{"use":"chip","x":0,"y":0}]})");
  ASSERT_EQ(run_in(dir, {"pack", "scene.json", "-o", "ok/app.kavb", "--api-header", "ok/app.h", "--components-dir",
                         "components"})
                .status,
            0);
  write_file(dir / "components" / "chip.json", R"({"objects":[
  {"type":"rect","w":20,"h":10,"bg_color":"#336699","bogus":1},
  {"type":"rect","parent":0,"w":0,"h":4,"bg_color":"#FFFFFF","other":2}
]})");
  write_file(dir / "scene.json", R"({"screen":"main","w":320,"h":240,"objects":[
  {"use":"chip","x":0,"y":0},
  {"use":"chip","x":30,"y":0},
  {"use":"chip","x":60,"y":0}
]})");
  const std::vector<std::string> components{"--components-dir", "components"};
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), components.begin(), components.end());
    return args;
  };
  const struct {
    std::string name;
    std::vector<std::string> args;
    bool on_out;
  } roads[] = {
      {"build", with({"build", "scene.json", "-o", "out/build"}), false},
      {"compile", with({"compile", "scene.json", "-o", "out/compile"}), false},
      {"pack", with({"pack", "scene.json", "-o", "out/pack/app.kavb"}), false},
      {"diagnose", with({"diagnose", "scene.json"}), true},
  };
  json reference;
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    const RunResult r = run_in(dir, road.args);
    const json found = places(printed(road.on_out ? r.out : r.err));
    json faults = json::array();
    for (const json& d : found)
      if (d["code"] == "KAVC-RS-UNSUPPORTED-FIELD") faults.push_back(d);
    ASSERT_EQ(faults.size(), 2u) << r.out << r.err;
    for (const json& d : faults) EXPECT_EQ(d["file"], "components/chip.json") << d.dump();
    if (reference.is_null()) reference = found;
    EXPECT_EQ(found, reference);
  }
  const RunResult verified = run_in(dir, with({"verify", "scene.json"}));
  json verify_faults = json::array();
  const json verify_report = json::parse(verified.out);
  for (const json& d : verify_report["diagnostics"])
    if (d["code"] == "KAVC-RS-UNSUPPORTED-FIELD") verify_faults.push_back(d);
  EXPECT_EQ(verify_faults.size(), 2u) << verified.out;

  const json params{{"path", (dir / "scene.json").string()}, {"context", (dir / "ok" / "app.context.json").string()}};
  auto replies = daemon_replies(dir, {json{{"method", "compile/preview"}, {"params", params}}});
  const json previewed = reply_findings(replies[1], dir);
  ASSERT_TRUE(previewed.is_array()) << replies[1].dump();
  EXPECT_EQ(places(previewed), reference) << previewed.dump();
}

// A finding the build makes lies in the user's file with its range, on the roads an editor
// uses as on pack: build, compile, the daemon's preview by path and by text, and the findings
// an editor pulls.
TEST(FindingPlaces, EveryRoadGivesAFindingItsRangeInTheUsersFile) {
  TempDir dir;
  write_file(dir / "scene.json", R"({"screen":"main","w":320,"h":240,"objects":[
  {"type":"rect","name":"box","x":0,"y":0,"w":10,"h":10,"bg_color":"#000000"},
  {"type":"button","name":"go","x":20,"y":0,"w":60,"h":30,"bg_color":"#FF0000",
   "events":[{"event":"pressed","action":"toggle_visible","target":"nowhere"}]},
  {"type":"rect","x":0,"y":50,"w":10,"h":10,"bg_color":"#000000","parent_name":"missing"}
]})");
  const RunResult packed = run_in(dir, {"pack", "scene.json", "-o", "out/pack/app.kavb"});
  const json reference = places(printed(packed.err));
  ASSERT_FALSE(reference.empty()) << packed.err;
  for (const json& d : reference) EXPECT_FALSE(d["range"].is_null()) << d.dump();

  const RunResult built = run_in(dir, {"build", "scene.json", "-o", "out/build"});
  EXPECT_EQ(places(printed(built.err)), reference) << built.err;
  const RunResult compiled = run_in(dir, {"compile", "scene.json", "-o", "out/compile"});
  EXPECT_EQ(places(printed(compiled.err)), reference) << compiled.err;

  const std::string path = (dir / "scene.json").string();
  auto replies = daemon_replies(
      dir, {json{{"method", "compile/preview"}, {"params", {{"path", path}}}},
            json{{"method", "compile/preview"}, {"params", {{"path", path}, {"text", read_file(dir / "scene.json")}}}},
            json{{"method", "diagnostics/pull"}, {"params", {{"path", path}, {"level", "compile"}}}}});
  for (int id : {1, 2, 3}) {
    SCOPED_TRACE(id);
    const json found = reply_findings(replies[id], dir);
    ASSERT_TRUE(found.is_array()) << replies[id].dump();
    EXPECT_EQ(places(found), reference) << found.dump();
  }
}

// A file that is not JSON is named at the character where reading stopped, on every road.
TEST(FindingPlaces, AJsonSyntaxErrorIsPlacedWhereReadingStopped) {
  TempDir dir;
  write_file(dir / "scene.json", "{\"screen\":\"main\",\"w\":10,\n \"h\": 10, \"objects\": [}\n");
  const json range = {{"start", {{"line", 1}, {"character", 22}}}, {"end", {{"line", 1}, {"character", 23}}}};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"diagnose", "scene.json"}, {"pack", "scene.json", "-o", "out/pack/app.kavb"},
        {"build", "scene.json", "-o", "out/build"}, {"compile", "scene.json", "-o", "out/compile"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult run = run_in(dir, args);
    EXPECT_NE(run.status, 0);
    const json found = printed(args[0] == "diagnose" ? run.out : run.err);
    ASSERT_EQ(found.size(), 1u) << run.out << run.err;
    EXPECT_EQ(found[0]["code"], "KAVC-RS-JSON-SYNTAX");
    EXPECT_EQ(found[0]["range"], range) << found.dump();
  }
  const std::string path = (dir / "scene.json").string();
  auto replies = daemon_replies(dir, {json{{"method", "compile/preview"}, {"params", {{"path", path}}}}});
  const json found = reply_findings(replies[1], dir);
  ASSERT_TRUE(found.is_array()) << replies[1].dump();
  ASSERT_EQ(found.size(), 1u) << found.dump();
  EXPECT_EQ(found[0]["range"], range) << found.dump();
}

// The localisation puts each locale's texts in and writes the scene again: a finding of the
// compile still points at the line the author wrote, on the command line and in the daemon.
TEST(FindingPlaces, ALocalisedScenesFindingsPointIntoTheUsersFile) {
  TempDir dir;
  write_file(dir / "catalog.json", R"({"en":{"home":{"title":"Home"}}})");
  write_file(dir / "scene.json", R"({
  "screen": "main",
  "w": 320,
  "h": 240,
  "objects": [
    {
      "type": "rect",
      "x": 0, "y": 0, "w": 10, "h": 10,
      "bg_color": "#000000"
    },
    {
      "type": "rect",
      "x": 20,
      "y": 0,
      "w": 0,
      "h": 10,
      "bg_color": "#FF0000"
    }
  ]
})");
  const std::vector<std::string> l10n{"--i18n", "catalog.json", "--locale", "en"};
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), l10n.begin(), l10n.end());
    return args;
  };
  const auto invalid_size = [](const json& findings) {
    for (const json& d : findings)
      if (d["code"] == "KAVC-RS-INVALID-SIZE") return d;
    return json(nullptr);
  };
  for (const auto& args : {with({"compile", "scene.json", "-o", "out/compile"}),
                           with({"pack", "scene.json", "-o", "out/pack/app.kavb", "--api-header", "out/pack/app.h"}),
                           with({"diagnose", "scene.json"})}) {
    SCOPED_TRACE(args[0]);
    const RunResult r = run_in(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const json d = invalid_size(printed(args[0] == "diagnose" ? r.out : r.err));
    ASSERT_TRUE(d.is_object()) << r.out << r.err;
    EXPECT_EQ(d["range"]["start"]["line"], 14) << d.dump();
  }
  // The daemon compiles with the localisation the pack's compile context names.
  const std::string path = (dir / "scene.json").string();
  const json context{{"path", path}, {"context", (dir / "out" / "pack" / "app.context.json").string()}};
  json from_text = context;
  from_text["text"] = read_file(dir / "scene.json");
  auto replies = daemon_replies(dir, {json{{"method", "compile/preview"}, {"params", context}},
                                      json{{"method", "compile/preview"}, {"params", from_text}}});
  for (int id : {1, 2}) {
    SCOPED_TRACE(id);
    const json d = invalid_size(reply_findings(replies[id], dir));
    ASSERT_TRUE(d.is_object()) << replies[id].dump();
    EXPECT_EQ(d["range"]["start"]["line"], 14) << d.dump();
  }
}

// A goto whose scene is a text is refused by the scene's checks: the editor's preview of the
// screen alone reports that error, as pack does, and no warning about the goto's target.
TEST(FindingPlaces, AGotoThePreviewRefusesHasOnlyPacksFinding) {
  TempDir dir;
  write_file(dir / "scene.json", R"({"screen":"main","w":320,"h":240,"objects":[
  {"type":"button","name":"go","x":20,"y":0,"w":60,"h":30,"bg_color":"#FF0000",
   "events":[{"event":"pressed","action":"goto","scene":"home"}]}
]})");
  const RunResult packed = run_in(dir, {"pack", "scene.json", "-o", "out/app.kavb"});
  EXPECT_EQ(packed.status, 2) << packed.err;
  json pack_codes = json::array();
  for (const json& d : printed(packed.err)) pack_codes.push_back(d["code"]);
  ASSERT_FALSE(pack_codes.empty()) << packed.err;
  auto replies = daemon_replies(dir, {json{{"method", "compile/preview"}, {"params", {{"path", (dir / "scene.json").string()}}}}});
  json preview_codes = json::array();
  const json found = reply_findings(replies[1], dir);
  ASSERT_TRUE(found.is_array()) << replies[1].dump();
  for (const json& d : found) preview_codes.push_back(d["code"]);
  EXPECT_EQ(preview_codes, pack_codes) << found.dump();
}

// A finding about a part the compiler makes, or a box the layout gives, names the object the
// author wrote and the field to change.
TEST(FindingPlaces, AFindingNamesTheWrittenObjectAndItsField) {
  const struct {
    std::string label;
    std::string objects;
    std::string code;
    std::string path;
    std::string property;
    std::string says;  ///< a part of its message
  } cases[] = {
      {"an effect a one-column grid widens",
       R"({"type":"container","x":10,"y":10,"w":300,"h":190,"layout":"grid","grid_columns":1},
          {"type":"effect","parent":0,"w":60,"h":60,"effect":"pulse","fg_color":"#F0A020"})",
       "KAVC-EFFECT-BOUNDS", "$.objects[1]", "w", "square bounds"},
      {"an effect a stretch column widens",
       R"({"type":"container","x":10,"y":10,"w":300,"h":190,"layout":"column","align_cross":"stretch"},
          {"type":"charging_orb","parent":0,"w":48,"h":48,"value":70,"fg_color":"#40C080"})",
       "KAVC-EFFECT-BOUNDS", "$.objects[1]", "w", "square bounds"},
      {"a message box too short for its text",
       R"({"type":"msgbox","w":140,"h":100,"title":"Note","text":"Saved","buttons":["OK"]})",
       "KAVC-RS-MSGBOX", "$.objects[0].h", "h", "a msgbox 100 px tall has no room for its text"},
      {"a message box too narrow for its buttons",
       R"({"type":"msgbox","w":60,"h":200,"buttons":["Yes","No"]})",
       "KAVC-RS-MSGBOX", "$.objects[0].w", "w", "has no room for its buttons; it is clipped (set w to at least 116)"},
      // Its default panel is 480 px wide.
      {"a message box wider than the screen", R"({"type":"msgbox","h":200,"buttons":["OK"]})", "KAVC-RS-MSGBOX",
       "$.objects[0].w", "w", "a msgbox 480 px wide is larger than the 320 px width of the screen"},
      {"a message box taller than the screen", R"({"type":"msgbox","w":300,"h":300,"buttons":["OK"]})",
       "KAVC-RS-MSGBOX", "$.objects[0].h", "h", "(set h to at most 240)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "scene.json", R"({"screen":"main","w":320,"h":240,)"
                                   R"("font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[)" +
                                       c.objects + "]}");
    const RunResult diagnosed = run_in(dir, {"diagnose", "scene.json"});
    const json found = places(printed(diagnosed.out));
    ASSERT_EQ(found.size(), 1u) << diagnosed.out;
    EXPECT_EQ(found[0]["code"], c.code) << diagnosed.out;
    EXPECT_EQ(found[0]["path"], c.path) << diagnosed.out;
    EXPECT_EQ(found[0]["objectIndex"], c.path.starts_with("$.objects[1]") ? 1 : 0) << diagnosed.out;
    EXPECT_EQ(found[0]["property"], c.property) << diagnosed.out;
    EXPECT_NE(found[0]["message"].get<std::string>().find(c.says), std::string::npos) << diagnosed.out;
  }
}

// A component use with no component defined most often means no components folder reached
// the compile: the finding says where one comes from, on the command line and in the daemon
// alike. Once a folder defines components, the finding lists them instead.
TEST(FindingPlaces, AnUnknownComponentWithNoneDefinedSaysWhereComponentsComeFrom) {
  TempDir dir;
  write_file(dir / "scene.json", R"({"screen":"main","w":64,"h":48,"objects":[
    {"type":"rect","x":0,"y":0,"w":16,"h":16,"bg_color":"#00FF00"},
    {"use":"card","x":20,"y":0}]})");
  write_file(dir / "components" / "badge.json", R"({"objects":[{"type":"rect","w":8,"h":8,"bg_color":"#336699"}]})");
  const std::string hint =
      "no component is defined: define it under the scene's \"components\", or name the components folder "
      "(--components-dir on the command line; in the editor daemon, a compile context written with one)";
  const std::string scene = (dir / "scene.json").string();
  RunOptions in_dir;
  in_dir.cwd = dir.root().string();
  std::string printed_by_daemon;
  const auto replies = e2e::daemon_replies(
      {json{{"method", "compile/preview"}, {"params", {{"path", scene}}}},
       json{{"method", "diagnostics/pull"}, {"params", {{"path", scene}, {"level", "compile"}}}}},
      in_dir, &printed_by_daemon);
  const struct {
    std::string road;
    json findings;
    std::vector<std::string> suggestions;  ///< titles
  } roads[] = {
      {"build", printed(run_in(dir, {"build", "scene.json", "-o", "out"}).err), {hint}},
      {"diagnose", printed(run_in(dir, {"diagnose", "scene.json"}).out), {hint}},
      {"daemon compile/preview", replies.at(1)["result"]["diagnostics"], {hint}},
      {"daemon diagnostics/pull", replies.at(2)["result"], {hint}},
      {"build with a components folder",
       printed(run_in(dir, {"build", "scene.json", "-o", "out", "--components-dir", "components"}).err), {}},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    ASSERT_EQ(road.findings.size(), 1u) << road.findings.dump() << printed_by_daemon;
    const json& d = road.findings[0];
    EXPECT_EQ(d["code"], "KAVC-RS-COMPONENTS");
    EXPECT_EQ(d["path"], "$.objects[1].use");
    std::vector<std::string> titles;
    for (const json& s : d["suggestions"]) titles.push_back(s["title"]);
    EXPECT_EQ(titles, road.suggestions) << d.dump();
  }
}

/// What each road that compiles `scene` in `dir` (with the components folder "components")
/// reports: build, compile, pack and diagnose, and the daemon's preview through a compile
/// context that names the folder, made by a pack of a scene of its own.
std::vector<std::pair<std::string, json>> findings_on_every_road(const TempDir& dir, const std::string& scene) {
  write_file(dir / "context" / "stub.json",
             R"({"screen":"stub","w":16,"h":16,"objects":[{"type":"rect","w":8,"h":8,"bg_color":"#102030"}]})");
  const RunResult context = run_in(dir, {"pack", "context/stub.json", "-o", "context/app.kavb", "--api-header",
                                         "context/app.h", "--components-dir", "components"});
  EXPECT_EQ(context.status, 0) << context.err;
  const auto with = [](std::vector<std::string> args) {
    args.insert(args.end(), {"--components-dir", "components"});
    return args;
  };
  std::vector<std::pair<std::string, json>> out{
      {"build", printed(run_in(dir, with({"build", scene, "-o", "out/build"})).err)},
      {"compile", printed(run_in(dir, with({"compile", scene, "-o", "out/compile"})).err)},
      {"pack", printed(run_in(dir, with({"pack", scene, "-o", "out/pack/app.kavb"})).err)},
      {"diagnose", printed(run_in(dir, with({"diagnose", scene})).out)},
  };
  const json params{{"path", (dir / scene).string()}, {"context", (dir / "context" / "app.context.json").string()}};
  auto replies = daemon_replies(dir, {json{{"method", "compile/preview"}, {"params", params}}});
  out.emplace_back("daemon compile/preview", reply_findings(replies[1], dir));
  return out;
}

/// The findings of `code` among `found`, where each is.
json places_of(const json& found, const std::string& code) {
  json out = json::array();
  for (const json& d : places(found))
    if (d["code"] == code) out.push_back(d);
  return out;
}

// A composite a component writes (a table as its first object, a message box after it) is
// written once, in the definition, however many uses expand it: a column or a title lacking a
// glyph is one finding there, at the member that holds the text, whether the definition is in
// its own file or in the scene.
TEST(FindingPlaces, ACompositesPartInAComponentUsedTwiceIsOneFindingInTheDefinition) {
  const std::string definition = R"({"objects":[
  {"type":"table","w":200,"h":60,"columns":["a","日"],"rows":[["1","2"]]},
  {"type":"msgbox","w":300,"h":200,"title":"日 Note","text":"Saved","buttons":["OK"]}]})";
  const std::string uses = R"("objects":[
  {"use":"note","x":0,"y":0},
  {"use":"note","x":0,"y":70},
  {"use":"note","x":0,"y":140}]})";
  const std::string head =
      R"({"screen":"main","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)";
  const struct {
    std::string label;
    bool own_file;
    std::string file;
    std::string prefix;  ///< of the definition's paths
  } cases[] = {
      {"in the components folder", true, "components/note.json", "$"},
      {"in the scene", false, "scene.json", "$.components.note"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    fs::create_directories(dir / "components");
    if (c.own_file)
      write_file(dir / "components" / "note.json", definition);
    write_file(dir / "scene.json", head + (c.own_file ? "" : R"("components":{"note":)" + definition + "},") + uses);
    for (const auto& [road, found] : findings_on_every_road(dir, "scene.json")) {
      SCOPED_TRACE(road);
      ASSERT_TRUE(found.is_array()) << found.dump();
      const json missing = places_of(found, "KAVC-RS-TEXT-MISSING");
      ASSERT_EQ(missing.size(), 2u) << found.dump();
      EXPECT_EQ(missing[0]["path"], c.prefix + ".objects[0].columns[1]");
      EXPECT_EQ(missing[1]["path"], c.prefix + ".objects[1].title");
      for (const json& d : missing) {
        EXPECT_EQ(d["file"], c.file);
        EXPECT_TRUE(d["objectIndex"].is_null());
        EXPECT_TRUE(d["range"].is_object()) << d.dump();
      }
      // The pack's own finding stands at the first text that asked for all it lacks.
      const json lacking = places_of(found, "KAVC-RS-FONT-MISSING");
      ASSERT_EQ(lacking.size(), 1u) << found.dump();
      EXPECT_EQ(lacking[0]["path"], missing[0]["path"]);
    }
  }
}

// A composite's parts show texts the author wrote in one member of it: a character its font
// lacks is one finding there, on every road, never at a part's "items", "text" or
// "font_charset", which the author did not write. A dropdown's items, label, the characters
// its label keeps and its rows all show "options"; a tab's button shows its title; a
// keyboard's key its caption, or, for the keyboard's own letters, the keyboard's font.
TEST(FindingPlaces, ACompositesPartLackingAGlyphIsOneFindingAtWhatTheAuthorWrote) {
  const struct {
    std::string label;
    std::string object;
    std::vector<std::pair<std::string, std::string>> places;  ///< path and property of each, in order
  } cases[] = {
      {"a dropdown's option with a tab",
       R"({"type":"dropdown","name":"dd","w":200,"h":40,"options":["One","Tw\to"]})",
       {{"$.objects[0].options", "options"}}},
      {"a dropdown whose options change at run time",
       R"({"type":"dropdown","w":200,"h":40,"options":["One","Tw\to"],"dynamic_options":true,"font_charset":"@ascii"})",
       {{"$.objects[0].options", "options"}}},
      {"a tab's title",
       R"({"type":"tabview","w":300,"h":120,"tabs":["A","日"]})", {{"$.objects[0].tabs[1]", "tabs"}}},
      {"a keyboard's captions",
       R"({"type":"keyboard","w":480,"h":160,"space_label":"空","ok_label":"日"})",
       {{"$.objects[0].space_label", "space_label"}, {"$.objects[0].ok_label", "ok_label"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    fs::create_directories(dir / "components");
    write_file(dir / "scene.json", R"({"screen":"main","w":480,"h":320,)"
                                   R"("font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[)" +
                                       c.object + "]}");
    for (const auto& [road, found] : findings_on_every_road(dir, "scene.json")) {
      SCOPED_TRACE(road);
      ASSERT_TRUE(found.is_array()) << found.dump();
      const json missing = places_of(found, "KAVC-RS-TEXT-MISSING");
      ASSERT_EQ(missing.size(), c.places.size()) << found.dump();
      for (std::size_t k = 0; k < c.places.size(); ++k) {
        EXPECT_EQ(missing[k]["path"], c.places[k].first);
        EXPECT_EQ(missing[k]["property"], c.places[k].second);
        EXPECT_EQ(missing[k]["file"], "scene.json");
        EXPECT_EQ(missing[k]["objectIndex"], 0);
        EXPECT_TRUE(missing[k]["range"].is_object()) << missing[k].dump();
      }
      // The pack's own finding stands at the text that asked for all it lacks, when one did.
      const json lacking = places_of(found, "KAVC-RS-FONT-MISSING");
      ASSERT_EQ(lacking.size(), 1u) << found.dump();
      EXPECT_EQ(lacking[0]["path"], c.places.size() == 1 ? json(c.places[0].first) : json(nullptr));
    }
  }
  // The dropdown's one finding names what its parts lack, on the name "options".
  TempDir dir;
  write_file(dir / "scene.json",
             "{\"screen\":\"main\",\"w\":320,\"h\":240,\"objects\":[\n"
             "{\"type\":\"dropdown\",\"w\":200,\"h\":40,\"font\":\"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\","
             "\"options\":[\"One\",\"Tw\\to\"]}]}");
  const json found = printed(run_in(dir, {"diagnose", "scene.json"}).out);
  const json missing = places_of(found, "KAVC-RS-TEXT-MISSING");
  ASSERT_EQ(missing.size(), 1u) << found.dump();
  EXPECT_EQ(missing[0], (json{{"code", "KAVC-RS-TEXT-MISSING"},
                              {"file", "scene.json"},
                              {"path", "$.objects[0].options"},
                              {"objectIndex", 0},
                              {"property", "options"},
                              {"range", {{"start", {{"line", 1}, {"character", 92}}}, {"end", {{"line", 1}, {"character", 99}}}}},
                              {"message", "font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf @16px: missing U+0009"}}));
}

// A definition used twice whose composite or list shows a parameter's text beside its own: the
// first use passes a text the font has, the second one it lacks. The text the definition wrote
// is the same in both uses and fine in the first, so the fault is the second use's argument:
// one finding there, on every road, whichever part shows the text (a label, a dropdown's
// items, rows and the characters its label keeps, a table's column, a tab's title, a message
// box's title and button, a keyboard's caption, a list's or wheel's item). The pack's own
// finding of the glyphs its font lacks stands there too.
TEST(FindingPlaces, AParametersTextAPartShowsLackingAGlyphIsOneFindingAtTheArgument) {
  const struct {
    std::string label;
    std::string member;  ///< the definition's object that shows "$c" beside its own "1"
  } cases[] = {
      {"a label", R"({"type":"label","parent":0,"x":0,"y":0,"w":100,"h":30,"text":"$c"})"},
      {"a dropdown's option",
       R"({"type":"dropdown","parent":0,"x":0,"y":0,"w":150,"h":40,"options":["1","$c"]})"},
      {"a table's column",
       R"({"type":"table","parent":0,"x":0,"y":0,"w":150,"h":90,"columns":["1","$c"],"rows":[["2","3"]]})"},
      {"a tab's title", R"({"type":"tabview","parent":0,"x":0,"y":0,"w":300,"h":200,"tabs":["1","$c"]})"},
      {"a message box's title and button", R"({"type":"msgbox","title":"$c","text":"1","buttons":["1","$c"]})"},
      {"a keyboard's caption", R"({"type":"keyboard","parent":0,"x":0,"y":0,"w":480,"h":160,"ok_label":"$c"})"},
      {"a list's item",
       R"({"type":"list","parent":0,"x":0,"y":0,"w":300,"h":200,"item_height":30,"items":["1","$c"]})"},
      {"a wheel's item",
       R"({"type":"wheel","parent":0,"x":0,"y":0,"w":100,"h":100,"item_height":30,"items":["1","$c"]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    fs::create_directories(dir / "components");
    write_file(dir / "scene.json",
               R"({"screen":"main","w":480,"h":320,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)"
               R"("components":{"row":{"params":["c"],"objects":[)"
               "\n" R"({"type":"container","w":480,"h":300},)" "\n" +
                   c.member + "]}},\n" R"("objects":[{"use":"row","name":"a","x":0,"y":0,"c":"9"},)" "\n"
                   R"({"use":"row","name":"b","x":0,"y":0,"c":"日"}]})");
    for (const auto& [road, found] : findings_on_every_road(dir, "scene.json")) {
      SCOPED_TRACE(road);
      ASSERT_TRUE(found.is_array()) << found.dump();
      const json missing = places_of(found, "KAVC-RS-TEXT-MISSING");
      ASSERT_EQ(missing.size(), 1u) << found.dump();
      EXPECT_EQ(missing[0]["path"], "$.objects[1].c");
      EXPECT_EQ(missing[0]["property"], "c");
      EXPECT_EQ(missing[0]["objectIndex"], 1);
      EXPECT_EQ(missing[0]["file"], "scene.json");
      EXPECT_EQ(missing[0]["message"], "font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf @16px: missing U+65E5");
      // The name of the argument, on the second use's line.
      EXPECT_EQ(missing[0]["range"], json({{"start", {{"line", 4}, {"character", 37}}},
                                           {"end", {{"line", 4}, {"character", 38}}}}));
      const json lacking = places_of(found, "KAVC-RS-FONT-MISSING");
      ASSERT_EQ(lacking.size(), 1u) << found.dump();
      json expected = missing[0];
      expected["code"] = "KAVC-RS-FONT-MISSING";
      expected["message"] = "font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf @16px is missing 1 codepoint(s): U+65E5";
      EXPECT_EQ(lacking[0], expected);
    }
  }
}

// A component used three times, the third use so far right that a member of it leaves the
// screen's coordinates: one finding, at that use, naming the member, and none in the
// definition, which the other uses place well.
TEST(FindingPlaces, WhereAUsePlacesAMemberIsTheUsesFinding) {
  const struct {
    std::string label;
    std::string root_w;
    std::string says;
  } cases[] = {
      {"the root and its member leave", "30", "$.objects[2] rectangle exceeds KSB i16 coordinate range"},
      {"only the member leaves", "20",
       "$.objects[2] rectangle exceeds KSB i16 coordinate range (component knob objects[1], where this use places "
       "it)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "components" / "knob.json", R"({"objects":[
  {"type":"rect","w":)" + c.root_w + R"(,"h":20,"bg_color":"#203040"},
  {"type":"rect","x":10,"y":5,"w":20,"h":10,"bg_color":"#FFFFFF"}]})");
    write_file(dir / "scene.json", R"({"screen":"main","w":320,"h":240,"objects":[
  {"use":"knob","x":0,"y":0},
  {"use":"knob","x":40,"y":0},
  {"use":"knob","x":32740,"y":0}]})");
    for (const auto& [road, found] : findings_on_every_road(dir, "scene.json")) {
      SCOPED_TRACE(road);
      ASSERT_TRUE(found.is_array()) << found.dump();
      const json bounds = places_of(found, "KAVC-RS-OBJECT-BOUNDS");
      ASSERT_EQ(bounds.size(), 1u) << found.dump();
      EXPECT_EQ(bounds[0]["file"], "scene.json");
      EXPECT_EQ(bounds[0]["path"], "$.objects[2]");
      EXPECT_EQ(bounds[0]["objectIndex"], 2);
      EXPECT_EQ(bounds[0]["property"], "x");
      EXPECT_EQ(bounds[0]["range"], json::parse(R"({"start":{"line":3,"character":2},"end":{"line":3,"character":32}})"));
      EXPECT_EQ(bounds[0]["message"], c.says);
    }
  }
}

// A definition whose member is a use of a component that does not exist: one finding, where the
// definition wrote that use, however many uses of the definition the screen has and wherever
// the objects written after them stand.
TEST(FindingPlaces, ANestedUseADefinitionCannotExpandIsToldWhereTheDefinitionWroteIt) {
  const std::string definition =
      R"({"objects":[{"type":"container","w":100,"h":40,"bg_color":"#102030"},{"use":"nope","parent":0}]})";
  const std::string rect = R"({"type":"rect","name":"r","w":10,"h":10,"bg_color":"#FF0000"})";
  const struct {
    std::string label;
    bool own_file;
    std::string objects;
    std::string file;
    std::string path;
  } cases[] = {
      {"one use, in the components folder", true, R"({"use":"outer","name":"o"},)" + rect, "components/outer.json",
       "$.objects[1].use"},
      {"two uses, in the components folder", true,
       R"({"use":"outer","name":"o"},)" + rect + R"(,{"use":"outer","name":"p","y":60})", "components/outer.json",
       "$.objects[1].use"},
      {"two uses, in the scene", false, R"({"use":"outer","name":"o"},)" + rect + R"(,{"use":"outer","name":"p","y":60})",
       "scene.json", "$.components.outer.objects[1].use"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    fs::create_directories(dir / "components");
    if (c.own_file) write_file(dir / "components" / "outer.json", definition);
    write_file(dir / "scene.json", R"({"screen":"main","w":320,"h":240,)" +
                                       (c.own_file ? std::string() : R"("components":{"outer":)" + definition + "},") +
                                       R"("objects":[)" + c.objects + "]}");
    for (const auto& [road, found] : findings_on_every_road(dir, "scene.json")) {
      SCOPED_TRACE(road);
      const json told = places_of(found, "KAVC-RS-COMPONENTS");
      ASSERT_EQ(told.size(), 1u) << found.dump();
      EXPECT_EQ(told[0]["file"], c.file);
      EXPECT_EQ(told[0]["path"], c.path);
      EXPECT_EQ(told[0]["message"], c.path + ": unknown component \"nope\" (defined: [\"outer\"])");
      EXPECT_TRUE(told[0]["range"].is_object()) << told[0].dump();
    }
  }
}

// A fault a definition wrote on a widget is one finding, in the definition's file at that
// widget, whether the widget is the definition's first object (which stands where each use is)
// or a later one; a size only the use gave is the use's, once at each.
TEST(FindingPlaces, AFaultOnADefinitionsFirstObjectIsOneFindingThere) {
  const struct {
    std::string code;
    std::string widget;  ///< wrong as the definition writes it
  } faults[] = {
      {"KAVC-RS-CLOCK-SIZE", R"({"type":"clock","w":80,"h":60,"bg_color":"#1C2B3A"})"},
      {"KAVC-EFFECT-BOUNDS", R"({"type":"effect","w":80,"h":60,"effect":"pulse","fg_color":"#F0A020"})"},
      {"KAVC-EFFECT-BOUNDS", R"({"type":"charging_orb","w":80,"h":60,"value":70,"fg_color":"#40C080"})"},
      {"KAVC-EFFECT-BOUNDS", R"({"type":"carousel","w":20,"h":60,"icons":["logo.png","logo.png"]})"},
      {"KAVC-EFFECT-BOUNDS", R"({"type":"flip_card","w":20,"h":60,"front":"logo.png","back":"logo.png"})"},
      {"KAVC-RS-KEYBOARD", R"({"type":"keyboard","w":60,"h":30})"},
  };
  const std::string frame = R"({"type":"rect","w":10,"h":10,"bg_color":"#203040"})";
  for (const auto& fault : faults) {
    for (const bool first : {true, false}) {
      SCOPED_TRACE(fault.widget + (first ? " first" : " second"));
      TempDir dir;
      write_opaque_png(dir / "logo.png", 8, 8, 0x40, 0x80);
      write_file(dir / "components" / "dial.json",
                 R"({"objects":[)" + (first ? fault.widget + "," + frame : frame + "," + fault.widget) + "]}");
      write_file(dir / "scene.json", R"({"screen":"main","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)"
                                     R"("objects":[{"use":"dial","x":0,"y":0},{"use":"dial","x":0,"y":120}]})");
      for (const auto& [road, found] : findings_on_every_road(dir, "scene.json")) {
        SCOPED_TRACE(road);
        const json faulty = places_of(found, fault.code);
        ASSERT_EQ(faulty.size(), 1u) << found.dump();
        EXPECT_EQ(faulty[0]["file"], "components/dial.json");
        EXPECT_EQ(faulty[0]["path"], first ? "$.objects[0]" : "$.objects[1]");
        EXPECT_TRUE(faulty[0]["objectIndex"].is_null());
      }
    }
  }
  // A widget its definition sizes well, made too small by each use: each use's fault, at the
  // side the use wrote when the finding names one.
  const struct {
    std::string code;
    std::string widget;
    std::string size;  ///< what each use gives it
    std::string member;  ///< of the use, where the finding stands
  } resized[] = {
      {"KAVC-RS-CLOCK-SIZE", R"({"type":"clock","w":60,"h":60,"bg_color":"#1C2B3A"})", R"("w":80,"h":60)", ".w"},
      {"KAVC-RS-KEYBOARD", R"({"type":"keyboard","w":300,"h":160})", R"("w":60,"h":30)", ""},
  };
  for (const auto& c : resized) {
    SCOPED_TRACE(c.widget);
    TempDir dir;
    write_file(dir / "components" / "dial.json", R"({"objects":[)" + c.widget + "]}");
    write_file(dir / "scene.json", R"({"screen":"main","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)"
                                   R"("objects":[{"use":"dial","x":0,"y":0,)" + c.size + R"(},{"use":"dial","x":0,"y":120,)" +
                                       c.size + "}]}");
    for (const auto& [road, found] : findings_on_every_road(dir, "scene.json")) {
      SCOPED_TRACE(road);
      const json faulty = places_of(found, c.code);
      ASSERT_EQ(faulty.size(), 2u) << found.dump();
      for (std::size_t i = 0; i < faulty.size(); ++i) {
        EXPECT_EQ(faulty[i]["file"], "scene.json");
        EXPECT_EQ(faulty[i]["path"], "$.objects[" + std::to_string(i) + "]" + c.member);
        EXPECT_EQ(faulty[i]["objectIndex"], i);
      }
    }
  }
}

// A pack of several screens shares a spinner's pictures in objects of its own, made from the
// spinner a screen's use brought in: a fault the definition wrote on that spinner is still one
// finding at the definition's spinner, first object or not, never one at the use or at an
// object the screen does not have.
TEST(FindingPlaces, ASharedObjectAUseMadeIsFoundWhereTheDefinitionWroteIt) {
  const std::string spinner = R"({"type":"spinner","w":0,"h":40,"fg_color":"#38BDF8"})";
  const std::string frame = R"({"type":"rect","w":10,"h":10,"bg_color":"#203040"})";
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first" : "second");
    TempDir dir;
    write_file(dir / "components" / "spin.json",
               R"({"objects":[)" + (first ? spinner + "," + frame : frame + "," + spinner) + "]}");
    write_file(dir / "a.json", R"({"screen":"a","w":320,"h":240,"objects":[
  {"use":"spin","x":10,"y":10},{"use":"spin","x":160,"y":110}]})");
    write_file(dir / "b.json", R"({"screen":"b","w":320,"h":240,"objects":[
  {"type":"rect","x":0,"y":0,"w":10,"h":10,"bg_color":"#203040"}]})");
    const RunResult packed =
        run_in(dir, {"pack", "a.json", "b.json", "-o", "out/app.kavb", "--components-dir", "components"});
    const json narrow = places_of(printed(packed.err), "KAVC-RS-INVALID-SIZE");
    ASSERT_EQ(narrow.size(), 1u) << packed.err;
    EXPECT_EQ(narrow[0]["file"], "components/spin.json");
    EXPECT_EQ(narrow[0]["path"], first ? "$.objects[0].w" : "$.objects[1].w");
  }
}

// An object index an action or a parent writes in a definition counts the definition's objects:
// one past them is refused once, by the component's name, in the definition's file; one the screen
// writes counts the screen's own objects, and one past them is out of range, not a member a
// use appended.
TEST(FindingPlaces, AnIndexPastTheObjectsItCountsIsRefusedWhereItIsWritten) {
  const std::string rects = R"({"type":"rect","parent":0,"x":50,"y":4,"w":20,"h":20,"bg_color":"#F0A020","hidden":true},
  {"type":"rect","parent":0,"x":74,"y":4,"w":20,"h":20,"bg_color":"#20A0F0","hidden":true}]})";
  const auto definition = [&](int toggled, int parent = 0) {
    return R"({"objects":[{"type":"container","w":100,"h":60,"bg_color":"#203040"},
  {"type":"button","parent":)" + std::to_string(parent) + R"(,"x":4,"y":4,"w":40,"h":24,"bg_color":"#2A3A4A","events":[
    {"event":"click","action":"toggle","target_idx":)" + std::to_string(toggled) + R"(},
    {"event":"click","action":"show","target":3}]},
  )" + rects;
  };
  const auto scene = [](int toggled) {
    return R"({"screen":"main","w":320,"h":240,"objects":[
  {"type":"rect","x":0,"y":0,"w":320,"h":240,"bg_color":"#000000"},
  {"use":"k","x":10,"y":10},
  {"use":"k","x":10,"y":100},
  {"type":"button","x":200,"y":10,"w":60,"h":30,"bg_color":"#2A3A4A","events":[
    {"event":"click","action":"toggle","target_idx":)" + std::to_string(toggled) + "}]}]}";
  };
  const struct {
    std::string label;
    std::string definition;
    std::string scene;
    std::string code;
    std::string file;
    std::string path;
    std::string message;
  } cases[] = {
      {"past the definition's objects", definition(4), scene(1), "KAVC-RS-COMPONENTS", "components/k.json",
       "$.objects[1].events[0].target_idx",
       "$.objects[1].events[0].target_idx: object index 4 is out of range: an index written in component \"k\" "
       "counts its own 4 objects, from 0"},
      {"a parent past the definition's objects", definition(2, 5), scene(1), "KAVC-RS-COMPONENTS",
       "components/k.json", "$.objects[1].parent",
       "$.objects[1].parent: object index 5 is out of range: an index written in component \"k\" "
       "counts its own 4 objects, from 0"},
      {"past the screen's objects", definition(2), scene(4), "KAVC-RS-ACTION-TARGET", "scene.json",
       "$.objects[3].events[0].target_idx", "$.objects[3].events[0].target_idx: object index is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "components" / "k.json", c.definition);
    write_file(dir / "scene.json", c.scene);
    for (const auto& [road, found] : findings_on_every_road(dir, "scene.json")) {
      SCOPED_TRACE(road);
      ASSERT_TRUE(found.is_array()) << found.dump();
      ASSERT_EQ(found.size(), 1u) << found.dump();
      EXPECT_EQ(found[0]["code"], c.code);
      EXPECT_EQ(found[0]["file"], c.file);
      EXPECT_EQ(found[0]["path"], c.path);
      EXPECT_EQ(found[0]["message"], c.message);
      EXPECT_TRUE(found[0]["range"].is_object()) << found[0].dump();
    }
  }
}

// ---- What one use makes is told at that use ----

// A definition's clock and carousel take their size from a parameter: the use whose argument
// makes the size wrong has the finding, at that argument, and a default that makes it wrong
// has it at the default, in the definition's file; the use that passes a good size has none.
TEST(FindingPlaces, ASizeAUsesArgumentMakesWrongIsFoundAtTheArgument) {
  const std::string head =
      R"({"screen":"main","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[)";
  const struct {
    std::string label;
    std::string dial_default;
    std::string car_default;
    std::string uses;
    json clock;  ///< where each clock finding is: file, path
    json carousel;
  } cases[] = {
      {"one of two uses passes it", "60", "140",
       R"({"use":"dial","name":"d1","x":0,"y":0},{"use":"dial","name":"d2","x":100,"y":0,"s":8},
          {"use":"car","name":"k1","x":0,"y":100},{"use":"car","name":"k2","x":160,"y":100,"ow":20})",
       json::parse(R"([["scene.json","$.objects[1].s"]])"), json::parse(R"([["scene.json","$.objects[3].ow"]])")},
      {"both uses pass it", "60", "140",
       R"({"use":"dial","name":"d1","x":0,"y":0,"s":10},{"use":"dial","name":"d2","x":100,"y":0,"s":8},
          {"use":"car","name":"k1","x":0,"y":100,"ow":24},{"use":"car","name":"k2","x":160,"y":100,"ow":20})",
       json::parse(R"([["scene.json","$.objects[0].s"],["scene.json","$.objects[1].s"]])"),
       json::parse(R"([["scene.json","$.objects[2].ow"],["scene.json","$.objects[3].ow"]])")},
      {"the default makes it", "8", "20",
       R"({"use":"dial","name":"d1","x":0,"y":0},{"use":"dial","name":"d2","x":100,"y":0,"s":60},
          {"use":"car","name":"k1","x":0,"y":100},{"use":"car","name":"k2","x":160,"y":100})",
       json::parse(R"([["components/dial.json","$.params[0].default"]])"),
       json::parse(R"([["components/car.json","$.params[0].default"]])")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_opaque_png(dir / "logo.png", 8, 8, 0x40, 0x80);
    write_file(dir / "components" / "dial.json",
               R"({"params":[{"name":"s","type":"integer","default":)" + c.dial_default + R"(}],"objects":[
  {"type":"container","w":90,"h":90},
  {"type":"clock","w":"$s","h":"$s","bg_color":"#1C2B3A","parent":0}]})");
    write_file(dir / "components" / "car.json",
               R"({"params":[{"name":"ow","type":"integer","default":)" + c.car_default + R"(}],"objects":[
  {"type":"carousel","w":"$ow","h":80,"icons":["logo.png","logo.png","logo.png"]}]})");
    write_file(dir / "scene.json", head + c.uses + "]}");
    for (const auto& [road, found] : findings_on_every_road(dir, "scene.json")) {
      SCOPED_TRACE(road);
      ASSERT_TRUE(found.is_array()) << found.dump();
      for (const auto& [code, expected] : {std::pair{"KAVC-RS-CLOCK-SIZE", c.clock}, {"KAVC-EFFECT-BOUNDS", c.carousel}}) {
        SCOPED_TRACE(code);
        json where = json::array();
        for (const json& d : places_of(found, code)) {
          where.push_back(json::array({d["file"], d["path"]}));
          EXPECT_TRUE(d["range"].is_object()) << d.dump();
          // In the scene it is the argument's object and member.
          if (d["file"] == "scene.json") {
            EXPECT_EQ(d["property"], d["path"].get<std::string>().substr(d["path"].get<std::string>().rfind('.') + 1));
            EXPECT_TRUE(d["objectIndex"].is_number()) << d.dump();
          }
        }
        EXPECT_EQ(where, expected) << found.dump();
      }
    }
  }
  // The message names the argument as the place to change.
  TempDir dir;
  write_opaque_png(dir / "logo.png", 8, 8, 0x40, 0x80);
  write_file(dir / "components" / "car.json", R"({"params":[{"name":"ow","type":"integer","default":140}],
  "objects":[{"type":"carousel","w":"$ow","h":80,"icons":["logo.png","logo.png","logo.png"]}]})");
  write_file(dir / "scene.json", head + R"({"use":"car","x":0,"y":0},{"use":"car","x":0,"y":100,"ow":20}]})");
  const json found = printed(run_in(dir, {"pack", "scene.json", "-o", "out/app.kavb", "--components-dir", "components"}).err);
  EXPECT_EQ(places_of(found, "KAVC-EFFECT-BOUNDS"), json::parse(R"([{"code":"KAVC-EFFECT-BOUNDS","file":"scene.json",
    "path":"$.objects[1].ow","objectIndex":1,"property":"ow",
    "range":{"start":{"line":0,"character":155},"end":{"line":0,"character":157}},
    "message":"$.objects[1].ow: effects require static 1..512 pixel bounds (carousel/flip_card: 32..512), square bounds except shimmer/carousel/flip_card, and no templates or dynamic geometry"}])"))
      << found.dump();
}

// A definition's button has no event of its own; a root action gives the first use's button
// one. Only the second use's button is inert: that use has the warning, naming the
// definition's button, and the definition has none. With no action, every use's button is
// inert as the definition wrote it: one warning, at the definition's button.
TEST(FindingPlaces, AButtonInertInOneUseIsWarnedAtThatUse) {
  const struct {
    std::string label;
    std::string actions;
    json expected;
  } cases[] = {
      {"one use's button acts", R"(,"actions":[{"src_name":"c1_btn","event":"click","action":"toggle","target_name":"msg"}])",
       json::parse(R"j([{"code":"KAVC-RS-BUTTON-INTERACTION","file":"scene.json","path":"$.objects[1]","objectIndex":1,
         "property":null,"range":{"start":{"line":2,"character":2},"end":{"line":2,"character":42}},
         "message":"$.objects[1]: button has no interaction (component card objects[1], as this use makes it)"}])j")},
      {"no use's button acts", "",
       json::parse(R"([{"code":"KAVC-RS-BUTTON-INTERACTION","file":"components/card.json","path":"$.objects[1]",
         "objectIndex":null,"property":null,"range":{"start":{"line":2,"character":2},"end":{"line":2,"character":125}},
         "message":"$.objects[1]: button has no interaction"}])")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "components" / "card.json", R"({"objects":[
  {"type":"container","w":100,"h":60},
  {"type":"button","name":"btn","x":10,"y":10,"w":80,"h":30,"bg_color":"#2A3A4A","text":"Go","fg_color":"#FFFFFF","parent":0}]})");
    write_file(dir / "scene.json", R"({"screen":"main","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[
  {"use":"card","name":"c1","x":0,"y":0},
  {"use":"card","name":"c2","x":150,"y":0},
  {"type":"label","name":"msg","x":0,"y":200,"w":100,"h":20,"text":"Hi","fg_color":"#FFFFFF"}])" + c.actions + "}");
    for (const auto& [road, found] : findings_on_every_road(dir, "scene.json")) {
      SCOPED_TRACE(road);
      EXPECT_EQ(places_of(found, "KAVC-RS-BUTTON-INTERACTION"), c.expected) << found.dump();
    }
  }
}

// A rectangle with a border colour and no border width, and an arc with no colour, warned at a
// member the author did not write: on the screen the warning shows the object, and so it does
// in a definition, whether the scene holds it or it has a file of its own.
TEST(FindingPlaces, AFindingAtAMemberNotWrittenShowsItsObjectInADefinition) {
  const std::string objects = R"([
  {"type":"rect","x":0,"y":0,"w":80,"h":30,"bg_color":"#101010","border_color":"#FF0000"},
  {"type":"arc","x":100,"y":0,"w":40,"h":40}])";
  const struct {
    std::string label;
    std::string scene;
    std::string file;
    std::string prefix;
    json ranges;  ///< of the rect and of the arc
  } cases[] = {
      {"on the screen", R"({"screen":"main","w":320,"h":240,"objects":)" + objects + "}", "scene.json", "$",
       json::parse(R"([{"start":{"line":1,"character":2},"end":{"line":1,"character":89}},
                       {"start":{"line":2,"character":2},"end":{"line":2,"character":44}}])")},
      {"in a definition the scene holds",
       R"({"screen":"main","w":320,"h":240,"components":{"card":{"objects":)" + objects +
           R"(}},"objects":[{"use":"card"}]})",
       "scene.json", "$.components.card",
       json::parse(R"([{"start":{"line":1,"character":2},"end":{"line":1,"character":89}},
                       {"start":{"line":2,"character":2},"end":{"line":2,"character":44}}])")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    fs::create_directories(dir / "components");
    write_file(dir / "scene.json", c.scene);
    for (const auto& [road, found] : findings_on_every_road(dir, "scene.json")) {
      SCOPED_TRACE(road);
      const json border = places_of(found, "KAVC-RS-BORDER-WIDTH");
      const json colour = places_of(found, "KAVC-RS-MISSING-VISUAL-COLOR");
      ASSERT_EQ(border.size(), 1u) << found.dump();
      ASSERT_EQ(colour.size(), 1u) << found.dump();
      EXPECT_EQ(border[0]["file"], c.file);
      EXPECT_EQ(border[0]["path"], c.prefix + ".objects[0].border_width");
      EXPECT_EQ(border[0]["range"], c.ranges[0]);
      EXPECT_EQ(colour[0]["path"], c.prefix + ".objects[1].fg_color");
      EXPECT_EQ(colour[0]["range"], c.ranges[1]);
    }
  }
  // In a definition of its own file, as in the scene.
  TempDir dir;
  write_file(dir / "components" / "card.json", R"({"objects":)" + objects + "}");
  write_file(dir / "scene.json", R"({"screen":"main","w":320,"h":240,"objects":[{"use":"card"}]})");
  for (const auto& [road, found] : findings_on_every_road(dir, "scene.json")) {
    SCOPED_TRACE(road);
    const json border = places_of(found, "KAVC-RS-BORDER-WIDTH");
    ASSERT_EQ(border.size(), 1u) << found.dump();
    EXPECT_EQ(border[0]["file"], "components/card.json");
    EXPECT_EQ(border[0]["range"], json::parse(R"({"start":{"line":1,"character":2},"end":{"line":1,"character":89}})"));
  }
}

/// An editor's session over the project of "one.json" and "two.json" in `dir`, through the
/// compile context `context`: the project opened, both screens sent as they are on disk and
/// the project previewed, then the requests `more`.
struct EditorSession {
  json previewed;  ///< every screen's findings in the preview
  std::map<int, json> replies;  ///< by request id: the preview is 4, `more` from 5 on
};

EditorSession edit_one_and_two(const TempDir& dir, const std::string& context, const std::vector<json>& more) {
  const std::string root = dir.root().string();
  std::vector<json> requests{{{"method", "project/open"}, {"params", {{"root", root}}}}};
  for (const std::string name : {"one.json", "two.json"})
    requests.push_back({{"method", "project/updateScreen"},
                        {"params", {{"root", root}, {"path", (dir / name).string()}, {"text", read_file(dir / name)}}}});
  requests.push_back({{"method", "compile/previewProject"}, {"params", {{"root", root}, {"context", context}}}});
  requests.insert(requests.end(), more.begin(), more.end());
  EditorSession session{json::array(), daemon_replies(dir, requests)};
  for (const json& one : session.replies.at(4)["result"]["screens"])
    for (const json& d : reply_findings(json{{"ok", true}, {"result", one}}, dir)) session.previewed.push_back(d);
  return session;
}

/// The findings of one.json and two.json in `dir`, with its components folder, on every road
/// of the command line and of the editor's `session`: its project preview, then the compile/pack
/// and compile/build it was asked for after it (its fifth and sixth replies).
std::vector<std::pair<std::string, json>> both_screens_on_every_road(const TempDir& dir,
                                                                     const EditorSession& session) {
  const auto run = [&](std::vector<std::string> args) { return run_in(dir, with_components_folder(std::move(args))); };
  return {
      {"pack", printed(run({"pack", "one.json", "two.json", "-o", "out/pack/app.kavb"}).err)},
      {"compile", printed(run({"compile", "one.json", "two.json", "-o", "out/compile/app.kavb"}).err)},
      {"diagnose", printed(run({"diagnose", "one.json", "two.json"}).out)},
      {"verify", json::parse(run({"verify", "one.json", "two.json"}).out)["diagnostics"]},
      {"daemon compile/previewProject", session.previewed},
      {"daemon compile/pack", reply_findings(session.replies.at(5), dir)},
      {"daemon compile/build", reply_findings(session.replies.at(6), dir)},
  };
}

/// The members `names` of each finding of `code`, in order, one array a finding.
json members_of_code(const json& found, const std::string& code, std::initializer_list<const char*> names) {
  json picked = json::array();
  for (const json& d : found) {
    if (d["code"] != code) continue;
    json members = json::array();
    for (const char* name : names) members.push_back(d[name]);
    picked.push_back(std::move(members));
  }
  return picked;
}

/// The findings of the project the compile context `context` records, on every command that
/// reads one: diagnose, verify and api; each file named from `dir`, as the context records them
/// from the root.
std::vector<std::pair<std::string, json>> context_roads(const TempDir& dir, const std::string& context) {
  const auto named_from_dir = [&](const json& found) {
    return reply_findings(json{{"ok", true}, {"result", found}}, dir);
  };
  const auto report = [&](const std::string& command) {
    return json::parse(run_in(dir, {command, "--context", context}).out).value("diagnostics", json(nullptr));
  };
  return {
      {"diagnose --context", named_from_dir(printed(run_in(dir, {"diagnose", "--context", context}).out))},
      {"verify --context", named_from_dir(report("verify"))},
      {"api --context", named_from_dir(report("api"))},
  };
}

/// The editor's session of `dir`'s project through the compile context its first pack wrote:
/// the project preview, then compile/pack and compile/build of the context (the fifth and sixth
/// replies), then `more`.
EditorSession edit_and_build(const TempDir& dir, const std::string& context, const std::vector<json>& more = {}) {
  std::vector<json> requests{
      {{"method", "compile/pack"}, {"params", {{"context", context}, {"output", (dir / "daemon.kavb").string()}}}},
      {{"method", "compile/build"}, {"params", {{"context", context}, {"output", (dir / "daemon").string()}}}}};
  requests.insert(requests.end(), more.begin(), more.end());
  return edit_one_and_two(dir, context, requests);
}

// Two screens use one definition of the components folder. Its fault is one finding, naming
// the first screen that uses it, whichever screen's compile met it: also when the second
// screen holds an error of its own that refuses the project as it loads, and when the first
// stops before its objects are drawn, on every road that builds the project, in the editor's
// preview of the project too.
TEST(FindingPlaces, ASharedDefinitionsFindingNamesTheFirstScreenThatUsesIt) {
  const std::string rect = R"({"type":"rect","x":10,"y":10,"w":80,"h":30,"bg_color":"#101010")";
  const std::string own = R"({"type":"rect","x":0,"y":150,"w":10,"h":10,"bg_color":"#101010"})";
  const auto screen = [](const std::string& name, const std::string& more) {
    return R"({"screen":")" + name + R"(","w":320,"h":240,"objects":[{"use":"card","x":0,"y":0})" + more + "]}";
  };
  const struct {
    std::string label;
    std::string fault;  ///< members the definition's rect has beside its own
    std::string code;
    std::string one;    ///< what the first screen writes beside its use
    std::string two;
    std::string own_code;  ///< the code of the screens' own error
  } cases[] = {
      {"the second screen refuses the project as it loads", R"(,"colour":"#FFFFFF")", "KAVC-RS-UNSUPPORTED-FIELD", "",
       R"(,{"type":"rekt","x":0,"y":150,"w":10,"h":10})", "KAVC-RS-UNSUPPORTED-TYPE"},
      {"the first screen stops before drawing", R"(,"border_color":"#FF0000")", "KAVC-RS-BORDER-WIDTH",
       R"(,{"type":"rect","x":0,"y":150,"w":10,"h":10,"bg_color":"#101010","parent_name":"nope"})", "",
       "KAVC-RS-PARENT-NAME"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    // The project first packs whole, which writes the compile context the editor reads.
    write_file(dir / "components" / "card.json", R"({"objects":[)" + rect + "}]}");
    write_file(dir / "one.json", screen("one", "," + own));
    write_file(dir / "two.json", screen("two", "," + own));
    const RunResult first = pack_with_context(dir);
    ASSERT_EQ(first.status, 0) << first.err;
    write_file(dir / "components" / "card.json", R"({"objects":[)" + rect + c.fault + "}]}");
    write_file(dir / "one.json", screen("one", c.one));
    write_file(dir / "two.json", screen("two", c.two));

    const std::string context = (dir / "ctx" / "app.context.json").string();
    const EditorSession session = edit_and_build(dir, context);
    const std::vector<std::pair<std::string, json>> roads = both_screens_on_every_road(dir, session);
    for (const auto& [road, found] : roads) {
      SCOPED_TRACE(road);
      ASSERT_TRUE(found.is_array()) << found.dump();
      const json screens = members_of_code(found, c.code, {"file", "screen"});
      // The project preview lists an error on each screen it refuses, naming the same screen.
      const json once = json::parse(R"([["components/card.json","one"]])");
      EXPECT_EQ(screens, road == "daemon compile/previewProject" && screens.size() == 2 ? json::array({once[0], once[0]}) : once)
          << found.dump();
      EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const json& d) { return d["code"] == c.own_code; }))
          << found.dump();
    }
  }
}

// A definition of the components folder shows a parameter's text in a dropdown's options and
// a list's items, beside a text of its own. Two screens use it: the first with a text the font
// has, the second once alike and once with a text it lacks, written or through a catalog's
// translation. The text's finding and the pack's finding of what its font lacks both stand at
// that argument of the second screen, on every road of the project and in the editor's
// preview of it, never at the definition, which the other uses fill with glyphs the font has.
TEST(FindingPlaces, AFontsMissingGlyphsAnArgumentGaveAreToldAtThatArgument) {
  const struct {
    std::string label;
    std::string has, lacks;  ///< the arguments
    std::vector<std::string> localised;  ///< the options of every command that compiles
  } cases[] = {
      {"a written text", "A", "中", {}},
      {"a catalog's translation", "$i18n:ok", "$i18n:cjk", {"--i18n", "i18n", "--locale", "en"}},
  };
  const auto screen = [](const std::string& name, const std::string& uses) {
    return R"({"screen":")" + name +
           R"(","w":480,"h":320,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[)" "\n" + uses +
           "]}";
  };
  const auto use = [](const std::string& x, const std::string& c) {
    return R"({"use":"pick","x":)" + x + R"(,"y":0,"c":")" + c + R"("})";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "i18n" / "en.json", R"({"ok":"A","cjk":"中"})");
    write_file(dir / "components" / "pick.json", R"({"params":["c"],"objects":[
  {"type":"dropdown","x":0,"y":0,"w":150,"h":40,"options":["1","$c"]},
  {"type":"list","x":0,"y":50,"w":150,"h":100,"item_height":30,"items":["1","$c"]}]})");
    write_file(dir / "one.json", screen("one", use("0", c.has)));
    write_file(dir / "two.json", screen("two", use("0", c.has) + ",\n" + use("200", c.lacks)));
    const auto run = [&](std::vector<std::string> args) {
      args.insert(args.end(), c.localised.begin(), c.localised.end());
      return run_in(dir, with_components_folder(std::move(args)));
    };
    const RunResult first = run({"pack", "one.json", "two.json", "-o", "ctx/app.kavb", "--api-header", "ctx/app.h"});
    ASSERT_EQ(first.status, 0) << first.err;
    const EditorSession session = edit_and_build(dir, (dir / "ctx" / "app.context.json").string());
    const std::vector<std::pair<std::string, json>> roads{
        {"pack", printed(first.err)},
        {"compile", printed(run({"compile", "one.json", "two.json", "-o", "out/compile/app.kavb"}).err)},
        {"diagnose", printed(run({"diagnose", "one.json", "two.json"}).out)},
        {"diagnose of the second screen", printed(run({"diagnose", "two.json"}).out)},
        {"verify", json::parse(run({"verify", "one.json", "two.json"}).out)["diagnostics"]},
        {"daemon compile/previewProject", session.previewed},
        {"daemon compile/pack", reply_findings(session.replies.at(5), dir)},
        {"daemon compile/build", reply_findings(session.replies.at(6), dir)},
    };
    for (const auto& [road, found] : roads) {
      SCOPED_TRACE(road);
      ASSERT_TRUE(found.is_array()) << found.dump();
      for (const auto& [code, message] :
           {std::pair<std::string, std::string>{"KAVC-RS-TEXT-MISSING", "@16px: missing U+4E2D"},
            {"KAVC-RS-FONT-MISSING", "@16px is missing 1 codepoint(s): U+4E2D"}}) {
        SCOPED_TRACE(code);
        const json told = places_of(found, code);
        ASSERT_EQ(told.size(), 1u) << found.dump();
        EXPECT_EQ(told[0]["file"], "two.json");
        EXPECT_EQ(told[0]["path"], "$.objects[1].c");
        EXPECT_EQ(told[0]["objectIndex"], 1);
        EXPECT_EQ(told[0]["property"], "c");
        EXPECT_EQ(told[0]["message"], "font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf " + message);
        // The name of the argument, on the second use's line.
        EXPECT_EQ(told[0]["range"], json({{"start", {{"line", 2}, {"character", 29}}},
                                          {"end", {{"line", 2}, {"character", 30}}}}));
      }
    }
  }
}

// Text that changes at run time, whose characters are declared in a corpus file that cannot be
// read (missing, or named by an empty path): the file's error is the one finding, where the file
// is named, on every road; no warning that nothing was declared stands beside it.
TEST(FindingPlaces, ACharacterFileThatCannotBeReadIsToldAlone) {
  const std::string label = R"({"type":"label","x":0,"y":0,"w":100,"h":30,"text":"0","bind":"temp")";
  const std::string unread = "cannot read UTF-8 character corpus nochars.txt: No such file or directory (os error 2)";
  const struct {
    std::string label;
    std::string objects;  ///< and what the scene writes after them
    std::string path;
    std::string message;
  } cases[] = {
      {"a bound label's file", label + R"(,"font_charset_file":"nochars.txt"}])", "$.objects[0].font_charset_file",
       unread},
      {"a bound label's empty path", label + R"(,"font_charset_file":""}])", "$.objects[0].font_charset_file",
       "font_charset_file must be a non-empty path"},
      {"a list's run-time items",
       R"({"type":"list","x":0,"y":0,"w":100,"h":90,"item_height":30,"items":["a"],"dynamic_items":true,)"
       R"("font_charset_file":"nochars.txt"}])",
       "$.objects[0].font_charset_file", unread},
      {"a dropdown's run-time options",
       R"({"type":"dropdown","x":0,"y":0,"w":100,"h":30,"options":["a","b"],"dynamic_options":true,)"
       R"("font_charset_file":"nochars.txt"}])",
       "$.objects[0].font_charset_file", unread},
      {"the scene's file", label + R"(}],"font_charset_file":"nochars.txt")", "$.font_charset_file", unread},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    fs::create_directories(dir / "components");
    write_file(dir / "scene.json",
               R"({"screen":"main","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[)" +
                   c.objects + "}");
    for (const auto& [road, found] : findings_on_every_road(dir, "scene.json")) {
      SCOPED_TRACE(road);
      ASSERT_TRUE(found.is_array()) << found.dump();
      ASSERT_EQ(found.size(), 1u) << found.dump();
      EXPECT_EQ(found[0]["code"], "KAVC-RS-FONT-CHARSET");
      EXPECT_EQ(found[0]["severity"], "error");
      EXPECT_EQ(found[0]["file"], "scene.json");
      EXPECT_EQ(found[0]["path"], c.path);
      EXPECT_EQ(found[0]["message"], c.message);
    }
  }
}

// A definition's fault only a compile finds, on one screen, and another screen that fails as
// it loads, in either order: the project is refused, and every road tells both, each at what
// its author wrote, not the second alone until it is mended.
TEST(FindingPlaces, ADefinitionsFaultIsToldBesideAnotherScreensFailureAtLoad) {
  const auto screen = [](const std::string& name, const std::string& object) {
    return R"({"screen":")" + name + R"(","w":320,"h":240,"objects":[)" + object + "]}";
  };
  const auto button = [](const std::string& event, const std::string& scene) {
    return R"({"type":"button","w":80,"h":30,"bg_color":"#333333","fg_color":"#FFFFFF",
      "events":[{"event":")" + event + R"(","action":"goto","scene":)" + scene + "}]}";
  };
  const std::string use = R"({"use":"card","x":0,"y":0})";
  const struct {
    std::string label;
    std::string user;  ///< the screen that uses the definition
    std::string other;
  } cases[] = {{"the user first", "one", "two"}, {"the user second", "two", "one"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    // The project first packs whole, which writes the compile context the editor reads.
    write_file(dir / "components" / "card.json", R"({"objects":[)" + button("long", "1") + "]}");
    write_file(dir / (c.user + ".json"), screen(c.user, use));
    write_file(dir / (c.other + ".json"), screen(c.other, button("click", "0")));
    const RunResult first = pack_with_context(dir);
    ASSERT_EQ(first.status, 0) << first.err;
    write_file(dir / "components" / "card.json", R"({"objects":[)" + button("long", R"("other")") + "]}");
    write_file(dir / (c.other + ".json"), screen(c.other, button("click", R"("home")")));

    const std::string context = (dir / "ctx" / "app.context.json").string();
    const EditorSession session = edit_and_build(dir, context);
    std::vector<std::pair<std::string, json>> roads = both_screens_on_every_road(dir, session);
    for (auto& road : context_roads(dir, context)) roads.push_back(std::move(road));
    const json expected = json::array({json::array({"components/card.json", c.user, "$.objects[0].events[0].scene"}),
                                       json::array({c.other + ".json", c.other, "$.objects[0].events[0].scene"})});
    for (const auto& [road, found] : roads) {
      SCOPED_TRACE(road);
      ASSERT_TRUE(found.is_array()) << found.dump();
      json told = members_of_code(found, "KAVC-RS-ACTION-ARG", {"file", "screen", "path"});
      std::sort(told.begin(), told.end());
      told.erase(std::unique(told.begin(), told.end()), told.end());
      EXPECT_EQ(told, expected) << found.dump();
    }
  }
}

// A screen previewed on its own in its project, through the compile context, names a fault of
// a components-folder definition after the project's first screen that uses it, as diagnose,
// verify and api of the context do: previewing the second screen, from its file or from an
// editor's text, and pulling its compile findings, all name the first.
TEST(FindingPlaces, AScreenPreviewedInItsProjectNamesTheFirstScreenThatUsesADefinition) {
  TempDir dir;
  const auto card = [](const std::string& scene) {
    return R"({"objects":[{"type":"button","w":80,"h":30,"bg_color":"#333333","fg_color":"#FFFFFF",
      "events":[{"event":"long","action":"goto","scene":)" + scene + "}]}]}";
  };
  const auto screen = [](const std::string& name) {
    return R"({"screen":")" + name + R"(","w":320,"h":240,"objects":[{"use":"card","x":8,"y":8}]})";
  };
  // The project packs whole first, which writes the compile context; then the definition breaks.
  write_file(dir / "components" / "card.json", card("1"));
  write_file(dir / "one.json", screen("one"));
  write_file(dir / "two.json", screen("two"));
  const RunResult packed = pack_with_context(dir);
  ASSERT_EQ(packed.status, 0) << packed.err;
  write_file(dir / "components" / "card.json", card(R"("nowhere")"));

  const std::string context = (dir / "ctx" / "app.context.json").string();
  const std::string two = (dir / "two.json").string();
  const auto replies = daemon_replies(
      dir, {{{"method", "project/open"}, {"params", {{"root", dir.root().string()}}}},
            {{"method", "compile/preview"}, {"params", {{"context", context}, {"path", two}}}},
            {{"method", "compile/preview"}, {"params", {{"context", context}, {"path", two}, {"text", screen("two")}}}},
            {{"method", "diagnostics/pull"}, {"params", {{"context", context}, {"path", two}, {"level", "compile"}}}}});
  std::vector<std::pair<std::string, json>> roads = context_roads(dir, context);
  roads.insert(roads.end(), {
      {"daemon compile/preview of the file", reply_findings(replies.at(2), dir)},
      {"daemon compile/preview of an editor's text", reply_findings(replies.at(3), dir)},
      {"daemon diagnostics/pull", reply_findings(replies.at(4), dir)},
  });
  for (const auto& [road, found] : roads) {
    SCOPED_TRACE(road);
    ASSERT_TRUE(found.is_array()) << found.dump();
    EXPECT_EQ(members_of_code(found, "KAVC-RS-ACTION-ARG", {"file", "screen", "path"}),
              json::parse(R"([["components/card.json","one","$.objects[0].events[0].scene"]])"))
        << found.dump();
  }
}

// Two screens each define a component "nav" of their own, unlike each other; the second's
// button goes to a screen no project has. That definition is the second screen's alone: its
// fault stands where it wrote it, as a build of that screen alone has it, on every road that
// builds the project (api and the commands that read the compile context among them), in the
// editor's preview of it and of the second screen through the context; also when the
// components folder holds a "nav" that both screens' own definitions stand for.
TEST(FindingPlaces, TwoScreensOwnDefinitionsOfOneNameAreEachTheirScreens) {
  const auto screen = [](const std::string& name, const std::string& nav) {
    return R"({"screen":")" + name + R"(","w":320,"h":240,"components":{"nav":{"objects":[)" + nav +
           R"(]}},"objects":[{"use":"nav","x":0,"y":0}]})";
  };
  const std::string plain = R"({"type":"rect","w":40,"h":20,"bg_color":"#202020"})";
  const auto button = [](const std::string& scene) {
    return R"({"type":"button","w":80,"h":30,"bg_color":"#333333","fg_color":"#FFFFFF",
      "events":[{"event":"click","action":"goto","scene":)" + scene + "}]}";
  };
  const struct {
    std::string label;
    bool folder;  ///< the components folder holds a "nav" of its own
  } cases[] = {{"no components folder", false}, {"a components folder's nav stood for", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    fs::create_directories(dir / "components");
    if (c.folder) write_file(dir / "components" / "nav.json", R"({"objects":[)" + button("1") + "]}");
    // The project packs whole first, which writes the compile context; then the definition breaks.
    write_file(dir / "one.json", screen("one", plain));
    write_file(dir / "two.json", screen("two", button("0")));
    const RunResult first =
        pack_with_context(dir);
    ASSERT_EQ(first.status, 0) << first.err;
    write_file(dir / "two.json", screen("two", button(R"("first")")));
    const std::string context = (dir / "ctx" / "app.context.json").string();
    const std::string two = (dir / "two.json").string();
    const EditorSession session = edit_and_build(
        dir, context,
        {{{"method", "compile/preview"}, {"params", {{"context", context}, {"path", two}}}},
         {{"method", "diagnostics/pull"}, {"params", {{"context", context}, {"path", two}, {"level", "compile"}}}}});
    std::vector<std::pair<std::string, json>> roads = both_screens_on_every_road(dir, session);
    for (auto& road : context_roads(dir, context)) roads.push_back(std::move(road));
    roads.emplace_back("api", json::parse(run_in(dir, with_components_folder({"api", "one.json", "two.json"})).out)
                                  .value("diagnostics", json(nullptr)));
    roads.emplace_back("daemon compile/preview of the screen through the context", reply_findings(session.replies.at(7), dir));
    roads.emplace_back("daemon diagnostics/pull through the context", reply_findings(session.replies.at(8), dir));
    roads.emplace_back("diagnose of the screen alone",
                       printed(run_in(dir, with_components_folder({"diagnose", "two.json"})).out));
    for (const auto& [road, found] : roads) {
      SCOPED_TRACE(road);
      ASSERT_TRUE(found.is_array()) << found.dump();
      const json told = members_of_code(found, "KAVC-RS-ACTION-ARG", {"file", "path"});
      ASSERT_FALSE(told.empty()) << found.dump();
      for (const json& one : told)
        EXPECT_EQ(one, json::parse(R"(["two.json","$.components.nav.objects[0].events[0].scene"])")) << found.dump();
      for (const json& d : found)
        EXPECT_EQ(d.value("message", std::string()).find("as this use makes it"), std::string::npos) << d.dump();
    }
  }
}

// One screen defines a component "nav" of its own, at fault; the other uses the components
// folder's "nav", which is clean. The first screen's definition is its alone: its fault stands
// where it wrote it, as a build of that screen alone has it, never at its use "as this use makes
// it", whichever screen comes first, on every road that builds the project (api and the commands
// that read the compile context among them) and in the editor's preview of it. A repair of it is
// made in that definition.
TEST(FindingPlaces, AScreensOwnDefinitionIsItsOwnBesideAFolderUseOfTheName) {
  const std::string rect = R"({"type":"rect","w":40,"h":20,"bg_color":"#202020")";
  const auto screen = [&](const std::string& name, const std::optional<std::string>& own) {
    return R"({"screen":")" + name + R"(","w":320,"h":240,)" +
           (own ? R"("components":{"nav":{"objects":[)" + rect + *own + "}]}}," : "") +
           R"("objects":[{"use":"nav","x":0,"y":0}]})";
  };
  const struct {
    std::string label;
    std::string fault;  ///< what the own definition's rect has beside the folder's
    std::string code;
    std::string member;
    bool own_first;  ///< the screen that defines its own "nav" is "one.json"
  } cases[] = {
      {"a value out of range, the own definition first", R"(,"radius":-1)", "KAVC-RS-SCHEMA-FIELD", "radius", true},
      {"a value out of range, the own definition second", R"(,"radius":-1)", "KAVC-RS-SCHEMA-FIELD", "radius", false},
      {"a member the widget does not have", R"(,"colour":"#FFFFFF")", "KAVC-RS-UNSUPPORTED-FIELD", "colour", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "components" / "nav.json", R"({"objects":[)" + rect + "}]}");
    const std::string own = c.own_first ? "one" : "two";
    const std::string other = c.own_first ? "two" : "one";
    // The project packs whole first, which writes the compile context; then the definition breaks.
    write_file(dir / (own + ".json"), screen(own, ""));
    write_file(dir / (other + ".json"), screen(other, std::nullopt));
    const RunResult first = pack_with_context(dir);
    ASSERT_EQ(first.status, 0) << first.err;
    write_file(dir / (own + ".json"), screen(own, c.fault));
    const std::string context = (dir / "ctx" / "app.context.json").string();
    const EditorSession session = edit_and_build(dir, context);
    std::vector<std::pair<std::string, json>> roads = both_screens_on_every_road(dir, session);
    for (auto& road : context_roads(dir, context)) roads.push_back(std::move(road));
    roads.emplace_back("api", json::parse(run_in(dir, with_components_folder({"api", "one.json", "two.json"})).out)
                                  .value("diagnostics", json(nullptr)));
    roads.emplace_back("diagnose of the screen alone",
                       printed(run_in(dir, with_components_folder({"diagnose", own + ".json"})).out));
    const json expected = json::array({json::array({own + ".json", own, "$.components.nav.objects[0]." + c.member})});
    for (const auto& [road, found] : roads) {
      SCOPED_TRACE(road);
      ASSERT_TRUE(found.is_array()) << found.dump();
      json told = members_of_code(found, c.code, {"file", "screen", "path"});
      // The project preview lists an error on each screen it refuses.
      told.erase(std::unique(told.begin(), told.end()), told.end());
      EXPECT_EQ(told, expected) << found.dump();
      for (const json& d : found)
        EXPECT_EQ(d.value("message", std::string()).find("as this use makes it"), std::string::npos) << d.dump();
    }
  }
}

// A member misspelt in a screen's own "nav", beside a screen that uses the components folder's
// "nav": `diagnose --fix` of both renames the member in that screen's definition, and the
// project is refused nothing after it.
TEST(FindingPlaces, AScreensOwnDefinitionIsRepairedBesideAFolderUseOfTheName) {
  TempDir dir;
  write_file(dir / "components" / "nav.json", R"({"objects":[{"type":"rect","w":40,"h":20,"bg_color":"#202020"}]})");
  write_file(dir / "one.json", R"({"screen":"one","w":320,"h":240,"components":{"nav":{"objects":[)"
                               R"({"type":"rect","w":40,"h":20,"bg_colr":"#202020"}]}},"objects":[{"use":"nav","x":0,"y":0}]})");
  write_file(dir / "two.json", R"({"screen":"two","w":320,"h":240,"objects":[{"use":"nav","x":0,"y":0}]})");
  const RunResult fixed = run_in(dir, with_components_folder({"diagnose", "one.json", "two.json", "--fix"}));
  EXPECT_EQ(fixed.status, 0) << fixed.out << fixed.err;
  EXPECT_EQ(fixed.err, "kavc: fixed one.json: $.components.nav.objects[0].bg_colr: Rename field to `bg_color`\n");
  EXPECT_EQ(read_json(dir / "one.json").at(json::json_pointer("/components/nav/objects/0")),
            json::parse(R"({"type":"rect","w":40,"h":20,"bg_color":"#202020"})"));
  EXPECT_EQ(printed(run_in(dir, with_components_folder({"diagnose", "one.json", "two.json"})).out), json::array());
}

// A bind that two objects repeat is one finding at the bind as written: in a definition a
// screen uses twice, at the definition's bind, also for a bind a widget makes several entries
// of (a chart's data bind, one entry a point), and in the scene at the last object that repeats
// it; never one finding per entry without a place.
TEST(FindingPlaces, ABindRepeatedByTwoUsesIsOneFindingAtTheBind) {
  const std::string chart = R"({"type":"chart","w":200,"h":80,"min":0,"max":100,"points":[10,40,35],)"
                            R"("bg_color":"#1C2B3A","fg_color":"#F0A020","bind":"weight_data","bind_target":"data"})";
  const std::string rect = R"({"type":"rect","w":40,"h":20,"bg_color":"#202020","bind":"tint","bind_target":"color"})";
  const auto placed = [](const std::string& object, int y) {
    return object.substr(0, object.size() - 1) + R"(,"x":0,"y":)" + std::to_string(y) + "}";
  };
  const struct {
    std::string label;
    std::string definition;  ///< components/part.json's one object, none for no definition
    std::string objects;     ///< the screen's objects
    std::string file;
    std::string path;
    std::string entries;  ///< the start of the finding's message
  } cases[] = {
      {"a chart's data bind in a definition used twice", chart,
       R"({"use":"part","x":0,"y":0},{"use":"part","x":0,"y":100})", "components/part.json", "$.objects[0].bind",
       "bind weight_data.0 produced 2 bind_index entries"},
      {"a rect's colour bind in a definition used twice", rect,
       R"({"use":"part","x":0,"y":0},{"use":"part","x":0,"y":100})", "components/part.json", "$.objects[0].bind",
       "bind tint produced 2 bind_index entries"},
      {"two charts of the scene with one data bind", "", placed(chart, 0) + "," + placed(chart, 100), "one.json",
       "$.objects[1].bind", "bind weight_data.0 produced 2 bind_index entries"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    fs::create_directories(dir / "components");
    if (!c.definition.empty()) write_file(dir / "components" / "part.json", R"({"objects":[)" + c.definition + "]}");
    write_file(dir / "one.json", R"({"screen":"one","w":320,"h":240,"objects":[)" + c.objects + "]}");
    const RunResult diagnosed = run_in(dir, with_components_folder({"diagnose", "one.json"}));
    const RunResult packed = run_in(dir, with_components_folder({"pack", "one.json", "-o", "out/app.kavb"}));
    EXPECT_NE(packed.status, 0);
    for (const auto& [road, found] : {std::pair{"diagnose", printed(diagnosed.out)}, std::pair{"pack", printed(packed.err)}}) {
      SCOPED_TRACE(road);
      ASSERT_TRUE(found.is_array()) << found.dump();
      EXPECT_EQ(members_of_code(found, "KAVC-RS-BIND-ID-DUPLICATE", {"file", "path"}),
                json::array({json::array({c.file, c.path})}))
          << found.dump();
      for (const json& d : found)
        if (d["code"] == "KAVC-RS-BIND-ID-DUPLICATE")
          EXPECT_TRUE(d["message"].get<std::string>().starts_with(c.entries)) << d.dump();
    }
  }
}

// A definition's button without an event of its own, in a project of two screens: a root
// action of one screen gives its use's button one. Where one screen's uses are all inert and
// another's are not, what the definition wrote is not at fault: each inert use has the
// warning, on its own screen, on every road that builds the project and in the editor's
// preview of it. Where no use of either screen acts, the definition's button has it once,
// naming the first screen.
TEST(FindingPlaces, AButtonInertOnOneScreenOnlyIsWarnedAtItsUses) {
  const std::string card = R"({"objects":[
  {"type":"container","w":100,"h":60},
  {"type":"button","name":"btn","x":10,"y":10,"w":80,"h":30,"bg_color":"#2A3A4A","parent":0}]})";
  const std::string acting = R"(,"actions":[{"src_name":"c1_btn","event":"click","action":"toggle","target_name":"msg"}])";
  const auto screen = [](const std::string& name, const std::string& uses, const std::string& actions) {
    return R"({"screen":")" + name + R"(","w":320,"h":240,"objects":[)" + uses +
           R"(,{"type":"rect","name":"msg","x":0,"y":200,"w":100,"h":20,"bg_color":"#FFFFFF"}])" + actions + "}";
  };
  const std::string one_use = R"({"use":"card","name":"c1","x":0,"y":0})";
  const std::string two_uses = one_use + R"(,{"use":"card","name":"c2","x":150,"y":0})";
  const struct {
    std::string label;
    std::string one;
    std::string two;
    json expected;  ///< file, screen, path and message of each warning
  } cases[] = {
      {"the first screen acts on one of its two uses", screen("one", two_uses, acting),
       screen("two", R"({"use":"card","name":"c9","x":0,"y":0})", ""),
       json::parse(R"j([
         ["one.json","one","$.objects[1]","$.objects[1]: button has no interaction (component card objects[1], as this use makes it)"],
         ["two.json","two","$.objects[0]","$.objects[0]: button has no interaction (component card objects[1], as this use makes it)"]])j")},
      {"the first screen acts on its only use", screen("one", one_use, acting),
       screen("two", R"({"use":"card","name":"c9","x":0,"y":0})", ""),
       json::parse(R"j([
         ["two.json","two","$.objects[0]","$.objects[0]: button has no interaction (component card objects[1], as this use makes it)"]])j")},
      {"no screen acts", screen("one", two_uses, ""), screen("two", R"({"use":"card","name":"c9","x":0,"y":0})", ""),
       json::parse(R"([["components/card.json","one","$.objects[1]","$.objects[1]: button has no interaction"]])")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "components" / "card.json", card);
    write_file(dir / "one.json", c.one);
    write_file(dir / "two.json", c.two);
    const RunResult first =
        pack_with_context(dir);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string context = (dir / "ctx" / "app.context.json").string();
    const EditorSession session =
        edit_one_and_two(dir, context, {{{"method", "compile/pack"}, {"params", {{"context", context}}}}});
    const std::vector<std::pair<std::string, json>> roads{
        {"pack", printed(first.err)},
        {"diagnose", printed(run_in(dir, with_components_folder({"diagnose", "one.json", "two.json"})).out)},
        {"verify",
         json::parse(run_in(dir, with_components_folder({"verify", "one.json", "two.json"})).out)["diagnostics"]},
        {"daemon compile/previewProject", session.previewed},
        {"daemon compile/pack", reply_findings(session.replies.at(5), dir)},
    };
    for (const auto& [road, found] : roads) {
      SCOPED_TRACE(road);
      ASSERT_TRUE(found.is_array()) << found.dump();
      json warned = json::array();
      for (const json& d : found)
        if (d["code"] == "KAVC-RS-BUTTON-INTERACTION")
          warned.push_back(json::array({d["file"], d["screen"], d["path"], d["message"]}));
      EXPECT_EQ(warned, c.expected) << found.dump();
    }
  }
}

// A definition's label that names no font, in a project of two screens of which only one
// gives a font: the label lacks one on the other screen alone, so that screen's use has the
// finding, not the definition. A glyph no screen's font has is the definition's text's, once,
// though the second screen's own text asked for it first, and so has the finding there.
TEST(FindingPlaces, AMembersFaultOnlyOneScreenMakesIsToldAtThatScreensUse) {
  const std::string font = R"("font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)";
  const auto screen = [&](const std::string& name, bool with_font, const std::string& before) {
    return R"({"screen":")" + name + R"(","w":320,"h":240,)" + (with_font ? font : "") + R"("objects":[)" + before +
           R"({"use":"tag","name":")" + name + R"(_tag","x":0,"y":0}]})";
  };
  const std::string own = R"({"type":"label","name":"own","x":0,"y":100,"w":90,"h":20,"text":"日","fg_color":"#FFFFFF"},)";
  const struct {
    std::string label;
    std::string text;  ///< of the definition's label
    std::string one;
    std::string two;
    json expected;  ///< code, file, screen and path of each finding
  } cases[] = {
      {"the second screen gives no font", "Hi", screen("one", true, ""), screen("two", false, ""),
       json::parse(R"([["KAVC-RS-LABEL-FONT","two.json","two","$.objects[0]"]])")},
      {"neither screen gives a font", "Hi", screen("one", false, ""), screen("two", false, ""),
       json::parse(R"([["KAVC-RS-LABEL-FONT","components/tag.json","one","$.objects[1].font"]])")},
      {"no font has the glyph", "日", screen("one", true, ""), screen("two", true, own),
       json::parse(R"([["KAVC-RS-TEXT-MISSING","components/tag.json","one","$.objects[1].text"],
                       ["KAVC-RS-FONT-MISSING","components/tag.json","one","$.objects[1].text"],
                       ["KAVC-RS-TEXT-MISSING","two.json","two","$.objects[0].text"],
                       ["KAVC-RS-FONT-MISSING","two.json","two","$.objects[0].text"]])")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "components" / "tag.json", R"({"objects":[{"type":"container","w":100,"h":40},
  {"type":"label","x":4,"y":4,"w":90,"h":20,"text":")" + c.text + R"(","fg_color":"#FFFFFF","parent":0}]})");
    write_file(dir / "one.json", c.one);
    write_file(dir / "two.json", c.two);
    const std::vector<std::pair<std::string, json>> roads{
        {"pack",
         printed(run_in(dir, with_components_folder({"pack", "one.json", "two.json", "-o", "out/app.kavb"})).err)},
        {"diagnose", printed(run_in(dir, with_components_folder({"diagnose", "one.json", "two.json"})).out)},
        {"verify",
         json::parse(run_in(dir, with_components_folder({"verify", "one.json", "two.json"})).out)["diagnostics"]},
    };
    for (const auto& [road, found] : roads) {
      SCOPED_TRACE(road);
      ASSERT_TRUE(found.is_array()) << found.dump();
      json told = json::array();
      for (const json& d : found) told.push_back(json::array({d["code"], d["file"], d["screen"], d["path"]}));
      EXPECT_EQ(told, c.expected) << found.dump();
    }
  }
}


// What one use's argument makes wrong in a member other than a size: a clock's, an effect's or
// a charging orb's box made not square by its height, a page flow's page count that its page
// names do not match, a goto's screen (no screen id, or one of no screen) and a set_value's
// value. One of two uses passing the bad value has the finding at that argument; a default
// that is the bad value, at the default.
TEST(FindingPlaces, WhatOneUsesArgumentMakesIsFoundAtThatArgument) {
  const struct {
    std::string widget;
    std::string code;
    std::string objects;  ///< the definition's, "$p" the parameter
    std::string good;
    std::string bad;
  } rows[] = {
      {"clock", "KAVC-RS-CLOCK-SIZE",
       R"({"type":"clock","w":60,"h":"$p","bg_color":"#1C2B3A"})", "60", "30"},
      {"effect", "KAVC-EFFECT-BOUNDS", R"({"type":"effect","effect":"pulse","w":40,"h":"$p"})", "40", "30"},
      {"charging orb", "KAVC-EFFECT-BOUNDS", R"({"type":"charging_orb","w":50,"h":"$p"})", "50", "70"},
      {"page flow", "KAVC-RS-PAGE-FLOW-PAGES",
       R"({"type":"page_flow","name":"pf","w":100,"h":60,"page_count":"$p","pages":["a","b"],"bg_color":"#1C2B3A"},
          {"type":"container","name":"a","parent":0,"w":100,"h":60,"bg_color":"#22384C"},
          {"type":"container","name":"b","parent":0,"x":100,"w":100,"h":60,"bg_color":"#2A4A38"})",
       "2", "9"},
      {"goto", "KAVC-RS-ACTION-ARG",
       R"({"type":"button","w":80,"h":30,"bg_color":"#2A3A4A","events":[{"event":"click","action":"goto","scene":"$p"}]})",
       "0", "-1"},
      {"goto to no screen", "KAVC-RS-GOTO-SCENE-UNKNOWN",
       R"({"type":"button","w":80,"h":30,"bg_color":"#2A3A4A","events":[{"event":"click","action":"goto","scene":"$p"}]})",
       "0", "7"},
      {"set_value", "KAVC-RS-ACTION-ARG",
       R"({"type":"container","w":200,"h":60},
          {"type":"slider","name":"level","x":90,"w":100,"h":20,"parent":0},
          {"type":"button","w":80,"h":30,"parent":0,"bg_color":"#2A3A4A",
           "events":[{"event":"click","action":"set_value","target_name":"level","arg":"$p"}]})",
       "3", "-1"},
  };
  for (const auto& row : rows) {
    for (const bool by_default : {false, true}) {
      SCOPED_TRACE(row.widget + (by_default ? ": the default makes it" : ": one of two uses passes it"));
      TempDir dir;
      write_file(dir / "components" / "card.json",
                 R"({"params":[{"name":"p","type":"integer","default":)" + (by_default ? row.bad : row.good) +
                     R"(}],"objects":[)" + row.objects + "]}");
      write_file(dir / "scene.json",
                 R"({"screen":"main","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[)"
                 R"({"use":"card","name":"u1","x":0,"y":0},)"
                 R"({"use":"card","name":"u2","x":0,"y":120,"p":)" + (by_default ? row.good : row.bad) + "}]}");
      const json expected = by_default ? json::parse(R"([["components/card.json","$.params[0].default"]])")
                                       : json::parse(R"([["scene.json","$.objects[1].p"]])");
      for (const auto& [road, found] : findings_on_every_road(dir, "scene.json")) {
        SCOPED_TRACE(road);
        ASSERT_TRUE(found.is_array()) << found.dump();
        json where = json::array();
        for (const json& d : places_of(found, row.code)) {
          where.push_back(json::array({d["file"], d["path"]}));
          EXPECT_TRUE(d["range"].is_object()) << d.dump();
          if (d["file"] == "scene.json") {
            EXPECT_EQ(d["property"], "p") << d.dump();
            EXPECT_EQ(d["objectIndex"], 1) << d.dump();
          }
        }
        EXPECT_EQ(where, expected) << found.dump();
      }
    }
  }
}

// A font's summary of the characters it lacks stands at the one text that asked for all of
// them, else at the scene file alone: a keyboard's caption asking for every one beside a
// dropdown asking for some has the caption's path; two captions sharing them, none.
TEST(FindingPlaces, AFontLackingCharactersIsFoundAtTheOneTextThatAskedForAll) {
  // The keyboard's captions, and where the summary stands.
  const std::vector<std::pair<std::string, json>> cases{
      {R"("space_label":"日本語漢字","ok_label":"空")", nullptr},
      {R"("space_label":"日本語漢字空")", "$.objects[1].space_label"},
  };
  for (const auto& [captions, path] : cases) {
    SCOPED_TRACE(captions);
    TempDir dir;
    fs::create_directories(dir / "components");
    write_file(dir / "scene.json",
               R"({"screen":"main","w":480,"h":320,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[)"
               R"({"type":"dropdown","w":200,"h":40,"options":["日本","語"]},)"
               R"({"type":"keyboard","y":100,"w":480,"h":160,)" + captions + "}]}");
    for (const auto& [road, found] : findings_on_every_road(dir, "scene.json")) {
      SCOPED_TRACE(road);
      ASSERT_TRUE(found.is_array()) << found.dump();
      EXPECT_EQ(places_of(found, "KAVC-RS-TEXT-MISSING").size(), path.is_null() ? 3u : 2u) << found.dump();
      const json lacking = places_of(found, "KAVC-RS-FONT-MISSING");
      ASSERT_EQ(lacking.size(), 1u) << found.dump();
      EXPECT_EQ(lacking[0]["file"], "scene.json");
      EXPECT_EQ(lacking[0].value("path", json(nullptr)), path) << lacking[0].dump();
      EXPECT_NE(lacking[0]["message"].get<std::string>().find("is missing 6 codepoint(s)"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kav::e2e
