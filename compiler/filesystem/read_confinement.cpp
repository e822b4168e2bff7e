// The folders a compile's reads of the disk may be confined to. A path is judged where it really
// leads: made absolute, its links followed and its ".." resolved as far as it exists (the
// missing rest normalised by its components), so that neither "../x" nor a link that lies
// inside a folder and points out of it is admitted.

#include "compiler/filesystem/filesystem.h"

#include <system_error>

#include "compiler/filesystem/fs_internal.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

std::filesystem::path resolved_on_disk(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) resolved = absolute.lexically_normal();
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

/// Whether `path` leads to a place at or below one of `folders` (already resolved).
bool admits_resolved(std::span<const std::filesystem::path> folders, const std::filesystem::path& path) {
  // A NUL byte would make the system open a shorter path than the one judged here.
  if (path.native().find('\0') != std::string::npos) return false;
  const std::filesystem::path resolved = resolved_on_disk(path);
  for (const std::filesystem::path& folder : folders)
    if (path_within(resolved, folder)) return true;
  return false;
}

}  // namespace

std::shared_ptr<const ReadConfinement> read_confinement_of(std::span<const std::filesystem::path> folders) {
  auto confinement = std::make_shared<ReadConfinement>();
  for (const std::filesystem::path& folder : folders) confinement->folders.push_back(resolved_on_disk(folder));
  return confinement;
}

bool confinement_admits(const ReadConfinement& confinement, const std::filesystem::path& path) {
  return admits_resolved(confinement.folders, path);
}

bool path_inside_root(const std::filesystem::path& path, const std::filesystem::path& root) {
  const std::filesystem::path folders[] = {resolved_on_disk(root)};
  return admits_resolved(folders, path);
}

Result<void> check_read_confinement(const FileReads& reads, const std::filesystem::path& path) {
  const ReadConfinement* confinement = reads.confinement();
  if (confinement == nullptr || confinement_admits(*confinement, path)) return {};
  return std::unexpected(fs_detail::io_error(ErrorKind::InvalidInput,
                                             display_path(resolved_on_disk(path)) + " is outside the project root"));
}

}  // namespace kav
