#pragma once
// What a file's content is, told without keeping it: a file's length and CRC-32,
// the whole file shared read-only with its CRC-32, and change stamps. Each reader
// answers from the record of the FileReads it is given when that holds the file,
// and adds to it otherwise, so a compile reads or hashes a file once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/filesystem/read_bounds.h"
#include "compiler/support/result.h"

namespace kav {

class FileReads;

struct FileFingerprint {
  std::uint64_t len = 0;
  std::uint32_t crc32 = 0;
  friend bool operator==(const FileFingerprint&, const FileFingerprint&) = default;
};

/// A whole file with its CRC-32, shared read-only (the reference count is atomic).
struct SharedFileBuffer {
  std::vector<std::uint8_t> bytes;
  std::uint32_t crc32 = 0;
};

/// Length and CRC-32 of a file, streamed in 8192-byte chunks; overrides are not consulted.
[[nodiscard]] Result<FileFingerprint> fingerprint_asset(const FileReads& reads, const std::filesystem::path& path);
/// The whole file through fs_read, read once per record while its buffer is held.
[[nodiscard]] Result<std::shared_ptr<const SharedFileBuffer>> read_tracked_file(
    const FileReads& reads, const std::filesystem::path& path, FileKind kind = FileKind::Document);
/// The record's fingerprint of a file, else fingerprint_asset's, which is then recorded: one
/// streamed pass per record, for caches keyed by a file's content.
[[nodiscard]] Result<FileFingerprint> recorded_fingerprint(const FileReads& reads, const std::filesystem::path& path);
/// Records a file that the compile hands to another program instead of reading it (a video
/// for ffmpeg), by its streamed fingerprint; nothing while `reads` record nothing. A file that
/// cannot be fingerprinted is left out: the program that reads it reports it.
void record_file_handed_on(const FileReads& reads, const std::filesystem::path& path);

/// A change stamp: regular files have crc32, directories and links have modified_ns.
struct FileStamp {
  std::optional<std::uint32_t> crc32;
  std::uint64_t len = 0;
  std::optional<std::int64_t> modified_ns;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
/// None when the path cannot be read; never fails. A file's CRC-32 comes from the record of
/// `reads` when it holds the path, and goes into it otherwise.
[[nodiscard]] std::optional<FileStamp> file_stamp(const FileReads& reads, const std::filesystem::path& path);

/// {"bytes", "crc32", "disk_state", "path"} of an editor buffer against the file on disk.
[[nodiscard]] nlohmann::json source_disk_state(const FileReads& reads, std::span<const std::uint8_t> buffer,
                                               const std::optional<std::filesystem::path>& path);

}  // namespace kav
