/*
 * Checks the record that FileReads share: what is stored, under which key, for how long, and who
 * sees it. Default reads keep no record; recorded() gives reads that do, and copies of those write
 * to the same one. Most cases record made-up fingerprints through one set of reads and look them
 * up through the same set, a copy or an unrelated one. No file needs to exist, since paths serve
 * only as keys.
 */
#include "compiler/filesystem/dependency_record.h"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"

namespace kav {
namespace {

// Builds a buffer in memory whose checksum is a fixed value, not computed from the text. The
// caller becomes its only owner, which the use counts checked below rely on.
std::shared_ptr<const SharedFileBuffer> buffer_of(std::string_view text) {
  auto buffer = std::make_shared<SharedFileBuffer>();
  buffer->bytes.assign(text.begin(), text.end());
  buffer->crc32 = 42;
  return buffer;
}

TEST(DependencyRecord, OffDropsRecords) {
  const FileReads reads;
  dependency_record(reads, "a.png", FileFingerprint{3, 7});
  EXPECT_FALSE(dependency_lookup(reads, "a.png").has_value());
  auto buffer = buffer_of("abc");
  dependency_record(reads, "a.png", FileFingerprint{3, 7}, buffer);
  EXPECT_EQ(dependency_cached_buffer(reads, "a.png"), nullptr);
  // Passing the buffer makes only a weak reference, which does not count as an owner, so the test
  // still holds it alone.
  EXPECT_EQ(buffer.use_count(), 1);
}

// Asking reads that record for a record keeps theirs: a compile inside a recording build
// writes into the build's record.
TEST(DependencyRecord, RecordedReadsKeepTheirRecord) {
  // The temporary reads are gone after this line, while the record lives on through the copy that
  // recorded() returned.
  const FileReads outer = FileReads().recorded();
  ASSERT_NE(outer.record(), nullptr);
  dependency_record(outer, "a.png", FileFingerprint{3, 7});
  const FileReads inner = outer.recorded();
  EXPECT_EQ(inner.record(), outer.record());
  EXPECT_EQ(dependency_lookup(inner, "a.png"), (FileFingerprint{3, 7}));
  // Fresh reads find nothing even while a recording is under way on the same thread: the record is
  // reached through the reads, not through global state.
  EXPECT_FALSE(dependency_lookup(FileReads(), "a.png").has_value());
}

// The record lives while some copy of the reads does, however the step that held it ended.
TEST(DependencyRecord, LivesWhileACopyOfItsReadsDoes) {
  // Declared outside the try block so that it outlives the reads made inside; it has no record
  // until the assignment below.
  FileReads kept;
  try {
    const FileReads outer = FileReads().recorded();
    dependency_record(outer, "a.png", FileFingerprint{1, 2});
    {
      const FileReads inner = outer.recorded();
      dependency_record(inner, "b.png", FileFingerprint{3, 4});
    }
    EXPECT_TRUE(dependency_lookup(outer, "a.png").has_value());
    // The inner reads are already destroyed, yet their entry remains because it went into the
    // record of the outer ones.
    EXPECT_TRUE(dependency_lookup(outer, "b.png").has_value());
    kept = outer;
    throw std::runtime_error("compile failed");
  } catch (const std::runtime_error&) {
  }
  // Unwinding destroyed the outer reads, so this copy alone keeps the record alive.
  EXPECT_TRUE(dependency_lookup(kept, "a.png").has_value());
  EXPECT_EQ(FileReads().record(), nullptr);  // fresh reads record nothing
}

TEST(DependencyRecord, FingerprintOnlyEntryHasNoBufferAndLaterRecordWins) {
  const FileReads reads = FileReads().recorded();
  dependency_record(reads, "a.png", FileFingerprint{3, 7});
  // An entry without a buffer gives null here, while its fingerprint can still be looked up.
  EXPECT_EQ(dependency_cached_buffer(reads, "a.png"), nullptr);
  EXPECT_EQ(dependency_lookup(reads, "a.png"), (FileFingerprint{3, 7}));

  auto buffer = buffer_of("abcd");
  dependency_record(reads, "a.png", FileFingerprint{4, 42}, buffer);
  // The second call replaced {3, 7} under the same key instead of adding another entry.
  EXPECT_EQ(dependency_lookup(reads, "a.png"), (FileFingerprint{4, 42}));
  EXPECT_EQ(dependency_cached_buffer(reads, "a.png"), buffer);
  EXPECT_EQ(buffer.use_count(), 1);  // the record holds it weakly

  // Releasing the last owner expires the buffer but leaves the entry, so the fingerprint is still
  // known.
  buffer.reset();
  EXPECT_EQ(dependency_cached_buffer(reads, "a.png"), nullptr);
  EXPECT_EQ(dependency_lookup(reads, "a.png"), (FileFingerprint{4, 42}));
}

// Repeated slashes and an inner "." do not change the key, but a leading "./" does, and a relative
// path is not matched with its absolute form.
TEST(DependencyRecord, KeysArePathsAsGivenComparedByComponent) {
  const FileReads reads = FileReads().recorded();
  dependency_record(reads, "scenes/a.png", FileFingerprint{1, 1});
  EXPECT_EQ(dependency_lookup(reads, "scenes/./a.png"), (FileFingerprint{1, 1}));
  EXPECT_EQ(dependency_lookup(reads, "scenes//a.png"), (FileFingerprint{1, 1}));
  EXPECT_FALSE(dependency_lookup(reads, "./scenes/a.png").has_value());
  EXPECT_FALSE(dependency_lookup(reads, std::filesystem::current_path() / "scenes/a.png").has_value());
  dependency_record(reads, "./scenes/a.png", FileFingerprint{2, 2});
  // Still {1, 1}: the record made under "./scenes/a.png" went to a separate entry and did not
  // overwrite this one.
  EXPECT_EQ(dependency_lookup(reads, "scenes/a.png"), (FileFingerprint{1, 1}));
}

// Two compiles keep two records: what one records, the other does not find.
TEST(DependencyRecord, EachCompileKeepsItsOwn) {
  const FileReads first = FileReads().recorded();
  const FileReads second = FileReads().recorded();
  dependency_record(first, "a.png", FileFingerprint{1, 1});
  // Starts as true so that the check passes only if the thread ran and found nothing.
  bool seen = true;
  std::thread([&] { seen = dependency_lookup(second, "a.png").has_value(); }).join();
  EXPECT_FALSE(seen);
}

// Threads of one compile read through copies of their caller's reads: what one records, the
// caller and the other threads find; reads of their own keep a record of their own.
TEST(DependencyRecord, WorkersShareTheirCallersRecord) {
  const FileReads compile = FileReads().recorded();
  dependency_record(compile, "caller.png", FileFingerprint{1, 1});
  // The capture copies the reads, and the copy shares the caller's record, as a worker of the same
  // compile would.
  std::thread worker([reads = compile] {
    // Asking fresh reads to record starts a separate record, even on a thread that also holds the
    // caller's reads.
    const FileReads own = FileReads().recorded();
    EXPECT_FALSE(dependency_lookup(own, "caller.png").has_value());
    dependency_record(own, "own.png", FileFingerprint{5, 5});
    EXPECT_EQ(dependency_lookup(reads, "caller.png"), (FileFingerprint{1, 1}));
    dependency_record(reads, "worker.png", FileFingerprint{2, 2});
    EXPECT_FALSE(dependency_lookup(reads, "own.png").has_value());
    EXPECT_EQ(dependency_lookup(own, "own.png"), (FileFingerprint{5, 5}));
    EXPECT_FALSE(dependency_lookup(own, "worker.png").has_value());
  });
  // Joined before the checks, so the worker's entries are sure to be written by then.
  worker.join();
  EXPECT_EQ(dependency_lookup(compile, "worker.png"), (FileFingerprint{2, 2}));
  EXPECT_FALSE(dependency_lookup(compile, "own.png").has_value());
}

// Four calls leave three paths, since two spellings share a key. "/abs/font.ttf" comes first
// because '/' sorts below 's', and "scenes/a-b.png" precedes "scenes/b.png" although it was
// recorded last.
TEST(DependencyRecord, ListsEachRecordedPathOnceInByteOrder) {
  EXPECT_TRUE(dependency_recorded_paths(FileReads()).empty());  // nothing recorded
  const FileReads reads = FileReads().recorded();
  EXPECT_TRUE(dependency_recorded_paths(reads).empty());
  dependency_record(reads, "scenes/b.png", FileFingerprint{1, 1});
  dependency_record(reads, "/abs/font.ttf", FileFingerprint{2, 2});
  dependency_record(reads, "scenes//./b.png", FileFingerprint{3, 3});  // the same key as the first
  dependency_record(reads, "scenes/a-b.png", FileFingerprint{4, 4});
  EXPECT_EQ(dependency_recorded_paths(reads),
            (std::vector<std::filesystem::path>{"/abs/font.ttf", "scenes/a-b.png", "scenes/b.png"}));
}

}  // namespace
}  // namespace kav
