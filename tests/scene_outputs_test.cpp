// The files a build and a pack write beside each scene member besides its reports and
// headers: the scene's font and image members, its component member with --deployable and
// its build manifest; and that a screen name never leads a file out of the output directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/binary/binary.h"
#include "compiler/support/hash.h"
#include "compiler/support/test_support.h"
#include "format/kavb.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

// Scenes name this file by absolute path, so no temporary directory needs a copy. The manifest
// test expects its last component, `DejaVuSans.ttf`, in the Fonts section, so changing the font
// means changing that test.
const std::string kOutputsFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// A scene with a rectangle and a label in the one font.
std::string outputs_scene(std::string_view screen) {
  // The screen name is pasted into the JSON unescaped, so it must hold no quote or backslash. The
  // tests rely on there being one font and no image: they expect `_font0.kfb` and neither
  // `_font1.kfb` nor `.krb`.
  return R"({"screen":")" + std::string(screen) + R"(","w":320,"h":240,"font":")" + kOutputsFont +
         R"(","objects":[{"type":"rect","name":"panel","x":0,"y":0,"w":100,"h":50,"bg_color":"#FF0000"},)"
         R"({"type":"label","name":"title","text":"Hi","y":60,"w":100,"h":20,"fg_color":"#FFFFFF"}]})";
}

/// The payload of the bundle member whose name hashes like `name`.
ByteBuffer outputs_member(const fs::path& bundle, std::string_view name) {
  const ByteBuffer bytes = read_bytes(bundle);
  auto entries = parse_bundle_directory(bytes);
  EXPECT_TRUE(entries.has_value()) << bundle;
  // gtest's ASSERT macros need a function that returns void, so the failure is recorded with
  // EXPECT and an empty buffer goes back to the caller.
  if (!entries) return {};
  // Entries are matched by the CRC-32 of the name alone, and the first match is copied out into a
  // buffer of its own.
  for (const BundleEntryView& entry : *entries)
    if (entry.name_hash == crc32(name)) return ByteBuffer(entry.bytes.begin(), entry.bytes.end());
  ADD_FAILURE() << "no member " << name << " in " << bundle;
  return {};
}

/// Every regular file below `root`, relative to it, sorted.
std::vector<std::string> outputs_files_below(const fs::path& root) {
  std::vector<std::string> out;
  // Directories are skipped, so an empty one goes unnoticed. `generic_string` gives forward
  // slashes, which the prefix tests and slash counts of the last test depend on.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) out.push_back(fs::relative(entry.path(), root).generic_string());
  // Directory iteration has no specified order; sorting keeps the results steady between runs.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SceneOutputs, BuildWritesTheFontMemberAsInTheBundle) {
  const kav::testing::TempDir temp;
  write_file(temp / "home.json", outputs_scene("home"));
  const RunResult r = run_kavc({"build", (temp / "home.json").string(), "-o", (temp / "out").string(), "--bundle",
                                (temp / "out" / "app.kavb").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // On disk the member's name gains the screen's stem, `home_font0.kfb`, while the bundle holds it
  // as plain `font0.kfb`.
  const ByteBuffer font = read_bytes(temp / "out" / "home_font0.kfb");
  // Checked first so that the comparison below can't hold between two empty buffers.
  ASSERT_FALSE(font.empty());
  EXPECT_EQ(font, outputs_member(temp / "out" / "app.kavb", "font0.kfb"));
  EXPECT_FALSE(fs::exists(temp / "out" / "home_font1.kfb"));
  EXPECT_FALSE(fs::exists(temp / "out" / "home.krb"));  // the scene shows no image
  EXPECT_FALSE(fs::exists(temp / "out" / "home.kmd"));  // not deployable
}

TEST(SceneOutputs, DeployableBuildWritesTheComponentMemberOfItsBundle) {
  const kav::testing::TempDir temp;
  write_file(temp / "home.json", outputs_scene("home"));
  const RunResult bundled = run_kavc({"build", (temp / "home.json").string(), "-o", (temp / "a").string(),
                                      "--deployable", "--bundle", (temp / "a" / "app.kavb").string()});
  ASSERT_EQ(bundled.status, 0) << bundled.err;
  const ByteBuffer kmd = read_bytes(temp / "a" / "home.kmd");
  // The next line reads four bytes, so a shorter file has to stop the test here.
  ASSERT_GE(kmd.size(), 4u);
  EXPECT_EQ(std::string(kmd.begin(), kmd.begin() + 4), "KMD1");
  EXPECT_EQ(kmd, outputs_member(temp / "a" / "app.kavb", "home.kmd"));

  // Without a bundle the same member is built on its own.
  const RunResult plain =
      run_kavc({"build", (temp / "home.json").string(), "-o", (temp / "b").string(), "--deployable"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(read_bytes(temp / "b" / "home.kmd"), kmd);
}

TEST(SceneOutputs, DeployablePackWritesEachComponentMemberInItsSceneDirectory) {
  const kav::testing::TempDir temp;
  write_file(temp / "home.json", outputs_scene("home"));
  // The file is `about.json` but its screen is "About Us"; the `about_us` names expected below
  // show that the stem comes from the screen, lowercased and with the space as an underscore.
  write_file(temp / "about.json", outputs_scene("About Us"));
  const fs::path bundle = temp / "out" / "app.kavb";
  const RunResult r = run_kavc({"pack", (temp / "home.json").string(), (temp / "about.json").string(), "-o",
                                bundle.string(), "--deployable"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Scene directories stand beside the bundle and are numbered by the order of the arguments:
  // `home.json` gets `scene0`, `about.json` gets `scene1`.
  EXPECT_EQ(read_bytes(temp / "out" / "scene0" / "home.kmd"), outputs_member(bundle, "home.kmd"));
  EXPECT_EQ(read_bytes(temp / "out" / "scene1" / "about_us.kmd"), outputs_member(bundle, "about_us.kmd"));
  EXPECT_EQ(read_bytes(temp / "out" / "scene0" / "home_font0.kfb"), outputs_member(bundle, "font0.kfb"));
  // Every file of a packed scene takes the scene's one stem, as its member does.
  EXPECT_EQ(read_bytes(temp / "out" / "scene1" / "about_us_font0.kfb"), outputs_member(bundle, "font0.kfb"));
  EXPECT_TRUE(fs::exists(temp / "out" / "scene1" / "about_us.manifest.md"));

  // The bundle goes straight into the temporary directory, so its `scene0` lands there too, apart
  // from the one under `out`. The font file found in it shows that the missing `home.kmd` was
  // looked for in the right place.
  const RunResult plain = run_kavc({"pack", (temp / "home.json").string(), "-o", (temp / "plain.kavb").string()});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_FALSE(fs::exists(temp / "scene0" / "home.kmd"));
  EXPECT_TRUE(fs::exists(temp / "scene0" / "home_font0.kfb"));
}

TEST(SceneOutputs, BuildWritesTheManifestBesideTheMember) {
  const kav::testing::TempDir temp;
  const std::string scene = outputs_scene("home");
  write_file(temp / "home.json", scene);
  const std::string source = (temp / "home.json").string();
  const RunResult r = run_kavc({"build", source, "-o", (temp / "out").string(), "--scene-id", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string manifest = read_file(temp / "out" / "home.manifest.md");
  // The text stops after `profile: `, leaving the profile's value open, but the version is spelled
  // out and must change along with kavc's. The source path is expected just as it was given on the
  // command line.
  const std::string head = "# home build manifest\n\n- source: `" + source + "`\n- kavc version: 0.13.0\n- profile: ";
  EXPECT_TRUE(manifest.starts_with(head)) << manifest;
  char content_id[32];
  // The id is the CRC-32 of the scene's text exactly as written to the file, padded to eight hex
  // digits. The line takes 25 characters and a terminator, which fits the 32 bytes.
  std::snprintf(content_id, sizeof content_id, "- content_id: 0x%08x\n", crc32(scene));
  EXPECT_NE(manifest.find(content_id), std::string::npos) << manifest;
  // The string runs unbroken from the screen line to the Tables heading, so it also requires the
  // `.ksb` to be the one entry under Outputs.
  EXPECT_NE(manifest.find("- screen: 320x240 scene_id=3\n\n## Outputs\n\n- ksb: `home.ksb` (" +
                          std::to_string(fs::file_size(temp / "out" / "home.ksb")) + " bytes)\n\n## Tables\n"),
            std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("## Fonts\n\n- resource_id 0x"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("`DejaVuSans.ttf` @"), std::string::npos) << manifest;
  // The last section ends the file with one line feed.
  EXPECT_TRUE(manifest.ends_with("\n## Optimization notes\n\n- dead objects removed: 0\n- zero-area commands skipped: 0\n"
                                 "- occlusion cull removed: 0\n- background fills removed: 0\n"
                                 "- same-color rects merged: 0\n- static bake: none\n- animation players: 0\n"
                                 "- animation frame bytes: 0\n"))
      << manifest;
}

TEST(SceneOutputs, ScreenNamesStayInsideTheOutputDirectory) {
  for (const std::string screen : {"../x", "../../escape", "a/b", "..", "/abs"}) {
    SCOPED_TRACE(screen);
    const kav::testing::TempDir temp;
    write_file(temp / "in" / "s.json", outputs_scene(screen));
    // The output directory lies two levels down so that climbing names stay visible to the scan:
    // from `deep/out`, `../../escape` would land in the temporary root, where it fails the prefix
    // test.
    const RunResult built = run_kavc({"build", (temp / "in" / "s.json").string(), "-o",
                                      (temp / "deep" / "out").string(), "--deployable"});
    // Such names are accepted, not refused: both commands must succeed and put their files under a
    // name that stays inside.
    ASSERT_EQ(built.status, 0) << built.err;
    const RunResult packed = run_kavc({"pack", (temp / "in" / "s.json").string(), "-o",
                                       (temp / "deep" / "pack" / "app.kavb").string(), "--deployable"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    // Nothing beside the scene file and the two output directories.
    for (const std::string& file : outputs_files_below(temp.root())) {
      SCOPED_TRACE(file);
      EXPECT_TRUE(file == "in/s.json" || file.starts_with("deep/out/") || file.starts_with("deep/pack/"));
      // Counting slashes also catches a name that opens a subdirectory: `deep/out/a/b.ksb` has
      // three where two are allowed. The bundle, `deep/pack/app.kavb`, has two, and files in its
      // `scene0` have three.
      const long depth = file == "in/s.json" ? 1 : file.starts_with("deep/pack/scene0/") ? 3 : 2;
      EXPECT_EQ(std::count(file.begin(), file.end(), '/'), depth);
    }
    // The scan can't see a file written outside the temporary root, as `/abs` could cause.
    // Requiring each kind of file in the build's own directory makes such a stray show up as
    // missing.
    const std::vector<std::string> built_files = outputs_files_below(temp / "deep" / "out");
    // Only endings are compared, so the test doesn't fix which stem each of these names is turned
    // into.
    const auto has_ending = [&](const std::string& ending) {
      return std::any_of(built_files.begin(), built_files.end(),
                         [&](const std::string& f) { return f.ends_with(ending); });
    };
    EXPECT_TRUE(has_ending(".ksb"));
    EXPECT_TRUE(has_ending("_font0.kfb"));
    EXPECT_TRUE(has_ending(".kmd"));
    EXPECT_TRUE(has_ending(".manifest.md"));
  }
}

}  // namespace
}  // namespace kav::e2e
