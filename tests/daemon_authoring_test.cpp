// The daemon's card, doctor, schema, authoring and asset methods and the inspection of its
// compiles answer what the matching commands print: each case runs the built kavc twice, once
// as a JSON-lines daemon session and once as the command, and compares the two.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"
#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

using json = nlohmann::json;
using kav::testing::compact_json;
namespace fs = std::filesystem;

// A named rectangle with a style and a theme colour, a component use, a callback and a bound
// rectangle.
const std::string kCardScene = R"({"screen":"home","w":320,"h":240,
  "styles":{"big":{"radius":6}},
  "themes":{"accent":"#FF8800"},
  "components":{"card":{"params":["tone"],"objects":[
    {"type":"container","w":120,"h":56,"bg_color":"$tone"},
    {"type":"rect","parent":0,"w":10,"h":10,"bg_color":"#00FF00"}]}},
  "objects":[
    {"type":"rect","name":"panel","x":4,"y":6,"w":100,"h":50,"style":"big","bg_color":{"theme":"accent"}},
    {"use":"card","name":"status","x":10,"y":80,"tone":"#2563EB"},
    {"type":"rect","name":"tap","x":200,"y":10,"w":40,"h":40,"bg_color":"#0000FF","callback":"pressed"},
    {"type":"rect","name":"lamp","x":250,"y":100,"w":20,"h":20,"bg_color":"#FF0000","bind":"lamp_fill",
     "bind_target":"color"}]})";

json parsed(const std::string& text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json();
}

/// Sends `requests` (method and params) to `kavc daemon` started in `cwd` as one JSON-lines
/// session and returns the replies in order.
std::vector<json> daemon_session(const fs::path& cwd, const std::vector<std::pair<std::string, json>>& requests) {
  RunOptions options;
  options.cwd = cwd.string();
  for (std::size_t i = 0; i < requests.size(); ++i) {
    json request{{"id", i}, {"method", requests[i].first}};
    if (!requests[i].second.is_null()) request["params"] = requests[i].second;
    options.stdin_text += write_json(request, JsonStyle::Compact) + "\n";
  }
  const RunResult r = run_kavc({"daemon"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<json> replies;
  for (std::size_t at = 0; at < r.out.size();) {
    const std::size_t end = r.out.find('\n', at);
    replies.push_back(parsed(r.out.substr(at, end - at)));
    at = end == std::string::npos ? r.out.size() : end + 1;
  }
  EXPECT_EQ(replies.size(), requests.size()) << r.out;
  replies.resize(requests.size());
  return replies;
}

/// The result of a reply that must have succeeded.
json result_of(const json& reply) {
  EXPECT_TRUE(reply.value("ok", false)) << reply.dump();
  return reply.contains("result") ? reply["result"] : json();
}

/// What a command printed, as JSON, when it must have succeeded.
json command_json(const std::vector<std::string>& args, const fs::path& cwd = {}) {
  RunOptions options;
  options.cwd = cwd.string();
  const RunResult r = run_kavc(args, options);
  EXPECT_EQ(r.status, 0) << r.err;
  return parsed(r.out);
}

/// "Error: <text>\n" of a command that must have failed.
std::string command_error_text(const std::vector<std::string>& args, const fs::path& cwd = {}) {
  RunOptions options;
  options.cwd = cwd.string();
  const RunResult r = run_kavc(args, options);
  EXPECT_EQ(r.status, 1);
  return r.err;
}

TEST(DaemonAuthoring, SchemaCardsAndDoctorAnswerAsTheirCommands) {
  const kav::testing::TempDir temp;
  write_file(temp.root() / "scenes" / "a.json", "{}");
  const std::vector<json> replies = daemon_session(temp.root(), {
      {"schema/get", {{"protocolVersion", 1}, {"schemaVersion", 2}}},
      {"schema/get", {{"schemaVersion", 3}}},
      {"cards/list", nullptr},
      {"cards/get", {{"widget", "label"}}},
      {"cards/get", {{"widget", "sldier"}}},
      {"doctor/get", {{"project", temp.root().string()}}},
  });
  EXPECT_EQ(result_of(replies[0]), command_json({"schema", "--authoring"}));
  EXPECT_EQ(replies[1]["errorInfo"]["code"], "KAVC-DAEMON-UNSUPPORTED-SCHEMA");
  EXPECT_EQ(result_of(replies[2]), command_json({"cards", "--list"}));
  const json card = result_of(replies[3]);
  EXPECT_EQ(card["cards"], command_json({"cards", "label"})["cards"]);
  EXPECT_EQ(card["schema_version"], 1);
  EXPECT_EQ(replies[4]["errorInfo"]["code"], "KAVC-DAEMON-INVALID-PARAM");
  EXPECT_EQ(replies[4]["errorInfo"]["path"], "$.params.widget");
  EXPECT_EQ("Error: " + replies[4]["error"].get<std::string>() + "\n", command_error_text({"cards", "sldier"}));
  const json doctor = result_of(replies[5]);
  EXPECT_EQ(doctor, command_json({"doctor", temp.root().string()}));
  EXPECT_EQ(doctor["scenes"], json::array({(temp.root() / "scenes" / "a.json").string()}));
}

TEST(DaemonAuthoring, SourceQueriesAnswerAsTheAuthoringCommand) {
  const kav::testing::TempDir temp;
  const fs::path scene = temp.root() / "home.json";
  write_file(scene, kCardScene);
  const json semantics = command_json({"authoring", scene.string()});
  const std::string version = semantics["source_version"].get<std::string>();
  const json source{{"text", kCardScene}, {"path", scene.string()}};
  auto with = [&](json extra) {
    json params = source;
    params.update(extra);
    return params;
  };
  const std::vector<json> replies = daemon_session(temp.root(), {
      {"authoring/semantics", source},
      {"authoring/dependencies", source},
      {"authoring/detach", with({{"sourceVersion", version}, {"index", 1}})},
      {"authoring/detach", with({{"sourceVersion", version}, {"index", 3}})},
      {"authoring/verify", with({{"candidate", kCardScene}, {"sourceVersion", version}})},
      {"authoring/verify", with({{"candidate", kCardScene}, {"sourceVersion", "crc32:0:1"}})},
  });
  EXPECT_EQ(result_of(replies[0]), semantics);
  EXPECT_EQ(result_of(replies[1]), (json{{"paths", semantics["dependencies"]}}));
  EXPECT_EQ(result_of(replies[2]),
            command_json({"authoring", scene.string(), "--detach", "1", "--source-version", version}));
  EXPECT_EQ(result_of(replies[4]),
            command_json({"authoring", scene.string(), "--verify-candidate", scene.string(), "--source-version", version}));
  // A failure is the request's error with the command's own text.
  struct Failure {
    std::size_t reply;
    std::vector<std::string> args;
  };
  const Failure failures[] = {
      {3, {"authoring", scene.string(), "--detach", "3", "--source-version", version}},
      {5, {"authoring", scene.string(), "--verify-candidate", scene.string(), "--source-version", "crc32:0:1"}},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.reply);
    EXPECT_EQ(replies[f.reply]["errorInfo"]["code"], "KAVC-DAEMON-INVALID-REQUEST");
    EXPECT_EQ(replies[f.reply]["errorInfo"]["path"], "$.params");
    EXPECT_EQ("Error: " + replies[f.reply]["error"].get<std::string>() + "\n", command_error_text(f.args));
  }
}

// A screen whose component comes from the project's components folder: the daemon reads the
// folder through its own reads as the command reads it, for the semantics, a detach and a
// verification alike.
TEST(DaemonAuthoring, SourceQueriesReadTheComponentsFolderAsTheCommandDoes) {
  const kav::testing::TempDir temp;
  write_file(temp.root() / "components" / "badge.json",
             R"({"objects":[{"type":"rect","name":"dot","w":4,"h":4,"bg_color":"#00FF00"}]})");
  const std::string text = R"({"screen":"main","w":64,"h":48,"objects":[{"use":"badge","name":"b","x":2,"y":2}]})";
  const fs::path scene = temp.root() / "main.json";
  write_file(scene, text);
  const std::string components = (temp.root() / "components").string();
  const std::vector<std::string> authoring{"authoring", scene.string(), "--components-dir", components};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = authoring;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const json semantics = command_json(authoring);
  const std::string version = semantics["source_version"].get<std::string>();
  const json source{{"text", text}, {"path", scene.string()}, {"componentsDir", components}};
  json detach = source;
  detach.update({{"sourceVersion", version}, {"index", 0}});
  json verify = source;
  verify.update({{"sourceVersion", version}, {"candidate", text}});
  const std::vector<json> replies = daemon_session(
      temp.root(), {{"authoring/semantics", source}, {"authoring/detach", detach}, {"authoring/verify", verify}});
  EXPECT_EQ(result_of(replies[0]), semantics);
  EXPECT_EQ(result_of(replies[1]), command_json(with({"--detach", "0", "--source-version", version})));
  EXPECT_EQ(result_of(replies[2]),
            command_json(with({"--verify-candidate", scene.string(), "--source-version", version})));
}

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(DaemonAuthoring, AssetInformationAndTextMetricsAnswerAsAssetInfo) {
  const kav::testing::TempDir temp;
  write_opaque_png(temp.root() / "pic.png", 12, 7, 10, 20);
  fs::copy_file(fixture_path("svg/icon.svg"), temp.root() / "icon.svg");
  fs::copy_file(kSystemFont, temp.root() / "font.ttf");
  write_file(temp.root() / "odd.xyz", "not a picture");
  const std::vector<json> replies = daemon_session(temp.root(), {
      {"authoring/asset", {{"path", "pic.png"}}},
      {"authoring/asset", {{"path", "pic.png"}, {"validate", true}}},
      {"authoring/asset", {{"path", "icon.svg"}}},
      {"authoring/asset", {{"path", "font.ttf"}}},
      {"authoring/asset", {{"path", "font.ttf"}, {"text", "Hi\nthere"}, {"fontSize", 16}}},
      {"authoring/asset", {{"path", "odd.xyz"}}},
      {"authoring/asset", {{"path", "../elsewhere.png"}}},
      {"authoring/asset", {{"path", kSystemFont}}},
      {"authoring/asset", {{"path", kSystemFont}, {"text", "Hi"}, {"fontSize", 12}}},
  });
  const std::vector<std::vector<std::string>> commands = {
      {"asset-info", "pic.png"},  {"asset-info", "pic.png", "--validate"}, {"asset-info", "icon.svg"},
      {"asset-info", "font.ttf"}, {"asset-info", "font.ttf", "--text", "Hi\nthere", "--font-size", "16"},
  };
  for (std::size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result_of(replies[i]), command_json(commands[i], temp.root()));
  }
  EXPECT_EQ(compact_json(result_of(replies[0])),
            R"({"animated":false,"height":7,"kind":"image","mime":"image/png","width":12})");
  EXPECT_EQ("Error: " + replies[5]["error"].get<std::string>() + "\n",
            command_error_text({"asset-info", "odd.xyz"}, temp.root()));
  // A file outside the project is read as the command line reads it, through the one gate,
  // so a system font a screen names is measured as `kavc asset-info` measures it.
  EXPECT_EQ(replies[6]["errorInfo"]["code"], "KAVC-DAEMON-INVALID-REQUEST");
  EXPECT_EQ("Error: " + replies[6]["error"].get<std::string>() + "\n",
            command_error_text({"asset-info", "../elsewhere.png"}, temp.root()));
  EXPECT_EQ(result_of(replies[7]), command_json({"asset-info", kSystemFont}, temp.root()));
  EXPECT_EQ(result_of(replies[8]),
            command_json({"asset-info", kSystemFont, "--text", "Hi", "--font-size", "12"}, temp.root()));
}

/// The nodes of a full inspection that carry `name`.
json nodes_named(const json& inspection, std::string_view name) {
  json found = json::array();
  for (const json& node : inspection["nodes"])
    if (node.contains("name") && node["name"] == name) found.push_back(node);
  return found;
}

TEST(DaemonAuthoring, InspectionOfCompilesMatchesThePackSidecar) {
  const kav::testing::TempDir temp;
  const fs::path scene = temp.root() / "home.json";
  write_file(scene, kCardScene);
  const fs::path out = temp.root() / "cli";
  const RunResult packed = run_kavc({"pack", scene.string(), "-o", (out / "app.kavb").string(), "--api-header",
                                     (out / "app.h").string(), "--inspect"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const json sidecar = parsed(read_file(out / "app.api.json"));
  const json& inspection = sidecar["scenes"][0]["inspection"];
  ASSERT_TRUE(inspection.is_object()) << compact_json(sidecar["scenes"][0]);
  ASSERT_EQ(nodes_named(inspection, "panel").size(), 1u);

  const json by_name{{"name", "panel"}};
  const std::vector<json> replies = daemon_session(temp.root(), {
      {"compile/build", {{"scenes", {scene.string()}}, {"output", (temp.root() / "gen").string()}, {"inspect", true}}},
      {"compile/pack", {{"scenes", {scene.string()}}, {"output", (temp.root() / "app.kavb").string()},
                        {"inspect", by_name}}},
      {"compile/preview", {{"path", scene.string()}, {"text", kCardScene}, {"inspect", by_name}}},
      {"compile/pack", {{"scenes", {scene.string()}}, {"output", (temp.root() / "app.kavb").string()},
                        {"inspect", {{"name", 3}}}}},
  });
  // compile/build writes the very sidecar pack writes with --inspect.
  const json build = result_of(replies[0]);
  EXPECT_EQ(parsed(read_file(temp.root() / "gen" / "bundle.api.json")), sidecar);
  EXPECT_EQ(build["inspection"]["scenes"].size(), 1u);
  EXPECT_EQ(build["inspection"]["artifact"], sidecar["artifact"]);

  // The selector narrows each screen's inspection to the nodes it names, in full.
  const json pack = result_of(replies[1]);
  ASSERT_EQ(pack["inspection"]["scenes"].size(), 1u);
  const json& selected = pack["inspection"]["scenes"][0];
  EXPECT_EQ(selected["nodes"], nodes_named(inspection, "panel"));
  EXPECT_EQ(selected["screen"], "home");
  EXPECT_EQ(selected["scene_id"], 0);
  EXPECT_EQ(pack["inspection"]["schema_version"], 1);

  // The preview compiles the text alone; its inspection names the same node the same way.
  const json preview = result_of(replies[2]);
  ASSERT_EQ(preview["inspection"]["scenes"].size(), 1u) << compact_json(preview["inspection"]);
  const json& previewed = preview["inspection"]["scenes"][0];
  ASSERT_EQ(previewed["nodes"].size(), 1u);
  EXPECT_EQ(previewed["nodes"][0]["properties"], nodes_named(inspection, "panel")[0]["properties"]);
  EXPECT_EQ(previewed["compiled_content_id"], preview["apiJson"]["scenes"][0]["content_id"]);

  EXPECT_EQ(replies[3]["errorInfo"]["code"], "KAVC-DAEMON-INVALID-PARAM");
  EXPECT_EQ(replies[3]["errorInfo"]["path"], "$.params.inspect");
}

TEST(DaemonAuthoring, TheRuntimePropertyCommandAsksTheDaemonsQuery) {
  const kav::testing::TempDir temp;
  write_file(temp.root() / "home.json", kCardScene);
  write_file(temp.root() / "broken.json", R"({"screen":"main","w":64,"h":48,"objects":[{"type":"sldier","name":"box"}]})");
  struct Case {
    std::string scene;
    std::string object;
    std::string property;
    int status;
  };
  const Case cases[] = {
      {"home.json", "lamp", "bg_color", 0},   // the bound colour's setter
      {"home.json", "panel", "x", 0},         // not generated: the edit that would make it so
      {"home.json", "lamp", "text", 0},       // not generated: the bind the object already has
      {"broken.json", "box", "x", 1},         // the scene does not compile
  };
  std::vector<std::pair<std::string, json>> requests;
  for (const Case& c : cases)
    requests.push_back({"authoring/runtimeProperty", {{"path", c.scene}, {"object", c.object}, {"property", c.property}}});
  requests.push_back({"authoring/runtimeProperty", {{"path", "home.json"}, {"object", "nobody"}, {"property", "x"}}});
  const std::vector<json> replies = daemon_session(temp.root(), requests);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.object + "." + c.property);
    RunOptions options;
    options.cwd = temp.root().string();
    const RunResult r =
        run_kavc({"authoring", c.scene, "--object", c.object, "--runtime-property", c.property}, options);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(parsed(r.out), result_of(replies[i]));
    EXPECT_EQ(r.err, c.status == 0 ? "" : "Error: could not compile the source scene\n");
  }
  EXPECT_EQ(result_of(replies[0])["status"], "available");
  EXPECT_EQ(result_of(replies[1])["status"], "not_generated");
  EXPECT_TRUE(result_of(replies[1]).contains("suggestion"));
  EXPECT_EQ(result_of(replies[2])["existing_binding"]["name"], "lamp_fill");
  EXPECT_EQ(result_of(replies[3])["status"], "compile_error");
  // A request error is the command's error.
  EXPECT_EQ("Error: " + replies[4]["error"].get<std::string>() + "\n",
            command_error_text({"authoring", "home.json", "--object", "nobody", "--runtime-property", "x"}, temp.root()));
}

// Under a compile context the command compiles as the daemon does: the context's components
// folder (the scene uses one of its components, so it compiles with no other), profile and
// limits, and only the scenes the context builds. Each case is asked of both and compared whole.
TEST(DaemonAuthoring, TheRuntimePropertyCommandAnswersAsTheDaemonUnderACompileContext) {
  const kav::testing::TempDir temp;
  const std::string scene = R"({"screen":"home","w":320,"h":240,"objects":[
    {"type":"rect","name":"panel","x":4,"y":6,"w":100,"h":50,"bg_color":"#112233"},
    {"use":"badge","name":"chip","x":10,"y":80},
    {"type":"rect","name":"lamp","x":250,"y":100,"w":20,"h":20,"bg_color":"#FF0000","bind":"lamp_fill",
     "bind_target":"color"}]})";
  write_file(temp.root() / "scenes/home.json", scene);
  write_file(temp.root() / "scenes/stray.json", scene);
  write_file(temp.root() / "parts/badge.json", R"({"objects":[{"type":"rect","w":4,"h":4,"bg_color":"#00FF00"}]})");
  RunOptions in_folder;
  in_folder.cwd = temp.root().string();
  const RunResult packed = run_kavc({"pack", "scenes/home.json", "--components-dir", "parts", "-o", "out/app.kavb",
                                     "--api-header", "out/app.h"},
                                    in_folder);
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::string context = (temp.root() / "out/app.context.json").string();
  struct Case {
    std::string object;
    std::string property;
    std::string status;
  };
  const Case cases[] = {
      {"lamp", "bg_color", "available"},     // the bound colour's setter, through its alias
      {"panel", "x", "not_generated"},       // with the edit that would make it so
  };
  std::vector<std::pair<std::string, json>> requests;
  for (const Case& c : cases)
    requests.push_back({"authoring/runtimeProperty",
                        {{"path", "scenes/home.json"}, {"object", c.object}, {"property", c.property}, {"context", context}}});
  requests.push_back({"authoring/runtimeProperty",
                      {{"path", "scenes/stray.json"}, {"object", "panel"}, {"property", "x"}, {"context", context}}});
  const std::vector<json> replies = daemon_session(temp.root(), requests);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.object + "." + c.property);
    const json reply = result_of(replies[i]);
    EXPECT_EQ(reply["status"], c.status) << reply.dump();
    EXPECT_EQ(reply.contains("suggestion"), c.status == "not_generated") << reply.dump();
    EXPECT_EQ(command_json({"authoring", "scenes/home.json", "--object", c.object, "--runtime-property", c.property,
                            "--context", context},
                           temp.root()),
              reply);
  }
  EXPECT_EQ(replies[2]["errorInfo"]["path"], "$.params.path");
  EXPECT_EQ(replies[2]["error"], "scene is not part of the selected compile context");
  EXPECT_EQ(command_error_text({"authoring", "scenes/stray.json", "--object", "panel", "--runtime-property", "x",
                                "--context", context},
                               temp.root()),
            "Error: scene is not part of the selected compile context\n");
}

// A context names its scenes as the build that wrote it saw them, or as someone edited it since:
// through "..", through a folder that is now a link, with "\\" between folders. The command and
// the daemon find the scene in it alike, however either spells its path; and api narrows the
// context's cards to it.
TEST(DaemonAuthoring, TheCommandAndTheDaemonFindAContextsSceneHoweverItsPathIsSpelled) {
  const kav::testing::TempDir temp;
  const fs::path root = fs::canonical(temp.root());
  write_file(root / "scenes/home.json", R"({"screen":"home","w":320,"h":240,"objects":[
    {"type":"rect","name":"lamp","x":250,"y":100,"w":20,"h":20,"bg_color":"#FF0000","bind":"lamp_fill",
     "bind_target":"color"}]})");
  write_file(root / "scenes/menu.json", R"({"screen":"menu","w":320,"h":240,"objects":[]})");
  fs::create_directory_symlink(root / "scenes", root / "linked");
  RunOptions in_folder;
  in_folder.cwd = root.string();
  const RunResult packed = run_kavc({"pack", "scenes/home.json", "scenes/menu.json", "-o", "out/app.kavb",
                                     "--api-header", "out/app.h"},
                                    in_folder);
  ASSERT_EQ(packed.status, 0) << packed.err;
  const fs::path context = root / "out/app.context.json";
  const json written = read_json(context);
  struct Case {
    std::string listed;  ///< the home screen as the context names it
    bool compiles;       ///< the context's scenes can all be read as named
  };
  const Case cases[] = {
      {(root / "scenes/../scenes/home.json").string(), true},
      {(root / "linked/home.json").string(), true},
      {root.string() + "/scenes\\home.json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed);
    json edited = written;
    edited["scenes"][0] = c.listed;
    write_file(context, edited.dump(2) + "\n");
    const json params{{"path", "scenes/home.json"}, {"object", "lamp"}, {"property", "bg_color"},
                      {"context", context.string()}};
    const std::vector<json> replies = daemon_session(root, {{"authoring/runtimeProperty", params}});
    const json reply = result_of(replies[0]);
    EXPECT_EQ(reply["status"], "available") << reply.dump();
    EXPECT_EQ(command_json({"authoring", "scenes/home.json", "--object", "lamp", "--runtime-property", "bg_color",
                            "--context", context.string()},
                           root),
              reply);
    if (!c.compiles) continue;
    const json cards = command_json({"api", "scenes/home.json", "--context", context.string()}, root);
    ASSERT_EQ(cards["scenes"].size(), 1u) << cards.dump();
    EXPECT_EQ(cards["scenes"][0]["screen"], "home");
  }
}

// A deployable context is read alike by the command and the daemon: under a bundle limit that
// the screen's bundle keeps without its component member and passes with it, both answer that
// the screen does not compile, with the same finding.
TEST(DaemonAuthoring, TheRuntimePropertyCommandReadsAContextsDeployableAsTheDaemonDoes) {
  const kav::testing::TempDir temp;
  write_file(temp.root() / "scenes/home.json", R"({"screen":"home","w":320,"h":240,"objects":[
    {"use":"badge","name":"chip","x":10,"y":80},
    {"type":"rect","name":"lamp","x":250,"y":100,"w":20,"h":20,"bg_color":"#FF0000","bind":"lamp_fill",
     "bind_target":"color"}]})");
  write_file(temp.root() / "parts/badge.json", R"({"objects":[{"type":"rect","w":4,"h":4,"bg_color":"#00FF00"}]})");
  RunOptions in_folder;
  in_folder.cwd = temp.root().string();
  const std::vector<std::string> pack{"pack", "scenes/home.json", "--components-dir", "parts"};
  std::vector<std::string> plain = pack;
  plain.insert(plain.end(), {"-o", "plain/app.kavb"});
  std::vector<std::string> deployable = pack;
  deployable.insert(deployable.end(), {"-o", "out/app.kavb", "--api-header", "out/app.h", "--deployable"});
  ASSERT_EQ(run_kavc(plain, in_folder).status, 0);
  ASSERT_EQ(run_kavc(deployable, in_folder).status, 0);
  const auto without = fs::file_size(temp.root() / "plain/app.kavb");
  const auto with = fs::file_size(temp.root() / "out/app.kavb");
  ASSERT_LT(without, with);
  json context = read_json(temp.root() / "out/app.context.json");
  context["profile"]["bundle_max_bytes"] = (without + with) / 2;
  write_file(temp.root() / "out/tight.context.json", context.dump(2));
  const std::string tight = (temp.root() / "out/tight.context.json").string();

  const json question{{"path", "scenes/home.json"}, {"object", "lamp"}, {"property", "bg_color"}, {"context", tight}};
  const std::vector<json> replies = daemon_session(temp.root(), {{"authoring/runtimeProperty", question}});
  const json reply = result_of(replies[0]);
  EXPECT_EQ(reply["status"], "compile_error") << reply.dump();
  const RunResult command = run_kavc(
      {"authoring", "scenes/home.json", "--object", "lamp", "--runtime-property", "bg_color", "--context", tight},
      in_folder);
  EXPECT_EQ(command.status, 1) << command.err;
  EXPECT_EQ(parsed(command.out), reply);
}

}  // namespace
}  // namespace kav::e2e
