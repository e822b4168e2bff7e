// Every road that compiles, through the built kavc: the commands (pack, build, compile,
// diagnose, verify, api) and the daemon's requests (preview, the findings an editor pulls,
// previewProject, pack, build) refuse what the others refuse, with the same finding. Each road reports in its own way and
// with its own status; the table reads the findings wherever the road puts them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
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

/// One refusal: the screens it is made of (file name and text), the options that make it a
/// refusal on the command line and in a daemon request, and the finding every road reports.
struct Refusal {
  std::string name;
  std::vector<std::pair<std::string, std::string>> screens;
  std::vector<std::string> args;
  json params = json::object();
  std::string code;
};

/// What a road reported: its exit status (the daemon's answers are read from its replies) and
/// every finding it printed.
struct Reported {
  int status = 0;
  json findings = json::array();
  std::string output;  ///< everything printed, for the failure message
};

RunResult run_in(const TempDir& dir, const std::vector<std::string>& args, const std::string& input = {}) {
  RunOptions options;
  options.cwd = dir.root().string();
  options.stdin_text = input;
  options.timeout_seconds = 300;
  return run_kavc(args, options);
}

std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

/// The replies of a daemon started in `dir` and fed `requests`, keyed by the request's id.
std::map<int, json> daemon_replies(const TempDir& dir, const std::vector<json>& requests, std::string& output) {
  RunOptions options;
  options.cwd = dir.root().string();
  options.timeout_seconds = 300;
  return e2e::daemon_replies(requests, options, &output);
}

/// A road: whether it takes a whole project (a screen-name conflict needs two screens) and how
/// it is run on the screens of a refusal.
struct Road {
  std::string name;
  bool takes_several_screens = true;
  std::function<Reported(const TempDir&, const std::vector<std::string>&, const Refusal&)> run;
};

Reported command(const TempDir& dir, const std::vector<std::string>& args, bool on_out, const std::string& member) {
  const RunResult r = run_in(dir, args);
  Reported reported{r.status, json::array(), r.out + r.err};
  const std::string& text = on_out ? r.out : r.err;
  if (member.empty()) {
    reported.findings = printed_findings(text);
  } else {
    const json report = json::parse(text, nullptr, false);
    if (report.is_object() && report.contains(member)) reported.findings = report[member];
  }
  return reported;
}

/// The request `method` with the refusal's options and `params`.
json daemon_request(const std::string& method, const Refusal& refusal, json params) {
  for (const auto& [key, value] : refusal.params.items()) params[key] = value;
  return json{{"method", method}, {"params", std::move(params)}};
}

/// A daemon reply's findings and 0 when it succeeded, 2 when it reports a failed compile.
Reported daemon_answer(const json& reply, const std::string& output) {
  Reported reported{1, json::array(), output + "\nreply: " + reply.dump()};
  if (!reply.is_object() || !reply.value("ok", false)) return reported;
  const json& result = reply["result"];
  if (result.is_array()) {
    // diagnostics/pull answers with the findings alone: an error among them is a refusal.
    reported.findings = result;
    const bool refused =
        std::any_of(result.begin(), result.end(), [](const json& d) { return d.value("severity", "") == "error"; });
    reported.status = refused ? 2 : 0;
    return reported;
  }
  if (result.contains("screens")) {
    for (const json& screen : result["screens"])
      for (const json& d : screen["diagnostics"]) reported.findings.push_back(d);
  } else if (result.contains("diagnostics")) {
    reported.findings = result["diagnostics"];
  }
  // compile/pack answers without "success": a failed pack has no bundle.
  const bool bundled = result.contains("bundleBase64") && !result["bundleBase64"].is_null();
  reported.status = result.value("success", bundled) ? 0 : 2;
  return reported;
}

/// A daemon request `method` that compiles the scenes as a project into `output`.
Reported daemon_project(const TempDir& dir, const std::vector<std::string>& scenes, const Refusal& r,
                        const std::string& method, const fs::path& output) {
  std::string printed;
  json paths = json::array();
  for (const std::string& scene : scenes) paths.push_back((dir / scene).string());
  auto replies =
      daemon_replies(dir, {daemon_request(method, r, json{{"scenes", paths}, {"output", output.string()}})}, printed);
  return daemon_answer(replies[1], printed);
}

const std::vector<Road>& roads() {
  static const std::vector<Road> all{
      {"pack", true,
       [](const TempDir& dir, const std::vector<std::string>& scenes, const Refusal& r) {
         return command(dir, joined(joined(joined({"pack"}, scenes), {"-o", "out/pack/app.kavb"}), r.args), false, "");
       }},
      {"build", false,
       [](const TempDir& dir, const std::vector<std::string>& scenes, const Refusal& r) {
         return command(dir, joined(joined(joined({"build"}, scenes), {"-o", "out/build"}), r.args), false, "");
       }},
      {"compile", true,
       [](const TempDir& dir, const std::vector<std::string>& scenes, const Refusal& r) {
         return command(dir, joined(joined(joined({"compile"}, scenes), {"-o", "out/compile"}), r.args), false, "");
       }},
      {"diagnose", true,
       [](const TempDir& dir, const std::vector<std::string>& scenes, const Refusal& r) {
         return command(dir, joined(joined({"diagnose"}, scenes), r.args), true, "");
       }},
      {"verify", true,
       [](const TempDir& dir, const std::vector<std::string>& scenes, const Refusal& r) {
         return command(dir, joined(joined({"verify"}, scenes), r.args), true, "diagnostics");
       }},
      {"api", true,
       [](const TempDir& dir, const std::vector<std::string>& scenes, const Refusal& r) {
         return command(dir, joined(joined({"api"}, scenes), r.args), true, "diagnostics");
       }},
      {"daemon compile/preview", false,
       [](const TempDir& dir, const std::vector<std::string>& scenes, const Refusal& r) {
         std::string output;
         const json path{{"path", (dir / scenes.front()).string()}};
         auto replies = daemon_replies(dir, {daemon_request("compile/preview", r, path)}, output);
         return daemon_answer(replies[1], output);
       }},
      {"daemon compile/preview of an editor's text", false,
       [](const TempDir& dir, const std::vector<std::string>& scenes, const Refusal& r) {
         std::string output;
         const json text{{"path", (dir / scenes.front()).string()}, {"text", read_file(dir / scenes.front())}};
         auto replies = daemon_replies(dir, {daemon_request("compile/preview", r, text)}, output);
         return daemon_answer(replies[1], output);
       }},
      {"daemon diagnostics/pull", false,
       [](const TempDir& dir, const std::vector<std::string>& scenes, const Refusal& r) {
         std::string output;
         const json pull{{"path", (dir / scenes.front()).string()}, {"level", "compile"}};
         auto replies = daemon_replies(dir, {daemon_request("diagnostics/pull", r, pull)}, output);
         return daemon_answer(replies[1], output);
       }},
      {"daemon compile/previewProject", true,
       [](const TempDir& dir, const std::vector<std::string>& scenes, const Refusal& r) {
         std::string output;
         const std::string root = dir.root().string();
         std::vector<json> requests{json{{"method", "project/open"}, {"params", {{"root", root}}}}};
         for (const std::string& scene : scenes)
           requests.push_back(json{{"method", "project/updateScreen"},
                                   {"params",
                                    {{"root", root}, {"path", (dir / scene).string()}, {"text", read_file(dir / scene)}}}});
         requests.push_back(daemon_request("compile/previewProject", r, json{{"root", root}}));
         auto replies = daemon_replies(dir, requests, output);
         return daemon_answer(replies[static_cast<int>(requests.size())], output);
       }},
      {"daemon compile/pack", true,
       [](const TempDir& dir, const std::vector<std::string>& scenes, const Refusal& r) {
         return daemon_project(dir, scenes, r, "compile/pack", dir / "out/d.kavb");
       }},
      {"daemon compile/build", true,
       [](const TempDir& dir, const std::vector<std::string>& scenes, const Refusal& r) {
         return daemon_project(dir, scenes, r, "compile/build", dir / "out/gen");
       }},
  };
  return all;
}

/// The status a road gives a refused project: the commands that report findings (diagnose,
/// verify) and api exit with 1, the commands that build with 2; a daemon reply says it failed.
int refused_status(const std::string& road) {
  if (road == "diagnose" || road == "verify" || road == "api") return 1;
  return 2;
}

const std::string kGrid = R"({"screen":"apps","w":320,"h":240,"objects":[
    {"type":"grid","name":"apps","w":300,"h":200,"cell_template":"app","column_count":3,"column_gap":6,
     "row_gap":6,"item_count":9},
    {"type":"container","template":"app","w":96,"h":60,"bg_color":"#303030"},
    {"type":"image","parent":1,"x":8,"y":8,"w":24,"h":24,"image":"pic.png"}]})";

std::vector<Refusal> refusals() {
  return {
      {"two sliders of one C name",
       {{"main.json", R"({"screen":"main","w":320,"h":240,"objects":[
          {"type":"slider","name":"title","x":10,"y":10,"w":100,"h":20,"fg_color":"#FFFFFF","bind":"a"},
          {"type":"slider","name":"title","x":10,"y":40,"w":100,"h":20,"fg_color":"#FFFFFF","bind":"b"}]})"}},
       {},
       json::object(),
       "KAVC-RS-C-NAME-COLLISION"},
      {"two screens of one screen name",
       {{"one.json", R"({"screen":"home","w":64,"h":48,"objects":[
          {"type":"rect","x":0,"y":0,"w":8,"h":8,"bg_color":"#FF0000"}]})"},
        {"two.json", R"({"screen":"home","w":64,"h":48,"objects":[
          {"type":"rect","x":0,"y":0,"w":8,"h":8,"bg_color":"#00FF00"}]})"}},
       {},
       json::object(),
       "KAVC-RS-SCENE-NAME-CONFLICT"},
      {"dynamic image targets over the runtime's pool",
       {{"apps.json", kGrid}},
       {"--max-dynamic-image-targets", "5"},
       json{{"maxDynamicImageTargets", 5}},
       "KAVC-RS-DYNAMIC-IMAGE-CAPACITY"},
      // A label without a colour draws in the registry's white; a slider has none to draw in.
      {"a bound slider without a colour",
       {{"level.json", R"({"screen":"level","w":320,"h":240,"objects":[
          {"type":"slider","name":"level","x":10,"y":10,"w":100,"h":20,"bind":"level"}]})"}},
       {},
       json::object(),
       "KAVC-RS-MISSING-VISUAL-COLOR"},
  };
}

TEST(Roads, EveryRoadRefusesWhatTheOthersRefuseWithTheSameFinding) {
  for (const Refusal& refusal : refusals()) {
    TempDir dir;
    write_opaque_png(dir / "pic.png", 8, 8, 0x40, 0x80);
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "sans.ttf");
    std::vector<std::string> scenes;
    for (const auto& [name, text] : refusal.screens) {
      write_file(dir / name, text);
      scenes.push_back(name);
    }
    for (const Road& road : roads()) {
      if (scenes.size() > 1 && !road.takes_several_screens) continue;
      SCOPED_TRACE(road.name + " × " + refusal.name);
      const Reported reported = road.run(dir, scenes, refusal);
      const bool daemon = road.name.starts_with("daemon");
      EXPECT_EQ(reported.status, daemon ? 2 : refused_status(road.name)) << reported.output;
      ASSERT_TRUE(reported.findings.is_array()) << reported.output;
      json codes = json::array();
      for (const json& d : reported.findings)
        if (d.value("severity", "") == "error") codes.push_back(d["code"]);
      EXPECT_EQ(codes, json::array({refusal.code})) << reported.output;
    }
    // No road wrote a file of a refused project.
    EXPECT_EQ(files_below(dir / "out"), std::set<std::string>{}) << refusal.name;
  }
}

/// A road's errors, each as [code, file name, path] once, in sorted order: the roads list them
/// in orders of their own, with files named from where each was run, and a project preview
/// tells a finding of the whole project on every screen it refuses.
json errors_by_place(const json& findings) {
  std::set<json> places;
  for (const json& d : findings) {
    if (d.value("severity", "") != "error") continue;
    const json file = d.value("file", json());
    places.insert(json::array({d["code"], file.is_string() ? json(fs::path(file.get<std::string>()).filename().string())
                                                            : file,
                               d.value("path", json())}));
  }
  return json(std::vector<json>(places.begin(), places.end()));
}

/// The compile context of a project of `scenes` in `dir`, as an editor reads it: the one a pack
/// of a screen that fits wrote, naming the project's screens.
std::string project_context(const TempDir& dir, const std::vector<std::string>& scenes) {
  write_file(dir / "stub.json",
             R"({"screen":"stub","w":8,"h":8,"objects":[{"type":"rect","w":4,"h":4,"bg_color":"#FFFFFF"}]})");
  const RunResult stub = run_in(dir, {"pack", "stub.json", "-o", "ctx/app.kavb", "--api-header", "ctx/app.h"});
  EXPECT_EQ(stub.status, 0) << stub.err;
  json context = read_json(dir / "ctx/app.context.json");
  context["scenes"] = json::array();
  for (const std::string& scene : scenes) context["scenes"].push_back((dir / scene).string());
  const fs::path path = dir / "ctx/project.context.json";
  write_file(path, context.dump(2));
  return path.string();
}

// A font no screen can read stops and moves nothing: each screen that names it tells it at its
// own "font", and every road tells what each screen tells alone, plus the findings of the
// project as a whole; in whichever order the screens are given.
TEST(Roads, AFontNoScreenCanReadIsToldByEachScreenThatNamesItOnEveryRoad) {
  const std::string label = R"({"type":"label","x":0,"y":0,"w":100,"h":20,"text":"Hello","fg_color":"#FFFFFF"})";
  const auto screen = [](const std::string& name, const std::string& font, const std::string& rest) {
    return R"({"screen":")" + name + R"(","w":320,"h":240,"font":")" + font + "\"," + rest + "}";
  };
  const std::string goto_argument = screen("goto_argument", "font.ttf", R"("components":{"go":{
      "params":[{"name":"target","type":"integer","default":0}],
      "objects":[{"type":"button","w":80,"h":30,"bg_color":"#2A3A4A","fg_color":"#FFFFFF","text":"Go",
                  "events":[{"event":"click","action":"goto","scene":"$target"}]}]}},
    "objects":[)" + label + R"(,{"use":"go","x":0,"y":40,"target":-1}])");
  const std::string page_flow = screen("page_flow_arg", "font.ttf", R"("components":{"flow":{
      "params":[{"name":"page_count","type":"integer","default":2}],
      "objects":[{"type":"page_flow","name":"pf","w":100,"h":60,"page_count":"$page_count","pages":["a","b"],
                  "bg_color":"#1C2B3A"},
                 {"type":"container","name":"a","parent":0,"w":100,"h":60,"bg_color":"#22384C"},
                 {"type":"container","name":"b","parent":0,"x":100,"w":100,"h":60,"bg_color":"#2A4A38"}]}},
    "objects":[{"type":"rect","w":4,"h":4,"bg_color":"#FFFFFF"},{"use":"flow","x":0,"y":0,"page_count":9}])");
  const std::string unnamed_parent = screen("one", "nofont.ttf", R"("objects":[
      {"type":"container","name":"box","w":100,"h":60},
      {"type":"label","x":0,"y":0,"w":100,"h":20,"text":"one","fg_color":"#FFFFFF","parent_name":"nothing"}])");
  const std::string local_use = screen("two", "nofont.ttf", R"("components":{"tag":{
      "objects":[{"type":"label","w":100,"h":20,"text":"tag","fg_color":"#FFFFFF"}]}},
    "objects":[{"use":"tag","x":0,"y":0}])");
  const std::string unloaded = R"({"screen":"bad","w":"x","h":240,"objects":[]})";
  const auto error = [](const std::string& code, const std::string& file, json path) {
    return json::array({code, file, std::move(path)});
  };
  const json goto_found = error("KAVC-RS-ACTION-ARG", "goto-argument.json", "$.objects[1].target");
  const json pages_found = error("KAVC-RS-PAGE-FLOW-PAGES", "page-flow-arg.json", "$.objects[1].page_count");
  const json unloaded_found = error("KAVC-RS-W-RANGE", "bad.json", "$.w");
  const struct {
    std::string name;
    std::vector<std::pair<std::string, std::string>> screens;  ///< file, text, in the project's order
    std::set<json> expected;                                    ///< [code, file, path]
  } cases[] = {
      {"a screen stopped early beside another naming the font",
       {{"goto-argument.json", goto_argument}, {"page-flow-arg.json", page_flow}},
       {goto_found, pages_found}},
      {"the same, in the other order",
       {{"page-flow-arg.json", page_flow}, {"goto-argument.json", goto_argument}},
       {goto_found, pages_found}},
      {"the first screen stopped before its texts, the second naming the font",
       {{"s1.json", unnamed_parent}, {"s2.json", local_use}},
       {error("KAVC-RS-FONT", "s2.json", "$.font"),
                    error("KAVC-RS-PARENT-NAME", "s1.json", "$.objects[1].parent_name")}},
      {"two screens naming the font and nothing else wrong",
       {{"m1.json", screen("m1", "nofont.ttf", R"("objects":[)" + label + "]")},
        {"m2.json", screen("m2", "nofont.ttf", R"("objects":[)" + label + "]")}},
       {error("KAVC-RS-FONT", "m1.json", "$.font"), error("KAVC-RS-FONT", "m2.json", "$.font")}},
      {"a screen that fails to load beside a font no screen can read",
       {{"bad.json", unloaded},
        {"m1.json", screen("m1", "nofont.ttf", R"("objects":[)" + label + "]")},
        {"m2.json", screen("m2", "nofont.ttf", R"("objects":[)" + label + "]")}},
       {unloaded_found, error("KAVC-RS-FONT", "m1.json", "$.font"),
                    error("KAVC-RS-FONT", "m2.json", "$.font")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> scenes;
    for (const auto& [file, text] : c.screens) {
      write_file(dir / file, text);
      scenes.push_back(file);
    }
    const std::string context = project_context(dir, scenes);
    const Refusal none{c.name, c.screens, {}, json::object(), ""};
    std::vector<std::pair<std::string, Reported>> reported;
    for (const Road& road : roads())
      if (road.takes_several_screens) reported.emplace_back(road.name, road.run(dir, scenes, none));
    for (const char* name : {"diagnose", "verify", "api"})
      reported.emplace_back(std::string(name) + " --context",
                            command(dir, {name, "--context", context}, true, name == std::string("diagnose") ? "" : "diagnostics"));
    std::string output;
    auto replies = daemon_replies(dir,
                                  {json{{"method", "compile/pack"}, {"params", {{"context", context}}}},
                                   json{{"method", "compile/build"}, {"params", {{"context", context}}}}},
                                  output);
    reported.emplace_back("daemon compile/pack --context", daemon_answer(replies[1], output));
    reported.emplace_back("daemon compile/build --context", daemon_answer(replies[2], output));
    for (const auto& [road, found] : reported) {
      SCOPED_TRACE(road);
      EXPECT_EQ(found.status, road.starts_with("daemon") ? 2 : refused_status(road.substr(0, road.find(' '))))
          << found.output;
      EXPECT_EQ(errors_by_place(found.findings), json(std::vector<json>(c.expected.begin(), c.expected.end())))
          << found.output;
    }
    EXPECT_EQ(files_below(dir / "out"), std::set<std::string>{});
  }
}

// A screen compiled on its own has one content id whichever road compiles it: the CRC-32 of
// the text compiled, its components merged in. `kavc build` and the editor's preview of the
// same screen (its text as sent, and its file) agree; a pack, which compiles a project, has a
// rule of its own.
TEST(Roads, AScreenCompiledOnItsOwnHasOneContentIdOnEveryRoad) {
  TempDir dir;
  write_file(dir / "components" / "badge.json", R"({"objects":[
  {"type":"rect","w":20,"h":10,"bg_color":"#336699"}]})");
  write_file(dir / "main.json", R"({"screen":"main","w":64,"h":48,"objects":[
  {"type":"rect","x":0,"y":0,"w":8,"h":8,"bg_color":"#FF0000"},
  {"use":"badge","x":10,"y":10}]})");
  const RunResult built = run_in(dir, {"build", "main.json", "-o", "out", "--bundle", "bundle/main.kavb",
                                       "--components-dir", "components"});
  ASSERT_EQ(built.status, 0) << built.err;
  const json described = read_json(dir / "bundle" / "main.api.json");
  const json built_id = described["scenes"][0]["content_id"];
  ASSERT_FALSE(built_id.is_null()) << described.dump();

  // The daemon finds the components through the compile context a pack wrote.
  const RunResult packed = run_in(dir, {"pack", "main.json", "-o", "app/app.kavb", "--api-header", "app/app.h",
                                        "--components-dir", "components"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::string path = (dir / "main.json").string();
  const json options{{"context", (dir / "app" / "app.context.json").string()}};
  std::string output;
  json from_text{{"path", path}, {"text", read_file(dir / "main.json")}};
  json from_file{{"path", path}};
  for (json* params : {&from_text, &from_file})
    for (const auto& [key, value] : options.items()) (*params)[key] = value;
  auto replies = daemon_replies(dir,
                                {json{{"method", "compile/preview"}, {"params", from_text}},
                                 json{{"method", "compile/preview"}, {"params", from_file}}},
                                output);
  for (int id : {1, 2}) {
    SCOPED_TRACE(id == 1 ? "the editor's text" : "the file");
    const json& result = replies[id]["result"];
    ASSERT_TRUE(result.value("success", false)) << output << replies[id].dump();
    EXPECT_EQ(result["apiJson"]["scenes"][0]["content_id"], built_id);
  }
}

}  // namespace
}  // namespace kav::e2e
