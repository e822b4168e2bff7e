#include "compiler/support/tracked_temporaries.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "compiler/support/atomic_write.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

namespace fs = std::filesystem;

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// Runs `body` in a child process with the default action for every interrupt, and returns
/// how the child ended (a wait status). The body reports a failed check by its exit status.
template <typename Body>
int in_child(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const int signal_number : kInterrupts) std::signal(signal_number, SIG_DFL);
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The signal the batch writer's pause raises in a child.
int g_interrupt = 0;
void raise_interrupt() { ::raise(g_interrupt); }

TEST(TrackedTemporaries, ATemporaryIsTrackedUntilReleasedAndMovesWithItsHolder) {
  const testing::TempDir dir;
  ASSERT_EQ(tracked_temporary_count(), 0u);
  {
    TrackedTemporary first(dir / "first");
    EXPECT_TRUE(first.tracked());
    EXPECT_EQ(tracked_temporary_count(), 1u);
    TrackedTemporary moved(std::move(first));
    EXPECT_FALSE(first.tracked());
    EXPECT_TRUE(moved.tracked());
    EXPECT_EQ(tracked_temporary_count(), 1u);
    TrackedTemporary second(dir / "second");
    EXPECT_EQ(tracked_temporary_count(), 2u);
    second = std::move(moved);  // the slot second held is freed
    EXPECT_EQ(tracked_temporary_count(), 1u);
    second.release();
    second.release();
    EXPECT_FALSE(second.tracked());
    EXPECT_EQ(tracked_temporary_count(), 0u);
    TrackedTemporary third(dir / "third");
  }
  EXPECT_EQ(tracked_temporary_count(), 0u);
}

// A full table refuses a new path without failing, and a freed slot takes the next one.
TEST(TrackedTemporaries, AFullTableTracksNoMoreUntilASlotIsFreed) {
  const testing::TempDir dir;
  std::vector<TrackedTemporary> all;
  all.reserve(kTrackedTemporarySlots);
  for (std::size_t i = 0; i < kTrackedTemporarySlots; ++i) {
    all.emplace_back(dir / ("t" + std::to_string(i)));
    ASSERT_TRUE(all.back().tracked()) << i;
  }
  EXPECT_EQ(tracked_temporary_count(), kTrackedTemporarySlots);
  TrackedTemporary extra(dir / "extra");
  EXPECT_FALSE(extra.tracked());
  all[17].release();
  all[4000].release();
  EXPECT_EQ(tracked_temporary_count(), kTrackedTemporarySlots - 2);
  TrackedTemporary again(dir / "again");
  TrackedTemporary twice(dir / "twice");
  EXPECT_TRUE(again.tracked());
  EXPECT_TRUE(twice.tracked());
  EXPECT_EQ(tracked_temporary_count(), kTrackedTemporarySlots);
  all.clear();
  EXPECT_EQ(tracked_temporary_count(), 2u);
}

TEST(TrackedTemporaries, RemovalUnlinksTheTrackedFilesOnly) {
  const testing::TempDir dir;
  for (const char* name : {"live1", "live2", "renamed", "other"}) dir.write(name, "x");
  {
    TrackedTemporary live1(dir / "live1");
    TrackedTemporary live2(dir / "live2");
    TrackedTemporary renamed(dir / "renamed");
    TrackedTemporary missing(dir / "never-created");
    renamed.release();
    remove_tracked_temporaries();
    EXPECT_EQ(names_in(dir.root()), (std::set<std::string>{"other", "renamed"}));
    EXPECT_EQ(tracked_temporary_count(), 0u);
    remove_tracked_temporaries();  // nothing left to remove
  }
  // The removed slots are free again once their holders are gone.
  TrackedTemporary next(dir / "next");
  EXPECT_TRUE(next.tracked());
  EXPECT_EQ(tracked_temporary_count(), 1u);
}

// Each interrupt arrives while a batch's temporaries are on disk and none is renamed yet: the
// temporaries go, the targets keep their content, and the process ends by that signal.
TEST(TrackedTemporaries, AnInterruptRemovesTheTemporariesAndEndsTheProcessByItsSignal) {
  for (const int signal_number : kInterrupts) {
    SCOPED_TRACE(strsignal(signal_number));
    const testing::TempDir dir;
    std::set<std::string> targets;
    std::vector<AtomicFile> files;
    for (int i = 0; i < 12; ++i) {
      const std::string name = "f" + std::to_string(i);
      dir.write(name, "old");
      targets.insert(name);
      files.push_back(AtomicFile{dir / name, bytes_of("new")});
    }
    const int status = in_child([&] {
      remove_temporaries_on_interrupt();
      g_interrupt = signal_number;
      const auto written = write_files_atomic(files, 3, &raise_interrupt);
      return written ? 10 : 11;  // either way the signal should have ended the process
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(names_in(dir.root()), targets);
    for (const std::string& name : targets) EXPECT_EQ(file_text(dir / name), "old") << name;
  }
}

// Without the clean-up the same interrupt leaves the batch's temporaries: the test above
// sees the handler's work, not a writer that had already cleaned up.
TEST(TrackedTemporaries, WithoutTheSetUpAnInterruptLeavesTheTemporaries) {
  const testing::TempDir dir;
  dir.write("f", "old");
  const std::vector<AtomicFile> files{AtomicFile{dir / "f", bytes_of("new")}};
  const int status = in_child([&] {
    g_interrupt = SIGTERM;
    return write_files_atomic(files, 1, &raise_interrupt) ? 10 : 11;
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  const std::set<std::string> names = names_in(dir.root());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names.begin()->starts_with(".f.")) << *names.begin();
  EXPECT_TRUE(names.begin()->ends_with(".tmp")) << *names.begin();
}

// An interrupt that arrives between the renames of an all-or-none batch waits until the last
// target is replaced: the process then ends by that signal with every target new and nothing
// of the batch left beside them.
TEST(TrackedTemporaries, AnInterruptBetweenAllOrNoneRenamesWaitsForTheWholeBatch) {
  for (const int signal_number : kInterrupts) {
    SCOPED_TRACE(strsignal(signal_number));
    const testing::TempDir dir;
    std::set<std::string> targets;
    std::vector<AtomicFile> files;
    for (int i = 0; i < 6; ++i) {
      const std::string name = "f" + std::to_string(i);
      if (i % 2 == 0) dir.write(name, "old");  // the others are new files
      targets.insert(name);
      files.push_back(AtomicFile{dir / name, bytes_of("new")});
    }
    const int status = in_child([&] {
      remove_temporaries_on_interrupt();
      g_interrupt = signal_number;
      const auto written = write_files_all_or_none(files, 2, &raise_interrupt);
      return written ? 10 : 11;  // the held-back signal should end the process before this
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(names_in(dir.root()), targets);
    for (const std::string& name : targets) EXPECT_EQ(file_text(dir / name), "new") << name;
  }
}

// The guard holds the interrupts back on its thread only while it lives, and restores the
// mask it found.
TEST(TrackedTemporaries, DeferredInterruptsAreTakenWhenTheGuardEnds) {
  const int status = in_child([] {
    {
      const InterruptsDeferred deferred;
      ::raise(SIGTERM);
      sigset_t pending;
      if (::sigpending(&pending) != 0 || sigismember(&pending, SIGTERM) != 1) return 20;
    }
    return 21;  // the signal ends the process when the guard ends
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// A signal the caller ignores stays ignored; SIGXFSZ is ignored, so a write past the
// file-size limit fails with EFBIG like a full disk and leaves no temporary.
TEST(TrackedTemporaries, TheSetUpKeepsIgnoredSignalsAndTurnsTheFileSizeLimitIntoAnError) {
  const testing::TempDir dir;
  dir.write("out.bin", "old");
  const int status = in_child([&] {
    std::signal(SIGHUP, SIG_IGN);
    remove_temporaries_on_interrupt();
    struct sigaction hangup {};
    struct sigaction terminate {};
    struct sigaction file_size {};
    if (::sigaction(SIGHUP, nullptr, &hangup) != 0 || hangup.sa_handler != SIG_IGN) return 20;
    if (::sigaction(SIGTERM, nullptr, &terminate) != 0 || terminate.sa_handler == SIG_DFL) return 21;
    if (::sigaction(SIGXFSZ, nullptr, &file_size) != 0 || file_size.sa_handler != SIG_IGN) return 22;
    const rlimit cap{16, 16};
    if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) return 23;
    const auto written = write_file_atomic(dir / "out.bin", std::string(100, 'n'));
    if (written || written.error() != error_from_errno(EFBIG)) return 24;
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(names_in(dir.root()), std::set<std::string>{"out.bin"});
  EXPECT_EQ(file_text(dir / "out.bin"), "old");
}

}  // namespace
}  // namespace kav
