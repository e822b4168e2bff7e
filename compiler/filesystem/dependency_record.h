#pragma once
// The record of the files one compile read (FileReads::recorded): each path's
// fingerprint and, for whole-file reads, its buffer while some holder keeps it.
// The whole-file reads record by themselves; these are for the callers that ask
// what was read or record what they fingerprinted.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "compiler/filesystem/fingerprint.h"

namespace kav {

class FileReads;

/// Records a path's fingerprint and, for whole-file reads, a weak reference to its buffer, in
/// the record of `reads`; nothing while they record nothing.
void dependency_record(const FileReads& reads, const std::filesystem::path& path, FileFingerprint fingerprint,
                       std::weak_ptr<const SharedFileBuffer> buffer = {});
[[nodiscard]] std::optional<FileFingerprint> dependency_lookup(const FileReads& reads,
                                                               const std::filesystem::path& path);
/// The recorded buffer while some holder keeps it alive, else null.
[[nodiscard]] std::shared_ptr<const SharedFileBuffer> dependency_cached_buffer(const FileReads& reads,
                                                                               const std::filesystem::path& path);
/// How many times the file was read whole through `reads` (any copy of them) since their
/// record was made; 0 while they record nothing.
[[nodiscard]] std::size_t dependency_whole_reads(const FileReads& reads, const std::filesystem::path& path);
/// The paths the record of `reads` holds, in byte order; none while they record nothing.
[[nodiscard]] std::vector<std::filesystem::path> dependency_recorded_paths(const FileReads& reads);

}  // namespace kav
