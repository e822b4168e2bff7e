#include "compiler/filesystem/filesystem.h"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace kav {
namespace {

std::shared_ptr<const SharedFileBuffer> buffer_of(std::string_view text) {
  auto buffer = std::make_shared<SharedFileBuffer>();
  buffer->bytes.assign(text.begin(), text.end());
  buffer->crc32 = 42;
  return buffer;
}

TEST(DependencyRecord, OffDropsRecords) {
  dependency_record("a.png", FileFingerprint{3, 7});
  EXPECT_FALSE(dependency_lookup("a.png").has_value());
  auto buffer = buffer_of("abc");
  dependency_record("a.png", FileFingerprint{3, 7}, buffer);
  EXPECT_EQ(dependency_cached_buffer("a.png"), nullptr);
  EXPECT_EQ(buffer.use_count(), 1);
}

TEST(DependencyRecord, NestedScopesShareOneRecord) {
  const bool outer = dependency_recording_start();
  ASSERT_TRUE(outer);
  dependency_record("a.png", FileFingerprint{3, 7});
  const bool inner = dependency_recording_start();
  EXPECT_FALSE(inner);
  dependency_recording_stop(inner);
  EXPECT_EQ(dependency_lookup("a.png"), (FileFingerprint{3, 7}));
  dependency_recording_stop(outer);
  EXPECT_FALSE(dependency_lookup("a.png").has_value());
}

TEST(DependencyRecord, ScopeGuardStopsOnEveryWayOut) {
  try {
    DependencyRecordingScope outer;
    dependency_record("a.png", FileFingerprint{1, 2});
    {
      DependencyRecordingScope inner;
    }
    EXPECT_TRUE(dependency_lookup("a.png").has_value());
    throw std::runtime_error("compile failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(dependency_lookup("a.png").has_value());
  EXPECT_TRUE(dependency_recording_start());  // it was off again
  dependency_recording_stop(true);
}

TEST(DependencyRecord, FingerprintOnlyEntryHasNoBufferAndLaterRecordWins) {
  DependencyRecordingScope scope;
  dependency_record("a.png", FileFingerprint{3, 7});
  EXPECT_EQ(dependency_cached_buffer("a.png"), nullptr);
  EXPECT_EQ(dependency_lookup("a.png"), (FileFingerprint{3, 7}));

  auto buffer = buffer_of("abcd");
  dependency_record("a.png", FileFingerprint{4, 42}, buffer);
  EXPECT_EQ(dependency_lookup("a.png"), (FileFingerprint{4, 42}));
  EXPECT_EQ(dependency_cached_buffer("a.png"), buffer);
  EXPECT_EQ(buffer.use_count(), 1);  // the record holds it weakly

  buffer.reset();
  EXPECT_EQ(dependency_cached_buffer("a.png"), nullptr);
  EXPECT_EQ(dependency_lookup("a.png"), (FileFingerprint{4, 42}));
}

TEST(DependencyRecord, KeysArePathsAsGivenComparedByComponent) {
  DependencyRecordingScope scope;
  dependency_record("scenes/a.png", FileFingerprint{1, 1});
  EXPECT_EQ(dependency_lookup("scenes/./a.png"), (FileFingerprint{1, 1}));
  EXPECT_EQ(dependency_lookup("scenes//a.png"), (FileFingerprint{1, 1}));
  EXPECT_FALSE(dependency_lookup("./scenes/a.png").has_value());
  EXPECT_FALSE(dependency_lookup(std::filesystem::current_path() / "scenes/a.png").has_value());
  dependency_record("./scenes/a.png", FileFingerprint{2, 2});
  EXPECT_EQ(dependency_lookup("scenes/a.png"), (FileFingerprint{1, 1}));
}

TEST(DependencyRecord, IsPerThread) {
  DependencyRecordingScope scope;
  dependency_record("a.png", FileFingerprint{1, 1});
  bool seen = true;
  std::thread([&] { seen = dependency_lookup("a.png").has_value(); }).join();
  EXPECT_FALSE(seen);
}

// Threads of one compile read through their caller's record: what one records, the caller
// and the other threads find; a thread without the caller's state keeps its own; the
// thread's own record comes back when the scope ends.
TEST(DependencyRecord, WorkersShareTheirCallersRecord) {
  const DependencyRecordingScope compile;
  dependency_record("caller.png", FileFingerprint{1, 1});
  const ThreadReadState state = caller_read_state();
  std::thread worker([&] {
    EXPECT_FALSE(dependency_lookup("caller.png").has_value());  // nothing installed yet
    const DependencyRecordingScope own;
    dependency_record("own.png", FileFingerprint{5, 5});
    {
      const ReadStateScope reads(state);
      EXPECT_EQ(dependency_lookup("caller.png"), (FileFingerprint{1, 1}));
      dependency_record("worker.png", FileFingerprint{2, 2});
      EXPECT_FALSE(dependency_lookup("own.png").has_value());
    }
    EXPECT_EQ(dependency_lookup("own.png"), (FileFingerprint{5, 5}));
    EXPECT_FALSE(dependency_lookup("worker.png").has_value());
  });
  worker.join();
  EXPECT_EQ(dependency_lookup("worker.png"), (FileFingerprint{2, 2}));
  EXPECT_FALSE(dependency_lookup("own.png").has_value());
}

TEST(DependencyRecord, ListsEachRecordedPathOnceInByteOrder) {
  EXPECT_TRUE(dependency_recorded_paths().empty());  // recording is off
  const DependencyRecordingScope scope;
  EXPECT_TRUE(dependency_recorded_paths().empty());
  dependency_record("scenes/b.png", FileFingerprint{1, 1});
  dependency_record("/abs/font.ttf", FileFingerprint{2, 2});
  dependency_record("scenes//./b.png", FileFingerprint{3, 3});  // the same key as the first
  dependency_record("scenes/a-b.png", FileFingerprint{4, 4});
  EXPECT_EQ(dependency_recorded_paths(),
            (std::vector<std::filesystem::path>{"/abs/font.ttf", "scenes/a-b.png", "scenes/b.png"}));
}

}  // namespace
}  // namespace kav
