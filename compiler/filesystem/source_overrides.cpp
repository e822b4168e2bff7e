// Source overrides: texts that stand in for files (localised scene sources)
// for the reads of one compile, without anything being written to disk.

#include "compiler/filesystem/source_overrides.h"

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fs_internal.h"
#include "compiler/filesystem/path_order.h"
#include "compiler/support/path.h"

namespace kav {

// std::filesystem::path's own order puts relative paths before absolute ones
// and keeps "." components, which would change which entry is applied last.
bool PathComponentLess::operator()(const std::filesystem::path& a,
                                   const std::filesystem::path& b) const {
  return compare_paths(a, b) < 0;
}

void SourceOverrides::insert(const std::filesystem::path& path, std::string text) {
  texts_.insert_or_assign(fs_detail::path_key(path), std::move(text));
}

const std::string* SourceOverrides::find(const std::filesystem::path& path) const {
  const auto it = texts_.find(fs_detail::path_key(path));
  return it == texts_.end() ? nullptr : &it->second;
}

SourceOverrides build_source_overrides(const SourceList& sources) {
  SourceOverrides overrides;
  // In path order, so of two paths of one file the later one owns the canonical key.
  for (const auto& [path, text] : sources) {
    // The canonical key always comes from the operating system, also for reads
    // in a workspace; a path that does not exist on disk has none.
    if (auto canonical = fs_detail::os_canonicalize(path)) overrides.insert(*canonical, text);
    overrides.insert(path, text);
  }
  return overrides;
}

std::optional<std::string> source_override_lookup(const FileReads& reads, const std::filesystem::path& path) {
  const SourceOverrides* overrides = reads.overrides();
  if (overrides == nullptr) return std::nullopt;
  if (const std::string* text = overrides->find(path)) return *text;
  auto canonical = fs_detail::os_canonicalize(path);
  if (!canonical) return std::nullopt;
  if (const std::string* text = overrides->find(*canonical)) return *text;
  return std::nullopt;
}

}  // namespace kav
