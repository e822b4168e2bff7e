#pragma once
// The virtual workspace: a project held in memory, which a FileReads made over it
// answers every read from, never touching the disk. Its paths are virtual
// ("/project/..." for inputs, "/__kavc_output/..." for outputs), and its path rules
// apply inside it alone.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/path_order.h"
#include "compiler/support/result.h"

namespace kav {

/// An in-memory project. Keys are normalised virtual paths (normalize_project_path).
struct VirtualWorkspace {
  std::map<std::string, std::vector<std::uint8_t>, VirtualPathLess> inputs;   ///< below /project
  std::map<std::string, std::vector<std::uint8_t>, VirtualPathLess> outputs;  ///< below /__kavc_output
  std::set<std::string, VirtualPathLess> directories;  ///< output directories, empty ones included
};

/// Turns a caller's path into a virtual path ("/project/..." or "/__kavc_output/...").
[[nodiscard]] Result<std::string> normalize_project_path(const std::filesystem::path& path);

/// What a workspace holds at an already normalised path: a file with its length or a directory.
[[nodiscard]] Result<FsMetadata> workspace_metadata(const VirtualWorkspace& workspace,
                                                    std::string_view virtual_path);

}  // namespace kav
