// The built kavc names the files a scene names (its font, its pictures) and the catalog a
// command names as the user named them, in its findings and its reports, whichever folder the
// scene was named from; and it names a scene that is not JSON on every road.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/font/font_test_support.h"
#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using kav::testing::TempDir;

/// A project folder "proj" holding g.json and what it names: the font "font.ttf", which has
/// no U+4E2D, drawing a text that asks for it and a bound text with no font_charset, linked
/// two ways, and the picture "img/pic.png".
void write_project(const fs::path& dir) {
  fs::create_directories(dir / "proj");
  fs::copy_file(kav::testing::kDejaVuSans, dir / "proj" / "font.ttf");
  write_opaque_png(dir / "proj" / "img" / "pic.png", 40, 30, 0x20, 0x40);
  write_file(dir / "proj" / "g.json", R"({"screen":"g","w":240,"h":160,"font":"font.ttf","objects":[
 {"type":"label","x":0,"y":0,"w":100,"h":20,"text":"Hi 中","fg_color":"#FFFFFF","font_link":"auto"},
 {"type":"label","name":"live","x":0,"y":30,"w":100,"h":20,"text":"0","bind":"live_text","fg_color":"#FFFFFF",
  "font_link":"external"},
 {"type":"image","x":0,"y":60,"w":40,"h":30,"image":"img/pic.png"}
]})");
}

RunOptions in_dir(const fs::path& cwd) {
  RunOptions options;
  options.cwd = cwd.string();
  return options;
}

RunResult run_in(const fs::path& cwd, const std::vector<std::string>& args) { return run_kavc(args, in_dir(cwd)); }

/// The findings a command printed: a report's "diagnostics", else the array it printed on
/// either output.
json findings_of(const RunResult& run) {
  for (const std::string* text : {&run.out, &run.err}) {
    const json report = json::parse(*text, nullptr, false);
    if (report.is_object() && report.contains("diagnostics")) return report["diagnostics"];
    if (json printed = printed_findings(*text); !printed.empty()) return printed;
  }
  return json::array();
}

/// The message of the one finding of `code` among `findings`; empty when there is none.
std::string message_of(const json& findings, std::string_view code) {
  for (const json& finding : findings)
    if (finding.is_object() && finding.value("code", "") == code) return finding.value("message", "");
  return {};
}

/// The findings of the daemon's reply to the request of id 1; null when it did not answer them.
json reply_findings(const std::map<int, json>& replies) {
  const auto reply = replies.find(1);
  if (reply == replies.end() || !reply->second.value("ok", false)) return nullptr;
  return reply->second["result"].value("diagnostics", json(nullptr));
}

/// Every text file of a pack's reports under `out` (the compile context, which an application
/// build reads to find the project, records where it is and is left out), each with its text.
std::vector<std::pair<std::string, std::string>> report_texts(const fs::path& out) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.ends_with(".context.json")) continue;
    if (!name.ends_with(".md") && !name.ends_with(".json") && !name.ends_with(".h")) continue;
    texts.emplace_back(fs::relative(entry.path(), out).string(), read_file(entry.path()));
  }
  return texts;
}

// The font of a scene is named in its findings as the scene names it, and its reports hold no
// path of this machine that the user did not write: the same from the project's folder, from
// the scene's own folder and by the scene's absolute path, on every road.
TEST(NamedFiles, AScenesFontAndPictureAreNamedAsTheSceneNamesThem) {
  const TempDir temp;
  const fs::path dir = temp.root();
  write_project(dir);
  const std::string absolute = (dir / "proj" / "g.json").string();
  struct Naming {
    std::string name;
    fs::path cwd;
    std::string scene;
  };
  const Naming namings[] = {
      {"from the project's folder", dir, "proj/g.json"},
      {"from the scene's folder", dir / "proj", "g.json"},
      {"by its absolute path", dir, absolute},
  };
  const json want = {
      {"KAVC-RS-FONT-CHARSET",
       "$.objects[1]: font.ttf @16px: runtime-bound text has no font_charset; using printable ASCII"},
      {"KAVC-RS-TEXT-MISSING", "font font.ttf @16px: missing U+4E2D"},
      {"KAVC-RS-FONT-MISSING", "font font.ttf @16px is missing 1 codepoint(s): U+4E2D"},
      {"KAVC-RS-FONT-LINK", "font.ttf @16px: conflicting font_link policies 'auto' and 'external'; using 'auto'"},
  };
  for (const Naming& naming : namings) {
    SCOPED_TRACE(naming.name);
    fs::remove_all(dir / "out");
    const std::vector<std::vector<std::string>> roads{
        {"pack", naming.scene, "-o", (dir / "out" / "app.kavb").string(), "--api-header",
         (dir / "out" / "app.h").string()},
        {"build", naming.scene, "-o", (dir / "built").string()},
        {"compile", naming.scene, "-o", (dir / "compiled").string()},
        {"diagnose", naming.scene},
        {"verify", naming.scene},
    };
    for (const std::vector<std::string>& road : roads) {
      SCOPED_TRACE(road[0]);
      const RunResult run = run_in(naming.cwd, road);
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      const json findings = findings_of(run);
      for (const auto& [code, message] : want.items()) EXPECT_EQ(message_of(findings, code), message) << findings.dump(1);
    }
    // What the pack reports names the picture as the scene does, and names no folder of this
    // machine but the scene's own where the user named the scene by it.
    const std::vector<std::pair<std::string, std::string>> reports = report_texts(dir / "out");
    ASSERT_FALSE(reports.empty());
    for (auto [file, text] : reports) {
      SCOPED_TRACE(file);
      if (naming.scene == absolute)
        for (std::size_t at = text.find(absolute); at != std::string::npos; at = text.find(absolute, at))
          text.replace(at, absolute.size(), "SCENE");
      EXPECT_EQ(text.find(dir.string()), std::string::npos) << text;
      if (file.ends_with("g.execution.json")) EXPECT_NE(text.find(R"("source_path": "img/pic.png")"), std::string::npos);
      if (file.ends_with("g.manifest.md")) EXPECT_NE(text.find("font font.ttf @16px: missing U+4E2D"), std::string::npos);
    }
  }

  // The editor names the scene by its absolute path, and the font as the scene names it.
  std::string printed;
  const json findings =
      reply_findings(daemon_replies({{{"method", "compile/preview"}, {"params", {{"path", absolute}}}}}, in_dir(dir), &printed));
  ASSERT_TRUE(findings.is_array()) << printed;
  for (const auto& [code, message] : want.items()) EXPECT_EQ(message_of(findings, code), message) << findings.dump(1);
}

// A picture the scene names and cannot be read, or a flip card's face that is no picture, is
// named as the scene names it; a file an output would replace is named as the output is, from
// where the command runs.
TEST(NamedFiles, APictureAndAnOutputsInputAreNamedAsWritten) {
  const TempDir temp;
  const fs::path dir = temp.root();
  write_project(dir);
  write_file(dir / "proj" / "m.json", R"({"screen":"m","w":64,"h":48,"objects":[
 {"type":"image","x":0,"y":0,"w":8,"h":8,"image":"img/gone.png"}]})");
  // A flip card's face that is no picture: its own failure names it too.
  write_file(dir / "proj" / "img" / "notes.png", "plain text, not a picture");
  write_file(dir / "proj" / "f.json", R"({"screen":"f","w":64,"h":48,"objects":[
 {"type":"flip_card","x":0,"y":0,"w":32,"h":32,"front":"img/notes.png","back":"img/pic.png"}]})");
  const std::string absolute = (dir / "proj" / "m.json").string();
  for (const std::string& folder : {std::string("proj/"), (dir / "proj").string() + "/"}) {
    for (const std::string& command : {"pack", "build", "diagnose"}) {
      SCOPED_TRACE(command + " " + folder);
      const auto road = [&](const std::string& scene) {
        std::vector<std::string> args{command, folder + scene};
        if (command != "diagnose") args.insert(args.end(), {"-o", command == "pack" ? "out/app.kavb" : "built"});
        return findings_of(run_in(dir, args));
      };
      const json missing = road("m.json");
      EXPECT_TRUE(message_of(missing, "KAVC-RS-IMAGE").starts_with("cannot read image img/gone.png: ")) << missing;
      const json face = road("f.json");
      ASSERT_EQ(face.size(), 1u) << face;
      EXPECT_EQ(face[0]["message"], "$.objects[0].front: img/notes.png: cannot decode image img/notes.png: the image "
                                    "format could not be determined");
    }
  }
  std::string printed;
  const json previewed =
      reply_findings(daemon_replies({{{"method", "compile/preview"}, {"params", {{"path", absolute}}}}}, in_dir(dir), &printed));
  ASSERT_TRUE(previewed.is_array()) << printed;
  EXPECT_TRUE(message_of(previewed, "KAVC-RS-IMAGE").starts_with("cannot read image img/gone.png: ")) << printed;

  struct Refusal {
    fs::path cwd;
    std::vector<std::string> args;
    std::string input;  ///< the file that must stay as it was, named as the refusal names it
  };
  const Refusal refusals[] = {
      {dir, {"pack", "proj/g.json", "-o", "proj/font.ttf"}, "proj/font.ttf"},
      {dir, {"pack", "proj/g.json", "-o", "out/app.kavb", "--depfile", "proj/img/pic.png"}, "proj/img/pic.png"},
      {dir / "proj", {"pack", "g.json", "-o", "font.ttf"}, "font.ttf"},
      {dir / "proj", {"verify", "g.json", "-o", "img/pic.png"}, "img/pic.png"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.input);
    const std::vector<std::uint8_t> before = read_bytes(refusal.cwd / refusal.input);
    const RunResult run = run_in(refusal.cwd, refusal.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: output " + refusal.input + " is the input " + refusal.input +
                           "; choose another output path\n");
    EXPECT_EQ(read_bytes(refusal.cwd / refusal.input), before);
  }
}

// A fault inside a catalog is placed in the catalog's file as the user named it (or as the
// folder the user named holds it), at the value at fault.
TEST(NamedFiles, ACatalogsFaultIsPlacedInItsFileAsNamed) {
  const TempDir temp;
  const fs::path dir = temp.root();
  write_project(dir);
  write_file(dir / "i18n" / "de.json", "{\n  \"home\": {\"title\": 1}\n}\n");
  const json range = {{"start", {{"line", 1}, {"character", 20}}}, {"end", {{"line", 1}, {"character", 21}}}};
  for (const std::string& catalog : {"i18n", "i18n/de.json"})
    for (const std::string& command : {"pack", "compile"}) {
      SCOPED_TRACE(command + " " + catalog);
      const RunResult run =
          run_in(dir, {command, "proj/g.json", "-o", "out/app.kavb", "--i18n", catalog, "--locale", "de"});
      EXPECT_EQ(run.status, 2);
      const json findings = printed_findings(run.err);
      ASSERT_EQ(findings.size(), 1u) << run.err;
      EXPECT_EQ(findings[0]["code"], "KAVC-RS-I18N-CATALOG");
      EXPECT_EQ(findings[0]["file"], "i18n/de.json");
      EXPECT_EQ(findings[0]["range"], range);
    }
}

// A catalog's font, written from the catalog's folder, takes the place of the scene's font and
// is named from the scene's folder as a font the scene writes: in the findings, whichever folder
// the command runs in, and in the reports; the bundle is the same wherever the project lies.
TEST(NamedFiles, ACatalogsFontIsNamedFromTheScenesFolder) {
  const TempDir temp;
  std::vector<std::uint8_t> bundles[2];
  for (int copy = 0; copy < 2; ++copy) {
    const fs::path dir = temp.root() / ("copy" + std::to_string(copy));
    write_project(dir);
    fs::create_directories(dir / "proj" / "fonts");
    fs::copy_file(kav::testing::kDejaVuSans, dir / "proj" / "fonts" / "arabic.ttf");
    write_file(dir / "proj" / "i18n" / "ar.json",
               R"({"_meta":{"direction":"rtl","font":"../fonts/arabic.ttf"},"home":{"title":"x"}})");
    for (const auto& [cwd, scene, catalog] :
         {std::tuple{dir, std::string("proj/g.json"), std::string("proj/i18n")},
          std::tuple{dir / "proj" / "i18n", std::string("../g.json"), std::string(".")}}) {
      SCOPED_TRACE(cwd.string());
      const RunResult run = run_in(cwd, {"diagnose", scene, "--i18n", catalog, "--locale", "ar"});
      EXPECT_EQ(message_of(findings_of(run), "KAVC-RS-TEXT-MISSING"), "font fonts/arabic.ttf @16px: missing U+4E2D")
          << run.out << run.err;
    }
    const RunResult packed = run_in(dir, {"pack", "proj/g.json", "--i18n", "proj/i18n", "--locale", "ar", "-o",
                                          (dir / "out" / "app.kavb").string()});
    ASSERT_EQ(packed.status, 0) << packed.err;
    for (const auto& [file, text] : report_texts(dir / "out")) {
      SCOPED_TRACE(file);
      EXPECT_EQ(text.find(dir.string()), std::string::npos) << text;
      if (file.ends_with("g.manifest.md"))
        EXPECT_NE(text.find("font fonts/arabic.ttf @16px: missing U+4E2D"), std::string::npos) << text;
    }
    bundles[copy] = read_bytes(dir / "out" / "app.kavb");
  }
  EXPECT_EQ(bundles[0], bundles[1]);
}

// One scene of three is not JSON: every road names its file as the user named it and places
// the finding where reading stopped, as diagnose does.
TEST(NamedFiles, AJsonSyntaxErrorInOneOfThreeScenesNamesItsFileOnEveryRoad) {
  const TempDir temp;
  const fs::path dir = temp.root();
  for (const std::string screen : {"a", "c"})
    write_file(dir / (screen + ".json"), R"({"screen":")" + screen + R"(","w":64,"h":48,"objects":[
 {"type":"rect","x":0,"y":0,"w":8,"h":8,"bg_color":"#102030"}]})");
  write_file(dir / "b.json", "{\"screen\":\"b\",\"w\":64,\"h\":48,\n \"objects\":[ {\"type\":\"rect\" \"x\":0}]}\n");
  write_file(dir / "i18n" / "de.json", R"({"home":{"title":"Start"}})");
  fs::create_directories(dir / "components");
  const json range = {{"start", {{"line", 1}, {"character", 28}}}, {"end", {{"line", 1}, {"character", 29}}}};
  const std::vector<std::string> scenes{"a.json", "b.json", "c.json"};
  const auto with_scenes = [&](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.begin() + 1, scenes.begin(), scenes.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const std::vector<std::string> i18n{"--i18n", "i18n", "--locale", "de"};
  const std::vector<std::vector<std::string>> roads{
      with_scenes({"pack", "-o", "out/app.kavb"}, {}),
      with_scenes({"pack", "-o", "out/app.kavb"}, i18n),
      with_scenes({"pack", "-o", "out/app.kavb"}, {"--components-dir", "components"}),
      with_scenes({"pack", "-o", "out/app.kavb"}, {"--api-header", "out/app.h", "--deployable"}),
      with_scenes({"compile", "-o", "out"}, {}),
      with_scenes({"compile", "-o", "out"}, i18n),
      with_scenes({"diagnose"}, {}),
      with_scenes({"diagnose"}, i18n),
      with_scenes({"verify"}, {}),
      with_scenes({"verify"}, i18n),
  };
  for (const std::vector<std::string>& road : roads) {
    std::string line;
    for (const std::string& arg : road) line += arg + " ";
    SCOPED_TRACE(line);
    const RunResult run = run_in(dir, road);
    EXPECT_NE(run.status, 0);
    const json findings = findings_of(run);
    ASSERT_EQ(findings.size(), 1u) << run.out << run.err;
    EXPECT_EQ(findings[0]["code"], "KAVC-RS-JSON-SYNTAX");
    EXPECT_EQ(findings[0]["file"], "b.json") << findings.dump(1);
    EXPECT_EQ(findings[0]["screen"], nullptr);
    EXPECT_EQ(findings[0]["range"], range);
  }
  // The editor names the scenes by their absolute paths.
  json paths = json::array();
  for (const std::string& scene : scenes) paths.push_back((dir / scene).string());
  std::string printed;
  const json findings = reply_findings(
      daemon_replies({{{"method", "compile/pack"}, {"params", {{"scenes", paths}}}}}, in_dir(dir), &printed));
  ASSERT_TRUE(findings.is_array()) << printed;
  ASSERT_EQ(findings.size(), 1u) << printed;
  EXPECT_EQ(findings[0]["file"], (dir / "b.json").string());
  EXPECT_EQ(findings[0]["range"], range);
}

}  // namespace
}  // namespace kav::e2e
