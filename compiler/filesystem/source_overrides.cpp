// Source overrides: texts that stand in for files (localised scene sources)
// for the length of one step, without anything being written to disk.

#include "compiler/filesystem/filesystem.h"

#include "compiler/filesystem/fs_internal.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

// Empty except inside a scope. The map is never changed once installed.
thread_local std::shared_ptr<const SourceOverrides> t_overrides;

}  // namespace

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
    // The canonical key always comes from the operating system, also with a
    // workspace installed; a path that does not exist on disk has none.
    if (auto canonical = fs_detail::os_canonicalize(path)) overrides.insert(*canonical, text);
    overrides.insert(path, text);
  }
  return overrides;
}

std::shared_ptr<const SourceOverrides> install_source_overrides(
    std::shared_ptr<const SourceOverrides> overrides) {
  return std::exchange(t_overrides, std::move(overrides));
}

void restore_source_overrides(std::shared_ptr<const SourceOverrides> previous) {
  t_overrides = std::move(previous);
}

std::optional<std::string> source_override_lookup(const std::filesystem::path& path) {
  const std::shared_ptr<const SourceOverrides> overrides = t_overrides;
  if (!overrides) return std::nullopt;
  if (const std::string* text = overrides->find(path)) return *text;
  auto canonical = fs_detail::os_canonicalize(path);
  if (!canonical) return std::nullopt;
  if (const std::string* text = overrides->find(*canonical)) return *text;
  return std::nullopt;
}

SourceOverridesScope::SourceOverridesScope(SourceOverrides overrides)
    : previous_(install_source_overrides(
          std::make_shared<const SourceOverrides>(std::move(overrides)))) {}

SourceOverridesScope::~SourceOverridesScope() { restore_source_overrides(std::move(previous_)); }

ThreadReadState caller_read_state() {
  ThreadReadState state{current_workspace(), install_source_overrides(nullptr), current_dependency_record(),
                        fs_detail::current_read_confinement()};
  restore_source_overrides(state.overrides);
  return state;
}

ReadStateScope::ReadStateScope(const ThreadReadState& state)
    : workspace_(state.workspace),
      confinement_(state.confinement),
      previous_(install_source_overrides(state.overrides)),
      previous_record_(install_dependency_record(state.record)) {}

ReadStateScope::~ReadStateScope() {
  (void)install_dependency_record(std::move(previous_record_));
  restore_source_overrides(std::move(previous_));
}

}  // namespace kav
