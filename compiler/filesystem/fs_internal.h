#pragma once
// Helpers shared by the file layer's units; not part of the area's door.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/result.h"

namespace kav {

/// The memo of the input files one compile touched: each path's fingerprint and, for
/// whole-file reads, a weak reference to its buffer, so a file is read or hashed once per
/// compile while its buffer is in use. The workers of a compile write into one record at once.
struct DependencyRecord {
  struct Entry {
    std::weak_ptr<const SharedFileBuffer> buffer;  // expired when only a fingerprint was taken
    FileFingerprint fingerprint;
  };
  std::mutex mutex;
  // Keys are the callers' paths compared component by component, with no
  // further normalisation: a relative and an absolute form are two entries.
  std::unordered_map<std::string, Entry> entries;
  // One lock per file read whole, held while its record is checked, the file read and the
  // read recorded: two workers never read one file at once.
  std::unordered_map<std::string, std::shared_ptr<std::mutex>> read_locks;
};

/// The lock of `path` in the record of `reads`, made on first use; null while they record
/// nothing.
[[nodiscard]] std::shared_ptr<std::mutex> dependency_read_lock(const FileReads& reads,
                                                               const std::filesystem::path& path);

}  // namespace kav

namespace kav::fs_detail {

/// An operating-system failure: NotFound for ENOENT, else Io; "<strerror text> (os error N)".
[[nodiscard]] Error os_error(int errnum);
/// A failure of the file layer's own, with its fixed message.
[[nodiscard]] Error io_error(ErrorKind kind, std::string message);

/// The path's components joined by '/', as the operating system compares paths:
/// empty and inner "." components dropped, a leading "/" and a leading "./" kept.
[[nodiscard]] std::string path_key(const std::filesystem::path& path);

/// `path` equals `root` or lies below it, component-wise (both normalised virtual paths).
[[nodiscard]] bool is_at_or_below(std::string_view path, std::string_view root);

/// The operating system's absolute path with links resolved; the file must exist.
[[nodiscard]] Result<std::filesystem::path> os_canonicalize(const std::filesystem::path& path);

inline constexpr std::string_view kProjectRoot = "/project";
inline constexpr std::string_view kOutputRoot = "/__kavc_output";

}  // namespace kav::fs_detail
