// The gate every read of a user's file passes on the operating system: regular
// files only, opened without waiting, measured before a buffer is made.

#include "compiler/filesystem/filesystem.h"

#include <array>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "compiler/filesystem/fingerprint.h"
#include "compiler/filesystem/fs_test_support.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

using testing::error_of;
using testing::TempDir;
using testing::text_of;

Error gate_not_regular(const std::filesystem::path& path) {
  return Error{ErrorKind::InvalidInput, path.string() + " is not a regular file", 0};
}

Error gate_too_large(const std::filesystem::path& path, FileKind kind) {
  return Error{ErrorKind::OutOfRange, path.string() + " is larger than " + std::to_string(file_bound(kind)) + " bytes", 0};
}

/// A file of `size` bytes holding no data blocks: as large as wanted, written at once.
std::filesystem::path gate_sparse_file(const TempDir& dir, std::string_view name, std::uint64_t size) {
  const std::filesystem::path path = dir / name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
  return path;
}

/// Every read of the file layer that reaches the operating system, by name.
std::vector<std::pair<std::string, std::function<std::optional<Error>(const std::filesystem::path&)>>> gate_reads() {
  return {
      {"fs_read", [](const auto& p) { return error_of(fs_read(FileReads(), p)); }},
      {"fs_read_to_string", [](const auto& p) { return error_of(fs_read_to_string(FileReads(), p)); }},
      {"os_read_file", [](const auto& p) { return error_of(os_read_file(p)); }},
      {"os_read_to_string", [](const auto& p) { return error_of(os_read_to_string(p)); }},
      {"fs_read_prefix", [](const auto& p) { return error_of(fs_read_prefix(FileReads(), p, 16)); }},
      {"fs_read_head",
       [](const auto& p) {
         std::array<std::uint8_t, 16> head{};
         return error_of(fs_read_head(FileReads(), p, head));
       }},
      {"read_tracked_file",
       [](const auto& p) { return error_of(read_tracked_file(FileReads(), p, FileKind::Picture)); }},
      {"os_regular_file_length", [](const auto& p) { return error_of(os_regular_file_length(p)); }},
  };
}

TEST(FileGate, RefusesEverythingButARegularFileAtOnce) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pic.png").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "pic.png", dir / "to-fifo.json");
  std::filesystem::create_symlink("/dev/zero", dir / "zero.png");
  std::filesystem::create_directories(dir / "folder.json");
  // A FIFO some writer holds open would hand over its bytes; it is still no file.
  ASSERT_EQ(::mkfifo((dir / "fed.json").c_str(), 0600), 0);
  const int reader = ::open((dir / "fed.json").c_str(), O_RDONLY | O_NONBLOCK);
  const int writer = ::open((dir / "fed.json").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "{}", 2), 2);
  const std::filesystem::path refused[] = {dir / "pic.png", dir / "to-fifo.json", dir / "fed.json",
                                           dir / "zero.png", "/dev/zero",          "/dev/null",
                                           dir / "folder.json", dir.root()};
  for (const auto& [name, read] : gate_reads()) {
    for (const std::filesystem::path& path : refused) {
      SCOPED_TRACE(name + " " + path.string());
      EXPECT_EQ(read(path), gate_not_regular(path));
    }
  }
  ::close(writer);
  ::close(reader);
}

// A NUL byte in a path would have the system open the shorter path before it: every read of
// the gate refuses it before it looks, though a file of the shorter name exists.
TEST(FileGate, RefusesAPathHoldingANulByte) {
  TempDir dir;
  (void)dir.write("scene.json", "{}");
  const std::filesystem::path path = (dir / "scene.json").native() + std::string(1, '\0') + "/../../etc/passwd";
  for (const auto& [name, read] : gate_reads()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read(path), (Error{ErrorKind::InvalidInput,
                                 display_path(path) + " holds a NUL byte, which no file name can", 0}));
  }
}

TEST(FileGate, ReadsRegularFilesAndLinksToThem) {
  const FileReads reads;
  TempDir dir;
  const auto file = dir.write("scene.json", "{\"w\":1}");
  std::filesystem::create_symlink(file, dir / "link.json");
  for (const std::filesystem::path& path : {file, dir / "link.json"}) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(os_read_to_string(path), "{\"w\":1}");
    EXPECT_EQ(text_of(*fs_read(reads, path)), "{\"w\":1}");
    EXPECT_EQ(text_of(*fs_read_prefix(reads, path, 4)), "{\"w\"");
    EXPECT_EQ(os_regular_file_length(path), 7u);
  }
}

TEST(FileGate, AWholeReadStopsAtItsKindsBoundBeforeReading) {
  const FileReads reads;
  TempDir dir;
  struct Case {
    std::string name;
    FileKind kind;
    std::uint64_t size;
    bool read;
  };
  const std::uint64_t index = file_bound(FileKind::ContextIndex);
  const std::uint64_t document = file_bound(FileKind::Document);
  const Case cases[] = {
      {"index at the bound", FileKind::ContextIndex, index, true},
      {"index one past", FileKind::ContextIndex, index + 1, false},
      {"document one past", FileKind::Document, document + 1, false},
      // Sparse: only a read past the measurement would fill memory with it.
      {"picture of six gigabytes", FileKind::Picture, 6ull << 30, false},
      {"bundle past 32 bits", FileKind::Bundle, 1ull << 32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = gate_sparse_file(dir, "f.bin", c.size);
    auto bytes = fs_read(reads, path, c.kind);
    auto text = os_read_to_string(path, c.kind);
    auto tracked = read_tracked_file(reads, path, c.kind);
    if (c.read) {
      ASSERT_TRUE(bytes.has_value());
      EXPECT_EQ(bytes->size(), c.size);
      EXPECT_EQ(text->size(), c.size);
      EXPECT_EQ((*tracked)->bytes.size(), c.size);
    } else {
      EXPECT_EQ(bytes.error(), gate_too_large(path, c.kind));
      EXPECT_EQ(text.error(), gate_too_large(path, c.kind));
      EXPECT_EQ(tracked.error(), gate_too_large(path, c.kind));
    }
  }
  // Text reads take the document bound unless told otherwise.
  const auto big = gate_sparse_file(dir, "big.json", document + 1);
  EXPECT_EQ(fs_read_to_string(reads, big).error(), gate_too_large(big, FileKind::Document));
  // A prefix is bounded by its own limit and reads a file of any size.
  EXPECT_EQ(fs_read_prefix(reads, gate_sparse_file(dir, "huge.gif", 6ull << 30), 6)->size(), 6u);
}

}  // namespace
}  // namespace kav
