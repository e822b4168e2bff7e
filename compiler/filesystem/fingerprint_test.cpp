/*
 * Checks that a file is recognised by its content, whether it lies on disk in a temporary folder
 * or in an in-memory workspace. Fingerprints come first, since tracked reads, stamps and buffer
 * comparisons all build on a length and a CRC-32. What a test sees depends on the FileReads it
 * makes: plain reads go to the files again each time, while recorded ones share a record through
 * their copies and answer from it. Tests that rewrite a file midway therefore depend on the order
 * of their steps and on who still holds a buffer.
 */
#include "compiler/filesystem/fingerprint.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/filesystem/dependency_record.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fs_test_support.h"
#include "compiler/filesystem/source_overrides.h"
#include "compiler/support/hash.h"

namespace kav {
namespace {

using testing::bytes_of;
using testing::make_workspace;
using testing::TempDir;

TEST(FingerprintAsset, StreamsTheFileFromDisk) {
  const FileReads reads;
  TempDir dir;
  const std::string exact(8192, 'k');
  const std::string longer(20000, 'q');
  struct Case {
    std::string name;
    std::string content;
  };
  // The sizes sit around the 8192-byte chunk. A file of exactly 8192 bytes leaves one byte to ask
  // for after a full chunk, and that read must come back empty; 20000 bytes take at least three
  // chunks, so the checksum has to be carried from one to the next.
  const Case cases[] = {{"empty", ""}, {"small", "123456789"}, {"exact", exact}, {"longer", longer}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = fingerprint_asset(reads, dir.write(c.name, c.content));
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->len, c.content.size());
    EXPECT_EQ(got->crc32, crc32(c.content));
  }
  // The loop compares crc32 with itself, so a fault in it would pass there. 0xCBF43926 is the
  // published check value of CRC-32 for the digits 1 to 9 and ties the result to the standard.
  EXPECT_EQ(fingerprint_asset(reads, dir / "small")->crc32, 0xCBF43926u);
  EXPECT_EQ(fingerprint_asset(reads, dir / "empty"), (FileFingerprint{0, 0}));
}

TEST(FingerprintAsset, IdenticalContentHasIdenticalFingerprints) {
  TempDir dir;
  const FileReads disk;
  const auto a = fingerprint_asset(disk, dir.write("a.png", "same bytes"));
  const auto b = fingerprint_asset(disk, dir.write("sub/b.png", "same bytes"));
  // Also 10 bytes long, so only the checksum can tell it from the other two.
  const auto c = fingerprint_asset(disk, dir.write("c.png", "same bytez"));
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *c);
  const FileReads reads(make_workspace({{"/project/x.png", "same bytes"}}));
  EXPECT_EQ(fingerprint_asset(reads, "x.png"), *a);
}

TEST(FingerprintAsset, RefusesDirectoriesAndMissingFiles) {
  const FileReads reads;
  TempDir dir;
  EXPECT_EQ(fingerprint_asset(reads, dir.root()).error(),
            (Error{ErrorKind::InvalidInput, "asset is not a regular file", 0}));
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  // A FIFO without a writer would block an ordinary open for reading; the test finishes only
  // because the gate opens without waiting.
  EXPECT_EQ(fingerprint_asset(reads, dir / "pipe.png").error(),
            (Error{ErrorKind::InvalidInput, "asset is not a regular file", 0}));
  auto missing = fingerprint_asset(reads, dir / "missing.png");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
  // The system's errno is kept here, whereas a file missing from a workspace reports 0.
  EXPECT_NE(missing.error().os_error, 0);
}

TEST(FingerprintAsset, FileWhoseContentDisagreesWithItsLengthHasChanged) {
  const FileReads reads;
  // Proc files state the length 0 but have content: the one byte past the
  // stated length shows the file is not what its metadata said.
  const std::filesystem::path grown = "/proc/self/status";
  if (!std::filesystem::is_regular_file(grown)) GTEST_SKIP() << "no /proc";
  // With a stated length of 0 the reader still asks for one byte, gets it, and finds a count of 1
  // against 0. Without that extra byte the loop would not run and the file would pass as empty.
  EXPECT_EQ(fingerprint_asset(reads, grown).error(),
            (Error{ErrorKind::Io, "asset changed while fingerprinting", 0}));
}

TEST(FingerprintAsset, WorkspaceBranchHashesFromMemory) {
  auto workspace = make_workspace({{"/project/a.png", "123456789"}});
  workspace->outputs.emplace("/__kavc_output/o.bin", bytes_of("o"));
  const FileReads reads(workspace);
  EXPECT_EQ(fingerprint_asset(reads, "a.png"), (FileFingerprint{9, 0xCBF43926u}));
  EXPECT_EQ(fingerprint_asset(reads, "/__kavc_output/o.bin")->len, 1u);
  EXPECT_EQ(fingerprint_asset(reads, "b.png").error(),
            (Error{ErrorKind::NotFound, "project file not found: /project/b.png", 0}));
  // Refused while the path is normalized, before either map is searched, so the message differs
  // from that of a file that is merely missing.
  EXPECT_EQ(fingerprint_asset(reads, "/tmp/x").error().message, "project path escapes its root");
}

TEST(ReadTrackedFile, ReusesTheBufferWhileItIsHeld) {
  TempDir dir;
  const auto path = dir.write("font.ttf", "first");
  // Recording is what makes reuse possible: reads without a record would fetch the new content
  // below.
  const FileReads reads = FileReads().recorded();
  auto first = read_tracked_file(reads, path);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(testing::text_of((*first)->bytes), "first");
  EXPECT_EQ((*first)->crc32, crc32("first"));
  EXPECT_EQ(dependency_lookup(reads, path), (FileFingerprint{5, crc32("first")}));

  dir.write("font.ttf", "second!");
  auto again = read_tracked_file(reads, path);
  EXPECT_EQ(*again, *first);  // the same buffer: the file is read once

  // Once nobody holds it, it is read again: the same bytes are the same file, other bytes
  // would give the build two versions of one file, which it refuses.
  first->reset();
  // Both pointers share one buffer, so both must let go before the next call reads the disk. It
  // then finds 7 bytes where the record says 5 and refuses them.
  again->reset();
  auto changed = read_tracked_file(reads, path);
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error(),
            (Error{ErrorKind::InvalidData, path.string() + " changed while the build read it; build again", 0}));
  // The refusal returns before anything is recorded, so the first fingerprint stands. That is why
  // the read succeeds once the old bytes are back.
  EXPECT_EQ(dependency_lookup(reads, path), (FileFingerprint{5, crc32("first")}));
  dir.write("font.ttf", "first");
  auto fresh = read_tracked_file(reads, path);
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(testing::text_of((*fresh)->bytes), "first");
}

// Workers that ask for one file at once wait for each other: it is read once, and every one
// gets that one buffer.
TEST(ReadTrackedFile, WorkersAskingAtOnceShareOneRead) {
  TempDir dir;
  const auto path = dir.write("photo.png", std::string(1 << 20, 'p'));
  const FileReads reads = FileReads().recorded();
  constexpr int kWorkers = 8;
  // Each worker writes only its own slot, so the slots need no lock, and they are read after the
  // joins. They also keep the buffer alive, so a worker that comes late still finds it.
  std::vector<std::shared_ptr<const SharedFileBuffer>> got(kWorkers);
  std::atomic<int> waiting = kWorkers;
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i)
    workers.emplace_back([&, i] {
      const FileReads mine = reads;  // each worker holds a copy sharing the record
      // A starting gate: each worker counts itself in and spins until the last one brings the
      // count to 0, so that the reads begin close together.
      for (--waiting; waiting > 0;) std::this_thread::yield();
      auto read = read_tracked_file(mine, path);
      if (read) got[static_cast<std::size_t>(i)] = *read;
    });
  for (std::thread& worker : workers) worker.join();
  for (const auto& buffer : got) {
    ASSERT_NE(buffer, nullptr);
    // Compares pointers, not bytes: separate reads of the same content would fail here.
    EXPECT_EQ(buffer, got.front());
  }
  EXPECT_EQ(dependency_lookup(reads, path), (FileFingerprint{1 << 20, crc32(std::string(1 << 20, 'p'))}));
}

TEST(ReadTrackedFile, NestedCompilesShareTheOutermostRecord) {
  TempDir dir;
  const auto path = dir.write("image.png", "first");
  std::shared_ptr<const SharedFileBuffer> held;
  {
    const FileReads project = FileReads().recorded();
    {
      // Reads that already record return a plain copy from recorded(), so scene and project write
      // to one record. With recorded_apart() the project would know nothing of this read.
      const FileReads scene = project.recorded();
      held = *read_tracked_file(scene, path);
    }
    dir.write("image.png", "second");
    EXPECT_EQ(*read_tracked_file(project, path), held);  // the scene's end kept the record
    EXPECT_EQ(dependency_lookup(project, path), (FileFingerprint{5, crc32("first")}));
  }
  // Reads that record nothing read the file again although the old buffer lives on.
  const FileReads reads;
  auto fresh = read_tracked_file(reads, path);
  EXPECT_NE(*fresh, held);
  EXPECT_EQ(testing::text_of((*fresh)->bytes), "second");
  EXPECT_FALSE(dependency_lookup(reads, path).has_value());
}

TEST(ReadTrackedFile, ReadsThroughOverridesAndPassesErrorsOn) {
  const FileReads reads(make_workspace({{"/project/a.json", "abc"}}));
  auto read = read_tracked_file(reads, "a.json");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ((*read)->bytes.size(), 3u);
  EXPECT_FALSE(dependency_lookup(reads, "a.json").has_value());  // nothing is recorded
  EXPECT_EQ(read_tracked_file(reads, "b.json").error().message, "project file not found: /project/b.json");
  // The overrides go into a copy that still uses the same workspace. The 10 bytes are those of the
  // standing-in text, against 3 in the workspace file.
  const FileReads localised = reads.with_overrides(build_source_overrides({{"a.json", "overridden"}}));
  EXPECT_EQ((*read_tracked_file(localised, "a.json"))->bytes.size(), 10u);
}

TEST(FileStamp, RegularFilesDirectoriesAndMissingPaths) {
  const FileReads reads;
  TempDir dir;
  const auto path = dir.write("a.png", "pixels");
  auto stamp = file_stamp(reads, path);
  ASSERT_TRUE(stamp.has_value());
  EXPECT_EQ(stamp->crc32, crc32("pixels"));
  EXPECT_EQ(stamp->len, 6u);
  // A regular file is stamped without its modification time, so saving the same bytes again does
  // not count as a change.
  EXPECT_FALSE(stamp->modified_ns.has_value());

  auto folder = file_stamp(reads, dir.root());
  ASSERT_TRUE(folder.has_value());
  EXPECT_FALSE(folder->crc32.has_value());
  EXPECT_TRUE(folder->modified_ns.has_value());

  EXPECT_FALSE(file_stamp(reads, dir / "missing").has_value());
}

TEST(FileStamp, ReusesARecordedFingerprintButTakesLengthFromTheDisk) {
  TempDir dir;
  const auto path = dir.write("a.png", "pixels");
  const FileReads reads = FileReads().recorded();
  // A planted fingerprint that fits neither the length nor the checksum of the 6-byte file, so
  // each field of the stamp shows where it came from.
  dependency_record(reads, path, FileFingerprint{99, 1234});
  auto stamp = file_stamp(reads, path);
  EXPECT_EQ(stamp->crc32, 1234u);
  EXPECT_EQ(stamp->len, 6u);

  const auto other = dir.write("b.png", "abc");
  EXPECT_EQ(file_stamp(reads, other)->crc32, crc32("abc"));
  EXPECT_EQ(dependency_lookup(reads, other), (FileFingerprint{3, crc32("abc")}));
  // Stamping streams the file and records only its fingerprint, so a later tracked read still has
  // to load the bytes.
  EXPECT_EQ(dependency_cached_buffer(reads, other), nullptr);
}

TEST(SourceDiskState, BufferWithoutPath) {
  const FileReads reads;
  const auto state = source_disk_state(reads, bytes_of("abc"), std::nullopt);
  // The keys come out in alphabetical order because nlohmann::json keeps its objects sorted,
  // whatever order they were set in.
  EXPECT_EQ(state.dump(), R"({"bytes":3,"crc32":"0x352441c2","disk_state":"buffer","path":null})");
}

TEST(SourceDiskState, CrcKeepsLeadingZeros) {
  const FileReads reads;
  // The four bytes whose CRC-32 is 255.
  const std::vector<std::uint8_t> bytes{0x44, 0x7a, 0xb3, 0x62};
  ASSERT_EQ(crc32(bytes), 0xffu);
  EXPECT_EQ(source_disk_state(reads, bytes, std::nullopt).dump(),
            R"({"bytes":4,"crc32":"0x000000ff","disk_state":"buffer","path":null})");
}

TEST(SourceDiskState, ComparesWithTheFileOnDisk) {
  const FileReads reads;
  TempDir dir;
  dir.write("same.json", "{}");
  dir.write("longer.json", "{}x");
  dir.write("other.json", "[]");
  // Makes the folder "sub" exist; without it "./sub/../same.json" could not be made canonical.
  dir.write("sub/keep", "");
  testing::WorkingDirectory cwd(dir.root());
  struct Case {
    std::string path;
    std::string_view state;
    std::filesystem::path resolved;
  };
  // The buffer is always the two bytes "{}". The 3-byte longer.json is told apart by its length
  // alone, while other.json has the same length and needs its bytes compared.
  const Case cases[] = {
      {"same.json", "matches", dir / "same.json"},
      {"./sub/../same.json", "matches", dir / "same.json"},
      {"longer.json", "different", dir / "longer.json"},
      {"other.json", "different", dir / "other.json"},
      {".", "unavailable", dir.root()},
      {"missing.json", "unavailable", dir / "missing.json"},
      // Not canonical (no folder "gone"), so joined to the current directory as given.
      {"gone/../same.json", "unavailable", dir / "gone/../same.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto state = source_disk_state(reads, bytes_of("{}"), std::filesystem::path(c.path));
    EXPECT_EQ(state["disk_state"], c.state);
    EXPECT_EQ(state["path"], c.resolved.native());
    EXPECT_EQ(state["bytes"], 2u);
  }
}

TEST(SourceDiskState, SpecialFileIsUnavailableWithoutBeingOpened) {
  const FileReads reads;
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
  // An empty buffer could agree with a length of 0, so the answer must come from the check of the
  // file's kind, which is made before lengths are compared.
  const auto state = source_disk_state(reads, {}, dir / "pipe.json");
  EXPECT_EQ(state["disk_state"], "unavailable");
  EXPECT_FALSE(file_stamp(reads, dir / "pipe.json").has_value());
}

TEST(SourceDiskState, ComparesWithTheWorkspace) {
  const FileReads reads(make_workspace({{"/project/a.json", "{}"}}));
  const auto buffer = bytes_of("{}");
  EXPECT_EQ(source_disk_state(reads, buffer, std::filesystem::path("a.json"))["disk_state"], "matches");
  EXPECT_EQ(source_disk_state(reads, buffer, std::filesystem::path("a.json"))["path"], "/project/a.json");
  EXPECT_EQ(source_disk_state(reads, bytes_of("{ }"), std::filesystem::path("a.json"))["disk_state"],
            "different");
  EXPECT_EQ(source_disk_state(reads, buffer, std::filesystem::path("."))["disk_state"], "unavailable");
  const auto missing = source_disk_state(reads, buffer, std::filesystem::path("b.json"));
  EXPECT_EQ(missing["disk_state"], "unavailable");
  // A path that leads to no file is still reported in full, under the workspace root.
  EXPECT_EQ(missing["path"], "/project/b.json");
}

TEST(SourceDiskState, PathThatIsNotUtf8IsNull) {
  const FileReads reads;
  TempDir dir;
  // A JSON string must be UTF-8, and dump() throws on other bytes by default, so the path is left
  // null. The state "unavailable" still tells this from a buffer that has no path, whose state is
  // "buffer".
  const auto state = source_disk_state(reads, bytes_of("x"), dir / "bad\xFF.json");
  EXPECT_EQ(state["path"], nullptr);
  EXPECT_EQ(state["disk_state"], "unavailable");
}

}  // namespace
}  // namespace kav
