// One project, two roads: what `kavc pack` writes and what the daemon's compile/pack and
// compile/build write for the same project are the same bundle, scene headers, application
// header and api document, with the same findings; and a project one road refuses, the other
// refuses with the same text.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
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

constexpr const char* kRoadFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// A project inside its own folder, which is where the daemon runs: every file a request
/// makes it read stays inside. Three screens with a font, pictures, a component, a list whose
/// rows show a picture, and a goto to a screen the project does not have (a warning both roads
/// report).
struct RoadProject {
  TempDir dir;
  std::vector<std::string> scenes;  ///< absolute, so both roads name the files alike

  RoadProject() {
    fs::create_directories(dir / "fonts");
    fs::copy_file(kRoadFont, dir / "fonts" / "sans.ttf");
    write_opaque_png(dir / "images" / "logo.png", 24, 24, 0x20, 0x80);
    write_opaque_png(dir / "images" / "icon.png", 16, 16, 0x90, 0x10);
    write_file(dir / "components" / "badge.json", R"({"params":["title"],"objects":[
        {"type":"container","w":100,"h":30,"bg_color":"#1C2B3A","radius":4},
        {"type":"label","parent":0,"x":4,"y":4,"w":90,"h":20,"text":"$title","fg_color":"#FFFFFF"}]})");
    add("home", R"({"screen":"home","w":320,"h":240,"font":"../fonts/sans.ttf","objects":[
        {"type":"label","name":"title","x":8,"y":8,"w":120,"h":20,"text":"Home","fg_color":"#FFFFFF"},
        {"type":"image","name":"logo","x":200,"y":8,"w":24,"h":24,"image":"../images/logo.png"},
        {"use":"badge","x":8,"y":60,"title":"Power"},
        {"type":"button","name":"menu","x":8,"y":200,"w":80,"h":30,"text":"Menu","bg_color":"#333333",
         "fg_color":"#FFFFFF","events":[{"event":"click","action":"goto","scene":1}]},
        {"type":"button","name":"gone","x":100,"y":200,"w":80,"h":30,"text":"Gone","bg_color":"#333333",
         "fg_color":"#FFFFFF","events":[{"event":"click","action":"goto","scene":7}]}]})");
    add("menu", R"({"screen":"menu","w":320,"h":240,"font":"../fonts/sans.ttf","objects":[
        {"type":"list","name":"rooms","x":8,"y":8,"w":140,"h":160,"item_height":32,
         "items":["Kitchen","Office"],"bg_color":"#1C2B3A","fg_color":"#FFFFFF","callback":"room_chosen"},
        {"type":"list","name":"songs","x":160,"y":8,"w":150,"h":160,"item_height":40,"row_template":"song_row",
         "item_count":10,"bg_color":"#1C2B3A"},
        {"type":"rect","template":"song_row","name":"song","w":150,"h":40,"bg_color":"#22384C","max_instances":6},
        {"type":"label","parent_name":"song","name":"song_title","x":8,"y":10,"w":100,"h":20,"text":"Song",
         "fg_color":"#FFFFFF","font_charset":"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz "},
        {"type":"image","parent_name":"song","name":"song_icon","x":120,"y":8,"w":24,"h":24,
         "image":"../images/icon.png","dynamic_image":true}]})");
    add("about", R"({"screen":"about","w":320,"h":240,"font":"../fonts/sans.ttf","objects":[
        {"use":"badge","x":8,"y":8,"title":"Version"},
        {"type":"image","x":200,"y":8,"w":16,"h":16,"image":"../images/icon.png"}]})");
  }
  void add(const std::string& name, const std::string& text) {
    const fs::path path = dir / "scenes" / (name + ".json");
    write_file(path, text);
    scenes.push_back(path.string());
  }
  /// kavc pack of the project with `more` arguments, run in the project's folder.
  RunResult pack(const std::vector<std::string>& more) const {
    std::vector<std::string> args{"pack"};
    args.insert(args.end(), scenes.begin(), scenes.end());
    args.insert(args.end(), more.begin(), more.end());
    RunOptions options;
    options.cwd = dir.root().string();
    return run_kavc(args, options);
  }
};

/// Runs `kavc daemon` in `cwd` over the requests (method, params), one line each, and returns
/// the reply to each, in order.
std::vector<json> daemon_replies(const fs::path& cwd, const std::vector<std::pair<std::string, json>>& requests) {
  std::string lines;
  for (std::size_t i = 0; i < requests.size(); ++i)
    lines += json{{"id", i}, {"method", requests[i].first}, {"params", requests[i].second}}.dump() + "\n";
  RunOptions options;
  options.cwd = cwd.string();
  options.stdin_text = lines;
  const RunResult r = run_kavc({"daemon"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<json> replies(requests.size());
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);) {
    const json reply = json::parse(line);
    if (reply.contains("id") && reply["id"].is_number_unsigned() && reply["id"].get<std::size_t>() < replies.size())
      replies[reply["id"].get<std::size_t>()] = reply;
  }
  return replies;
}

/// The warnings and information among `diagnostics`: what the command line prints of a build
/// that succeeds.
json shown_findings(const json& diagnostics) {
  json shown = json::array();
  for (const json& d : diagnostics)
    if (d["severity"] == "warning" || d["severity"] == "information") shown.push_back(d);
  return shown;
}

TEST(OneRoad, PackAndTheDaemonWriteTheSameProject) {
  const RoadProject p;
  const RunResult packed = p.pack({"--components-dir", (p.dir / "components").string(), "--symbol", "app", "-o",
                                   "cli/app.kavb", "--api-header", "cli/app.h"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const json cli_findings = printed_findings(packed.err);
  ASSERT_FALSE(cli_findings.empty()) << "the goto to a missing screen is a warning on both roads";

  // The daemon takes the very settings from the context pack wrote beside its header. Its pack
  // writes the bundle alone, into a folder that exists.
  const json context = "cli/app.context.json";
  fs::create_directories(p.dir / "daemon");
  const std::vector<json> replies =
      daemon_replies(p.dir.root(), {{"compile/pack", {{"context", context}, {"output", "daemon/pack.kavb"}}},
                                    {"compile/build",
                                     {{"context", context},
                                      {"output", "daemon/build"},
                                      {"applicationHeader", {{"symbol", "app"}}}}}});
  const json& pack_reply = replies[0];
  const json& build_reply = replies[1];
  ASSERT_TRUE(pack_reply.value("ok", false)) << pack_reply.dump();
  ASSERT_TRUE(build_reply.value("ok", false)) << build_reply.dump();
  ASSERT_TRUE(build_reply["result"]["success"].get<bool>()) << build_reply.dump();

  const fs::path cli = p.dir / "cli";
  const fs::path daemon = p.dir / "daemon";
  const std::vector<std::uint8_t> bundle = read_bytes(cli / "app.kavb");
  ASSERT_FALSE(bundle.empty());
  EXPECT_EQ(read_bytes(daemon / "pack.kavb"), bundle);
  EXPECT_EQ(read_bytes(daemon / "build" / "bundle.kavb"), bundle);
  EXPECT_EQ(pack_reply["result"]["sceneCount"], 3);
  // The api document is the one document on both roads, named after each road's header.
  EXPECT_EQ(read_file(daemon / "build" / "bundle.api.json"), read_file(cli / "app.api.json"));
  EXPECT_EQ(read_json(daemon / "build" / "bundle.api.json"), build_reply["result"]["apiJson"]);
  EXPECT_EQ(read_file(daemon / "build" / "app_kav.h"), read_file(cli / "app.h"));

  // Every header the daemon wrote is the one pack wrote under the same scene folder.
  std::vector<std::string> written;
  for (const json& file : build_reply["result"]["files"]) written.push_back(file.get<std::string>());
  ASSERT_EQ(written.size(), 2u + 3u * 4u + 1u);
  for (int scene = 0; scene < 3; ++scene) {
    const std::string folder = "scene" + std::to_string(scene);
    const std::set<std::string> headers = files_below(daemon / "build" / folder);
    ASSERT_EQ(headers.size(), 4u) << folder;
    for (const std::string& header : headers) {
      SCOPED_TRACE(folder + "/" + header);
      EXPECT_EQ(read_file(daemon / "build" / folder / header), read_file(cli / folder / header));
    }
  }

  // The same findings: the daemon answers every finding below error, pack prints the
  // warnings and information of them.
  EXPECT_EQ(shown_findings(pack_reply["result"]["diagnostics"]), cli_findings);
  EXPECT_EQ(shown_findings(build_reply["result"]["diagnostics"]), cli_findings);
}

/// What one road said when it refused: the text of its error or of the finding that stopped it.
struct Refusal {
  bool refused = false;
  std::string text;
};

/// The command line's refusal: "Error: <text>" with status 1, or the last finding printed with
/// status 2.
Refusal cli_refusal(const RunResult& r) {
  if (r.status == 1 && r.err.find("Error: ") != std::string::npos) {
    std::string text = r.err.substr(r.err.find("Error: ") + 7);
    text = text.substr(0, text.find('\n'));
    return {true, text};
  }
  if (r.status == 2) {
    const json printed = printed_findings(r.err);
    if (!printed.empty()) return {true, printed.back()["code"].get<std::string>() + ": " +
                                            printed.back()["message"].get<std::string>()};
  }
  return {};
}

/// The daemon's refusal: a request error's message, or the last finding of a failed compile.
Refusal daemon_refusal(const json& reply) {
  if (!reply.value("ok", false)) return {true, reply["errorInfo"]["message"].get<std::string>()};
  const json& result = reply["result"];
  const bool failed = result.contains("success") ? !result["success"].get<bool>() : result["bundleBase64"].is_null();
  if (!failed) return {};
  const json& last = result["diagnostics"].back();
  return {true, last["code"].get<std::string>() + ": " + last["message"].get<std::string>()};
}

// The editor's project preview compiles each screen on its own, yet the screens of the open
// project reach each other: a goto to another screen of it is no finding, a goto past its last
// screen is the warning pack gives.
TEST(OneRoad, TheProjectPreviewJudgesGotosAgainstTheOpenProjectAsPackDoes) {
  const RoadProject p;
  const RunResult packed = p.pack(
      {"--components-dir", (p.dir / "components").string(), "-o", "cli/app.kavb", "--api-header", "cli/app.h"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const auto gotos = [](const json& findings) {
    json kept = json::array();
    for (const json& d : findings)
      if (d["code"] == "KAVC-RS-GOTO-SCENE-UNKNOWN") kept.push_back(json{{"path", d["path"]}, {"message", d["message"]}});
    return kept;
  };
  const json packed_gotos = gotos(printed_findings(packed.err));
  ASSERT_EQ(packed_gotos.size(), 1u) << packed.err;
  EXPECT_EQ(packed_gotos[0]["path"], "$.objects[4].events[0].scene");

  const std::string root = p.dir.root().string();
  std::vector<std::pair<std::string, json>> requests{{"project/open", {{"root", root}}}};
  for (const std::string& scene : p.scenes)
    requests.push_back({"project/updateScreen", {{"root", root}, {"path", scene}, {"text", read_file(scene)}}});
  requests.push_back({"compile/previewProject", {{"root", root}, {"context", "cli/app.context.json"}}});
  const std::vector<json> replies = daemon_replies(p.dir.root(), requests);
  ASSERT_TRUE(replies.back().value("ok", false)) << replies.back().dump();
  const json& result = replies.back()["result"];
  ASSERT_TRUE(result.value("success", false)) << result.dump();
  json previewed = json::array();
  for (const json& screen : result["screens"])
    for (const json& d : gotos(screen["diagnostics"])) previewed.push_back(d);
  EXPECT_EQ(previewed, packed_gotos) << result.dump();
}

TEST(OneRoad, AProjectOneRoadRefusesTheOtherRefusesAlike) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> scenes;  ///< file, text
    std::vector<std::string> pack_args;                        ///< {scene0} stands for the first scene
    std::string method;
    json params;  ///< "scenes" is filled in; {scene0} as above
    std::string refusal;  ///< what both roads say, when the case fixes the text
    bool code_prefixed;   ///< the command line printed findings: the text is "<code>: <message>"
  };
  const std::string grid_scene = R"({"screen":"apps","w":320,"h":240,"objects":[
      {"type":"grid","name":"apps","w":300,"h":200,"cell_template":"app","column_count":3,"column_gap":6,
       "row_gap":6,"item_count":9},
      {"type":"container","template":"app","w":96,"h":60,"bg_color":"#303030"},
      {"type":"image","parent":1,"x":8,"y":8,"w":24,"h":24,"image":"pic.png"}]})";
  const std::string rect = R"({"type":"rect","x":0,"y":0,"w":16,"h":16,"bg_color":"#00FF00"})";
  const Case cases[] = {
      {"screen-name conflict",
       {{"one.json", R"({"screen":"same","w":64,"h":48,"objects":[)" + rect + "]}"},
        {"two.json", R"({"screen":"same","w":64,"h":48,"objects":[)" + rect + "]}"}},
       {"-o", "out/app.kavb"},
       "compile/pack",
       json::object(),
       "",
       true},
      {"capacity over a limit",
       {{"one.json", R"({"screen":"one","w":64,"h":48,"objects":[)" + rect + "]}"},
        {"two.json", R"({"screen":"two","w":64,"h":48,"objects":[)" + rect + "]}"}},
       {"-o", "out/app.kavb", "--project-max-scenes", "1"},
       "compile/pack",
       json::object(),
       "",
       false},
      {"grid image targets over the pool",
       {{"apps.json", grid_scene}},
       {"-o", "out/app.kavb", "--api-header", "out/app.h", "--max-dynamic-image-targets", "20"},
       "compile/build",
       {{"output", "gen"}, {"applicationHeader", {{"symbol", "app"}}}, {"maxDynamicImageTargets", 20}},
       "KAVC-RS-DYNAMIC-IMAGE-CAPACITY: dynamic image targets exceed runtime capacity: required=21 max=20",
       true},
      {"generated C names that collide",
       {{"a.json", R"({"screen":"a","w":320,"h":240,"objects":[
          {"type":"slider","name":"b_x","x":10,"y":10,"w":100,"h":20,"fg_color":"#FFFFFF","bind":"level"}]})"},
        {"a_b.json", R"({"screen":"a_b","w":320,"h":240,"objects":[
          {"type":"slider","name":"x","x":10,"y":10,"w":100,"h":20,"fg_color":"#FFFFFF","bind":"level"}]})"}},
       {"-o", "out/app.kavb"},
       "compile/pack",
       json::object(),
       "",
       true},
      {"an output over an input",
       {{"one.json", R"({"screen":"one","w":64,"h":48,"objects":[)" + rect + "]}"}},
       {"-o", "{scene0}"},
       "compile/pack",
       {{"output", "{scene0}"}},
       "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_opaque_png(dir / "pic.png", 8, 8, 0x10, 0x20);
    std::vector<std::string> scenes;
    for (const auto& [file, text] : c.scenes) {
      write_file(dir / file, text);
      scenes.push_back((dir / file).string());
    }
    const auto fill = [&](std::string text) { return text == "{scene0}" ? scenes.front() : text; };
    std::vector<std::string> args{"pack"};
    args.insert(args.end(), scenes.begin(), scenes.end());
    for (const std::string& arg : c.pack_args) args.push_back(fill(arg));
    RunOptions options;
    options.cwd = dir.root().string();
    const RunResult r = run_kavc(args, options);
    const Refusal by_cli = cli_refusal(r);
    ASSERT_TRUE(by_cli.refused) << r.status << r.err;

    json params = c.params;
    for (auto& [key, value] : params.items())
      if (value.is_string()) value = fill(value.get<std::string>());
    params["scenes"] = scenes;
    if (c.name == "capacity over a limit") {
      // The daemon takes project limits from a compile context: the one a fitting pack wrote,
      // with its scene limit lowered.
      const RunResult fits = run_kavc({"pack", scenes[0], scenes[1], "-o", (dir / "ctx/app.kavb").string(),
                                       "--api-header", (dir / "ctx/app.h").string()},
                                      options);
      ASSERT_EQ(fits.status, 0) << fits.err;
      json context = read_json(dir / "ctx/app.context.json");
      context["project_limits"]["scene_count"] = 1;
      write_file(dir / "ctx/app.context.json", context.dump(2));
      params = {{"context", (dir / "ctx/app.context.json").string()}};
    }
    const std::vector<json> replies = daemon_replies(dir.root(), {{c.method, params}});
    const Refusal by_daemon = daemon_refusal(replies[0]);
    ASSERT_TRUE(by_daemon.refused) << replies[0].dump();
    if (!c.refusal.empty()) {
      EXPECT_EQ(by_cli.text, c.refusal);
      EXPECT_EQ(by_daemon.text, c.refusal);
    } else if (c.code_prefixed) {
      EXPECT_EQ(by_daemon.text, by_cli.text);
    } else {
      // The daemon's finding carries the command line's error text.
      EXPECT_NE(by_daemon.text.find(by_cli.text), std::string::npos) << by_daemon.text << "\n" << by_cli.text;
    }
    EXPECT_EQ(files_below(dir / "out"), std::set<std::string>{});
    EXPECT_EQ(files_below(dir / "gen"), std::set<std::string>{});
  }
}

// A folder standing where a file of the plan goes is found before anything is written: neither
// road leaves a bundle, a header or a scene folder behind, and each names the file.
TEST(OneRoad, AFolderWhereAFileGoesWritesNothingOnEitherRoad) {
  TempDir dir;
  const std::string scene = (dir / "home.json").string();
  write_file(scene, R"({"screen":"home","w":64,"h":48,"objects":[
      {"type":"rect","x":0,"y":0,"w":16,"h":16,"bg_color":"#00FF00"}]})");
  fs::create_directories(dir / "out" / "app.api.json");
  fs::create_directories(dir / "gen" / "bundle.api.json");
  RunOptions options;
  options.cwd = dir.root().string();

  const RunResult packed = run_kavc({"pack", scene, "-o", "out/app.kavb", "--api-header", "out/app.h"}, options);
  EXPECT_EQ(packed.status, 1);
  EXPECT_EQ(packed.err, "Error: cannot write out/app.api.json: a directory is in the way\n");
  EXPECT_EQ(files_below(dir / "out"), std::set<std::string>{});
  EXPECT_FALSE(fs::exists(dir / "out" / "scene0"));

  const std::vector<json> replies = daemon_replies(
      dir.root(), {{"compile/build", {{"scenes", {scene}}, {"output", "gen"}, {"applicationHeader", {{"symbol", "app"}}}}}});
  const json& reply = replies[0];
  ASSERT_FALSE(reply.value("ok", true)) << reply.dump();
  EXPECT_EQ(reply["errorInfo"]["code"], "KAVC-DAEMON-IO");
  EXPECT_EQ(reply["errorInfo"]["message"],
            "cannot write gen/bundle.api.json: a directory is in the way");
  EXPECT_EQ(files_below(dir / "gen"), std::set<std::string>{});
  EXPECT_FALSE(fs::exists(dir / "gen" / "scene0"));
}

// A screen the editor sends as text is the screen it sends as a path: one compile, one set of
// findings, the goto to a screen the compile does not have among them.
TEST(OneRoad, AScreenSentAsTextOrAsItsPathHasOneSetOfFindings) {
  TempDir dir;
  const std::string text = R"({"screen":"home","w":320,"h":240,"objects":[
      {"type":"rect","name":"panel","x":0,"y":0,"w":64,"h":48,"bg_color":"#203040",
       "events":[{"event":"click","action":"goto","scene":3}]}]})";
  const std::string scene = (dir / "home.json").string();
  write_file(scene, text);
  const std::vector<json> replies = daemon_replies(
      dir.root(), {{"compile/preview", {{"path", scene}}}, {"compile/preview", {{"path", scene}, {"text", text}}}});
  ASSERT_TRUE(replies[0]["result"]["success"].get<bool>()) << replies[0].dump();
  ASSERT_TRUE(replies[1]["result"]["success"].get<bool>()) << replies[1].dump();
  const json& by_path = replies[0]["result"]["diagnostics"];
  ASSERT_EQ(by_path.size(), 1u) << by_path.dump();
  EXPECT_EQ(by_path[0]["code"], "KAVC-RS-GOTO-SCENE-UNKNOWN");
  EXPECT_EQ(by_path[0]["message"], "goto target 3 does not exist in this compile (valid scene ids: 0..0)");
  EXPECT_EQ(by_path[0]["path"], "$.objects[0].events[0].scene");
  EXPECT_EQ(replies[1]["result"]["diagnostics"], by_path);
}

// A goto a component use brings is judged as the use writes it and placed where it was
// written: in the component's file once however many uses reach it, at the argument of the
// use that gives its scene, in the scene's own definition. pack, build, diagnose and the
// editor's preview of its text report the same three.
TEST(OneRoad, TheGotosAUseBringsAreJudgedAndPlacedInTheirDefinitionOnEveryRoad) {
  TempDir dir;
  for (const char* file : {"components/nav.json", "scenes/main.json"}) {
    fs::create_directories((dir / file).parent_path());
    fs::copy_file(fixture_path(std::string("roads/component_goto/") + file), dir / file);
  }
  const auto gotos = [](const json& findings) {
    std::set<std::string> kept;
    for (const json& d : findings)
      if (d.value("code", "") == "KAVC-RS-GOTO-SCENE-UNKNOWN")
        kept.insert(d.value("file", "") + " " + d.value("path", "") + " " + d.value("objectIndex", json()).dump() + " " +
                    d.value("message", "") + (d.value("range", json()).is_null() ? " (no range)" : ""));
    return kept;
  };
  const std::string tail = " does not exist in this compile (valid scene ids: 0..0)";
  const std::set<std::string> expected{
      "components/nav.json $.objects[1].events[0].scene null goto target 3" + tail,
      "scenes/main.json $.objects[1].dest 1 goto target 5" + tail,
      "scenes/main.json $.components.back.objects[0].events[0].scene null goto target 2" + tail,
  };
  RunOptions in_dir;
  in_dir.cwd = dir.root().string();
  const std::vector<std::string> scene{"scenes/main.json", "--components-dir", "components"};
  const auto with = [&](std::vector<std::string> head, std::vector<std::string> tail_args) {
    head.insert(head.end(), scene.begin(), scene.end());
    head.insert(head.end(), tail_args.begin(), tail_args.end());
    return head;
  };
  // The pack writes the compile context the editor reads the components folder through.
  const RunResult packed = run_kavc(with({"pack"}, {"-o", "out/app.kavb", "--api-header", "out/app.h"}), in_dir);
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(gotos(printed_findings(packed.err)), expected) << packed.err;
  const RunResult built = run_kavc(with({"build"}, {"-o", "build"}), in_dir);
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(gotos(printed_findings(built.err)), expected) << built.err;
  const RunResult diagnosed = run_kavc(with({"diagnose"}, {}), in_dir);
  EXPECT_EQ(gotos(json::parse(diagnosed.out)), expected) << diagnosed.out;
  // The editor names the files by their full paths.
  const std::vector<json> replies = daemon_replies(
      dir.root(), {{"compile/preview", {{"path", (dir / "scenes" / "main.json").string()},
                                        {"text", read_file(dir / "scenes" / "main.json")},
                                        {"context", "out/app.context.json"}}}});
  ASSERT_TRUE(replies[0].value("result", json::object()).value("success", false)) << replies[0].dump();
  std::set<std::string> previewed;
  for (const std::string& place : gotos(replies[0]["result"]["diagnostics"]))
    previewed.insert(place.substr(dir.root().string().size() + 1));
  EXPECT_EQ(previewed, expected) << replies[0].dump();
}

// The editor's preview holds a grid's cell pictures to the runtime's pool as the command line does.
TEST(OneRoad, ThePreviewJudgesTheDynamicImagePoolAsTheCommandLineDoes) {
  TempDir dir;
  write_opaque_png(dir / "pic.png", 8, 8, 0x40, 0x80);
  const std::string text = R"({"screen":"apps","w":320,"h":240,"objects":[
      {"type":"grid","name":"apps","w":300,"h":200,"cell_template":"app","column_count":3,"column_gap":6,
       "row_gap":6,"item_count":9},
      {"type":"container","template":"app","w":96,"h":60,"bg_color":"#303030"},
      {"type":"image","parent":1,"x":8,"y":8,"w":24,"h":24,"image":"pic.png"}]})";
  const std::string scene = (dir / "apps.json").string();
  write_file(scene, text);
  const std::vector<json> replies =
      daemon_replies(dir.root(), {{"compile/preview", {{"path", scene}, {"maxDynamicImageTargets", 5}}},
                                  {"compile/preview", {{"path", scene}, {"text", text}, {"maxDynamicImageTargets", 5}}}});
  for (const json& reply : replies) {
    const Refusal refused = daemon_refusal(reply);
    EXPECT_TRUE(refused.refused) << reply.dump();
    EXPECT_EQ(refused.text,
              "KAVC-RS-DYNAMIC-IMAGE-CAPACITY: dynamic image targets exceed runtime capacity: required=21 max=5");
  }
}

}  // namespace
}  // namespace kav::e2e
