// What a workspace holds at a virtual path.

#include "compiler/filesystem/workspace.h"

#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/fs_internal.h"

namespace kav {
namespace {

// Some key lies strictly below `path`: the path is an implicit directory.
template <typename Map>
bool has_key_below(const Map& map, std::string_view path) {
  for (const auto& [key, bytes] : map) {
    if (key.size() > path.size() && fs_detail::is_at_or_below(key, path)) return true;
  }
  return false;
}

FsMetadata virtual_metadata(std::uint64_t length, bool directory) {
  FsMetadata metadata;
  metadata.is_virtual = true;
  metadata.directory = directory;
  metadata.length = length;
  return metadata;
}

}  // namespace

Result<FsMetadata> workspace_metadata(const VirtualWorkspace& workspace,
                                      std::string_view virtual_path) {
  if (auto it = workspace.inputs.find(virtual_path); it != workspace.inputs.end()) {
    return virtual_metadata(it->second.size(), false);
  }
  if (auto it = workspace.outputs.find(virtual_path); it != workspace.outputs.end()) {
    return virtual_metadata(it->second.size(), false);
  }
  if (workspace.directories.contains(virtual_path)) return virtual_metadata(0, true);
  // Directories are implicit: any folder of a stored file is one.
  if (has_key_below(workspace.inputs, virtual_path) ||
      has_key_below(workspace.outputs, virtual_path)) {
    return virtual_metadata(0, true);
  }
  return std::unexpected(fs_detail::io_error(
      ErrorKind::NotFound, "project file not found: " + std::string(virtual_path)));
}

}  // namespace kav
