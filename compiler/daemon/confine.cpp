// A project's root holds what the daemon reads as the project and what it writes: the screens
// a request names (and the project's own sources beside them: a components folder), the
// screens an editor sends for a project, and every file a request writes must lie inside the
// projects the editor opened (the starting folder while none is open). A path is judged after
// it is made absolute, its symbolic links followed and its ".." resolved, so neither "../x"
// nor a link inside the project reaches outside; a path on a loop of links leads nowhere and
// is refused as a loop. (A link inside the project to a folder not made yet is admitted, and a
// write through it makes that folder, as the command line makes a missing folder.) What those
// screens name (fonts, pictures), an asset an editor asks about (it may be one of those: a
// system font named by its absolute path), and the context, profile and members a request
// names are read as the command line reads them, through the one file gate; what a request
// writes passes the output check of the build too.

#include "compiler/daemon/daemon_internal.h"

#include "compiler/daemon/api_error.h"
#include "compiler/filesystem/read_confinement.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

/// The open projects' roots, or the daemon's starting directory while none is open.
std::vector<std::filesystem::path> open_project_roots(const DaemonState& state) {
  std::vector<std::filesystem::path> roots;
  for (const auto& [root, project] : state.projects) roots.push_back(root);
  if (roots.empty()) roots.push_back(state.default_root);
  return roots;
}

/// `path` as the gate judged it: admitted inside, or refused at `where` for why. A path on a
/// loop of links leads nowhere; it is told as a loop, not as a place outside.
ApiResult<std::filesystem::path> judged(ConfinedPlace place, const std::filesystem::path& path,
                                        std::string_view where) {
  switch (place) {
    case ConfinedPlace::Inside:
      return path;
    case ConfinedPlace::LinkLoop:
      return std::unexpected(ApiError{ApiError::InvalidParameter{
          std::string(where), display_path(path) + " leads through a loop of symbolic links"}});
    case ConfinedPlace::Outside:
      break;
  }
  return std::unexpected(
      ApiError{ApiError::InvalidParameter{std::string(where), display_path(path) + " is outside the project root"}});
}

}  // namespace

ApiResult<std::filesystem::path> confine_request_path(const DaemonState& state, const std::filesystem::path& path,
                                                      std::string_view where) {
  return judged(confined_place(*read_confinement_of(open_project_roots(state)), path), path, where);
}

ApiResult<std::filesystem::path> confine_to_project(const std::filesystem::path& root,
                                                    const std::filesystem::path& path, std::string_view where) {
  return judged(confined_place(*read_confinement_of(std::span(&root, 1)), path), path, where);
}

std::filesystem::path request_asset_root(const DaemonState& state, const std::filesystem::path& asset) {
  for (const auto& [root, project] : state.projects)
    if (path_inside_root(asset, root)) return root;
  return state.projects.empty() ? state.default_root : state.projects.begin()->first;
}

}  // namespace kav
