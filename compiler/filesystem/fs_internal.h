#pragma once
// Helpers shared by the file layer's units; not part of the area's door.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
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
  // How many times each file was read whole: a compile that reads a file more than once
  // (whatever the cache of its buffer) shows here.
  std::unordered_map<std::string, std::size_t> whole_reads;
  // One lock per file read whole, held while its record is checked, the file read and the
  // read recorded: two workers never read one file at once.
  std::unordered_map<std::string, std::shared_ptr<std::mutex>> read_locks;
  // How the user named each file a compile resolved from another: by the key of the file
  // that names it, then by the key of the path resolved. Where a file names one file twice,
  // the least names in path order, so that it never depends on which worker came first.
  struct Names {
    std::filesystem::path written;  ///< as written in the naming file, tidied (tidy_path)
    std::filesystem::path joined;   ///< from where the naming file was named (path_as_named)
  };
  std::map<std::string, std::map<std::string, Names>> names;
};

/// Records a file read whole (fs_read, fs_read_to_string, a bounded read that held all of it)
/// with the fingerprint of the bytes read; nothing while `reads` record nothing. Every file a
/// compile reads whole is in the record, whoever reads it: the record is what a command's
/// outputs are checked against and what its dependency file lists.
void record_whole_read(const FileReads& reads, const std::filesystem::path& path,
                       std::span<const std::uint8_t> bytes);
void record_whole_read(const FileReads& reads, const std::filesystem::path& path, std::string_view text);
/// Counts one more whole read of `path` in the record of `reads`; nothing while they record nothing.
void count_whole_read(const FileReads& reads, const std::filesystem::path& path);

/// Remembers in the record of `reads` that the file `base` named `resolved` by writing
/// `written`; nothing while they record nothing.
void record_name(const FileReads& reads, const std::filesystem::path& base, const std::filesystem::path& resolved,
                 const std::filesystem::path& written);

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

/// fs_read without the record: for the reader that records the file with its buffer
/// (read_tracked_file) once it has checked the bytes against an earlier read.
[[nodiscard]] Result<std::vector<std::uint8_t>> read_unrecorded(const FileReads& reads,
                                                                const std::filesystem::path& path, FileKind kind);

inline constexpr std::string_view kProjectRoot = "/project";

}  // namespace kav::fs_detail
