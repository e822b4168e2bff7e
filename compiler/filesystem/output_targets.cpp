// The one check that keeps a command's outputs off its inputs. Every command that writes
// files lists what it will write and what it read, and calls this before the first byte
// goes out, so no spelling of a path ("./s.json", "dir/../s.json", a doubled slash) and no
// link lets a report, bundle or header replace a scene, picture or bundle it came from.
//
// Two paths name one file when both exist and are one file (device and inode, links
// followed, so hard and symbolic links count), or when their places are equal: the parent
// directory as the operating system resolves it (links and ".." followed as far as the
// directories exist, the rest taken as written) followed by the file name. The place is what
// decides for a target that does not exist yet, which the write would create at that place.
//
// An input that is a folder (the components folder a compile lists and reads every JSON file
// of) takes no output anywhere below it either: the next compile would read what this one
// wrote there as one of its own sources.

#include "compiler/filesystem/output_targets.h"

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "compiler/filesystem/dependency_record.h"
#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/filesystem/workspace.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

using Identity = std::pair<std::uint64_t, std::uint64_t>;

/// Where a path leads: the file it names when that exists, and its place.
struct ResolvedPath {
  std::optional<Identity> identity;
  std::string place;
  bool folder = false;  ///< an existing folder, whose place is then the folder itself resolved
};

/// Whether the place `inner` lies below the folder place `folder`, component by component.
bool place_below(std::string_view inner, std::string_view folder) {
  if (folder.empty() || inner.size() <= folder.size() || !inner.starts_with(folder)) return false;
  return folder.back() == '/' || inner[folder.size()] == '/';
}

/// Resolves paths, canonicalising each parent directory once: a pack names thousands of
/// files in a few folders.
class PathResolver {
 public:
  /// In the workspace of `reads` when they have one, else on the disk.
  explicit PathResolver(const FileReads& reads) : workspace_(reads.workspace()) {}

  ResolvedPath resolve(const std::filesystem::path& path) {
    ResolvedPath resolved;
    if (workspace_ != nullptr) {
      // The workspace has no links: its normalised path is the file.
      Result<std::string> normalized = normalize_project_path(path);
      resolved.place = normalized ? std::move(*normalized) : path.native();
      if (normalized) {
        const Result<FsMetadata> metadata = workspace_metadata(*workspace_, resolved.place);
        resolved.folder = metadata && metadata->is_dir();
      }
      return resolved;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
      resolved.identity = Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
      resolved.folder = S_ISDIR(info.st_mode);
    }
    resolved.place = resolved.folder ? resolve_directory(absolute_of(path)).native() : place_of(path).native();
    return resolved;
  }

 private:
  const VirtualWorkspace* workspace_;

  static std::filesystem::path absolute_of(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute;
  }

  std::filesystem::path place_of(const std::filesystem::path& path) {
    const std::filesystem::path absolute = absolute_of(path);
    const std::optional<std::string> name = path_file_name(absolute);
    const std::optional<std::filesystem::path> parent = path_parent(absolute);
    // A path that ends in ".." or is a root has no name to put after its parent.
    if (!name || !parent) return resolve_directory(absolute);
    const auto [known, inserted] = parents_.try_emplace(parent->native());
    if (inserted) known->second = resolve_directory(*parent);
    return known->second / *name;
  }

  static std::filesystem::path resolve_directory(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : resolved;
  }

  std::map<std::string, std::filesystem::path> parents_;
};

Error outputs_apart_error(std::string message) {
  return Error{ErrorKind::InvalidInput, std::move(message) + "; choose another output path", 0};
}

}  // namespace

Result<void> check_outputs_apart(const FileReads& reads, std::span<const std::filesystem::path> targets,
                                 std::span<const std::filesystem::path> inputs) {
  PathResolver resolver(reads);
  // Each identity and place with the first path that has it.
  std::map<Identity, const std::filesystem::path*> input_files;
  std::map<std::string, const std::filesystem::path*> input_places;
  std::vector<std::pair<std::string, const std::filesystem::path*>> input_folders;
  for (const std::filesystem::path& input : inputs) {
    ResolvedPath resolved = resolver.resolve(input);
    if (resolved.identity) input_files.try_emplace(*resolved.identity, &input);
    if (resolved.folder) input_folders.emplace_back(resolved.place, &input);
    input_places.try_emplace(std::move(resolved.place), &input);
  }
  std::map<Identity, const std::filesystem::path*> target_files;
  std::map<std::string, const std::filesystem::path*> target_places;
  // A target over an input file is the plainer fault, so it is named before any in a folder.
  std::optional<Error> in_folder;
  for (const std::filesystem::path& target : targets) {
    ResolvedPath resolved = resolver.resolve(target);
    const auto find = [&](const auto& files, const auto& places) -> const std::filesystem::path* {
      if (resolved.identity)
        if (const auto found = files.find(*resolved.identity); found != files.end()) return found->second;
      const auto found = places.find(resolved.place);
      return found != places.end() ? found->second : nullptr;
    };
    if (const std::filesystem::path* input = find(input_files, input_places))
      return std::unexpected(
          outputs_apart_error("output " + display_path(target) + " is the input " + display_path(*input)));
    for (const auto& [folder, input] : input_folders)
      if (!in_folder && place_below(resolved.place, folder))
        in_folder = outputs_apart_error("output " + display_path(target) + " lies in the input folder " +
                                        display_path(*input));
    if (const std::filesystem::path* earlier = find(target_files, target_places))
      return std::unexpected(outputs_apart_error("outputs " + display_path(*earlier) + " and " +
                                                 display_path(target) + " are the same file"));
    if (resolved.identity) target_files.emplace(*resolved.identity, &target);
    target_places.emplace(std::move(resolved.place), &target);
  }
  if (in_folder) return std::unexpected(std::move(*in_folder));
  return {};
}

std::vector<std::filesystem::path> named_and_recorded_inputs(const FileReads& reads,
                                                             std::span<const std::filesystem::path> named) {
  std::vector<std::filesystem::path> inputs(named.begin(), named.end());
  for (const std::filesystem::path& read : dependency_recorded_paths(reads))
    inputs.push_back(named_from_folder(reads, read));
  return inputs;
}

}  // namespace kav
