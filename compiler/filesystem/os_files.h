#pragma once
// The operating system's side of the file layer: thin POSIX wrappers whose
// failures carry errno. Private to the filesystem area.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compiler/filesystem/filesystem.h"

namespace kav::fs_detail {

[[nodiscard]] Result<std::vector<std::uint8_t>> os_read(const std::filesystem::path& path);
[[nodiscard]] Result<std::vector<std::uint8_t>> os_read_prefix(const std::filesystem::path& path,
                                                               std::size_t limit);
[[nodiscard]] Result<std::size_t> os_read_head(const std::filesystem::path& path,
                                               std::span<std::uint8_t> buffer);
[[nodiscard]] Result<void> os_write(const std::filesystem::path& path,
                                    std::span<const std::uint8_t> bytes);
[[nodiscard]] Result<void> os_create_dir_all(const std::filesystem::path& path);
[[nodiscard]] Result<std::vector<Result<WorkspaceDirEntry>>> os_read_dir(
    const std::filesystem::path& path);
/// stat (follow_links) or lstat.
[[nodiscard]] Result<FsMetadata> os_metadata(const std::filesystem::path& path, bool follow_links);

/// An open file descriptor, closed on every way out.
class FileHandle {
 public:
  static Result<FileHandle> open_for_reading(const std::filesystem::path& path);
  FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileHandle& operator=(FileHandle&&) = delete;
  ~FileHandle();
  /// One read request; 0 at the end of the file.
  [[nodiscard]] Result<std::size_t> read_some(std::span<std::uint8_t> buffer);
  /// The length the system states for a regular file; none for a pipe or device.
  [[nodiscard]] std::optional<std::uint64_t> regular_length() const;

 private:
  explicit FileHandle(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace kav::fs_detail
