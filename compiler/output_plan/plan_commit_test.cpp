#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// What a commit cannot write comes back with the step, the system's kind and its number.
TEST(CommitFiles, FailuresCarryTheStepAndTheSystemsKindAndNumber) {
  const testing::TempDir dir;
  dir.write("file.txt", "x");
  struct Case {
    std::string name;
    fs::path path;
    bool makes_folder;
    AtomicCommitFailure::Step step;
    ErrorKind kind;
  };
  const Case cases[] = {
      {"onto a folder", dir.root(), true, AtomicCommitFailure::Step::InTheWay, ErrorKind::InvalidInput},
      {"into a missing folder it may not make", dir / "nope/x.h", false, AtomicCommitFailure::Step::Write,
       ErrorKind::NotFound},
      {"below a file", dir / "file.txt/x", false, AtomicCommitFailure::Step::Write, ErrorKind::Io},
      {"a folder below a file", dir / "file.txt/x/y", true, AtomicCommitFailure::Step::Directory, ErrorKind::Io},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlannedFile file{c.path, bytes_of_text("x")};
    file.makes_folder = c.makes_folder;
    auto failed = commit_files(std::span(&file, 1));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().step, c.step);
    EXPECT_EQ(failed.error().path, c.path);
    EXPECT_EQ(failed.error().error.kind, c.kind);
    if (c.step != AtomicCommitFailure::Step::InTheWay) {
      EXPECT_NE(failed.error().error.os_error, 0);
      EXPECT_TRUE(failed.error().error.message.ends_with(" (os error " +
                                                          std::to_string(failed.error().error.os_error) + ")"))
          << failed.error().error.message;
    }
  }
  const PlannedFile unnamed{"", bytes_of_text("x")};
  EXPECT_EQ(commit_files(std::span(&unnamed, 1)).error().error,
            (Error{ErrorKind::InvalidInput, "output needs a filename", 0}));
}

// No path rule applies on the disk: a name need not be UTF-8, and a file is replaced whole.
TEST(CommitFiles, WritesAnyNameAndReplacesAFileWhole) {
  const testing::TempDir dir;
  const fs::path odd = dir / "bad\xFF name.json";
  PlannedFile file{odd, bytes_of_text("hello")};
  ASSERT_TRUE(commit_files(std::span(&file, 1)).has_value());
  file.bytes = bytes_of_text("hi");
  ASSERT_TRUE(commit_files(std::span(&file, 1)).has_value());
  EXPECT_EQ(file_text(odd), "hi");
}

// Commits `path` part-way in a child process: a file size limit stands in for a full disk.
// Returns what the child saw: 0 for the expected error.
int commit_under_size_limit(const fs::path& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    const PlannedFile file{path, ByteBuffer(64, 'x')};
    auto written = commit_files(std::span(&file, 1));
    if (written) ::_exit(1);
    ::_exit(written.error().error.kind == ErrorKind::Io && written.error().error.os_error == EFBIG ? 0 : 2);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A file on the disk is replaced whole or not at all: a commit that fails part-way leaves a new
// file unmade and an old one as it was, through a link too (the link stays a link).
TEST(CommitFiles, AFailedWriteLeavesNoHalfWrittenFile) {
  const testing::TempDir dir;
  const fs::path fresh = dir / "fresh.h";
  EXPECT_EQ(commit_under_size_limit(fresh), 0);
  EXPECT_FALSE(fs::exists(fresh));

  const fs::path old = dir.write("old.h", "old content");
  EXPECT_EQ(commit_under_size_limit(old), 0);
  EXPECT_EQ(file_text(old), "old content");

  const fs::path target = dir.write("target.h", "old content");
  fs::create_symlink(target, dir / "link.h");
  EXPECT_EQ(commit_under_size_limit(dir / "link.h"), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "link.h"));
  EXPECT_EQ(file_text(target), "old content");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.root())) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"link.h", "old.h", "target.h"}));
}

// ---- The dependency file ------------------------------------------------------------------

/// The dependency file planned and committed as a build writes it.
std::expected<void, PlanFailure> commit_dependency_file(DependencyFile depfile) {
  auto planned = plan_dependency_file(depfile);
  if (!planned) return std::unexpected(std::move(planned.error()));
  if (auto committed = commit_files(std::span(&*planned, 1)); !committed)
    return std::unexpected(plan_commit_failure(committed.error()));
  return {};
}

TEST(DependencyFileCommit, WrittenWithItsFolderAsOneSortedRule) {
  const testing::TempDir dir;
  const fs::path target = dir / "out/app.kavb";
  ASSERT_TRUE(commit_dependency_file({dir / "deps/app.d", target, {"b.png", "a.png", "b.png", "dir\\b.png"}}));
  EXPECT_EQ(file_text(dir / "deps/app.d"), target.string() + ": a.png b.png dir/b.png\n");
}

TEST(DependencyFileCommit, AnUnwritablePlaceIsToldAndARefusedPathWritesNothing) {
  const testing::TempDir dir;
  dir.write("blocker", "a file where a folder should be");
  auto blocked = commit_dependency_file({dir / "blocker/app.d", "app.kavb", {}});
  ASSERT_FALSE(blocked.has_value());
  EXPECT_TRUE(blocked.error().message.starts_with("failed to create directory ")) << blocked.error().message;

  const fs::path old = dir.write("app.d", "old\n");
  auto refused = commit_dependency_file({old, "app.kavb", {"a.png", "bad\nname.png"}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "failed to write " + old.string());
  EXPECT_EQ(refused.error().causes, (std::vector<std::string>{
                                        "cannot represent path \"bad\\nname.png\" in a depfile: NUL and line "
                                        "breaks are not supported"}));
  EXPECT_EQ(file_text(old), "old\n");
  EXPECT_FALSE(commit_dependency_file({dir / "new.d", "out\nx", {}}).has_value());
  EXPECT_FALSE(fs::exists(dir / "new.d"));
}

// A real ninja reads the file: touching any listed input, awkward names included, reruns the
// rule; an untouched build is up to date (a name ninja misread would be a missing file and
// keep the output dirty).
TEST(DependencyFileCommit, NinjaRebuildsWhenAnInputChanges) {
  if (std::system("ninja --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ninja is not installed";
  const testing::TempDir dir;
  const std::vector<std::string> inputs{"plain.json", "with space.png", "hash#1.png", "dollar$.png", "sub/caf\xC3\xA9.png"};
  for (const std::string& input : inputs) dir.write(input, "x");
  // The rule stands in for the compiler: it writes the output and the dependency file the
  // build planned for it.
  ASSERT_TRUE(commit_dependency_file({dir / "app.d.next", "app.kavb", inputs}));
  dir.write("make_out.sh", "printf 'run\\n' >> runs.log\nprintf out > app.kavb\ncp app.d.next app.d\n");
  dir.write("build.ninja", "rule compile\n  command = sh make_out.sh\n  depfile = app.d\n  deps = gcc\n"
                           "build app.kavb: compile\n");
  const std::string ninja = "cd '" + dir.root().string() + "' && ninja > ninja.log 2>&1";
  const auto runs = [&] {
    std::ifstream in(dir / "runs.log");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  };
  ASSERT_EQ(std::system(ninja.c_str()), 0) << file_text(dir / "ninja.log");
  EXPECT_EQ(runs(), 1);
  ASSERT_EQ(std::system(ninja.c_str()), 0);
  EXPECT_EQ(runs(), 1) << file_text(dir / "ninja.log");
  int expected = 1;
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    // Input newer than the output, both in the past: the rerun's output is newer again.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(dir / "app.kavb", now - std::chrono::seconds(10));
    fs::last_write_time(dir / input, now - std::chrono::seconds(5));
    ASSERT_EQ(std::system(ninja.c_str()), 0) << file_text(dir / "ninja.log");
    EXPECT_EQ(runs(), ++expected);
    ASSERT_EQ(std::system(ninja.c_str()), 0);
    EXPECT_EQ(runs(), expected) << file_text(dir / "ninja.log");
  }
}

}  // namespace
}  // namespace kav
