#pragma once
// What lies at a path and what a folder holds, asked through FileReads: from its
// virtual workspace when it has one, else from the operating system.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "compiler/support/result.h"

namespace kav {

class FileReads;

/// Metadata of a path: the operating system's, or a workspace entry's.
struct FsMetadata {
  bool is_virtual = false;
  bool directory = false;
  bool symlink = false;                ///< only from fs_symlink_metadata on the operating system
  bool special = false;                ///< a FIFO, socket or device on the operating system
  std::uint64_t length = 0;            ///< bytes; 0 for a workspace directory
  std::optional<std::int64_t> modified_ns;  ///< operating system only: last change, ns since 1970
  std::uint64_t hard_links = 1;        ///< the names the file has (operating system only)
  bool writable = true;                ///< some write permission bit is set (operating system only)

  [[nodiscard]] bool is_dir() const { return directory; }
  /// Neither a directory nor a symbolic link.
  [[nodiscard]] bool is_file() const { return !directory && !symlink; }
  [[nodiscard]] std::uint64_t len() const { return length; }
};

/// Follows symbolic links.
[[nodiscard]] Result<FsMetadata> fs_metadata(const FileReads& reads, const std::filesystem::path& path);
/// Reports a symbolic link as a link (is_file() false for it).
[[nodiscard]] Result<FsMetadata> fs_symlink_metadata(const FileReads& reads, const std::filesystem::path& path);

/// One entry of a listing. `is_file`: for a workspace entry, the child is itself a
/// stored file; for an operating-system entry, its directory entry names a regular file.
struct WorkspaceDirEntry {
  std::filesystem::path path;  ///< the listed directory joined with the entry's name
  bool is_virtual = false;
  bool is_file = false;
};

/// A workspace listing is in path order; an operating-system listing is sorted by name bytes.
[[nodiscard]] Result<std::vector<Result<WorkspaceDirEntry>>> fs_read_dir(
    const FileReads& reads, const std::filesystem::path& path);
/// The entry's path when its extension is exactly "json"; none for a failed entry.
[[nodiscard]] std::optional<std::filesystem::path> json_entry_path(
    const Result<WorkspaceDirEntry>& entry);

}  // namespace kav
