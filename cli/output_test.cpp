/*
 * Runs the output helpers against real files in temporary folders and a captured standard error.
 * It covers the JSON form of paths, writing into missing folders, the refusal of outputs that fall
 * on inputs or on each other, and the status of a run whose diagnostics are printed. Messages
 * about clashing paths are compared whole, spelling included.
 */
#include "cli/output.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/filesystem/dependency_record.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/support/test_support.h"

namespace kav::cli {
namespace {

TEST(PathToJsonText, ValidUtf8BecomesAStringAndInvalidIsRefused) {
  auto ok = path_to_json_text("scenes/h\xC3\xA9.json");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, nlohmann::json("scenes/h\xC3\xA9.json"));
  auto bad = path_to_json_text("scenes/\xFF.json");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "path contains invalid UTF-8 characters");
}

TEST(WriteOutput, CreatesMissingParentsAndWritesTheBytesUnchanged) {
  const kav::testing::TempDir dir;
  const std::filesystem::path report = dir / "a/b/c/report.json";
  // The byte 0xFF and the missing final line feed show that the bytes are neither re-encoded nor
  // completed.
  ASSERT_TRUE(write_output(report, "{}\n\xFF").has_value());
  std::ifstream in(report, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{}\n\xFF");

  // A parent that is a regular file cannot become a directory.
  auto refused = write_output(report / "inner.json", "x");
  ASSERT_FALSE(refused.has_value());
  // Only the marker of a system error is looked for, as its number and wording can differ between
  // platforms.
  EXPECT_NE(refused.error().message.find(" (os error "), std::string::npos) << refused.error().message;
  EXPECT_TRUE(refused.error().causes.empty());
}

TEST(CheckOutputApart, CountsTheRecordedReadsAfterTheNamedInputs) {
  const kav::testing::TempDir dir;
  const std::filesystem::path scene = dir / "s.json";
  const std::filesystem::path picture = dir / "img/pic.png";
  std::ofstream(scene) << "{}";
  std::filesystem::create_directories(picture.parent_path());
  std::ofstream(picture) << "png";
  // Spelt with ./ so that it differs from scene as text yet names the same file; the spelling
  // shows up in a message below.
  const std::vector<std::filesystem::path> named{dir / "./s.json"};
  // Without a record only the named inputs count; standard output is never refused.
  EXPECT_TRUE(check_output_apart(FileReads(), picture, named).has_value());
  EXPECT_TRUE(check_output_apart(FileReads(), std::nullopt, named).has_value());

  // The picture is recorded but not named, while the scene is both, which gives one case for each
  // source of inputs.
  const FileReads reads = FileReads().recorded();
  dependency_record(reads, picture, FileFingerprint{3, 1});
  dependency_record(reads, scene, FileFingerprint{2, 1});
  const std::string tail = "; choose another output path";
  // The output takes a detour through .., so comparing text would miss the clash; the message
  // keeps the output as typed and the input as recorded.
  auto refused = check_output_apart(reads, dir / "img/../img/pic.png", named);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message,
            "output " + (dir / "img/../img/pic.png").string() + " is the input " + picture.string() + tail);
  EXPECT_TRUE(refused.error().causes.empty());
  // A file both named and recorded is named as the command line spelt it.
  refused = check_output_apart(reads, scene, named);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message,
            "output " + scene.string() + " is the input " + (dir / "./s.json").string() + tail);
  // Neither file exists, nor does their folder, so the clash has to be found from the paths alone.
  const std::vector<std::filesystem::path> targets{dir / "out/a.S", dir / "out/./a.S"};
  refused = check_targets_apart(reads, targets, named);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message,
            "outputs " + targets[0].string() + " and " + targets[1].string() + " are the same file" + tail);
  // With the same reads and inputs an unrelated output passes, so the refusals above come from the
  // clashes and not from recording as such.
  EXPECT_TRUE(check_output_apart(reads, dir / "out/report.json", named).has_value());
}

TEST(ExitWithDiagnostics, PrintsThePrettyArrayAndEndsTheRunWithStatusTwo) {
  Diagnostic d;
  d.code = "KAVC-RS-PIXEL-FORMAT";
  d.message = "unknown pixel format";
  d.severity = Severity::Error;
  ::testing::internal::CaptureStderr();
  const CommandResult told = exit_with_diagnostics({d});
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // The two-space indent and the place of code before message are both part of what is checked.
  EXPECT_TRUE(printed.starts_with("[\n  {\n    \"code\": \"KAVC-RS-PIXEL-FORMAT\",\n"
                                  "    \"message\": \"unknown pixel format\""))
      << printed;
  EXPECT_TRUE(printed.ends_with("]\n")) << printed;
  // Told already: the run ends with status 2 and prints no "Error:" report of it.
  ASSERT_FALSE(told.has_value());
  EXPECT_EQ(told.error().told_status, 2);
  // Wrapping the failure in a further message must keep the status, or adding context would make
  // an already printed failure look untold.
  EXPECT_EQ(command_error("context", told.error()).error().told_status, 2);
}

}  // namespace
}  // namespace kav::cli
