// The memo of the input files one compile touched: each path's fingerprint and,
// for whole-file reads, a weak reference to its buffer, so a file is read or
// hashed once per compile while its buffer is in use. A thread starts its own;
// the threads of one compile may share their caller's (see ReadStateScope).

#include "compiler/filesystem/filesystem.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "compiler/filesystem/fs_internal.h"

namespace kav {

struct DependencyRecord {
  struct Entry {
    std::weak_ptr<const SharedFileBuffer> buffer;  // expired when only a fingerprint was taken
    FileFingerprint fingerprint;
  };
  std::mutex mutex;
  // Keys are the callers' paths compared component by component, with no
  // further normalisation: a relative and an absolute form are two entries.
  std::unordered_map<std::string, Entry> entries;
};

namespace {

// Null while recording is off (the state at thread start).
thread_local std::shared_ptr<DependencyRecord> t_dependencies;

}  // namespace

std::shared_ptr<DependencyRecord> current_dependency_record() { return t_dependencies; }

std::shared_ptr<DependencyRecord> install_dependency_record(std::shared_ptr<DependencyRecord> record) {
  std::swap(t_dependencies, record);
  return record;
}

bool dependency_recording_start() {
  if (t_dependencies) return false;
  t_dependencies = std::make_shared<DependencyRecord>();
  return true;
}

void dependency_recording_stop(bool started) {
  if (started) t_dependencies.reset();
}

void dependency_record(const std::filesystem::path& path, FileFingerprint fingerprint,
                       std::weak_ptr<const SharedFileBuffer> buffer) {
  if (!t_dependencies) return;
  const std::lock_guard lock(t_dependencies->mutex);
  t_dependencies->entries[fs_detail::path_key(path)] = DependencyRecord::Entry{std::move(buffer), fingerprint};
}

std::optional<FileFingerprint> dependency_lookup(const std::filesystem::path& path) {
  if (!t_dependencies) return std::nullopt;
  const std::string key = fs_detail::path_key(path);
  const std::lock_guard lock(t_dependencies->mutex);
  const auto it = t_dependencies->entries.find(key);
  if (it == t_dependencies->entries.end()) return std::nullopt;
  return it->second.fingerprint;
}

std::shared_ptr<const SharedFileBuffer> dependency_cached_buffer(
    const std::filesystem::path& path) {
  if (!t_dependencies) return nullptr;
  const std::string key = fs_detail::path_key(path);
  const std::lock_guard lock(t_dependencies->mutex);
  const auto it = t_dependencies->entries.find(key);
  if (it == t_dependencies->entries.end()) return nullptr;
  return it->second.buffer.lock();
}

std::vector<std::filesystem::path> dependency_recorded_paths() {
  std::vector<std::string> keys;
  if (t_dependencies) {
    const std::lock_guard lock(t_dependencies->mutex);
    keys.reserve(t_dependencies->entries.size());
    for (const auto& [key, entry] : t_dependencies->entries) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  return std::vector<std::filesystem::path>(keys.begin(), keys.end());
}

}  // namespace kav
