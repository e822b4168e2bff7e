// Where a project's shared resources meet each screen, through the built kavc: every screen's
// reports name the screen's own objects that draw a picture (a spinner rendered once for the
// project, a picture file), as the screen built alone does; and a screen font that cannot be
// read, packed from a build folder beside the project, is one finding with its path resolved once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using kav::testing::TempDir;

constexpr const char* kPackJoinsFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// What a screen's reports say of its pictures: per picture of its execution report, the label
/// of its source and the objects that draw it; and the labels its manifest prints.
struct PictureNames {
  json report = json::array();  ///< [{"source": ..., "objects": [...]}] in report order
  std::vector<std::string> manifest;

  friend bool operator==(const PictureNames&, const PictureNames&) = default;
};

void PrintTo(const PictureNames& names, std::ostream* out) {
  *out << names.report.dump();
  for (const std::string& label : names.manifest) *out << " " << label;
}

PictureNames picture_names(const fs::path& folder, const std::string& screen) {
  PictureNames names;
  const json execution = read_json(folder / (screen + ".execution.json"));
  for (const json& image : execution.value("resources", json::array())) {
    json objects = json::array();
    for (const json& use : image.value("uses", json::array())) objects.push_back(use["object_index"]);
    names.report.push_back({{"source", image.value("source", "")}, {"objects", objects}});
  }
  // A project lists the pictures it shares first: the order is not the screen's to keep.
  std::sort(names.report.begin(), names.report.end());
  const std::string manifest = read_file(folder / (screen + ".manifest.md"));
  for (std::size_t at = manifest.find("\n- id "); at != std::string::npos; at = manifest.find("\n- id ", at + 1)) {
    const std::size_t open = manifest.find('`', at);
    const std::size_t close = manifest.find('`', open + 1);
    names.manifest.push_back(manifest.substr(open + 1, close - open - 1));
  }
  std::sort(names.manifest.begin(), names.manifest.end());
  return names;
}

TEST(PackJoinsBuild, EachScreenNamesItsOwnObjectsThatDrawAPicture) {
  // Two screens' spinners, each rendered once for the project in front of both screens (the
  // registry orders them by their look, not by the screens), and a picture both screens show:
  // each screen's reports name its own spinner and its own image, as the screen built alone does.
  struct Case {
    std::string name;
    std::string one_colour;
    std::string two_colour;
  };
  const Case cases[] = {
      {"the second screen's look first", "#FF00AA", "#00AAFF"},
      {"the first screen's look first", "#00AAFF", "#FF00AA"},
      {"one look for both", "#00AAFF", "#00AAFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RunOptions here;
    here.cwd = dir.root().string();
    write_opaque_png(dir / "p.png", 16, 16, 0x20, 0x80);
    write_file(dir / "one.json", R"({"screen":"one","w":320,"h":240,"objects":[
        {"type":"spinner","x":10,"y":10,"w":48,"h":48,"fg_color":")" + c.one_colour + R"("},
        {"type":"rect","x":100,"y":10,"w":48,"h":48,"bg_color":"#FF0000"},
        {"type":"image","x":200,"y":10,"w":16,"h":16,"image":"p.png"}]})");
    write_file(dir / "two.json", R"({"screen":"two","w":320,"h":240,"objects":[
        {"type":"rect","x":100,"y":10,"w":48,"h":48,"bg_color":"#FF0000"},
        {"type":"image","x":200,"y":10,"w":16,"h":16,"image":"p.png"},
        {"type":"spinner","x":10,"y":10,"w":48,"h":48,"fg_color":")" + c.two_colour + R"("}]})");
    const RunResult packed = run_kavc({"pack", "one.json", "two.json", "-o", "app.kavb", "--gen-dir", "gen"}, here);
    ASSERT_EQ(packed.status, 0) << packed.err;
    const RunResult one = run_kavc({"build", "one.json", "-o", "alone_one"}, here);
    ASSERT_EQ(one.status, 0) << one.err;
    const RunResult two = run_kavc({"build", "two.json", "-o", "alone_two"}, here);
    ASSERT_EQ(two.status, 0) << two.err;

    const PictureNames packed_one = picture_names(dir / "gen" / "scene0", "one");
    const PictureNames packed_two = picture_names(dir / "gen" / "scene1", "two");
    EXPECT_EQ(packed_one, picture_names(dir / "alone_one", "one"));
    EXPECT_EQ(packed_two, picture_names(dir / "alone_two", "two"));
    // Spelt out: the spinner and the picture of each screen, at the places written.
    const auto has = [](const PictureNames& names, const std::string& source, std::uint64_t object) {
      for (const json& image : names.report)
        if (image["source"] == source && image["objects"] == json::array({object})) return true;
      return false;
    };
    EXPECT_TRUE(has(packed_one, "$.objects[0]", 0)) << packed_one.report.dump();
    EXPECT_TRUE(has(packed_one, "p.png", 2)) << packed_one.report.dump();
    EXPECT_TRUE(has(packed_two, "$.objects[2]", 2)) << packed_two.report.dump();
    EXPECT_TRUE(has(packed_two, "p.png", 1)) << packed_two.report.dump();
  }
}

TEST(PackJoinsBuild, AMissingScreenFontFromABuildFolderBesideTheProjectIsOneFinding) {
  // The project's shared glyph packs stand in front of every screen with their fonts' paths
  // already resolved from the screen that named them: resolved again from the screen's folder
  // they named another file, and the missing font was reported twice.
  TempDir dir;
  const fs::path project = dir / "proj";
  fs::create_directories(project / "build");
  fs::create_directories(project / "fonts");
  fs::copy_file(kPackJoinsFont, project / "fonts" / "DejaVuSans.ttf");
  write_file(project / "scenes" / "home.json", R"({"screen":"home","w":320,"h":240,"font":"../fonts/Missing.ttf",
      "objects":[
        {"type":"label","x":10,"y":10,"w":200,"h":30,"text":"Hello","fg_color":"#FFFFFF",
         "font":"../fonts/DejaVuSans.ttf"},
        {"type":"label","x":10,"y":50,"w":200,"h":30,"text":"World","fg_color":"#FFFFFF"}]})");
  write_file(project / "scenes" / "other.json", R"({"screen":"other","w":320,"h":240,"objects":[
        {"type":"rect","x":10,"y":10,"w":20,"h":20,"bg_color":"#FF0000"}]})");
  RunOptions in_build;
  in_build.cwd = (project / "build").string();
  const std::string said = "cannot read font ../fonts/Missing.ttf: ";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"pack", "../scenes/home.json", "../scenes/other.json", "-o", "app.kavb"},
        std::vector<std::string>{"build", "../scenes/home.json", "-o", "out"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult r = run_kavc(args, in_build);
    EXPECT_EQ(r.status, 2) << r.err;
    const json findings = printed_findings(r.err);
    ASSERT_EQ(findings.size(), 1u) << r.err;
    EXPECT_EQ(findings[0]["code"], "KAVC-RS-FONT");
    EXPECT_EQ(findings[0]["message"].get<std::string>().substr(0, said.size()), said) << r.err;
    EXPECT_EQ(findings[0]["file"], "../scenes/home.json");
    EXPECT_EQ(findings[0]["path"], "$.font");
  }
  // With the font in its place, both screens pack: each text draws in the font it names.
  fs::copy_file(kPackJoinsFont, project / "fonts" / "Missing.ttf");
  const RunResult mended = run_kavc({"pack", "../scenes/home.json", "../scenes/other.json", "-o", "app.kavb"}, in_build);
  EXPECT_EQ(mended.status, 0) << mended.err;
  EXPECT_EQ(printed_findings(mended.err), json::array()) << mended.err;
}

}  // namespace
}  // namespace kav::e2e
