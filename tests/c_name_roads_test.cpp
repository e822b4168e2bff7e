// Authored names that meet in one name of the generated C, through the built kavc: every road
// that compiles a project (diagnose with a scene list or a compile context, api, verify, build
// and pack) refuses it with the same finding, on the scene file and the object that brought
// the name, and the application header's own names are part of the check.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using kav::testing::TempDir;

std::string slider_scene(const std::string& screen, const std::string& name) {
  return R"({"screen":")" + screen + R"(","w":320,"h":240,"objects":[
      {"type":"slider","name":")" + name + R"(","x":10,"y":10,"w":100,"h":20,"fg_color":"#FFFFFF","bind":"level"}]})";
}

/// The one error of a refused run, from the JSON array of findings it printed (the warnings of
/// the compile may stand beside it); null unless there is exactly one.
nlohmann::json only_error(const nlohmann::json& found) {
  nlohmann::json error;
  if (!found.is_array()) return nullptr;
  for (const nlohmann::json& finding : found) {
    if (finding["severity"] != "error") continue;
    if (!error.is_null()) return nullptr;
    error = finding;
  }
  return error;
}
nlohmann::json only_error(const std::string& text) { return only_error(nlohmann::json::parse(text, nullptr, false)); }

void expect_collision(const nlohmann::json& finding, const std::string& message, const fs::path& base,
                      const fs::path& file, const std::string& path) {
  ASSERT_TRUE(finding.is_object()) << finding.dump(2);
  EXPECT_EQ(finding["code"], "KAVC-RS-C-NAME-COLLISION");
  EXPECT_EQ(finding["severity"], "error");
  EXPECT_EQ(finding["message"], message);
  // Each road names the scene as it was given to it, relative or absolute.
  ASSERT_TRUE(finding["file"].is_string());
  EXPECT_EQ(fs::weakly_canonical(base / finding["file"].get<std::string>()), fs::weakly_canonical(base / file));
  EXPECT_EQ(finding["path"], path);
}

/// Each of `runs` (build, compile or pack arguments, run in `dir`) is refused with the one
/// collision as a diagnostic, status 2, and writes nothing into `out`.
void expect_refused_builds(const std::vector<std::vector<std::string>>& runs, const TempDir& dir,
                           const std::string& message, const std::string& file, const std::string& path,
                           const fs::path& out) {
  RunOptions here;
  here.cwd = dir.root().string();
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args.front() + " " + args.back());
    const RunResult r = run_kavc(args, here);
    EXPECT_EQ(r.status, 2);
    expect_collision(only_error(r.err), message, dir.root(), file, path);
    EXPECT_FALSE(fs::exists(out));
  }
}

// Scene a's slider b_x and scene a_b's slider x both make kav_a_b_x_get_info.
const std::string kAcrossScenes =
    "generated C name kav_a_b_x_get_info of slider \"x\" in scene \"a_b\" collides with the one of slider "
    "\"b_x\" in scene \"a\"; rename one of them";

TEST(CNameRoads, EveryRoadThatCompilesAProjectRefusesNamesThatMeet) {
  TempDir dir;
  RunOptions here;
  here.cwd = dir.root().string();
  write_file(dir / "a.json", slider_scene("a", "bx"));
  write_file(dir / "a_b.json", slider_scene("a_b", "x"));
  // A compile context made while the project was clean; then scene a takes the name b_x.
  const RunResult clean = run_kavc({"pack", "a.json", "a_b.json", "-o", "out/app.kavb", "--api-header",
                                    "include/app.h", "--symbol", "app"},
                                   here);
  ASSERT_EQ(clean.status, 0) << clean.err;
  write_file(dir / "a.json", slider_scene("a", "b_x"));

  const RunResult listed = run_kavc({"diagnose", "a.json", "a_b.json"}, here);
  EXPECT_EQ(listed.status, 1) << listed.err;
  expect_collision(only_error(listed.out), kAcrossScenes, dir.root(), "a_b.json", "$.objects[0].name");

  const RunResult context = run_kavc({"diagnose", "--context", "include/app.context.json"}, here);
  EXPECT_EQ(context.status, 1) << context.err;
  expect_collision(only_error(context.out), kAcrossScenes, dir.root(), "a_b.json",
                   "$.objects[0].name");

  // api hands out no names of a project that cannot be built.
  const RunResult api = run_kavc({"api", "a.json", "a_b.json"}, here);
  EXPECT_EQ(api.status, 1);
  EXPECT_EQ(api.err, "Error: could not compile scene(s) for API lookup\n");
  const nlohmann::json refused = nlohmann::json::parse(api.out);
  EXPECT_EQ(refused["status"], "compile_error");
  expect_collision(only_error(refused["diagnostics"]), kAcrossScenes, dir.root(), "a_b.json", "$.objects[0].name");

  const RunResult verify = run_kavc({"verify", "a.json", "a_b.json", "-o", "verify.json"}, here);
  EXPECT_EQ(verify.status, 1);
  const nlohmann::json verdict = read_json(dir / "verify.json");
  EXPECT_EQ(verdict["status"], "compile_error");
  expect_collision(only_error(verdict["diagnostics"]), kAcrossScenes, dir.root(), "a_b.json", "$.objects[0].name");

  // pack and compile, with or without the application header, say the same as a diagnostic.
  expect_refused_builds({{"pack", "a.json", "a_b.json", "-o", "again/app.kavb"},
                         {"compile", "a.json", "a_b.json", "-o", "again/app.kavb", "--api-header", "again/app.h"}},
                        dir, kAcrossScenes, "a_b.json", "$.objects[0].name", dir / "again");
}

TEST(CNameRoads, TwoObjectsOfOneNameInOneSceneAreFoundBeforeABuild) {
  TempDir dir;
  RunOptions here;
  here.cwd = dir.root().string();
  write_file(dir / "d.json", R"({"screen":"d","w":320,"h":240,"objects":[
      {"type":"slider","name":"title","x":10,"y":10,"w":100,"h":20,"fg_color":"#FFFFFF","bind":"a"},
      {"type":"slider","name":"title","x":10,"y":50,"w":100,"h":20,"fg_color":"#FFFFFF","bind":"b"}]})");
  // The finding names both objects of the name.
  const std::string message =
      "generated C name KAV_OBJ_TITLE_VALUE of property \"value\" of slider \"title\" at $.objects[1] collides "
      "with the one of the same name at $.objects[0]; rename one of them";
  const RunResult diagnosed = run_kavc({"diagnose", "d.json"}, here);
  EXPECT_EQ(diagnosed.status, 1) << diagnosed.err;
  const nlohmann::json finding = only_error(diagnosed.out);
  expect_collision(finding, message, dir.root(), "d.json", "$.objects[1].name");
  // The name's first place is shown beside the finding, with its range.
  EXPECT_EQ(finding["related"], nlohmann::json::parse(R"([{"message":"the same name, given first here",
      "file":"d.json","path":"$.objects[0].name",
      "range":{"start":{"line":1,"character":24},"end":{"line":1,"character":28}}}])"));
  expect_refused_builds({{"build", "d.json", "-o", "out"}, {"pack", "d.json", "-o", "out/d.kavb"}}, dir, message,
                        "d.json", "$.objects[1].name", dir / "out");
}

TEST(CNameRoads, TheApplicationHeadersOwnNamesMeetTheScenes) {
  TempDir dir;
  RunOptions here;
  here.cwd = dir.root().string();
  // A row template "config" of scene "app" is kav_app_config, as is the configuration function
  // of the application header of symbol app.
  write_file(dir / "app.json", R"({"screen":"app","w":320,"h":240,"objects":[
      {"type":"list","name":"rows","x":0,"y":0,"w":200,"h":160,"item_height":40,"row_template":"config"},
      {"type":"rect","template":"config","x":0,"y":0,"w":200,"h":40,"bg_color":"#202020"}]})");
  expect_refused_builds({{"pack", "app.json", "--symbol", "app", "-o", "out/app.kavb", "--api-header", "out/app.h"}},
                        dir,
                        "generated C name kav_app_config of template \"config\" in scene \"app\" collides with "
                        "the one of the application header; rename one of them",
                        "app.json", "$.objects[1].template", dir / "out");

  // Another symbol, or no application header, meets nothing; the header then compiles.
  const RunResult other =
      run_kavc({"pack", "app.json", "--symbol", "panel", "-o", "out/app.kavb", "--api-header", "out/app.h"}, here);
  ASSERT_EQ(other.status, 0) << other.err;
  const RunResult c = compile_generated_c(dir / "c", dir / "out", "#include \"app.h\"\nint use(void) { return 0; }\n");
  EXPECT_EQ(c.status, 0) << c.err;
  const RunResult plain = run_kavc({"pack", "app.json", "--symbol", "app", "-o", "plain/app.kavb"}, here);
  EXPECT_EQ(plain.status, 0) << plain.err;
}

// A named object of a component definition that a screen uses twice, the uses unnamed: each use
// names its own object, the second one fresh, whether or not anything refers to it; the objects
// header says which use made each, and the C compiles. (A named use names it from its own name:
// component_uses_build_test.cpp.)
TEST(CNameRoads, ANamedObjectOfAComponentUsedTwiceIsNamedPerUse) {
  TempDir dir;
  RunOptions here;
  here.cwd = dir.root().string();
  write_file(dir / "components" / "card.json", R"({
  "objects": [
    {"type": "container", "w": 100, "h": 40},
    {"type": "label", "parent": 0, "name": "title", "x": 0, "y": 0, "w": 100, "h": 20, "text": "Hi",
     "fg_color": "#FFFFFF", "bind": "$t", "bind_target": "text", "font_charset": "Hi"}
  ],
  "params": ["t"]
})");
  for (const bool referred : {false, true}) {
    SCOPED_TRACE(referred ? "an event refers to the name" : "nothing refers to the name");
    const std::string button =
        referred ? R"(,{"type":"button","x":200,"y":0,"w":60,"h":30,"text":"Go","fg_color":"#FFFFFF",)"
                   R"("bg_color":"#305070","events":[{"event":"click",)"
                   R"("action":"hide","target_name":"title"}]})"
                 : "";
    write_file(dir / "main.json", R"({"screen":"main","w":320,"h":240,
      "font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[
      {"use":"card","t":"one","x":0,"y":0},
      {"use":"card","t":"two","x":0,"y":50})" + button + "]}");
    const RunResult diagnosed = run_kavc({"diagnose", "main.json", "--components-dir", "components"}, here);
    EXPECT_EQ(diagnosed.status, 0) << diagnosed.out;
    fs::remove_all(dir / "out");
    const RunResult packed = run_kavc({"pack", "main.json", "--components-dir", "components", "-o", "out/app.kavb",
                                       "--api-header", "out/app.h"},
                                      here);
    ASSERT_EQ(packed.status, 0) << packed.err;
    const std::string header = read_file(dir / "out" / "scene0" / "main_objects.h");
    EXPECT_NE(header.find("/* title: made by the use of component \"card\" at $.objects[0] */"), std::string::npos)
        << header;
    EXPECT_NE(header.find("/* title_2: made by the use of component \"card\" at $.objects[1] */"), std::string::npos)
        << header;
    EXPECT_NE(header.find("kav_main_title_2_set_text"), std::string::npos) << header;
    const RunResult c = compile_generated_c(dir / "c", dir / "out", "#include \"app.h\"\nint use(void) { return 0; }\n");
    EXPECT_EQ(c.status, 0) << c.err;
  }
}

// Two uses the author gave one name: the finding is the second use's name, in the scene.
TEST(CNameRoads, TwoUsesGivenOneNameAreFoundAtTheSecondUse) {
  TempDir dir;
  RunOptions here;
  here.cwd = dir.root().string();
  write_file(dir / "components" / "chip.json",
             R"({"params": ["v"], "objects": [{"type": "slider", "name": "chip", "w": 100, "h": 20, "fg_color": "#FFFFFF",
                 "bind": "$v"}]})");
  write_file(dir / "main.json", R"({"screen":"main","w":320,"h":240,"objects":[
      {"use":"chip","name":"c1","v":"a","x":0,"y":0},
      {"use":"chip","name":"c1","v":"b","x":0,"y":50}]})");
  const std::string message =
      "generated C name KAV_OBJ_C1_VALUE of property \"value\" of slider \"c1\" at $.objects[1] collides with the "
      "one of the same name at $.objects[0]; rename one of them";
  const RunResult diagnosed = run_kavc({"diagnose", "main.json", "--components-dir", "components"}, here);
  EXPECT_EQ(diagnosed.status, 1) << diagnosed.err;
  const nlohmann::json finding = only_error(diagnosed.out);
  expect_collision(finding, message, dir.root(), "main.json", "$.objects[1].name");
  EXPECT_EQ(finding["objectIndex"], 1);
  EXPECT_EQ(finding["range"], nlohmann::json::parse(R"({"start":{"line":2,"character":21},
                                                        "end":{"line":2,"character":25}})"));
  // Both places of the name carry a range: the first beside the finding.
  EXPECT_EQ(finding["related"], nlohmann::json::parse(R"([{"message":"the same name, given first here",
      "file":"main.json","path":"$.objects[0].name",
      "range":{"start":{"line":1,"character":21},"end":{"line":1,"character":25}}}])"));
}

}  // namespace
}  // namespace kav::e2e
