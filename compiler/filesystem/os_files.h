#pragma once
// The operating system's side of the file layer: thin POSIX wrappers whose
// failures carry errno. Private to the filesystem area.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "compiler/filesystem/file_listing.h"

namespace kav::fs_detail {

/// The whole file; one longer than `bound` bytes fails with OutOfRange, unread.
[[nodiscard]] Result<std::vector<std::uint8_t>> os_read(const std::filesystem::path& path,
                                                        std::uint64_t bound);
[[nodiscard]] Result<std::vector<std::uint8_t>> os_read_prefix(const std::filesystem::path& path,
                                                               std::size_t limit);
[[nodiscard]] Result<std::size_t> os_read_head(const std::filesystem::path& path,
                                               std::span<std::uint8_t> buffer);
[[nodiscard]] Result<std::vector<Result<WorkspaceDirEntry>>> os_read_dir(
    const std::filesystem::path& path);
/// stat (follow_links) or lstat.
[[nodiscard]] Result<FsMetadata> os_metadata(const std::filesystem::path& path, bool follow_links);

/// InvalidInput "<path> is not a regular file": the gate's one refusal of a FIFO,
/// device, socket or directory.
[[nodiscard]] Error not_regular_file(const std::filesystem::path& path);
/// OutOfRange "<path> is larger than N bytes".
[[nodiscard]] Error file_too_large(const std::filesystem::path& path, std::uint64_t bound);
/// InvalidInput "<path> holds a NUL byte, which no file name can": the system would open the
/// shorter path that ends at the NUL.
[[nodiscard]] Error path_with_nul(const std::filesystem::path& path);

/// A regular file open for reading, closed on every way out. Every read of a
/// user's file on the operating system starts here.
class FileHandle {
 public:
  /// Opens without waiting (a FIFO would block the open until a writer came) and
  /// keeps the descriptor only when it names a regular file; a device is not even
  /// opened when the path already shows it is one.
  static Result<FileHandle> open_for_reading(const std::filesystem::path& path);
  FileHandle(FileHandle&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), length_(other.length_) {}
  FileHandle& operator=(FileHandle&&) = delete;
  ~FileHandle();
  /// One read request; 0 at the end of the file.
  [[nodiscard]] Result<std::size_t> read_some(std::span<std::uint8_t> buffer);
  /// The length the system stated when the file was opened.
  [[nodiscard]] std::uint64_t length() const { return length_; }

 private:
  FileHandle(int fd, std::uint64_t length) : fd_(fd), length_(length) {}
  int fd_;
  std::uint64_t length_;
};

}  // namespace kav::fs_detail
