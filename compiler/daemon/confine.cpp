// Files that requests name stay inside the project the editor opened: a path is
// judged after it is made absolute, its symbolic links followed and its ".."
// resolved, so neither "../x" nor a link inside the project reaches outside.

#include "compiler/daemon/daemon_internal.h"

#include <system_error>

#include "compiler/support/path.h"

namespace kav {
namespace {

/// The absolute form of `path` with every existing part resolved; the missing rest is
/// normalised by its components.
std::filesystem::path resolved_request_path(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) resolved = absolute.lexically_normal();
  return resolved;
}

/// True when `root`'s components begin `path`'s.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& root) {
  const std::vector<PathComponent> inner = path_components(path.native());
  const std::vector<PathComponent> outer = path_components(root.native());
  if (outer.size() > inner.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i)
    if (outer[i].kind != inner[i].kind || outer[i].text != inner[i].text) return false;
  return true;
}

bool inside_project(const DaemonState& state, const std::filesystem::path& path) {
  // A NUL byte would make the system open a shorter path than the one judged here.
  if (path.native().find('\0') != std::string::npos) return false;
  const std::filesystem::path resolved = resolved_request_path(path);
  if (state.projects.empty()) return path_within(resolved, resolved_request_path(state.default_root));
  for (const auto& [root, project] : state.projects)
    if (path_within(resolved, resolved_request_path(root))) return true;
  return false;
}

}  // namespace

ApiResult<std::filesystem::path> confine_request_path(const DaemonState& state, const std::filesystem::path& path,
                                                      std::string_view where) {
  if (inside_project(state, path)) return path;
  return std::unexpected(ApiError{ApiError::InvalidParameter{
      std::string(where), display_path(path) + " is outside the project root"}});
}

}  // namespace kav
