// The record of the input files one compile touched (DependencyRecord, fs_internal.h): a
// compile's FileReads keep one while it records, and every copy of them, on any thread,
// writes into that one record.

#include "compiler/filesystem/dependency_record.h"

#include <algorithm>
#include <optional>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/filesystem/fs_internal.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/support/path.h"

namespace kav {

// The whole entry is replaced, so fingerprint and buffer stay from the same call. Recording a path
// again without a buffer also drops the reference an earlier whole-file read left there.
void dependency_record(const FileReads& reads, const std::filesystem::path& path, FileFingerprint fingerprint,
                       std::weak_ptr<const SharedFileBuffer> buffer) {
  DependencyRecord* record = reads.record();
  if (record == nullptr) return;
  // Copies of the reads on other threads write to the same maps, so each access to them happens
  // under this mutex.
  const std::lock_guard lock(record->mutex);
  record->entries[fs_detail::path_key(path)] = DependencyRecord::Entry{std::move(buffer), fingerprint};
}

// Counts apart from the entries: the fingerprint recorded for the path is left as it is. The first
// read of a path creates its counter at zero and raises it to 1.
void count_whole_read(const FileReads& reads, const std::filesystem::path& path) {
  DependencyRecord* record = reads.record();
  if (record == nullptr) return;
  const std::lock_guard lock(record->mutex);
  ++record->whole_reads[fs_detail::path_key(path)];
}

std::size_t dependency_whole_reads(const FileReads& reads, const std::filesystem::path& path) {
  DependencyRecord* record = reads.record();
  if (record == nullptr) return 0;
  const std::lock_guard lock(record->mutex);
  // Looked up with find, since indexing would add a zero counter for each path merely asked about.
  const auto found = record->whole_reads.find(fs_detail::path_key(path));
  return found == record->whole_reads.end() ? 0 : found->second;
}

// Files the names under the naming file first and the resolved file second. When one file names
// another in several ways, the least spelling in compare_paths order is kept, so the result does
// not depend on which thread records first.
void record_name(const FileReads& reads, const std::filesystem::path& base, const std::filesystem::path& resolved,
                 const std::filesystem::path& written) {
  DependencyRecord* record = reads.record();
  if (record == nullptr) return;
  DependencyRecord::Names names{tidy_path(written), path_as_named(written, base)};
  const std::lock_guard lock(record->mutex);
  // The names are passed without a move because they are still needed below when the pair of files
  // is already present.
  auto [at, added] = record->names[fs_detail::path_key(base)].try_emplace(fs_detail::path_key(resolved), names);
  if (added) return;
  // The two halves are lowered independently, so the stored pair may combine the written form of
  // one call with the joined form of another.
  if (compare_paths(names.written, at->second.written) < 0) at->second.written = std::move(names.written);
  if (compare_paths(names.joined, at->second.joined) < 0) at->second.joined = std::move(names.joined);
}

namespace {

/// The names of `path` that `base` gave it; failing that those another file of the compile
/// gave it, the first such file in path order (a picture the project shares is shown in every
/// screen as the screen that brought it in named it); none when no file named it.
std::optional<DependencyRecord::Names> recorded_names(const FileReads& reads, const std::filesystem::path& path,
                                                      const std::optional<std::filesystem::path>& base) {
  DependencyRecord* record = reads.record();
  if (record == nullptr) return std::nullopt;
  const std::string key = fs_detail::path_key(path);
  const std::lock_guard lock(record->mutex);
  // A base that named other files but not this one falls through to the search below, as does a
  // base that named nothing.
  if (base)
    if (const auto named = record->names.find(fs_detail::path_key(*base)); named != record->names.end())
      if (const auto found = named->second.find(key); found != named->second.end()) return found->second;
  // The names are copied out while the lock is held, so no caller keeps a reference into a map
  // that another thread may change.
  for (const auto& [naming, files] : record->names)
    if (const auto found = files.find(key); found != files.end()) return found->second;
  return std::nullopt;
}

}  // namespace

std::filesystem::path named_path(const FileReads& reads, const std::filesystem::path& path,
                                 const std::optional<std::filesystem::path>& base) {
  const std::optional<DependencyRecord::Names> names = recorded_names(reads, path, base);
  return names ? names->written : path;
}

// Passes no base, so no naming file is preferred, and gives the joined form where named_path gives
// the written one.
std::filesystem::path named_from_folder(const FileReads& reads, const std::filesystem::path& path) {
  const std::optional<DependencyRecord::Names> names = recorded_names(reads, path, std::nullopt);
  return names ? names->joined : path;
}

// Gives one mutex per path key, so threads asking for the same file get the same one. It is
// returned unlocked, and null when nothing is recorded, so callers must test it before locking.
// Shared ownership keeps it valid even if the record goes first.
std::shared_ptr<std::mutex> dependency_read_lock(const FileReads& reads, const std::filesystem::path& path) {
  DependencyRecord* record = reads.record();
  if (record == nullptr) return nullptr;
  const std::string key = fs_detail::path_key(path);
  const std::lock_guard lock(record->mutex);
  // A reference into the map, so the mutex made on the first request is stored for the later ones.
  std::shared_ptr<std::mutex>& file = record->read_locks[key];
  if (!file) file = std::make_shared<std::mutex>();
  return file;
}

// An empty result means either that nothing is being recorded or that this path has no entry; the
// two are not told apart.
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
  // Locking the weak reference gives the caller a share of the buffer, or null once its last
  // holder has let go or when the entry was recorded without one.
  return it->second.buffer.lock();
}

std::vector<std::filesystem::path> dependency_recorded_paths(const FileReads& reads) {
  std::vector<std::string> keys;
  if (DependencyRecord* record = reads.record()) {
    const std::lock_guard lock(record->mutex);
    keys.reserve(record->entries.size());
    for (const auto& [key, entry] : record->entries) keys.push_back(key);
  }
  // Sorted as strings, before the conversion to paths, because paths compare by component: "a-b/x"
  // comes before "a/x" here, as '-' is below '/', but after it as a path. The keys are already
  // copied, so the lock is no longer needed.
  std::sort(keys.begin(), keys.end());
  return std::vector<std::filesystem::path>(keys.begin(), keys.end());
}

}  // namespace kav
