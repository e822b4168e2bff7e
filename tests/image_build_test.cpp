// Scenes with image objects built by the built kavc: the scene member draws the picture with
// a blit through one image reference, and bad image input ends the build with its finding.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/codec/codec.h"
#include "compiler/support/json.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/ksb.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

// Builds small scenes with image objects in temporary folders by running kavc, then inspects what
// it leaves behind. Successful builds are read back through the section directory of the scene
// member, the JSON budget report or the dependency file. Failing builds must name their finding
// and leave no main.ksb. The scene here serves several tests; its box is 8 by 6, the size of the
// picture they write, so no scaling is involved, and the picture's path is relative to the scene's
// own folder.
const std::string kImageScene =
    R"({"screen":"main","w":64,"h":48,"objects":[{"type":"image","x":4,"y":5,"w":8,"h":6,"image":"art/logo.png"}]})";

// Follows one image object into the binary: a single draw command, which is an opaque blit, and a
// single resource reference for it to draw from.
TEST(ImageBuild, AnImageObjectBuildsIntoOneBlit) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_opaque_png(dir / "ui" / "art" / "logo.png", 8, 6, 0x20, 0x80);
  write_file(dir / "ui" / "main.json", kImageScene);
  RunOptions options;
  options.cwd = dir.string();
  std::vector<std::string> args{"build", "ui/main.json", "-o", "out"};
  // These switches keep the command list predictable, so that the exact count and opcode can be
  // checked. The build with default switches has its own test below.
  args.insert(args.end(), kNoDrawListPasses.begin(), kNoDrawListPasses.end());
  RunResult r = run_kavc(args, options);
  ASSERT_EQ(r.status, 0) << r.err;
  const ByteBuffer member = read_bytes(dir / "out" / "main.ksb");
  auto sections = parse_section_directory(format_catalog().ksb, member);
  // This must be an assertion that stops the test, since the lines after it read from the parsed
  // sections.
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  const auto& commands = sections->at(ksb::section::commands.type_code);
  EXPECT_EQ(commands.count, 1u);
  // Stops the test before the first byte is read from an empty section. That byte is the opcode of
  // the first command.
  ASSERT_FALSE(commands.bytes.empty());
  EXPECT_EQ(commands.bytes[0], ksb::opcode::blit_opaque);
  EXPECT_EQ(sections->at(ksb::section::res_refs.type_code).count, 1u);
}

// Pictures are looked up from the scene's folder, not from the working folder. The build runs in
// an unrelated empty folder with absolute paths, so a lookup relative to the working folder would
// fail to find art/logo.png.
TEST(ImageBuild, ASceneOutsideTheWorkingFolderIsItsOwnProject) {
  const kav::testing::TempDir temp;
  const kav::testing::TempDir elsewhere;
  const fs::path dir = temp.root();
  write_opaque_png(dir / "ui" / "art" / "logo.png", 8, 6, 0x20, 0x80);
  write_file(dir / "ui" / "main.json", kImageScene);
  RunOptions options;
  options.cwd = elsewhere.root().string();
  RunResult r = run_kavc({"build", (dir / "ui" / "main.json").string(), "-o", (dir / "out").string()}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "out" / "main.ksb"));
}

// Runs the default passes over a scene that gives them something to work on: a rectangle that
// covers the whole background, a picture at its own size, and one doubled from 8x6 to 16x12. Just
// a successful build with a readable section directory is required, so the passes may change how
// many commands they emit.
TEST(ImageBuild, TheDrawListPassesKeepAnImageSceneBuilding) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_opaque_png(dir / "ui" / "art" / "logo.png", 8, 6, 0x20, 0x80);
  write_file(dir / "ui" / "main.json",
             R"({"screen":"main","w":64,"h":48,"bg_color":"#000000","objects":[
                 {"type":"rect","x":0,"y":0,"w":64,"h":48,"bg_color":"#102030"},
                 {"type":"image","x":4,"y":5,"w":8,"h":6,"image":"art/logo.png"},
                 {"type":"image","x":20,"y":5,"w":16,"h":12,"image":"art/logo.png","fit":"contain"}]})");
  RunOptions options;
  options.cwd = dir.string();
  RunResult r = run_kavc({"build", "ui/main.json", "-o", "out"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  const ByteBuffer member = read_bytes(dir / "out" / "main.ksb");
  auto sections = parse_section_directory(format_catalog().ksb, member);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
}

// Each case puts one bad object into a fresh project, so an output file from an earlier case can't
// hide a failure.
TEST(ImageBuild, BadImageInputEndsTheBuildWithItsFinding) {
  struct Case {
    std::string name;
    std::string object;
    std::string code;
  };
  // notes.png exists but holds plain text, so it has to be rejected by content, not by name. The
  // path ../none.png leads from ui to the project folder, which is still inside the working
  // folder. The warp case uses the good picture, which leaves the grid as its one fault.
  const Case cases[] = {
      {"a missing picture", R"({"type":"image","w":8,"h":6,"image":"art/none.png"})", "KAVC-RS-IMAGE"},
      {"a file that is no picture", R"({"type":"image","w":8,"h":6,"image":"art/notes.png"})", "KAVC-RS-IMAGE"},
      {"a missing picture beside the scene's folder", R"({"type":"image","w":8,"h":6,"image":"../none.png"})",
       "KAVC-RS-IMAGE"},
      {"a warp grid of three points", R"({"type":"image","w":8,"h":6,"image":"art/logo.png","warp_grid":[[0,0],[1,1],[2,2]]})",
       "KAVC-RS-IMAGE-WARP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    const fs::path dir = temp.root();
    write_opaque_png(dir / "project" / "ui" / "art" / "logo.png", 8, 6, 0x20, 0x80);
    write_file(dir / "project" / "ui" / "art" / "notes.png", "plain text");
    write_file(dir / "project" / "ui" / "main.json",
               R"({"screen":"main","w":64,"h":48,"objects":[)" + c.object + "]}");
    RunOptions options;
    options.cwd = (dir / "project").string();
    RunResult r = run_kavc({"build", "ui/main.json", "-o", "out"}, options);
    EXPECT_NE(r.status, 0);
    // Both streams are searched, so the test doesn't depend on which one carries the finding.
    EXPECT_NE((r.out + r.err).find(c.code), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(fs::exists(dir / "project" / "out" / "main.ksb"));
  }
}

// Two objects draw the same file, one of them hidden. The picture must be stored and counted once,
// with both objects listed as its uses.
TEST(ImageBuild, TheBudgetReportCarriesOneRowPerStoredImage) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_opaque_png(dir / "ui" / "art" / "logo.png", 8, 6, 0x20, 0x80);
  write_file(dir / "ui" / "main.json",
             R"({"screen":"main","w":64,"h":48,"objects":[)"
             R"({"type":"image","name":"logo","x":4,"y":5,"w":8,"h":6,"image":"art/logo.png"},)"
             R"({"type":"image","name":"later","x":20,"y":5,"w":8,"h":6,"image":"art/logo.png","hidden":true}]})");
  RunOptions options;
  options.cwd = dir.string();
  std::vector<std::string> args{"build", "ui/main.json", "-o", "out"};
  args.insert(args.end(), kNoDrawListPasses.begin(), kNoDrawListPasses.end());
  RunResult r = run_kavc(args, options);
  ASSERT_EQ(r.status, 0) << r.err;
  auto budget = parse_json(read_file(dir / "out" / "main.execution.json"));
  ASSERT_TRUE(budget.has_value());
  const nlohmann::json& rows = (*budget)["resources"];
  // Checked with an assertion because rows[0] is read next, and it would not be valid on an empty
  // list.
  ASSERT_EQ(rows.size(), 1u) << rows.dump();
  const nlohmann::json& row = rows[0];
  EXPECT_EQ(row["source"], "logo.png") << row.dump();
  EXPECT_EQ(row["dimensions"], nlohmann::json::array({8, 6}));
  // One visible use is enough to make the stored picture part of the first draw, even though the
  // other object starts hidden.
  EXPECT_EQ(row["inclusion"], "initial_draw");
  EXPECT_EQ(row["initially_visible"], true);
  // The hidden object draws the same stored picture once it is shown.
  EXPECT_EQ(row["uses"], nlohmann::json::parse(R"([
    {"authored_codec": null, "initially_visible": true, "object_index": 0, "object_name": "logo", "template": false},
    {"authored_codec": null, "initially_visible": false, "object_index": 1, "object_name": "later",
     "template": false}])"));
  const nlohmann::json& usage = (*budget)["image_usage"];
  EXPECT_EQ(usage["registered_images"], 1);
  EXPECT_EQ(usage["draw_referenced_images"], 1);
  EXPECT_EQ(usage["initial_visible_images"], 1);
  // With a single stored image, the payload total must equal that row's encoded size.
  EXPECT_EQ((*budget)["resource_budget"]["image_payload_bytes"], row["encoded_bytes"]);
}

TEST(ImageBuild, AnImageObjectTooLargeToResampleIsRefusedBeforeAnyPixelWork) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_opaque_png(dir / "ui" / "art" / "logo.png", 8, 6, 0x20, 0x80);
  // The box fits the 16-bit coordinate range, so only the working-copy limit stands between
  // this object and a 16 GiB resampling buffer.
  write_file(dir / "ui" / "main.json",
             R"({"screen":"main","w":64,"h":48,"objects":[)"
             R"({"type":"image","x":-32768,"y":-32768,"w":65535,"h":65535,"image":"art/logo.png"}]})");
  RunOptions options;
  options.cwd = dir.string();
  RunResult r = run_kavc({"build", "ui/main.json", "-o", "out"}, options);
  EXPECT_NE(r.status, 0);
  // The message must carry the finding code, the JSON path of the object's image field, and both
  // the requested size and the limit, so that an author can find and correct the scene.
  const std::string said = r.out + r.err;
  EXPECT_NE(said.find("KAVC-RS-IMAGE"), std::string::npos) << said;
  EXPECT_NE(said.find("$.objects[0].image"), std::string::npos) << said;
  EXPECT_NE(said.find("a working copy of 65535x65535 pixels exceeds the limit of 67108864 pixels"),
            std::string::npos)
      << said;
  EXPECT_FALSE(fs::exists(dir / "out" / "main.ksb"));
}

}  // namespace
}  // namespace kav::e2e

namespace kav::e2e {
namespace {

// A bundle depends on the pictures its scenes draw: touching one must rebuild it.
TEST(ImageBuild, TheDependencyFileListsTheScenesPictures) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_opaque_png(dir / "ui" / "art" / "logo.png", 8, 6, 0x20, 0x80);
  write_file(dir / "ui" / "main.json", kImageScene);
  RunOptions options;
  options.cwd = dir.string();
  // The scene is given by a relative path, yet the dependency file is expected to list absolute
  // ones, which stay valid whatever folder the build tool runs in.
  RunResult r = run_kavc({"pack", "ui/main.json", "-o", "out/app.kavb", "--depfile", "out/app.d"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string depfile = read_file(dir / "out" / "app.d");
  // The temporary folder may be reached through a symbolic link. Resolving it first makes the
  // expected paths match the resolved ones in the dependency file.
  const fs::path root = fs::canonical(dir);
  EXPECT_NE(depfile.find((root / "ui" / "main.json").string()), std::string::npos) << depfile;
  EXPECT_NE(depfile.find((root / "ui" / "art" / "logo.png").string()), std::string::npos) << depfile;
}

}  // namespace
}  // namespace kav::e2e
