// Paths resolve from the file that names them, never from the folder kavc runs in: a scene's
// pictures from the scene's folder, a compile context's scenes as it records them, an asset
// manifest's sources from the manifest's folder. Each case runs the built kavc from a folder
// other than the project's (as an application's build runs it from its own) and from the
// project's own, with the same outcome.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/path.h"
#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using kav::testing::TempDir;

/// A screen of one rectangle and, when `image` is given, one picture of 8 x 6 named so.
std::string screen_with_picture(std::string_view screen, std::string_view image = {}) {
  std::string objects = R"({"type":"rect","x":0,"y":0,"w":64,"h":48,"bg_color":"#102030"})";
  if (!image.empty())
    objects += R"(,{"type":"image","x":4,"y":5,"w":8,"h":6,"image":")" + std::string(image) + "\"}";
  return R"({"screen":")" + std::string(screen) + R"(","w":64,"h":48,"objects":[)" + objects + "]}";
}

RunResult run_in_made_folder(const fs::path& cwd, const std::vector<std::string>& args) {
  fs::create_directories(cwd);
  RunOptions options;
  options.cwd = cwd.string();
  return run_kavc(args, options);
}

/// project/scenes/one.json shows ../img/sun.png; project/scenes/two.json shows nothing.
fs::path write_two_screen_project(const TempDir& temp) {
  const fs::path project = temp.root() / "project";
  write_opaque_png(project / "img" / "sun.png", 8, 6, 0xF0, 0xC0);
  write_file(project / "scenes" / "one.json", screen_with_picture("one", "../img/sun.png"));
  write_file(project / "scenes" / "two.json", screen_with_picture("two"));
  return project;
}

TEST(PathResolution, APackReadsTheScenesPicturesWhereverItRuns) {
  const TempDir temp;
  const fs::path project = write_two_screen_project(temp);
  const fs::path scenes = project / "scenes";
  // From the scenes' folder, from the project's, and from a build folder of its own.
  const RunResult in_scenes = run_in_made_folder(scenes, {"pack", "one.json", "two.json", "-o", "out/a.kavb"});
  ASSERT_EQ(in_scenes.status, 0) << in_scenes.err;
  const RunResult in_project =
      run_in_made_folder(project, {"pack", "scenes/one.json", "scenes/two.json", "-o", "out/b.kavb"});
  ASSERT_EQ(in_project.status, 0) << in_project.err;
  const RunResult in_build = run_in_made_folder(temp.root() / "build", {"pack", (scenes / "one.json").string(),
                                                            (scenes / "two.json").string(), "-o", "out/c.kavb"});
  ASSERT_EQ(in_build.status, 0) << in_build.err;
  const std::vector<std::uint8_t> bundle = read_bytes(scenes / "out" / "a.kavb");
  ASSERT_FALSE(bundle.empty());
  EXPECT_TRUE(read_bytes(project / "out" / "b.kavb") == bundle);
  EXPECT_TRUE(read_bytes(temp.root() / "build" / "out" / "c.kavb") == bundle);
}

TEST(PathResolution, APictureOutsideTheWorkingFolderOrWithAColonInItsNameIsRead) {
  const TempDir temp;
  const fs::path shared = temp.root() / "shared" / "sun.png";
  write_opaque_png(shared, 8, 6, 0xF0, 0xC0);
  write_opaque_png(temp.root() / "ui" / "dot:1.png", 8, 6, 0x10, 0x20);
  write_file(temp.root() / "ui" / "main.json",
             R"({"screen":"main","w":64,"h":48,"objects":[)"
             R"({"type":"image","x":0,"y":0,"w":8,"h":6,"image":")" + shared.string() + R"("},)"
             R"({"type":"image","x":10,"y":0,"w":8,"h":6,"image":"dot:1.png"}]})");
  for (const fs::path& cwd : {temp.root() / "ui", temp.root() / "build"}) {
    SCOPED_TRACE(cwd.string());
    const RunResult r = run_in_made_folder(cwd, {"build", (temp.root() / "ui" / "main.json").string(), "-o", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json budget = read_json(cwd / "out" / "main.execution.json");
    ASSERT_EQ(budget["resources"].size(), 2u) << budget["resources"].dump();
  }
}

TEST(PathResolution, AMissingPictureInAPackIsOneFindingOnTheScreenThatShowsIt) {
  // Three screens; only the second shows the picture, which does not exist. Every screen meets
  // the pictures the project shares, yet the finding is the second screen's alone, naming the
  // picture as that screen does, however the screens were named.
  const TempDir temp;
  const fs::path project = temp.root() / "project";
  write_file(project / "scenes" / "a.json", screen_with_picture("a"));
  write_file(project / "scenes" / "b.json", screen_with_picture("b", "../images/moon.png"));
  write_file(project / "scenes" / "c.json", screen_with_picture("c"));
  struct Case {
    fs::path cwd;
    std::string scene_dir;  ///< how the scenes are named on the command line
  };
  const Case cases[] = {
      {project, "scenes/"},
      {temp.root() / "build", (project / "scenes").string() + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd.string());
    const RunResult r = run_in_made_folder(c.cwd, {"pack", c.scene_dir + "a.json", c.scene_dir + "b.json", c.scene_dir + "c.json",
                                       "-o", "out/app.kavb"});
    ASSERT_EQ(r.status, 2) << r.err;
    const nlohmann::json findings = nlohmann::json::parse(r.err);
    ASSERT_EQ(findings.size(), 1u) << findings.dump(2);
    const nlohmann::json& found = findings[0];
    EXPECT_EQ(found["code"], "KAVC-RS-IMAGE");
    EXPECT_EQ(found["message"],
              "cannot read image ../images/moon.png: " + os_error_text(ENOENT));
    EXPECT_EQ(found["file"], c.scene_dir + "b.json");
    EXPECT_EQ(found["path"], "$.objects[1].image");
    EXPECT_EQ(found["objectIndex"], 1);
    EXPECT_FALSE(fs::exists(c.cwd / "out" / "app.kavb"));
  }
}

TEST(PathResolution, ACompileContextIsDiagnosedFromAnyFolder) {
  const TempDir temp;
  const fs::path project = write_two_screen_project(temp);
  const RunResult pack = run_in_made_folder(project, {"pack", "scenes/one.json", "scenes/two.json", "-o", "out/app.kavb",
                                          "--api-header", "out/app.h"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  const fs::path context = project / "out" / "app.context.json";
  ASSERT_TRUE(fs::is_regular_file(context));
  // Where pack wrote it, from the project, and from an unrelated folder.
  struct Case {
    fs::path cwd;
    std::string context;
  };
  const Case cases[] = {
      {project / "out", "app.context.json"},
      {project, "out/app.context.json"},
      {temp.root() / "elsewhere", context.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd.string());
    const RunResult r = run_in_made_folder(c.cwd, {"diagnose", "--context", c.context});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[]\n");
  }
}

/// The message of the finding at `path` among `findings`; empty when there is none.
std::string message_at(const nlohmann::json& findings, std::string_view path) {
  for (const nlohmann::json& f : findings)
    if (f.value("path", "") == path) return f.value("message", "");
  return {};
}

TEST(PathResolution, ADrawingAndAPictureAreNamedInFindingsAsTheSceneWroteThem) {
  // A drawing the compiler cannot take (it holds text), drawn as vectors and as pixels, beside
  // a picture that does not exist: each finding names its file as the scene wrote it, at the
  // drawing's line and column, never by the path the compile read, from wherever kavc runs.
  const TempDir temp;
  const fs::path project = temp.root() / "project";
  write_file(project / "assets" / "v.svg",
             R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">)"
             R"(<rect width="10" height="10"/><text x="1" y="5">hi</text></svg>)");
  write_file(project / "screens" / "s.json", R"({"screen":"s","w":64,"h":48,"objects":[
      {"type":"image","x":0,"y":0,"w":20,"h":20,"image":"../assets/v.svg"},
      {"type":"image","x":0,"y":24,"w":20,"h":20,"image":"../assets/v.svg","svg_mode":"raster"},
      {"type":"image","x":24,"y":0,"w":20,"h":20,"image":"../assets/none.png"}]})");
  const std::string drawing =
      "vector image: ../assets/v.svg:1:114 <text>: unsupported SVG element <text>; convert text to paths in the "
      "editor, or use a KAV Label";
  struct Case {
    fs::path cwd;
    std::vector<std::string> args;
    int status;
  };
  const std::string scene = (project / "screens" / "s.json").string();
  const Case cases[] = {
      {project / "screens", {"diagnose", "s.json"}, 1},
      {temp.root() / "elsewhere", {"diagnose", scene}, 1},
      {temp.root() / "elsewhere", {"pack", scene, "-o", "out/app.kavb"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " in " + c.cwd.string());
    const RunResult r = run_in_made_folder(c.cwd, c.args);
    ASSERT_EQ(r.status, c.status) << r.err;
    const nlohmann::json findings = nlohmann::json::parse(c.status == 1 ? r.out : r.err);
    EXPECT_EQ(message_at(findings, "$.objects[0].image"), drawing) << findings.dump(1);
    EXPECT_EQ(message_at(findings, "$.objects[1].image"), drawing) << findings.dump(1);
    EXPECT_EQ(message_at(findings, "$.objects[2].image"), "cannot read image ../assets/none.png: " + os_error_text(ENOENT));
    for (const nlohmann::json& f : findings)
      EXPECT_EQ(f.value("message", "").find(temp.root().string()), std::string::npos) << f.dump(1);
  }
}

TEST(PathResolution, AComponentsPictureIsReadFromTheFolderOfTheSceneThatUsesIt) {
  // screens/deep/s.json uses a component of components/, which names "../pics/photo.png": the
  // picture is screens/pics/photo.png, the one pics/photo.png beside components/ is never read.
  // Missing, it is found where the definition names it; once there, the scene packs, from the
  // scene's folder and from a build folder of its own alike.
  const TempDir temp;
  const fs::path project = temp.root() / "project";
  write_file(project / "components" / "card.json", R"({"objects":[
      {"type":"container","w":64,"h":48,"bg_color":"#102030"},
      {"type":"image","x":4,"y":4,"w":8,"h":6,"image":"../pics/photo.png"}]})");
  write_file(project / "screens" / "deep" / "s.json",
             R"({"screen":"s","w":64,"h":48,"objects":[{"use":"card","x":0,"y":0}]})");
  write_opaque_png(project / "pics" / "photo.png", 8, 6, 0xF0, 0xC0);
  const fs::path deep = project / "screens" / "deep";
  struct Case {
    fs::path cwd;
    std::string scene;
    std::string components;
  };
  const Case cases[] = {
      {deep, "s.json", "../../components"},
      {temp.root() / "build", (deep / "s.json").string(), (project / "components").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd.string());
    const RunResult missing = run_in_made_folder(c.cwd, {"diagnose", c.scene, "--components-dir", c.components});
    ASSERT_EQ(missing.status, 1) << missing.err;
    const nlohmann::json findings = nlohmann::json::parse(missing.out);
    ASSERT_EQ(findings.size(), 1u) << findings.dump(1);
    EXPECT_EQ(findings[0]["code"], "KAVC-RS-IMAGE");
    EXPECT_EQ(findings[0]["message"], "cannot read image ../pics/photo.png: " + os_error_text(ENOENT) +
                                          "; read from the folder of " + c.scene +
                                          ", the scene that uses the component");
    EXPECT_EQ(findings[0]["file"], c.components + "/card.json");
    EXPECT_EQ(findings[0]["path"], "$.objects[1].image");
  }
  write_opaque_png(project / "screens" / "pics" / "photo.png", 8, 6, 0x20, 0x80);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd.string());
    const RunResult packed = run_in_made_folder(c.cwd, {"pack", c.scene, "--components-dir", c.components, "-o", "out/app.kavb"});
    EXPECT_EQ(packed.status, 0) << packed.err;
    EXPECT_TRUE(fs::is_regular_file(c.cwd / "out" / "app.kavb"));
  }
}

TEST(PathResolution, AnImageParametersDefaultIsReadFromTheFolderOfTheSceneThatUsesIt) {
  // A component file's default "../bg.png" is a path from the scene that uses the component,
  // as every picture a component names: missing there (the bg.png beside components/ is not
  // read), it is told at the default, saying which folder it was read from; given a scene in a
  // folder where it stands, the same component packs.
  const TempDir temp;
  const fs::path project = temp.root() / "project";
  write_file(project / "components" / "card.json", R"({"params":[{"name":"bg","type":"image","default":"../bg.png"}],
      "objects":[{"type":"image","x":0,"y":0,"w":8,"h":6,"image":"$bg"}]})");
  write_opaque_png(project / "bg.png", 8, 6, 0xF0, 0xC0);
  write_file(project / "screens" / "deep" / "s.json", R"({"screen":"s","w":64,"h":48,"objects":[{"use":"card"}]})");
  write_file(project / "screens" / "t.json", R"({"screen":"t","w":64,"h":48,"objects":[{"use":"card"}]})");
  const RunResult missing =
      run_in_made_folder(project, {"diagnose", "screens/deep/s.json", "--components-dir", "components"});
  ASSERT_EQ(missing.status, 1) << missing.err;
  const nlohmann::json findings = nlohmann::json::parse(missing.out);
  ASSERT_EQ(findings.size(), 1u) << findings.dump(1);
  EXPECT_EQ(findings[0]["code"], "KAVC-RS-IMAGE");
  EXPECT_EQ(findings[0]["message"], "cannot read image ../bg.png: " + os_error_text(ENOENT) +
                                        "; read from the folder of screens/deep/s.json, the scene that uses the "
                                        "component");
  EXPECT_EQ(findings[0]["file"], "components/card.json");
  EXPECT_EQ(findings[0]["path"], "$.params[0].default");
  write_opaque_png(project / "screens" / "bg.png", 8, 6, 0x20, 0x80);
  const RunResult packed =
      run_in_made_folder(project, {"pack", "screens/t.json", "--components-dir", "components", "-o", "out/app.kavb"});
  EXPECT_EQ(packed.status, 0) << packed.err;
}

TEST(PathResolution, AnAssetManifestNamesItsSourcesFromItsOwnFolder) {
  // One source beside the manifest's folder, one by an absolute path elsewhere; kavc runs in a
  // build folder of its own.
  const TempDir temp;
  const fs::path manifest = temp.root() / "project" / "assets" / "manifest.json";
  const fs::path logo = temp.root() / "shared" / "logo.png";
  write_opaque_png(temp.root() / "project" / "img" / "sun.png", 8, 6, 0xF0, 0xC0);
  write_opaque_png(logo, 4, 4, 0x10, 0x20);
  write_file(manifest, R"({"assets":[{"name":"sun","src":"../img/sun.png"},{"name":"logo","src":")" + logo.string() +
                           R"("}]})");
  const fs::path build = temp.root() / "build";
  const RunResult r = run_in_made_folder(build, {"assets", manifest.string(), "-o", "pkg.kavb"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(build / "pkg.kavb"));
  EXPECT_EQ(read_json(build / "pkg.deps.json"),
            nlohmann::json({(manifest.parent_path() / "../img/sun.png").string(), logo.string()}));
}

}  // namespace
}  // namespace kav::e2e
