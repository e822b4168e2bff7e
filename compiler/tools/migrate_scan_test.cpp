/*
 * Runs the source collector and the whole scan against real files in temporary folders, so links,
 * case and path spelling go through the actual file system. The collector tests compare the
 * ordered relative names left in a SourceWalk. The scan tests fill a MigrateScanRequest, pass it
 * to run_migrate_scan with the shared commit writer, then check both the returned report or error
 * and what is on disk. Refusal tests also read the sources back, since an error alone would not
 * show that nothing was overwritten.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compiler/support/atomic_write.h"
#include "compiler/support/test_support.h"
#include "compiler/tools/tools.h"
#include "compiler/tools/lvgl_migration.h"

namespace kav {
namespace {

namespace fs = std::filesystem;

/// The writer a command hands the scan, as the atomic commit under it writes.
const MigrateScanWrite kCommit = [](std::span<const AtomicFile> files) { return commit_files_atomic(files, 1); };

// Binary mode keeps the bytes exact for whole-file comparisons. A file that cannot be opened reads
// as an empty string, so a missing output fails the caller's expectation instead of throwing.
std::string read_scan_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps the walk's own order rather than sorting, so comparing the result also checks the order of
// collection.
std::vector<std::string> relative_names(const SourceWalk& walk) {
  std::vector<std::string> names;
  for (const MigrateSource& source : walk.files) names.push_back(source.relative.string());
  return names;
}

TEST(MigrateCollectSources, WalksSortedSkippingBuildFoldersAndOtherExtensions) {
  // Extensions match in any case (a.H and z.HPP are kept), but skipped folder names match exactly:
  // build is left out while Build is walked. The name .c is a dotfile with no extension to
  // std::filesystem, so it is not a source. Having both Build and build needs a case-sensitive
  // file system.
  const kav::testing::TempDir temp;
  for (const char* name : {"b.c", "a.H", "z.HPP", "x.inl", "notes.txt", "Build/keep.cc", "build/skip.c",
                           ".git/skip.c", "lvgl/src/skip.c", "node_modules/skip.c", "ui/screens/home.cpp", ".c"})
    temp.write(name, "int x;\n");
  SourceWalk walk;
  ASSERT_TRUE(migrate_collect_sources(temp.root(), walk).has_value());
  // The order is by byte value, which puts the capital B of Build before the lower-case a.H.
  EXPECT_EQ(relative_names(walk), (std::vector<std::string>{"Build/keep.cc", "a.H", "b.c", "ui/screens/home.cpp",
                                                            "z.HPP"}));
}

TEST(MigrateCollectSources, FollowsDirectoryLinksButWalksEachDirectoryOnce) {
  const kav::testing::TempDir temp;
  temp.write("app/main.c", "int x;\n");
  temp.write("shared/util.c", "int y;\n");
  fs::create_directory_symlink(temp.root() / "app", temp / "app/loop");          // a loop back to the top
  fs::create_directory_symlink(temp.root() / "shared", temp / "app/shared_a");
  fs::create_directory_symlink(temp.root() / "shared", temp / "app/shared_b");  // the same folder again
  fs::create_symlink(temp / "nowhere.c", temp / "app/broken.c");
  SourceWalk walk;
  // Starting at app means the loop link leads to a folder already entered, so nothing appears
  // below loop. shared_a sorts before shared_b and claims the shared folder, so util.c is listed
  // once, under the first link's name.
  ASSERT_TRUE(migrate_collect_sources(temp / "app", walk).has_value());
  // A dangling link is collected like any other name and then fails to read.
  EXPECT_EQ(relative_names(walk), (std::vector<std::string>{"broken.c", "main.c", "shared_a/util.c"}));
}

TEST(MigrateCollectSources, TakesASingleFileWhateverItsNameAndRefusesNothing) {
  const kav::testing::TempDir temp;
  const fs::path notes = temp.write("notes.txt", "lv_label_create(x);\n");
  SourceWalk walk;
  ASSERT_TRUE(migrate_collect_sources(notes, walk).has_value());
  ASSERT_EQ(walk.files.size(), 1u);
  // The input is itself the file, so there is no path below it to record. The extension filter
  // applies only when walking a folder, which is why notes.txt is accepted.
  EXPECT_TRUE(walk.files[0].relative.empty());
  SourceWalk none;
  const auto missing = migrate_collect_sources(temp / "absent", none);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "input path does not exist: " + (temp / "absent").string());
}

// A small LVGL screen: an object created with a NULL parent is a screen, and the label is its
// child. Sources holding this text are the ones expected to yield a scene.
constexpr std::string_view kScreenSource =
    "lv_obj_t *scr = lv_obj_create(NULL);\n"
    "lv_obj_t *title = lv_label_create(scr);\n"
    "lv_label_set_text(title, \"Hi\");\n";

TEST(RunMigrateScan, WritesUniqueSkeletonScenesAndTheManifestOutsideTheTree) {
  const kav::testing::TempDir temp;
  temp.write("app/main.c", kScreenSource);
  temp.write("app/sub/main.c", kScreenSource);
  temp.write("app/home-screen.c", kScreenSource);
  temp.write("app/plain.c", "int helper(void) { return 1; }\n");
  // These two bytes are not valid UTF-8. The run must still succeed and count the file among the
  // five scanned, though not among the three LVGL files.
  temp.write("app/bad.c", "\xff\xfe");
  MigrateScanRequest request;
  request.input = temp / "app";
  request.emit_skeleton = temp / "out/scenes";
  request.format = "json";
  const auto report = run_migrate_scan(request, kCommit);
  ASSERT_TRUE(report.has_value()) << report.error().message;
  // Scene names come from the file stem, with the hyphen of home-screen turned into an underscore.
  // Both main.c files would claim main.json, so the second becomes main_1.json.
  for (const char* name : {"home_screen.json", "main.json", "main_1.json", "migration_manifest.json"})
    EXPECT_TRUE(fs::is_regular_file(temp / "out/scenes" / name)) << name;
  EXPECT_FALSE(fs::exists(temp / "out/scenes/plain.json"));
  // With the json format and no output path, the returned report and the manifest on disk are the
  // same text.
  EXPECT_EQ(read_scan_file(temp / "out/scenes/migration_manifest.json"), *report);
  EXPECT_NE(report->find("\"files_scanned\": 5,\n  \"lvgl_files\": 3,"), std::string::npos) << *report;
  EXPECT_NE(report->find("\"emitted_scenes\": [\n    \"" + (temp / "out/scenes/home_screen.json").string()),
            std::string::npos);
  EXPECT_NE(read_scan_file(temp / "out/scenes/main.json").find("\"screen\": \"main\""), std::string::npos);
}

TEST(RunMigrateScan, WritesSkeletonsInsideTheTreeAndNeverScansThem) {
  struct Case {
    std::string name;
    std::string skeleton;  ///< as given, below the temporary folder
    std::string folder;    ///< where the scenes land
  };
  const Case cases[] = {
      {"a folder beside the sources", "app/kav_scenes", "app/kav_scenes"},
      {"a folder reached through a link", "elsewhere/kav", "app/ui/kav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case keeps the stray source of one case out of the count of the
    // next, whose skeleton folder is a different one.
    const kav::testing::TempDir temp;
    temp.write("app/ui/main.c", kScreenSource);
    fs::create_directory_symlink(temp / "app/ui", temp / "elsewhere");
    MigrateScanRequest request;
    request.input = temp / "app";
    request.emit_skeleton = temp / c.skeleton;
    request.format = "json";
    // Twice: the second run finds the first one's folder, with a source someone put there,
    // and leaves it out of the walk.
    for (int run = 0; run < 2; ++run) {
      const auto report = run_migrate_scan(request, kCommit);
      ASSERT_TRUE(report.has_value()) << report.error().message;
      // Only app/ui/main.c counts. On the second run stray.c lies in the skeleton folder, and
      // walking that folder would raise the count to 2.
      EXPECT_NE(report->find("\"files_scanned\": 1,"), std::string::npos) << *report;
      EXPECT_NE(read_scan_file(temp / c.folder / "main.json").find("\"screen\": \"main\""), std::string::npos);
      temp.write(c.folder + "/stray.c", kScreenSource);
    }
  }

  const kav::testing::TempDir temp;
  temp.write("app/main.c", kScreenSource);
  MigrateScanRequest request;
  request.input = temp / "app";
  // The trailing dot spells the scanned folder differently, so comparing the path text would not
  // catch it. The message keeps the spelling that was given.
  request.emit_skeleton = temp / "app/.";
  const auto itself = run_migrate_scan(request, kCommit);
  ASSERT_FALSE(itself.has_value());
  EXPECT_EQ(itself.error().message, "skeleton directory " + (temp / "app/.").string() +
                                        " is the scanned directory itself; choose a folder inside it, such as " +
                                        (temp / "app/./kav_scenes").string());
}

TEST(RunMigrateScan, RefusesToWriteOverASource) {
  const kav::testing::TempDir temp;
  const fs::path source = temp.write("app/ui/main.c", kScreenSource);
  temp.write("app/build/gen.c", "int generated;\n");
  fs::create_directory_symlink(temp / "app/ui", temp / "elsewhere");
  struct Case {
    std::optional<fs::path> skeleton;
    std::optional<fs::path> output;
    std::string want;
  };
  const Case cases[] = {
      {std::nullopt, temp / "elsewhere/main.c",
       "output " + (temp / "elsewhere/main.c").string() + " is the input " + source.string() +
           "; choose another output path"},
      // The report where the manifest goes.
      {temp / "out", temp / "out/migration_manifest.json",
       "outputs " + (temp / "out/migration_manifest.json").string() + " and " +
           (temp / "out/migration_manifest.json").string() + " are the same file; choose another output path"},
      // A source in a folder the walk skips is still the project's.
      {std::nullopt, temp / "app/build/gen.c",
       "refusing to overwrite the scanned source file " + (temp / "app/build/gen.c").string()},
  };
  for (const Case& c : cases) {
    MigrateScanRequest request;
    request.input = temp / "app";
    request.emit_skeleton = c.skeleton;
    request.output = c.output;
    const auto report = run_migrate_scan(request, kCommit);
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().message, c.want);
  }
  EXPECT_EQ(read_scan_file(source), kScreenSource);
  // The second case asked for scenes in this folder, so its absence shows that the refusal comes
  // before any output is written.
  EXPECT_FALSE(fs::exists(temp / "out"));

  // A single input file is the whole tree: no plan may write over it, not even a scene.
  const fs::path single = temp.write("one/screen.json", kScreenSource);
  // The scene for screen.json would also be named screen.json, and with the skeleton folder set to
  // one it lands exactly on the input.
  MigrateScanRequest request;
  request.input = single;
  request.emit_skeleton = temp / "one";
  const auto report = run_migrate_scan(request, kCommit);
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().message,
            "output " + single.string() + " is the input " + single.string() + "; choose another output path");
  EXPECT_EQ(read_scan_file(single), kScreenSource);
}

TEST(RunMigrateScan, ReportsOnlyToTheOutputFileWhenOneIsGiven) {
  const kav::testing::TempDir temp;
  temp.write("app/main.c", kScreenSource);
  MigrateScanRequest request;
  request.input = temp / "app";
  // Neither reports nor deep exists beforehand, so the run has to create the missing parent
  // folders.
  request.output = temp / "reports/deep/scan.md";
  request.format = "markdown";
  const auto report = run_migrate_scan(request, kCommit);
  ASSERT_TRUE(report.has_value()) << report.error().message;
  EXPECT_EQ(*report, "");
  EXPECT_TRUE(read_scan_file(temp / "reports/deep/scan.md").starts_with("# MUB-KAV Migration Report: `"));
  // A report beside the sources is the user's choice; only source files are protected.
  request.output = temp / "app/migration.md";
  ASSERT_TRUE(run_migrate_scan(request, kCommit).has_value());
  EXPECT_TRUE(fs::is_regular_file(temp / "app/migration.md"));

  request.input = temp / "empty";
  // The folder must exist but be empty; otherwise the run would fail on a missing input path
  // instead of on finding no sources.
  fs::create_directory(request.input);
  const auto nothing = run_migrate_scan(request, kCommit);
  ASSERT_FALSE(nothing.has_value());
  EXPECT_EQ(nothing.error().message, "no C/C++ source files found under " + (temp / "empty").string());
}

}  // namespace
}  // namespace kav
