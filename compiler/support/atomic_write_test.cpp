#include "compiler/support/atomic_write.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "compiler/support/path.h"
#include "compiler/support/test_support.h"
#include "compiler/support/tracked_temporaries.h"

namespace kav {
namespace {

namespace fs = std::filesystem;
using testing::file_kind_at;

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AtomicWrite : public ::testing::Test {
 protected:
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  // Names in the directory: what a failed write must not leave behind.
  std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }
  testing::TempDir scratch_;
  fs::path dir_ = scratch_.root();
};

// Caps the size of files this process writes, with SIGXFSZ ignored so that
// an oversized write fails with EFBIG; both come back when the guard ends.
class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes) : old_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    capped_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
    rlimit capped = saved_;
    capped.rlim_cur = bytes;
    capped_ = capped_ && ::setrlimit(RLIMIT_FSIZE, &capped) == 0;
  }
  ~FileSizeCap() {
    if (capped_) ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeCap(const FileSizeCap&) = delete;
  FileSizeCap& operator=(const FileSizeCap&) = delete;
  bool capped() const { return capped_; }

 private:
  rlimit saved_{};
  bool capped_ = false;
  void (*old_handler_)(int);
};

/// Writes 100 bytes to `target` under a 16-byte file-size cap, so that the write itself
/// fails part way (EFBIG).
Result<void> write_past_size_cap(const fs::path& target) {
  const FileSizeCap cap(16);
  EXPECT_TRUE(cap.capped());
  return write_file_atomic(target, std::string(100, 'n'));
}

TEST(AtomicTemporaryName, HiddenSiblingWithAllParts) {
  EXPECT_EQ(atomic_temporary_name("app.kavb", 4242, 0, 1700000000123456789u),
            ".app.kavb.4242.0.1700000000123456789.tmp");
  EXPECT_EQ(atomic_temporary_name("bad\xFF", 1, 7, 0), ".bad\xEF\xBF\xBD.1.7.0.tmp");
}

TEST_F(AtomicWrite, CreatesAndReplacesTheTarget) {
  const fs::path target = dir_ / "out.bin";
  ASSERT_TRUE(write_file_atomic(target, "first version").has_value());
  EXPECT_EQ(read_file(target), "first version");
  ASSERT_TRUE(write_file_atomic(target, "second").has_value());
  EXPECT_EQ(read_file(target), "second");
  ASSERT_TRUE(write_file_atomic(target, "second").has_value());  // equal bytes again
  EXPECT_EQ(read_file(target), "second");
  EXPECT_EQ(listing(), std::set<std::string>{"out.bin"});
}

TEST_F(AtomicWrite, WritesExactBytesIncludingEmpty) {
  const std::vector<std::uint8_t> bytes{0x00, 0xFF, 0x0A, 0x0D, 0x80};
  ASSERT_TRUE(write_file_atomic(dir_ / "raw", bytes).has_value());
  EXPECT_EQ(read_file(dir_ / "raw"), std::string("\x00\xFF\x0A\x0D\x80", 5));
  ASSERT_TRUE(write_file_atomic(dir_ / "empty", std::span<const std::uint8_t>{}).has_value());
  EXPECT_TRUE(fs::exists(dir_ / "empty"));
  EXPECT_EQ(fs::file_size(dir_ / "empty"), 0u);
}

TEST_F(AtomicWrite, TargetWithoutFileNameIsRefused) {
  for (const fs::path& target : {fs::path(".."), fs::path(""), fs::path("/"), dir_ / "sub" / ".."}) {
    SCOPED_TRACE(target.native());
    const auto written = write_file_atomic(target, "x");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), (Error{ErrorKind::InvalidInput, "output needs a filename", 0}));
  }
  EXPECT_TRUE(listing().empty());
}

TEST_F(AtomicWrite, MissingDirectoryFailsWithNotFound) {
  const auto written = write_file_atomic(dir_ / "missing" / "out.bin", "x");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), error_from_errno(ENOENT));
  EXPECT_TRUE(listing().empty());
}

TEST_F(AtomicWrite, FailedRenameLeavesNoTemporaryFile) {
  fs::create_directory(dir_ / "taken");
  std::ofstream(dir_ / "taken" / "keep") << "inside";
  const auto written = write_file_atomic(dir_ / "taken", "x");  // a directory cannot be replaced
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, ErrorKind::Io);
  EXPECT_NE(written.error().os_error, 0);
  EXPECT_EQ(listing(), std::set<std::string>{"taken"});
  EXPECT_EQ(read_file(dir_ / "taken" / "keep"), "inside");
}

TEST_F(AtomicWrite, FailedWriteLeavesTargetAndNoTemporaryFile) {
  std::ofstream(dir_ / "out.bin") << "old";
  const auto written = write_past_size_cap(dir_ / "out.bin");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), error_from_errno(EFBIG));
  EXPECT_EQ(read_file(dir_ / "out.bin"), "old");
  EXPECT_EQ(listing(), std::set<std::string>{"out.bin"});
}

TEST_F(AtomicWrite, UnwritableDirectoryFailsBeforeCreatingAnything) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  const auto written = write_file_atomic(dir_ / "out.bin", "x");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), error_from_errno(EACCES));
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_TRUE(listing().empty());
}

TEST_F(AtomicWrite, SameNanosecondStillGivesDistinctTemporaryNames) {
  const auto first = write_file_atomic_at(dir_ / "out.bin", as_bytes("a"), 5);
  const auto second = write_file_atomic_at(dir_ / "out.bin", as_bytes("b"), 5);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->parent_path(), dir_);
  const std::string prefix = ".out.bin." + std::to_string(::getpid()) + ".";
  EXPECT_TRUE(first->filename().native().starts_with(prefix)) << *first;
  EXPECT_TRUE(first->filename().native().ends_with(".5.tmp")) << *first;
  EXPECT_EQ(read_file(dir_ / "out.bin"), "b");
  EXPECT_EQ(listing(), std::set<std::string>{"out.bin"});
}

TEST_F(AtomicWrite, RelativeTargetInCurrentDirectory) {
  const auto written = [&] {
    const testing::WorkingDirectory cwd(dir_);
    return write_file_atomic("plain.txt", "here");
  }();
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(read_file(dir_ / "plain.txt"), "here");
  EXPECT_EQ(listing(), std::set<std::string>{"plain.txt"});
}

TEST_F(AtomicWrite, ABatchWritesEveryFileWithItsBytes) {
  std::vector<std::string> contents;
  std::vector<AtomicFile> files;
  for (int i = 0; i < 40; ++i) contents.push_back(std::string(static_cast<std::size_t>(i * 37), static_cast<char>('a' + i % 26)));
  std::ofstream(dir_ / "f3") << "old";
  for (int i = 0; i < 40; ++i) files.push_back(AtomicFile{dir_ / ("f" + std::to_string(i)), as_bytes(contents[i])});
  ASSERT_TRUE(write_files_atomic(files, 8).has_value());
  std::set<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    expected.insert("f" + std::to_string(i));
    EXPECT_EQ(read_file(dir_ / ("f" + std::to_string(i))), contents[i]) << i;
  }
  EXPECT_EQ(listing(), expected);
}

// A file that cannot be written, whichever step refuses it and however many writers there are,
// stops the batch before any file is replaced: every file keeps its content and no temporary
// is left, and the first such file's error comes back.
TEST_F(AtomicWrite, ABatchThatCannotWriteOneFileReplacesNone) {
  struct Case {
    const char* name;
    fs::path broken;  // relative to the case's directory
    ErrorKind kind;
  };
  const Case cases[] = {
      {"missing directory", fs::path("missing") / "x", ErrorKind::NotFound},
      {"directory in the way", "taken", ErrorKind::Io},
      {"no file name", "sub/..", ErrorKind::InvalidInput},
  };
  for (const unsigned writers : {1u, 3u, 8u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", writers " + std::to_string(writers));
      const fs::path root = dir_ / (std::string(c.name) + std::to_string(writers));
      fs::create_directories(root / "taken" / "inner");
      fs::create_directories(root / "sub");
      for (int i = 0; i < 12; ++i) std::ofstream(root / ("f" + std::to_string(i))) << "old";
      std::vector<AtomicFile> files;
      for (int i = 0; i < 12; ++i) {
        const fs::path target = i == 5 ? root / c.broken : root / ("f" + std::to_string(i));
        files.push_back(AtomicFile{target, as_bytes("new")});
      }
      const auto written = write_files_atomic(files, writers);
      ASSERT_FALSE(written.has_value());
      EXPECT_EQ(written.error().index, 5u);
      EXPECT_EQ(written.error().error.kind, c.kind);
      for (int i = 0; i < 12; ++i) {
        if (i == 5) continue;
        EXPECT_EQ(read_file(root / ("f" + std::to_string(i))), "old") << i;
      }
      std::set<std::string> names;
      for (const auto& entry : fs::directory_iterator(root)) names.insert(entry.path().filename());
      for (const std::string& name : names) EXPECT_FALSE(name.ends_with(".tmp")) << name;
      EXPECT_EQ(names.size(), 14u);  // f0..f11, taken, sub
    }
  }
}

// A commit makes every file's folder before it writes anything, so files land in folders that
// did not exist; each keeps its bytes, and the order does not matter to the folders.
TEST_F(AtomicWrite, ACommitMakesTheFoldersItsFilesGoTo) {
  const std::vector<fs::path> targets{dir_ / "a" / "b" / "one", dir_ / "two", dir_ / "a" / "three"};
  std::vector<std::string> names;
  for (const fs::path& target : targets) names.push_back(target.filename().string());
  std::vector<AtomicFile> files;
  for (std::size_t i = 0; i < targets.size(); ++i) files.push_back(AtomicFile{targets[i], as_bytes(names[i])});
  ASSERT_TRUE(commit_files_atomic(files, 2).has_value());
  for (const fs::path& target : targets) EXPECT_EQ(read_file(target), target.filename().string());
  EXPECT_EQ(listing(), (std::set<std::string>{"a", "two"}));
}

// A folder that cannot be made, or a folder standing where a file goes, is found before any
// file is written: every file keeps what it held, and the failure names the file and the step.
TEST_F(AtomicWrite, ACommitThatCannotPlaceAFileWritesNothing) {
  struct Case {
    const char* name;
    fs::path broken;  // relative to the case's directory
    AtomicCommitFailure::Step step;
    std::string message;  // empty: the operating system's text, left open
  };
  const Case cases[] = {
      {"folder under a file", fs::path("plain") / "x", AtomicCommitFailure::Step::Directory, ""},
      {"folder in the way", "taken", AtomicCommitFailure::Step::InTheWay, "a directory is in the way"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_ / c.name;
    fs::create_directories(root / "taken" / "inner");
    std::ofstream(root / "plain") << "plain";
    for (int i = 0; i < 4; ++i) std::ofstream(root / ("f" + std::to_string(i))) << "old";
    std::vector<AtomicFile> files;
    for (int i = 0; i < 4; ++i) {
      const fs::path target = i == 2 ? root / c.broken : root / ("f" + std::to_string(i));
      files.push_back(AtomicFile{target, as_bytes("new")});
    }
    const auto committed = commit_files_atomic(files, 1);
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error().index, 2u);
    EXPECT_EQ(committed.error().step, c.step);
    if (!c.message.empty()) {
      EXPECT_EQ(committed.error().error.message, c.message);
    }
    for (int i = 0; i < 4; ++i) {
      if (i != 2) {
        EXPECT_EQ(read_file(root / ("f" + std::to_string(i))), "old") << i;
      }
    }
    EXPECT_EQ(read_file(root / "plain"), "plain");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"f0", "f1", "f2", "f3", "plain", "taken"}));
  }
}

// A folder in the way is found before any folder is made: the folder a later file would have
// needed is not made either.
TEST_F(AtomicWrite, ACommitWithAFolderInTheWayMakesNoFolder) {
  fs::create_directories(dir_ / "taken");
  const std::string one = "one";
  const std::string two = "two";
  const std::vector<AtomicFile> files{AtomicFile{dir_ / "taken", as_bytes(one)},
                                      AtomicFile{dir_ / "new" / "two", as_bytes(two)}};
  const auto committed = commit_files_atomic(files, 1);
  ASSERT_FALSE(committed.has_value());
  EXPECT_EQ(committed.error().index, 0u);
  EXPECT_EQ(committed.error().step, AtomicCommitFailure::Step::InTheWay);
  EXPECT_EQ(listing(), (std::set<std::string>{"taken"}));
}

// What the batch writer's pause saw: the temporaries tracked while they wait to be renamed.
std::size_t g_tracked_before_renames = 0;
void count_tracked() { g_tracked_before_renames = tracked_temporary_count(); }

TEST_F(AtomicWrite, EveryTemporaryIsTrackedUntilItIsRenamed) {
  std::vector<AtomicFile> files;
  for (int i = 0; i < 20; ++i) files.push_back(AtomicFile{dir_ / ("f" + std::to_string(i)), as_bytes("new")});
  ASSERT_EQ(tracked_temporary_count(), 0u);
  ASSERT_TRUE(write_files_atomic(files, 4, &count_tracked).has_value());
  EXPECT_EQ(g_tracked_before_renames, 20u);
  EXPECT_EQ(tracked_temporary_count(), 0u);
  // A failed batch forgets its temporaries too.
  files[7].target = dir_ / "missing" / "f7";
  ASSERT_FALSE(write_files_atomic(files, 4, &count_tracked).has_value());
  EXPECT_EQ(tracked_temporary_count(), 0u);
  ASSERT_TRUE(write_file_atomic(dir_ / "one", "x").has_value());
  EXPECT_EQ(tracked_temporary_count(), 0u);
}

// With every slot taken, writes still replace their targets whole and a failed one still
// removes its temporary: only an interrupt would miss it.
TEST_F(AtomicWrite, AFullTableOfTemporariesStillWritesSafely) {
  std::vector<TrackedTemporary> taken;
  taken.reserve(kTrackedTemporarySlots);
  for (std::size_t i = 0; i < kTrackedTemporarySlots; ++i) taken.emplace_back(dir_ / ("held" + std::to_string(i)));
  ASSERT_EQ(tracked_temporary_count(), kTrackedTemporarySlots);
  ASSERT_TRUE(write_file_atomic(dir_ / "out.bin", "complete").has_value());
  EXPECT_EQ(read_file(dir_ / "out.bin"), "complete");
  const std::vector<AtomicFile> files{AtomicFile{dir_ / "a", as_bytes("1")}, AtomicFile{dir_ / "b", as_bytes("2")}};
  ASSERT_TRUE(write_files_atomic(files, 2).has_value());
  const auto failed = write_past_size_cap(dir_ / "out.bin");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), error_from_errno(EFBIG));
  EXPECT_EQ(read_file(dir_ / "out.bin"), "complete");
  EXPECT_EQ(listing(), (std::set<std::string>{"a", "b", "out.bin"}));
  EXPECT_EQ(tracked_temporary_count(), kTrackedTemporarySlots);
}

TEST_F(AtomicWrite, AnAskedModeHoldsWhateverTheUmask) {
  const mode_t saved = ::umask(0077);
  for (const std::uint32_t mode : {0600u, 0640u, 0755u, 0444u}) {
    SCOPED_TRACE(mode);
    const fs::path target = dir_ / ("m" + std::to_string(mode));
    ASSERT_TRUE(write_file_atomic(target, as_bytes("x"), AtomicWriteOptions{mode, std::nullopt}).has_value());
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
  ::umask(saved);
}

// The target is replaced only while it holds the bytes the caller read; anything else,
// longer, shorter, gone or no longer a file, keeps what is there and leaves no temporary.
TEST_F(AtomicWrite, ReplacesOnlyWhileTheTargetHoldsTheExpectedBytes) {
  const std::string expected = "{\"a\":1}";
  struct Case {
    const char* name;
    std::optional<std::string> held;  // none: no file at the target
    bool fifo = false;
  };
  const Case cases[] = {
      {"unchanged", expected},   {"same length", "{\"a\":2}"}, {"longer", expected + "\n"},
      {"shorter", "{}"},         {"empty", ""},                {"gone", std::nullopt},
      {"a fifo", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir_ / c.name;
    if (c.held) std::ofstream(target, std::ios::binary) << *c.held;
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    }
    const auto written = write_file_atomic(target, as_bytes("new"), AtomicWriteOptions{std::nullopt, as_bytes(expected)});
    if (c.held == expected) {
      ASSERT_TRUE(written.has_value()) << written.error().message;
      EXPECT_EQ(read_file(target), "new");
      continue;
    }
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), (Error{ErrorKind::InvalidData, "target changed while it was being replaced", 0}));
    if (c.held) {
      EXPECT_EQ(read_file(target), *c.held);
    }
    EXPECT_EQ(fs::exists(fs::symlink_status(target)), c.held.has_value() || c.fifo);
  }
  for (const std::string& name : listing()) EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

TEST_F(AtomicWrite, AllOrNoneReplacesEveryTargetAndLeavesNothingBeside) {
  std::ofstream(dir_ / "old1") << "before";
  std::ofstream(dir_ / "old2") << "before";
  fs::create_symlink("old2", dir_ / "link");
  const std::vector<AtomicFile> files{AtomicFile{dir_ / "old1", as_bytes("one")}, AtomicFile{dir_ / "fresh", as_bytes("two")},
                                      AtomicFile{dir_ / "link", as_bytes("three")}};
  ASSERT_TRUE(write_files_all_or_none(files, 2).has_value());
  EXPECT_EQ(read_file(dir_ / "old1"), "one");
  EXPECT_EQ(read_file(dir_ / "fresh"), "two");
  // A link is followed: the file it names is replaced, and the link stays a link.
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(read_file(dir_ / "old2"), "three");
  EXPECT_EQ(listing(), (std::set<std::string>{"fresh", "link", "old1", "old2"}));
  EXPECT_EQ(tracked_temporary_count(), 0u);
}

// When one target cannot be replaced, every target replaced before it has its old file back
// (or is gone again when it is new), later targets are untouched and nothing is left beside.
TEST_F(AtomicWrite, AllOrNoneFailurePutsEveryEarlierTargetBack) {
  struct Case {
    const char* name;
    fs::path broken;  // relative to the case's directory
    Error error;
  };
  const Case cases[] = {
      {"directory in the way", "taken", error_from_errno(EISDIR)},
      {"missing directory", fs::path("missing") / "x", error_from_errno(ENOENT)},
      {"no file name", "sub/..", Error{ErrorKind::InvalidInput, "output needs a filename", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_ / c.name;
    fs::create_directories(root / "taken" / "inner");
    fs::create_directories(root / "sub");
    std::set<std::string> before{"sub", "taken"};
    std::vector<AtomicFile> files;
    for (int i = 0; i < 8; ++i) {
      const std::string name = "f" + std::to_string(i);
      if (i % 2 == 0) {
        std::ofstream(root / name) << "old" << i;
        before.insert(name);
      }
      files.push_back(AtomicFile{i == 5 ? root / c.broken : root / name, as_bytes("new")});
    }
    const auto written = write_files_all_or_none(files, 3);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().index, 5u);
    EXPECT_EQ(written.error().error, c.error);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) names.insert(entry.path().filename());
    EXPECT_EQ(names, before);
    for (int i = 0; i < 8; i += 2) EXPECT_EQ(read_file(root / ("f" + std::to_string(i))), "old" + std::to_string(i)) << i;
  }
  EXPECT_EQ(tracked_temporary_count(), 0u);
}

/// A file's inode and change time: whether it was written again.
std::pair<ino_t, std::int64_t> identity_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {info.st_ino, std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// A file asked to stay when unchanged keeps its inode and time when it holds the bytes
// already; one that holds anything else, or is no regular file, is written. A batch that fails
// later leaves it as it found it, where a replaced file would be put back.
TEST_F(AtomicWrite, AnUnchangedFileAskedToStayIsLeftAsItIs) {
  for (const char* name : {"same", "plain"}) std::ofstream(dir_ / name) << "text";
  std::ofstream(dir_ / "other") << "txet";
  std::ofstream(dir_ / "longer") << "text and more";
  testing::FifoWithReader fifo(dir_ / "fifo");
  ASSERT_TRUE(fifo.ready());
  for (const char* name : {"same", "plain"})
    fs::last_write_time(dir_ / name, fs::file_time_type::clock::now() - std::chrono::minutes(1));
  const auto same = identity_of(dir_ / "same");
  const auto plain = identity_of(dir_ / "plain");
  std::vector<AtomicFile> files;
  for (const char* name : {"same", "other", "longer", "fifo", "fresh"})
    files.push_back(AtomicFile{dir_ / name, as_bytes("text"), true});
  files.push_back(AtomicFile{dir_ / "plain", as_bytes("text")});
  ASSERT_TRUE(write_files_atomic(files, 2).has_value());
  EXPECT_EQ(identity_of(dir_ / "same"), same);
  EXPECT_NE(identity_of(dir_ / "plain"), plain);
  for (const char* name : {"same", "other", "longer", "fresh", "plain"}) {
    EXPECT_TRUE(fs::is_regular_file(dir_ / name)) << name;
    EXPECT_EQ(read_file(dir_ / name), "text") << name;
  }
  // A FIFO holds nothing to compare: it is sent the bytes, and stays a FIFO.
  EXPECT_EQ(file_kind_at(dir_ / "fifo"), "fifo");
  EXPECT_EQ(fifo.received(), "text");
  EXPECT_EQ(listing(), (std::set<std::string>{"fifo", "fresh", "longer", "other", "plain", "same"}));

  // The folder in the way fails the batch at its renames, after "same" was passed over.
  fs::create_directories(dir_ / "taken" / "inner");
  const std::vector<AtomicFile> failing{AtomicFile{dir_ / "same", as_bytes("text"), true},
                                        AtomicFile{dir_ / "taken", as_bytes("text")}};
  const auto written = write_files_all_or_none(failing, 2);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().index, 1u);
  EXPECT_EQ(identity_of(dir_ / "same"), same);
  EXPECT_EQ(listing(), (std::set<std::string>{"fifo", "fresh", "longer", "other", "plain", "same", "taken"}));
  EXPECT_EQ(tracked_temporary_count(), 0u);
}

// What the batch showed between its first and second rename.
struct MidBatch {
  fs::path dir;
  ino_t old_a = 0;  // the inode of a's old file, before the batch
  std::string a, b;
  std::vector<std::string> backups;  // the contents of the backups beside the targets
  bool backup_is_old_a = false;
};
MidBatch g_mid_batch;
void look_between_renames() {
  g_mid_batch.a = read_file(g_mid_batch.dir / "a");
  g_mid_batch.b = read_file(g_mid_batch.dir / "b");
  for (const auto& entry : fs::directory_iterator(g_mid_batch.dir)) {
    if (!entry.path().filename().native().ends_with(".bak")) continue;
    g_mid_batch.backups.push_back(read_file(entry.path()));
    struct stat backup {};
    ::stat(entry.path().c_str(), &backup);
    g_mid_batch.backup_is_old_a = backup.st_ino == g_mid_batch.old_a;
  }
}

// Half way through, a replaced target's old file waits under its backup name (the very file,
// not a copy) until the batch is whole, and the next target is still untouched.
TEST_F(AtomicWrite, AllOrNoneKeepsEveryOldFileUntilTheBatchIsWhole) {
  std::ofstream(dir_ / "a") << "old a";
  std::ofstream(dir_ / "b") << "old b";
  g_mid_batch = MidBatch{};
  g_mid_batch.dir = dir_;
  struct stat a {};
  ASSERT_EQ(::stat((dir_ / "a").c_str(), &a), 0);
  g_mid_batch.old_a = a.st_ino;
  const std::vector<AtomicFile> files{AtomicFile{dir_ / "a", as_bytes("new a")}, AtomicFile{dir_ / "b", as_bytes("new b")}};
  ASSERT_TRUE(write_files_all_or_none(files, 1, &look_between_renames).has_value());
  EXPECT_EQ(g_mid_batch.a, "new a");
  EXPECT_EQ(g_mid_batch.b, "old b");
  EXPECT_EQ(g_mid_batch.backups, std::vector<std::string>{"old a"});
  EXPECT_TRUE(g_mid_batch.backup_is_old_a);
  EXPECT_EQ(read_file(dir_ / "b"), "new b");
  EXPECT_EQ(listing(), (std::set<std::string>{"a", "b"}));
}

// What stands at a target decides how it is written: a regular file is replaced, a link is
// followed to what it names, a FIFO or a character device is written as it stands, and
// anything else is refused and left as it is. Nothing is left beside a target either way.
TEST_F(AtomicWrite, WhatStandsAtTheTargetDecidesHowItIsWritten) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& root)> make;  // puts what stands at root / "out"
    std::string kind_after;                          // at root / "out", links not followed
    fs::path written;                                // relative to root: where the bytes land; empty: nowhere
    std::optional<Error> error;
  };
  const auto file = [](const fs::path& path) { std::ofstream(path) << "old"; };
  const Case cases[] = {
      {"a regular file", [&](const fs::path& root) { file(root / "out"); }, "file", "out", std::nullopt},
      {"nothing yet", [](const fs::path&) {}, "file", "out", std::nullopt},
      {"a link to a file",
       [&](const fs::path& root) {
         file(root / "real");
         fs::create_symlink("real", root / "out");
       },
       "link", "real", std::nullopt},
      {"links to links into a folder",
       [&](const fs::path& root) {
         fs::create_directories(root / "sub");
         file(root / "sub" / "real");
         fs::create_symlink("sub/real", root / "hop");
         fs::create_symlink(root / "hop", root / "out");
       },
       "link", fs::path("sub") / "real", std::nullopt},
      {"a link to a file not made yet",
       [](const fs::path& root) {
         fs::create_directories(root / "later");
         fs::create_symlink("later/made", root / "out");
       },
       "link", fs::path("later") / "made", std::nullopt},
      {"a link to a character device", [](const fs::path& root) { fs::create_symlink("/dev/null", root / "out"); },
       "link", "", std::nullopt},
      {"a link that loops",
       [](const fs::path& root) {
         fs::create_symlink("back", root / "out");
         fs::create_symlink("out", root / "back");
       },
       "link", "", error_from_errno(ELOOP)},
      {"a folder", [](const fs::path& root) { fs::create_directories(root / "out" / "inner"); }, "folder", "",
       error_from_errno(EISDIR)},
      {"a FIFO no process reads", [](const fs::path& root) { ASSERT_EQ(::mkfifo((root / "out").c_str(), 0600), 0); },
       "fifo", "", Error{ErrorKind::Io, "no process reads from this FIFO", ENXIO}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_ / c.name;
    fs::create_directories(root);
    c.make(root);
    std::set<std::string> before;
    for (const auto& entry : fs::directory_iterator(root)) before.insert(entry.path().filename());
    before.insert("out");
    if (!c.written.empty()) before.insert(c.written.begin()->string());
    const auto written = write_file_atomic(root / "out", "new bytes");
    EXPECT_EQ(written.has_value(), !c.error.has_value());
    if (c.error) {
      EXPECT_EQ(written.error(), *c.error);
    }
    EXPECT_EQ(file_kind_at(root / "out"), c.kind_after);
    if (!c.written.empty()) {
      EXPECT_EQ(read_file(root / c.written), "new bytes");
    }
    std::set<std::string> after;
    for (const auto& entry : fs::directory_iterator(root)) after.insert(entry.path().filename());
    EXPECT_EQ(after, before);
  }
  EXPECT_EQ(file_kind_at("/dev/null"), "device");
  EXPECT_EQ(tracked_temporary_count(), 0u);
}

// A FIFO a program reads gets the bytes as they are, and stays the FIFO it was; a socket is
// refused and stays where it was.
TEST_F(AtomicWrite, AFifoIsWrittenInPlaceAndASocketIsLeftAlone) {
  testing::FifoWithReader fifo(dir_ / "pipe");
  ASSERT_TRUE(fifo.ready());
  ASSERT_TRUE(write_file_atomic(dir_ / "pipe", "through the pipe").has_value());
  EXPECT_EQ(fifo.received(), "through the pipe");
  EXPECT_EQ(file_kind_at(dir_ / "pipe"), "fifo");

  const testing::BoundSocket socket(dir_ / "socket");
  ASSERT_TRUE(socket.ready());
  const auto refused = write_file_atomic(dir_ / "socket", "x");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (Error{ErrorKind::InvalidInput,
                                    "not a regular file, FIFO or character device: it is left as it is", 0}));
  EXPECT_EQ(file_kind_at(dir_ / "socket"), "socket");
  EXPECT_EQ(listing(), (std::set<std::string>{"pipe", "socket"}));
}

// A batch writes a FIFO in its turn; all-or-none writes it last, and when it fails every file
// replaced before goes back.
TEST_F(AtomicWrite, BatchesWriteAFifoAsItStands) {
  std::ofstream(dir_ / "a") << "old a";
  {
    testing::FifoWithReader fifo(dir_ / "pipe");
  ASSERT_TRUE(fifo.ready());
    const std::vector<AtomicFile> files{AtomicFile{dir_ / "a", as_bytes("new a")},
                                        AtomicFile{dir_ / "pipe", as_bytes("piped")}};
    ASSERT_TRUE(write_files_atomic(files, 2).has_value());
    EXPECT_EQ(fifo.received(), "piped");
    ASSERT_TRUE(write_files_all_or_none(files, 2).has_value());
    EXPECT_EQ(fifo.received(), "piped");
  }
  // Its reader gone, the FIFO fails the batch at once, and "a" and "b" are as they were.
  const std::vector<AtomicFile> files{AtomicFile{dir_ / "a", as_bytes("newer a")},
                                      AtomicFile{dir_ / "pipe", as_bytes("piped")},
                                      AtomicFile{dir_ / "b", as_bytes("b")}};
  const auto written = write_files_all_or_none(files, 2);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().index, 1u);
  EXPECT_EQ(written.error().error.os_error, ENXIO);
  EXPECT_EQ(read_file(dir_ / "a"), "new a");
  EXPECT_EQ(file_kind_at(dir_ / "pipe"), "fifo");
  EXPECT_EQ(listing(), (std::set<std::string>{"a", "pipe"}));
  EXPECT_EQ(tracked_temporary_count(), 0u);
}

// A commit that fails, at a folder it cannot make or at a file it cannot write, takes away
// the folders it made; a folder that was there before, or that holds a file, stays.
TEST_F(AtomicWrite, AFailedCommitLeavesNoFolderItMade) {
  struct Case {
    const char* name;
    std::vector<fs::path> targets;  // relative to the case's folder
    std::size_t index;
    AtomicCommitFailure::Step step;
  };
  const Case cases[] = {
      {"a folder under a file", {"new/deep/one", "was/there/two", "plain/three"}, 2,
       AtomicCommitFailure::Step::Directory},
      {"a FIFO nobody reads", {"pipe", "new/deep/one", "was/there/two"}, 0, AtomicCommitFailure::Step::Write},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_ / c.name;
    fs::create_directories(root / "was");
    std::ofstream(root / "plain") << "plain";
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    std::vector<AtomicFile> files;
    for (const fs::path& target : c.targets) files.push_back(AtomicFile{root / target, as_bytes("new")});
    const auto committed = commit_files_atomic(files, 2);
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error().index, c.index);
    EXPECT_EQ(committed.error().step, c.step);
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) names.insert(fs::relative(entry.path(), root));
    EXPECT_EQ(names, (std::set<std::string>{"pipe", "plain", "was"}));
  }
}

// Every target of a batch is judged before the first byte of any is written: a FIFO that no
// process reads, a socket or a block device among them refuses the whole batch, and a commit
// makes no folder for it either.
TEST_F(AtomicWrite, EveryTargetIsJudgedBeforeAnyIsWritten) {
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> make;  // puts the node at the path; false: not here
    Error error;
  };
  const Error not_writable{ErrorKind::InvalidInput, "not a regular file, FIFO or character device: it is left as it is",
                           0};
  const Case cases[] = {
      {"fifo", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0600) == 0; },
       Error{ErrorKind::Io, "no process reads from this FIFO", ENXIO}},
      // A socket's node stays once its guard has closed it.
      {"socket", [](const fs::path& at) { return testing::BoundSocket(at).ready(); }, not_writable},
      {"block device", [](const fs::path& at) { return testing::make_block_device_node(at); }, not_writable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_ / c.name;
    fs::create_directories(root);
    if (!c.make(root / "node")) continue;  // a block device needs the right to make one
    std::ofstream(root / "f0") << "old";
    const std::vector<AtomicFile> files{AtomicFile{root / "f0", as_bytes("new")},
                                        AtomicFile{root / "new" / "f1", as_bytes("new")},
                                        AtomicFile{root / "node", as_bytes("new")}};
    // The folder of "new/f1" is not made yet: its temporary would fail, but the node is judged
    // before any temporary is made.
    const auto written = write_files_atomic(files, 2);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().index, 2u);
    EXPECT_EQ(written.error().error, c.error);
    const auto committed = commit_files_atomic(files, 2);
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error().index, 2u);
    EXPECT_EQ(committed.error().step, AtomicCommitFailure::Step::Write);
    EXPECT_EQ(committed.error().error, c.error);
    const auto all_or_none = write_files_all_or_none(files, 2);
    ASSERT_FALSE(all_or_none.has_value());
    EXPECT_EQ(all_or_none.error().index, 2u);
    EXPECT_EQ(read_file(root / "f0"), "old");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"f0", "node"}));
  }
  EXPECT_EQ(tracked_temporary_count(), 0u);
}

// A FIFO is judged by opening it without waiting, the one way to learn that a process reads
// it; the judgement holds it open until the write, so its reader sees the bytes and not an end
// of file first, and the FIFO stays the FIFO it was.
TEST_F(AtomicWrite, AJudgedFifoIsHeldOpenUntilItsWrite) {
  ASSERT_EQ(::mkfifo((dir_ / "unread").c_str(), 0600), 0);
  const Result<JudgedOutput> unread = judge_output(dir_ / "unread");
  ASSERT_FALSE(unread.has_value());
  EXPECT_EQ(unread.error(), (Error{ErrorKind::Io, "no process reads from this FIFO", ENXIO}));

  testing::FifoWithReader fifo(dir_ / "pipe");
  ASSERT_TRUE(fifo.ready());
  Result<JudgedOutput> judged = judge_output(dir_ / "pipe");
  ASSERT_TRUE(judged.has_value()) << judged.error().message;
  EXPECT_TRUE(judged->in_place());
  EXPECT_EQ(judged->destination(), dir_ / "pipe");
  ASSERT_TRUE(write_file_atomic(std::move(*judged), as_bytes("judged, then written")).has_value());
  EXPECT_EQ(fifo.received(), "judged, then written");
  EXPECT_EQ(file_kind_at(dir_ / "pipe"), "fifo");

  // A commit takes a target judged before as it stands.
  Result<JudgedOutput> again = judge_output(dir_ / "pipe");
  ASSERT_TRUE(again.has_value());
  const AtomicFile file{dir_ / "pipe", as_bytes("committed"), false, &*again};
  ASSERT_TRUE(commit_files_atomic(std::span(&file, 1), 1).has_value());
  EXPECT_EQ(fifo.received(), "committed");
}

// A regular file replaced whole keeps its permissions, where a link leads too; a new file gets
// 0666 less the umask, and a mode asked for wins over both.
TEST_F(AtomicWrite, AReplacedFileKeepsItsPermissions) {
  const mode_t saved = ::umask(0022);
  for (const std::uint32_t mode : {0600u, 0640u, 0755u, 0444u}) {
    SCOPED_TRACE(mode);
    const fs::path target = dir_ / ("m" + std::to_string(mode));
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(mode)), 0);
    fs::create_symlink(target.filename(), dir_ / ("link" + std::to_string(mode)));
    ASSERT_TRUE(write_file_atomic(target, as_bytes("new")).has_value());
    const AtomicFile through_link{dir_ / ("link" + std::to_string(mode)), as_bytes("newer")};
    ASSERT_TRUE(commit_files_atomic(std::span(&through_link, 1), 1).has_value());
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(read_file(target), "newer");
  }
  ASSERT_TRUE(write_file_atomic(dir_ / "fresh", as_bytes("x")).has_value());
  struct stat fresh {};
  ASSERT_EQ(::stat((dir_ / "fresh").c_str(), &fresh), 0);
  EXPECT_EQ(fresh.st_mode & 07777, 0644u);
  ASSERT_TRUE(write_file_atomic(dir_ / "m0600", as_bytes("x"), AtomicWriteOptions{0640u, std::nullopt}).has_value());
  ASSERT_EQ(::stat((dir_ / "m0600").c_str(), &fresh), 0);
  EXPECT_EQ(fresh.st_mode & 07777, 0640u);
  ::umask(saved);
}

}  // namespace
}  // namespace kav
