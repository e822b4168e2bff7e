// Files that requests name, and every file a request makes the daemon read, stay inside the
// projects the editor opened (the starting folder while none is open): a path is judged after
// it is made absolute, its symbolic links followed and its ".." resolved, so neither "../x"
// nor a link inside the project reaches outside. Request paths are judged here, by name; the
// reads themselves by the file layer, under the confinement each request installs.

#include "compiler/daemon/daemon_internal.h"

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/path.h"

namespace kav {

std::shared_ptr<const ReadConfinement> daemon_read_confinement(const DaemonState& state) {
  std::vector<std::filesystem::path> roots;
  for (const auto& [root, project] : state.projects) roots.push_back(root);
  if (roots.empty()) roots.push_back(state.default_root);
  return read_confinement_of(roots);
}

ApiResult<std::filesystem::path> confine_request_path(const DaemonState& state, const std::filesystem::path& path,
                                                      std::string_view where) {
  if (confinement_admits(*daemon_read_confinement(state), path)) return path;
  return std::unexpected(ApiError{ApiError::InvalidParameter{
      std::string(where), display_path(path) + " is outside the project root"}});
}

}  // namespace kav
