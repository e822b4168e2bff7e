// The per-thread memo of the input files one compile touched: each path's
// fingerprint and, for whole-file reads, a weak reference to its buffer, so a
// file is read or hashed once per compile while its buffer is in use.

#include "compiler/filesystem/filesystem.h"

#include <unordered_map>

#include "compiler/filesystem/fs_internal.h"

namespace kav {
namespace {

struct DependencyEntry {
  std::weak_ptr<const SharedFileBuffer> buffer;  // expired when only a fingerprint was taken
  FileFingerprint fingerprint;
};

// Keys are the callers' paths compared component by component, with no
// further normalisation: a relative and an absolute form are two entries.
using DependencyMap = std::unordered_map<std::string, DependencyEntry>;

// Null while recording is off (the state at thread start).
thread_local std::unique_ptr<DependencyMap> t_dependencies;

}  // namespace

bool dependency_recording_start() {
  if (t_dependencies) return false;
  t_dependencies = std::make_unique<DependencyMap>();
  return true;
}

void dependency_recording_stop(bool started) {
  if (started) t_dependencies.reset();
}

void dependency_record(const std::filesystem::path& path, FileFingerprint fingerprint,
                       std::weak_ptr<const SharedFileBuffer> buffer) {
  if (!t_dependencies) return;
  (*t_dependencies)[fs_detail::path_key(path)] = DependencyEntry{std::move(buffer), fingerprint};
}

std::optional<FileFingerprint> dependency_lookup(const std::filesystem::path& path) {
  if (!t_dependencies) return std::nullopt;
  const auto it = t_dependencies->find(fs_detail::path_key(path));
  if (it == t_dependencies->end()) return std::nullopt;
  return it->second.fingerprint;
}

std::shared_ptr<const SharedFileBuffer> dependency_cached_buffer(
    const std::filesystem::path& path) {
  if (!t_dependencies) return nullptr;
  const auto it = t_dependencies->find(fs_detail::path_key(path));
  if (it == t_dependencies->end()) return nullptr;
  return it->second.buffer.lock();
}

}  // namespace kav
