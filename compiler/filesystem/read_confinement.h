#pragma once
// Confinement to folders: the one judgement of whether a path, with every link on
// it followed, lies inside the folders a caller keeps its reads or writes to.

#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace kav {

/// Folders a path must lie in (the daemon's open projects, the folders a doctor report may
/// read), each judged after the path is made absolute and every link on it followed, a link
/// whose target does not exist yet included, and its ".." resolved after them, so that neither
/// "../x" nor a link inside a folder reaches out of it, not even to a file not made yet.
struct ReadConfinement {
  std::vector<std::filesystem::path> folders;  ///< resolved as read_confinement_of leaves them
};

/// A confinement to `folders`, each resolved once here; no folder admits nothing.
[[nodiscard]] std::shared_ptr<const ReadConfinement> read_confinement_of(
    std::span<const std::filesystem::path> folders);
/// Where a path leads against a confinement: at or below one of its folders, elsewhere, or
/// nowhere, on a loop of links that the system would refuse to follow.
enum class ConfinedPlace { Inside, Outside, LinkLoop };

/// Where `path`, resolved as above, leads against the confinement's folders.
[[nodiscard]] ConfinedPlace confined_place(const ReadConfinement& confinement, const std::filesystem::path& path);
/// Whether `path`, resolved as above, lies at or below one of the confinement's folders.
[[nodiscard]] bool confinement_admits(const ReadConfinement& confinement, const std::filesystem::path& path);
/// Whether `path` lies at or below `root`, both resolved as above: the one judgement of "inside
/// a root" for every caller that keeps the files it reads or writes to one folder.
[[nodiscard]] bool path_inside_root(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace kav
