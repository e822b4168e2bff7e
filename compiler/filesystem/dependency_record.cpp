// The record of the input files one compile touched (DependencyRecord, fs_internal.h): a
// compile's FileReads keep one while it records, and every copy of them, on any thread,
// writes into that one record.

#include "compiler/filesystem/filesystem.h"

#include <algorithm>

#include "compiler/filesystem/fs_internal.h"

namespace kav {

void dependency_record(const FileReads& reads, const std::filesystem::path& path, FileFingerprint fingerprint,
                       std::weak_ptr<const SharedFileBuffer> buffer) {
  DependencyRecord* record = reads.record();
  if (record == nullptr) return;
  const std::lock_guard lock(record->mutex);
  record->entries[fs_detail::path_key(path)] = DependencyRecord::Entry{std::move(buffer), fingerprint};
}

std::shared_ptr<std::mutex> dependency_read_lock(const FileReads& reads, const std::filesystem::path& path) {
  DependencyRecord* record = reads.record();
  if (record == nullptr) return nullptr;
  const std::string key = fs_detail::path_key(path);
  const std::lock_guard lock(record->mutex);
  std::shared_ptr<std::mutex>& file = record->read_locks[key];
  if (!file) file = std::make_shared<std::mutex>();
  return file;
}

std::optional<FileFingerprint> dependency_lookup(const FileReads& reads, const std::filesystem::path& path) {
  DependencyRecord* record = reads.record();
  if (record == nullptr) return std::nullopt;
  const std::string key = fs_detail::path_key(path);
  const std::lock_guard lock(record->mutex);
  const auto it = record->entries.find(key);
  if (it == record->entries.end()) return std::nullopt;
  return it->second.fingerprint;
}

std::shared_ptr<const SharedFileBuffer> dependency_cached_buffer(const FileReads& reads,
                                                                 const std::filesystem::path& path) {
  DependencyRecord* record = reads.record();
  if (record == nullptr) return nullptr;
  const std::string key = fs_detail::path_key(path);
  const std::lock_guard lock(record->mutex);
  const auto it = record->entries.find(key);
  if (it == record->entries.end()) return nullptr;
  return it->second.buffer.lock();
}

std::vector<std::filesystem::path> dependency_recorded_paths(const FileReads& reads) {
  std::vector<std::string> keys;
  if (DependencyRecord* record = reads.record()) {
    const std::lock_guard lock(record->mutex);
    keys.reserve(record->entries.size());
    for (const auto& [key, entry] : record->entries) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  return std::vector<std::filesystem::path>(keys.begin(), keys.end());
}

}  // namespace kav
