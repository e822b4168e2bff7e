#pragma once
// Texts that stand in for files (a localisation's, an editor's unsaved buffers):
// a FileReads made with_overrides answers text and byte reads of their paths from
// them before its workspace or the disk.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "compiler/filesystem/path_order.h"

namespace kav {

class FileReads;

/// Texts standing in for files, keyed by path component by component
/// ("a/./b" and "a//b/" are the key "a/b"; a leading "./" stays a component).
class SourceOverrides {
 public:
  /// Inserts or replaces the text of `path`.
  void insert(const std::filesystem::path& path, std::string text);
  /// The text of `path` compared component-wise, or null. Borrowed from this map.
  [[nodiscard]] const std::string* find(const std::filesystem::path& path) const;
  [[nodiscard]] std::size_t size() const { return texts_.size(); }

 private:
  std::map<std::string, std::string, VirtualPathLess> texts_;
};

/// Texts in the caller's form of their paths, in path order.
using SourceList = std::map<std::filesystem::path, std::string, PathComponentLess>;

/// Each text under its path and, when the operating system can canonicalise it, under that too.
[[nodiscard]] SourceOverrides build_source_overrides(const SourceList& sources);

/// A copy of the override text for `path` (as given, else its canonical form), or none.
[[nodiscard]] std::optional<std::string> source_override_lookup(const FileReads& reads,
                                                                const std::filesystem::path& path);

}  // namespace kav
