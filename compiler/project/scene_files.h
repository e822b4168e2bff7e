#pragma once
// The file reads of scene loading, kept in one place so that they can move to
// the workspace file layer (source overrides, virtual workspace, dependency
// record) in one step. Private to the scene loader.

#include <filesystem>
#include <string>
#include <vector>

#include "compiler/support/result.h"

namespace kav::scene_files {

/// A file's whole text.
[[nodiscard]] Result<std::string> read_text(const std::filesystem::path& path);

struct DirEntry {
  std::filesystem::path path;
  bool is_file = false;  ///< a regular file (symbolic links are not followed)
};

/// The entries directly in `dir`; an entry that could not be read is an error element.
[[nodiscard]] Result<std::vector<Result<DirEntry>>> list_dir(const std::filesystem::path& dir);

}  // namespace kav::scene_files
