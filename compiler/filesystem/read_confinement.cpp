// The folders that paths may be confined to (the daemon's open projects, the folders a doctor
// report may read). A path is judged
// where it really leads: made absolute, then walked component by component with every link
// followed as the system would follow it, a link whose target does not exist yet included
// (a write through it would make that target, wherever it lies), and ".." taken after the
// links before it; what does not exist is normalised by its components. So neither "../x",
// nor a link inside a folder that points out of it, nor such a link to a file not made yet,
// is admitted.

#include "compiler/filesystem/read_confinement.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "compiler/support/path.h"

namespace kav {
namespace {

/// Links followed one after another, at most this many, as the system follows them; a path
/// that needs more leads nowhere.
constexpr int kConfinementLinkHops = 40;

/// Where `path` leads on the disk, or none for a loop of links.
std::optional<std::filesystem::path> resolved_on_disk(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  // The components still to walk, the next one last.
  std::vector<std::string> pending;
  for (const PathComponent& component : path_components(absolute.native())) pending.emplace_back(component.text);
  std::reverse(pending.begin(), pending.end());
  std::filesystem::path resolved = "/";
  int hops = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (name.empty() || name == "/" || name == ".") continue;
    if (name == "..") {
      resolved = resolved.parent_path();
      continue;
    }
    std::filesystem::path next = resolved / name;
    struct stat info {};
    if (::lstat(next.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      resolved = std::move(next);
      continue;
    }
    if (++hops > kConfinementLinkHops) return std::nullopt;
    const std::filesystem::path target = std::filesystem::read_symlink(next, ec);
    if (ec) return std::nullopt;
    // The link's own components come next; an absolute one starts again from the root.
    const std::vector<PathComponent> parts = path_components(target.native());
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) pending.emplace_back(part->text);
    if (target.is_absolute()) resolved = "/";
  }
  return resolved;
}

/// True when `folder`'s components begin `path`'s.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::vector<PathComponent> inner = path_components(path.native());
  const std::vector<PathComponent> outer = path_components(folder.native());
  if (outer.size() > inner.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i)
    if (outer[i].kind != inner[i].kind || outer[i].text != inner[i].text) return false;
  return true;
}

/// Where `path` leads against `folders` (already resolved).
ConfinedPlace place_against(std::span<const std::filesystem::path> folders, const std::filesystem::path& path) {
  // A NUL byte would make the system open a shorter path than the one judged here.
  if (path.native().find('\0') != std::string::npos) return ConfinedPlace::Outside;
  const std::optional<std::filesystem::path> resolved = resolved_on_disk(path);
  if (!resolved) return ConfinedPlace::LinkLoop;
  for (const std::filesystem::path& folder : folders)
    if (path_within(*resolved, folder)) return ConfinedPlace::Inside;
  return ConfinedPlace::Outside;
}

}  // namespace

std::shared_ptr<const ReadConfinement> read_confinement_of(std::span<const std::filesystem::path> folders) {
  auto confinement = std::make_shared<ReadConfinement>();
  for (const std::filesystem::path& folder : folders)
    if (std::optional<std::filesystem::path> resolved = resolved_on_disk(folder))
      confinement->folders.push_back(std::move(*resolved));
  return confinement;
}

ConfinedPlace confined_place(const ReadConfinement& confinement, const std::filesystem::path& path) {
  return place_against(confinement.folders, path);
}

bool confinement_admits(const ReadConfinement& confinement, const std::filesystem::path& path) {
  return confined_place(confinement, path) == ConfinedPlace::Inside;
}

bool path_inside_root(const std::filesystem::path& path, const std::filesystem::path& root) {
  const std::optional<std::filesystem::path> folder = resolved_on_disk(root);
  return folder && place_against(std::span(&*folder, 1), path) == ConfinedPlace::Inside;
}

}  // namespace kav
