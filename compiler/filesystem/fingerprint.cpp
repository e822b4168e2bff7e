// Whether a file is the one seen before, judged by its content: streamed
// fingerprints, tracked whole-file reads, change stamps and the identity of an
// editor buffer against the file on disk.

#include "compiler/filesystem/fingerprint.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/dependency_record.h"
#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fs_internal.h"
#include "compiler/filesystem/os_files.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/filesystem/workspace.h"
#include "compiler/support/hash.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using fs_detail::io_error;

constexpr std::size_t kChunkSize = 8192;

Result<FileFingerprint> fingerprint_on_disk(const std::filesystem::path& path) {
  auto file = fs_detail::FileHandle::open_for_reading(path);
  // The gate refuses what is no regular file (InvalidInput, which no failure of the system
  // itself is); fingerprints have always said so in their own words.
  if (!file && file.error().kind == ErrorKind::InvalidInput)
    return std::unexpected(io_error(ErrorKind::InvalidInput, "asset is not a regular file"));
  if (!file) return std::unexpected(file.error());
  // One byte past the stated length catches a file that grew meanwhile.
  const std::uint64_t length = file->length();
  std::uint64_t left = length == UINT64_MAX ? length : length + 1;
  std::uint64_t count = 0;
  std::uint32_t crc = 0;
  std::uint8_t chunk[kChunkSize];
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, left));
    auto got = file->read_some(std::span(chunk, want));
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    crc = crc32(std::span<const std::uint8_t>(chunk, *got), crc);
    count += *got;
    left -= *got;
  }
  if (count != length) {
    return std::unexpected(io_error(ErrorKind::Io, "asset changed while fingerprinting"));
  }
  return FileFingerprint{length, crc};
}

std::string crc_text(std::uint32_t crc) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", crc);
  return text;
}

// The path a buffer is compared against: canonical when that works, else
// joined to the workspace root or the current directory.
std::filesystem::path resolve_source_path(const FileReads& reads, const std::filesystem::path& path) {
  if (auto canonical = fs_canonicalize(reads, path)) return *canonical;
  std::filesystem::path base;
  if (reads.workspace() != nullptr) {
    base = "/project";
  } else {
    std::error_code ec;
    base = std::filesystem::current_path(ec);
    if (ec) base.clear();
  }
  return base / path;
}

std::string_view disk_state(const FileReads& reads, std::span<const std::uint8_t> buffer,
                            const std::filesystem::path& resolved) {
  auto metadata = fs_metadata(reads, resolved);
  if (!metadata || !metadata->is_file() || metadata->special) return "unavailable";
  if (metadata->len() != buffer.size()) return "different";
  auto bytes = fs_read_prefix(reads, resolved, buffer.size() + 1);
  if (!bytes) return "unavailable";
  return std::equal(bytes->begin(), bytes->end(), buffer.begin(), buffer.end()) ? "matches"
                                                                                 : "different";
}

}  // namespace

Result<FileFingerprint> fingerprint_asset(const FileReads& reads, const std::filesystem::path& path) {
  const VirtualWorkspace* workspace = reads.workspace();
  if (workspace == nullptr) return fingerprint_on_disk(path);
  auto normalized = normalize_project_path(path);
  if (!normalized) return std::unexpected(normalized.error());
  const std::vector<std::uint8_t>* bytes = nullptr;
  if (auto it = workspace->inputs.find(*normalized); it != workspace->inputs.end()) {
    bytes = &it->second;
  } else if (auto out = workspace->outputs.find(*normalized); out != workspace->outputs.end()) {
    bytes = &out->second;
  }
  if (bytes == nullptr) {
    return std::unexpected(
        io_error(ErrorKind::NotFound, "project file not found: " + *normalized));
  }
  return FileFingerprint{bytes->size(), crc32(*bytes)};
}

Result<std::shared_ptr<const SharedFileBuffer>> read_tracked_file(
    const FileReads& reads, const std::filesystem::path& path, FileKind kind) {
  // The check, the read and the record under the file's own lock: a second worker waits for
  // the first and takes its buffer.
  const std::shared_ptr<std::mutex> file_lock = dependency_read_lock(reads, path);
  std::unique_lock<std::mutex> held;
  if (file_lock) held = std::unique_lock(*file_lock);
  if (auto cached = dependency_cached_buffer(reads, path)) return cached;
  auto bytes = fs_detail::read_unrecorded(reads, path, kind);
  if (!bytes) return std::unexpected(bytes.error());
  auto buffer = std::make_shared<SharedFileBuffer>();
  buffer->crc32 = crc32(*bytes);
  buffer->bytes = std::move(*bytes);
  std::shared_ptr<const SharedFileBuffer> shared = std::move(buffer);
  const FileFingerprint fingerprint{shared->bytes.size(), shared->crc32};
  // Read again once nobody held it: a file that changed meanwhile would give one build two
  // versions of it.
  if (std::optional<FileFingerprint> earlier = dependency_lookup(reads, path); earlier && !(*earlier == fingerprint))
    return std::unexpected(io_error(ErrorKind::InvalidData,
                                    display_path(path) + " changed while the build read it; build again"));
  dependency_record(reads, path, fingerprint, shared);
  return shared;
}

void record_whole_read(const FileReads& reads, const std::filesystem::path& path,
                       std::span<const std::uint8_t> bytes) {
  // The checksum is only worth its pass over the bytes when someone keeps the record.
  if (reads.record() == nullptr) return;
  dependency_record(reads, path, FileFingerprint{bytes.size(), crc32(bytes)});
  count_whole_read(reads, path);
}

void record_whole_read(const FileReads& reads, const std::filesystem::path& path, std::string_view text) {
  record_whole_read(reads, path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<FileFingerprint> recorded_fingerprint(const FileReads& reads, const std::filesystem::path& path) {
  if (std::optional<FileFingerprint> recorded = dependency_lookup(reads, path)) return *recorded;
  Result<FileFingerprint> fingerprint = fingerprint_asset(reads, path);
  if (fingerprint) dependency_record(reads, path, *fingerprint);
  return fingerprint;
}

void record_file_handed_on(const FileReads& reads, const std::filesystem::path& path) {
  if (reads.record() != nullptr) (void)recorded_fingerprint(reads, path);
}

std::optional<FileStamp> file_stamp(const FileReads& reads, const std::filesystem::path& path) {
  // Stamps describe the disk, so the workspace is never asked for the metadata.
  auto metadata = fs_detail::os_metadata(path, true);
  if (!metadata) return std::nullopt;
  FileStamp stamp;
  stamp.len = metadata->len();
  if (!metadata->is_file()) {
    stamp.modified_ns = metadata->modified_ns;
    return stamp;
  }
  auto fingerprint = recorded_fingerprint(reads, path);
  if (!fingerprint) return std::nullopt;
  stamp.crc32 = fingerprint->crc32;
  return stamp;
}

nlohmann::json source_disk_state(const FileReads& reads, std::span<const std::uint8_t> buffer,
                                 const std::optional<std::filesystem::path>& path) {
  nlohmann::json state = nlohmann::json::object();
  state["bytes"] = static_cast<std::uint64_t>(buffer.size());
  state["crc32"] = crc_text(crc32(buffer));
  if (!path) {
    state["path"] = nullptr;
    state["disk_state"] = "buffer";
    return state;
  }
  const std::filesystem::path resolved = resolve_source_path(reads, *path);
  state["disk_state"] = std::string(disk_state(reads, buffer, resolved));
  if (!is_valid_utf8(resolved.native())) {
    state["path"] = nullptr;
  } else {
    state["path"] = resolved.native();
  }
  return state;
}

}  // namespace kav
