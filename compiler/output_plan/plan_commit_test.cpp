#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "compiler/output_plan/output_plan.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ByteBuffer bytes_of_text(std::string_view text) { return ByteBuffer(text.begin(), text.end()); }

// The one writer replaces a file that must still hold what was read only while it does, and
// writes a file whose folder it may not make only where the folder stands; what it refuses is
// named with its place among the files, and nothing of the batch is written.
TEST(CommitFiles, KeepsWhatAFileMustStillHoldAndTheFoldersItMayNotMake) {
  const testing::TempDir dir;
  const fs::path scene = dir.write("scene.json", "old");
  const fs::path other = dir.write("other.json", "kept");

  PlannedFile repaired{scene, bytes_of_text("new")};
  repaired.replaces = bytes_of_text("old");
  ASSERT_TRUE(commit_files(std::span(&repaired, 1)).has_value());
  EXPECT_EQ(file_text(scene), "new");

  // Another program wrote the scene after it was read: it keeps what that program wrote.
  std::vector<PlannedFile> stale{PlannedFile{other, bytes_of_text("fresh")}, PlannedFile{scene, bytes_of_text("newer")}};
  stale[1].replaces = bytes_of_text("old");
  auto changed = commit_files(stale);
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error().index, 1u);
  EXPECT_EQ(changed.error().path, scene);
  EXPECT_EQ(changed.error().step, AtomicCommitFailure::Step::Write);
  EXPECT_EQ(changed.error().error,
            (Error{ErrorKind::InvalidData, "target changed while it was being replaced", 0}));
  EXPECT_EQ(file_text(scene), "new");
  EXPECT_EQ(file_text(other), "kept");

  // A folder that is not there is made for a file that may make it, never for one that may not.
  PlannedFile placed{dir / "made" / "a.txt", bytes_of_text("a")};
  ASSERT_TRUE(commit_files(std::span(&placed, 1)).has_value());
  EXPECT_EQ(file_text(dir / "made" / "a.txt"), "a");
  PlannedFile unplaced{dir / "absent" / "b.txt", bytes_of_text("b")};
  unplaced.makes_folder = false;
  auto missing = commit_files(std::span(&unplaced, 1));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().step, AtomicCommitFailure::Step::Write);
  EXPECT_EQ(missing.error().error.kind, ErrorKind::NotFound);
  EXPECT_FALSE(fs::exists(dir / "absent"));
}

}  // namespace
}  // namespace kav
