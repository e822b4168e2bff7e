#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/atomic_write.h"
#include "compiler/support/path.h"
#include "compiler/support/test_support.h"
#include "compiler/tools/tools.h"

namespace kav {
namespace {

namespace fs = std::filesystem;

Diagnostic repairable(std::string code, SourceRange range, std::string replacement, std::string path = "$.x") {
  Diagnostic d;
  d.code = std::move(code);
  d.file = "s.json";
  d.path = std::move(path);
  d.range = range;
  d.suggestions.push_back(Suggestion{"Use " + replacement, replacement});
  return d;
}

TEST(SceneRepair, TextPositionOffsets) {
  struct Case {
    std::uint32_t line;
    std::uint32_t character;
    std::optional<std::size_t> offset;
  };
  // "é" is two bytes and one character; "\r" counts as a character of its line.
  const std::string text = "ab\n\xC3\xA9x\r\nlast";
  const Case cases[] = {{0, 0, 0},  {0, 2, 2},  {0, 3, std::nullopt}, {1, 1, 5}, {1, 3, 7},
                        {1, 4, std::nullopt}, {2, 4, 12}, {3, 0, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.character));
    EXPECT_EQ(text_position_offset(text, c.line, c.character), c.offset);
  }
}

TEST(SceneRepair, OneReplacementOverAKnownRangeMakesAnEdit) {
  const std::string text = R"({"x":"yes"})";
  EXPECT_EQ(fix_edit_from_diagnostic(text, repairable("KAVC-RS-SCHEMA-FIELD", {{0, 5}, {0, 10}}, "true")),
            (FixEdit{"true", 5, 10, "$.x: Use true"}));
  Diagnostic two = repairable("KAVC-RS-SCHEMA-FIELD", {{0, 5}, {0, 10}}, "true");
  two.suggestions.push_back(Suggestion{"Use false", "false"});
  EXPECT_EQ(fix_edit_from_diagnostic(text, two), std::nullopt);
  Diagnostic backwards = repairable("KAVC-RS-SCHEMA-FIELD", {{0, 9}, {0, 5}}, "true");
  EXPECT_EQ(fix_edit_from_diagnostic(text, backwards), std::nullopt);
}

// Every finding of the file with one replacement is a repair, whatever its code; one that
// overlaps a repair made first, or after which the file would not be JSON, is left with why,
// and the others are still made.
TEST(SceneRepair, OverlappingAndBreakingEditsAreLeftWithWhy) {
  const std::string text = R"({"x":"yes","y":"no","titel":1})";
  Diagnostic two = repairable("KAVC-RS-SCHEMA-FIELD", {{0, 15}, {0, 19}}, "false", "$.y");
  two.suggestions.push_back(Suggestion{"Use 0", "0"});
  Diagnostic placeless = repairable("KAVC-RS-SCHEMA-FIELD", {{0, 0}, {0, 1}}, "1", "$.w");
  placeless.range.reset();
  const std::vector<Diagnostic> found{
      repairable("KAVC-RS-SCHEMA-FIELD", {{0, 15}, {0, 19}}, "false", "$.y"),
      repairable("KAVC-RS-SCHEMA-FIELD", {{0, 5}, {0, 10}}, "true", "$.x"),
      repairable("KAVC-RS-SCHEMA-FIELD", {{0, 6}, {0, 9}}, "1", "$.x"),
      repairable("KAVC-RS-COMPONENTS", {{0, 21}, {0, 26}}, "title", "$.titel"),
      repairable("KAVC-RS-PARENT-RANGE", {{0, 1}, {0, 2}}, "\"p\": -1", "$.x"),
      repairable("KAVC-RS-SCHEMA-FIELD", {{0, 0}, {0, 99}}, "1", "$.v"),
      two,
      placeless};
  const PlannedFixes fixes = plan_scene_fixes(text, "s.json", found);
  EXPECT_EQ(fixes.text, R"({"x":true,"y":false,"title":1})");
  EXPECT_EQ(fixes.descriptions, (std::vector<std::string>{"$.x: Use true", "$.y: Use false", "$.titel: Use title"}));
  EXPECT_EQ(fixes.left, (std::vector<LeftFix>{
                            {5, "$.v: Use 1", "its place is not in the file as it stands"},
                            {7, "$.w: Use 1", "it names no place in the file"},
                            {4, "$.x: Use \"p\": -1", "the file would no longer be JSON"},
                            {2, "$.x: Use 1", "it overlaps the repair $.x: Use true, made first"},
                        }));
  EXPECT_TRUE(plan_scene_fixes(text, "other.json", found).descriptions.empty());

  const std::vector<Diagnostic> breaking{repairable("KAVC-RS-SCHEMA-FIELD", {{0, 5}, {0, 10}}, "tru", "$.x")};
  const PlannedFixes refused = plan_scene_fixes(text, "s.json", breaking);
  EXPECT_EQ(refused.text, text);
  EXPECT_TRUE(refused.descriptions.empty());
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

/// The build's writer as the repairs meet it: the one atomic writer, replacing only the text read.
const SceneFixWrite kWrite = [](const fs::path& target, std::string_view expected, std::string_view text) {
  return write_file_atomic(target, text_bytes(text), AtomicWriteOptions{.mode = std::nullopt, .replaces = text_bytes(expected)});
};
const FileReads kReads;
const SceneFixFiles kThrough{kReads, kWrite};

const std::string kRed = R"({"x":"red"})";
const std::string kFixed = R"({"x":"#FF0000"})";

// The repaired text replaces the scene's and the scene keeps its permissions, whatever the
// umask, with nothing left beside it.
TEST(SceneRepairFile, ReplacesTheSceneKeepingItsMode) {
  const testing::TempDir dir;
  const mode_t saved = ::umask(0077);
  for (const mode_t mode : {0644, 0660, 0600, 0755}) {
    SCOPED_TRACE(mode);
    const fs::path scene = dir.write("s" + std::to_string(mode) + ".json", kRed);
    ASSERT_EQ(::chmod(scene.c_str(), mode), 0);
    ASSERT_TRUE(replace_scene_file(FileReads(), scene, kRed, kFixed, kWrite).has_value());
    EXPECT_EQ(file_text(scene), kFixed);
    EXPECT_EQ(mode_of(scene), mode);
  }
  ::umask(saved);
  EXPECT_EQ(names_in(dir.root()), (std::set<std::string>{"s384.json", "s420.json", "s432.json", "s493.json"}));
}

// A scene named through a link, one with another hard link, one without write permission, a
// folder or one another program changed since it was read keeps what it holds, and nothing is
// left beside it.
TEST(SceneRepairFile, RefusesWhatItMustNotReplace) {
  const testing::TempDir dir;
  const fs::path real = dir.write("real.json", kRed);
  fs::create_symlink("real.json", dir / "link.json");
  const fs::path locked = dir.write("locked.json", kRed);
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  fs::create_directory(dir / "folder.json");
  const fs::path edited = dir.write("edited.json", R"({"x":"blue"})");
  const fs::path shared = dir.write("shared.json", kRed);
  fs::create_hard_link(shared, dir / "twin.json");
  struct Case {
    fs::path path;
    std::string message;
  };
  const Case cases[] = {
      {dir / "link.json", display_path(dir / "link.json") + ": scene is not a writable regular file"},
      {locked, display_path(locked) + ": scene is not a writable regular file"},
      {dir / "folder.json", display_path(dir / "folder.json") + ": scene is not a writable regular file"},
      {edited, display_path(edited) + ": scene changed while applying fixes"},
      {dir / "twin.json",
       display_path(dir / "twin.json") + ": scene has 2 hard links, and a repair replaces the file, which would split them"},
      {dir / "gone.json", display_path(dir / "gone.json") + ": " + error_from_errno(ENOENT).message},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.native());
    const auto replaced = replace_scene_file(FileReads(), c.path, kRed, kFixed, kWrite);
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error().message, c.message);
  }
  EXPECT_EQ(file_text(real), kRed);
  EXPECT_EQ(file_text(locked), kRed);
  EXPECT_EQ(file_text(edited), R"({"x":"blue"})");
  EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
  EXPECT_EQ(mode_of(locked), 0444u);
  EXPECT_EQ(file_text(dir / "twin.json"), kRed);
  EXPECT_EQ(fs::hard_link_count(shared), 2u);
  EXPECT_EQ(names_in(dir.root()), (std::set<std::string>{"edited.json", "folder.json", "link.json", "locked.json",
                                                         "real.json", "shared.json", "twin.json"}));
}

/// A repairable finding of "s.json" whose replacement is the JSON text `to` over `"x"`'s value.
Diagnostic colour_finding(const fs::path& scene, const std::string& text, const std::string& to) {
  const std::size_t start = text.find(':') + 1;
  const std::size_t end = text.rfind('}');
  Diagnostic d;
  d.code = "KAVC-RS-SCHEMA-FIELD";
  d.file = display_path(scene);
  d.path = "$.x";
  d.range = SourceRange{{0, static_cast<std::uint32_t>(start)}, {0, static_cast<std::uint32_t>(end)}};
  d.suggestions.push_back(Suggestion{"Use " + to, to});
  return d;
}

// Each pass repairs what the last check found and checks again; a chain of repairs that keeps
// finding more stops after the eighth pass, whose check is the answer.
TEST(SceneRepairPasses, RepairUntilTheCheckIsQuietOrEightPasses) {
  const testing::TempDir dir;
  const fs::path scene = dir.write("s.json", R"({"x":0})");
  std::vector<std::string> told;
  const SceneFixReport report = [&](std::string_view file, std::string_view description) {
    told.push_back(std::string(file) + " " + std::string(description));
  };
  int checks = 0;
  const int quiet_after = 3;
  const SceneFixCheck counting = [&]() -> ToolResult<std::vector<Diagnostic>> {
    ++checks;
    const std::string text = file_text(scene);
    if (checks > quiet_after) return std::vector<Diagnostic>{};
    return std::vector<Diagnostic>{colour_finding(scene, text, std::to_string(checks))};
  };
  const std::vector<fs::path> scenes{scene};
  auto quiet = run_scene_fix_passes(kThrough, scenes, counting, report);
  ASSERT_TRUE(quiet.has_value());
  EXPECT_TRUE(quiet->empty());
  EXPECT_EQ(checks, quiet_after + 1);
  EXPECT_EQ(file_text(scene), R"({"x":3})");
  const std::string shown = display_path(scene);
  EXPECT_EQ(told, (std::vector<std::string>{shown + " $.x: Use 1", shown + " $.x: Use 2", shown + " $.x: Use 3"}));

  checks = 0;
  told.clear();
  const SceneFixCheck endless = [&]() -> ToolResult<std::vector<Diagnostic>> {
    ++checks;
    return std::vector<Diagnostic>{colour_finding(scene, file_text(scene), std::to_string(100 + checks))};
  };
  std::vector<std::string> left;
  const SceneFixLeft report_left = [&](std::string_view file, std::string_view description, std::string_view reason) {
    left.push_back(std::string(file) + " " + std::string(description) + ": " + std::string(reason));
  };
  auto stopped = run_scene_fix_passes(kThrough, scenes, endless, report, report_left);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(checks, 9);  // the first check and one after each of eight passes
  EXPECT_EQ(told.size(), 8u);
  EXPECT_EQ(left, (std::vector<std::string>{shown + " $.x: Use 109: it was still found after 8 passes"}));
  EXPECT_EQ(file_text(scene), R"({"x":108})");
  ASSERT_EQ(stopped->size(), 1u);
  EXPECT_EQ(stopped->front().suggestions.front().title, "Use 109");

  // A check that fails ends the passes with its own failure; a scene that cannot be replaced
  // with the repairs' message.
  const SceneFixCheck failing = [] { return ToolResult<std::vector<Diagnostic>>(std::unexpected(ToolError{"no context", {"why"}})); };
  auto failed = run_scene_fix_passes(kThrough, scenes, failing, report);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), (ToolError{"no context", {"why"}}));
  ASSERT_EQ(::chmod(scene.c_str(), 0444), 0);
  auto locked = run_scene_fix_passes(kThrough, scenes, endless, report);
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(locked.error().message, shown + ": cannot apply fixes safely: " + shown + ": scene is not a writable regular file");
  // With no scene the check runs once and is the answer.
  checks = 0;
  auto none = run_scene_fix_passes(kThrough, {}, endless, report);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(checks, 1);
}

// The passes repair every file they are given (a scene and a component file here) and, when
// they end, tell each repair the last check still offers and why it was left, and each finding
// whose offers are the author's to choose among.
TEST(SceneRepairPasses, RepairEveryFileGivenAndTellWhatIsLeft) {
  const testing::TempDir dir;
  const fs::path scene = dir.write("s.json", kRed);
  const fs::path component = dir.write("components/c.json", kRed);
  const std::vector<fs::path> files = scene_repair_files(FileReads(), std::vector<fs::path>{scene}, dir / "components");
  EXPECT_EQ(files, (std::vector<fs::path>{scene, dir / "components" / "c.json"}));
  const SceneFixCheck check = [&]() -> ToolResult<std::vector<Diagnostic>> {
    std::vector<Diagnostic> found;
    for (const fs::path& file : files)
      if (file_text(file) == kRed) found.push_back(colour_finding(file, kRed, "\"#FF0000\""));
    Diagnostic elsewhere = colour_finding(dir / "other.json", kRed, "1");
    Diagnostic nowhere = colour_finding(scene, kRed, "2");
    nowhere.file.reset();
    // Names equally meant are the author's to choose: offered without a replacement, never written.
    Diagnostic choice = colour_finding(scene, kRed, "3");
    choice.suggestions = {suggestion_hint("Use object `c1_lbl`"), suggestion_hint("Use object `c2_lbl`")};
    choice.no_repair_reason = "it may mean object `c1_lbl` or `c2_lbl` alike; write the one meant";
    found.push_back(elsewhere);
    found.push_back(nowhere);
    found.push_back(choice);
    return found;
  };
  std::vector<std::string> told;
  std::vector<std::string> left;
  auto done = run_scene_fix_passes(
      kThrough, files, check,
      [&](std::string_view file, std::string_view description) {
        told.push_back(std::string(file) + " " + std::string(description));
      },
      [&](std::string_view file, std::string_view description, std::string_view reason) {
        left.push_back(std::string(file) + "|" + std::string(description) + "|" + std::string(reason));
      });
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(file_text(scene), kFixed);
  EXPECT_EQ(file_text(files[1]), kFixed);
  EXPECT_EQ(told, (std::vector<std::string>{display_path(scene) + " $.x: Use \"#FF0000\"",
                                            display_path(files[1]) + " $.x: Use \"#FF0000\""}));
  EXPECT_EQ(left, (std::vector<std::string>{
                      display_path(dir / "other.json") +
                          "|$.x: Use 1|its file is none of the scenes and component files this run repairs",
                      "|$.x: Use 2|it names no file",
                      display_path(scene) + "|$.x|it may mean object `c1_lbl` or `c2_lbl` alike; write the one meant"}));
}

}  // namespace
}  // namespace kav
