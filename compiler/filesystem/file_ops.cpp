// The file operations of the compiler. Each has two branches: with a virtual
// workspace in the caller's reads it answers from memory alone, after normalising
// the path; otherwise it asks the operating system with the path unchanged. The
// whole-file reads ask the source overrides before either branch.

#include "compiler/filesystem/filesystem.h"

#include <algorithm>

#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/fs_internal.h"
#include "compiler/filesystem/os_files.h"
#include "compiler/filesystem/path_order.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/filesystem/source_overrides.h"
#include "compiler/filesystem/workspace.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using fs_detail::io_error;

// The path in the message is the normalised one, not the caller's spelling: a read of "sub\b.json"
// reports "/project/sub/b.json".
Error not_found(std::string_view virtual_path) {
  return io_error(ErrorKind::NotFound, "project file not found: " + std::string(virtual_path));
}

// The stored bytes of a virtual path: inputs first, then outputs.
const std::vector<std::uint8_t>* stored_file(const VirtualWorkspace& workspace,
                                             std::string_view virtual_path) {
  // Inputs are searched first, so a path stored in both maps reads as its input. The pointer
  // returned refers into the map itself and holds only while that entry stays there; callers copy
  // the bytes out.
  if (auto it = workspace.inputs.find(virtual_path); it != workspace.inputs.end()) {
    return &it->second;
  }
  if (auto it = workspace.outputs.find(virtual_path); it != workspace.outputs.end()) {
    return &it->second;
  }
  return nullptr;
}

std::vector<std::uint8_t> text_bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The whole file from the workspace of `reads` when they have one, else from the disk
// within the bound of its kind; the overrides have been asked already.
Result<std::vector<std::uint8_t>> read_whole_file(const FileReads& reads, const std::filesystem::path& path,
                                                  FileKind kind) {
  const VirtualWorkspace* workspace = reads.workspace();
  if (workspace == nullptr) {
    return fs_detail::os_read(path, file_bound(kind));
  }
  auto normalized = normalize_project_path(path);
  // A path that cannot be normalised fails here with the normaliser's own error, before any
  // lookup, so it is not reported as a missing file.
  if (!normalized) return std::unexpected(normalized.error());
  const std::vector<std::uint8_t>* bytes = stored_file(*workspace, *normalized);
  if (bytes == nullptr) return std::unexpected(not_found(*normalized));
  return *bytes;
}

Result<std::vector<Result<WorkspaceDirEntry>>> workspace_read_dir(
    const VirtualWorkspace& workspace, const std::filesystem::path& path) {
  auto normalized = normalize_project_path(path);
  if (!normalized) return std::unexpected(normalized.error());
  const std::string& directory = *normalized;
  // Asking for the metadata first separates three cases that the key scan below would show alike
  // as no children: a missing path fails, a stored file is refused, and a recorded directory with
  // nothing in it lists empty.
  auto metadata = workspace_metadata(workspace, directory);
  if (!metadata) return std::unexpected(metadata.error());
  if (!metadata->is_dir()) {
    return std::unexpected(io_error(ErrorKind::InvalidInput, "not a directory"));
  }
  // Child path -> whether the child is itself a stored file. A later key that
  // produces the same child sets the flag again (inputs first, then outputs).
  std::map<std::string, bool, VirtualPathLess> children;
  auto collect = [&](const auto& map) -> Result<void> {
    for (const auto& [key, bytes] : map) {
      // The length test drops a key equal to the directory itself and also keeps the substr below
      // in range, since that skips the directory and one separator.
      if (key.size() <= directory.size() || !fs_detail::is_at_or_below(key, directory)) continue;
      const std::string_view below = std::string_view(key).substr(directory.size() + 1);
      // For directory "/project" and key "/project/a/b.json", `below` is "a/b.json" and `name` is
      // "a". Without a further slash find gives npos, and substr then takes the whole remainder,
      // so a file directly inside keeps its full name.
      const std::string_view name = below.substr(0, below.find('/'));
      auto child = normalize_project_path(directory + "/" + std::string(name));
      if (!child) return std::unexpected(child.error());
      // Many keys can share one child, and the map folds them into one entry. The flag is true
      // only if the key that wrote last is the child itself, so "/project/x" followed by
      // "/project/x/y" leaves x marked as no file.
      children[*child] = *child == key;
    }
    return {};
  };
  if (auto done = collect(workspace.inputs); !done) return std::unexpected(done.error());
  if (auto done = collect(workspace.outputs); !done) return std::unexpected(done.error());
  std::vector<Result<WorkspaceDirEntry>> entries;
  entries.reserve(children.size());
  for (const auto& [child, is_file] : children) {
    entries.push_back(WorkspaceDirEntry{std::filesystem::path(child), true, is_file});
  }
  return entries;
}

Result<FsMetadata> workspace_path_metadata(const VirtualWorkspace& workspace,
                                           const std::filesystem::path& path) {
  auto normalized = normalize_project_path(path);
  if (!normalized) return std::unexpected(normalized.error());
  return workspace_metadata(workspace, *normalized);
}

}  // namespace

Result<std::vector<std::uint8_t>> fs_detail::read_unrecorded(const FileReads& reads, const std::filesystem::path& path,
                                                              FileKind kind) {
  // An override is found by the path as the caller wrote it, before normalisation, and it wins
  // even when the file is absent from the workspace or the disk. Nothing is recorded here; fs_read
  // adds that step.
  if (auto text = source_override_lookup(reads, path)) return text_bytes(*text);
  return read_whole_file(reads, path, kind);
}

Result<std::vector<std::uint8_t>> fs_read(const FileReads& reads, const std::filesystem::path& path, FileKind kind) {
  auto bytes = fs_detail::read_unrecorded(reads, path, kind);
  // Only a successful read is recorded, with the bytes the caller gets, which are the override's
  // when there is one.
  if (bytes) record_whole_read(reads, path, *bytes);
  return bytes;
}

Result<std::string> fs_read_to_string(const FileReads& reads, const std::filesystem::path& path, FileKind kind) {
  // The lambda gathers the exits for override, disk and workspace into one result, so that the
  // recording below happens once and covers each of them.
  auto text = [&]() -> Result<std::string> {
    if (auto text = source_override_lookup(reads, path)) return std::move(*text);
    if (reads.workspace() == nullptr) {
        return os_read_to_string(path, kind);
    }
    // The override was asked above and gave nothing, so this goes straight to the stored bytes
    // instead of through fs_read, which would ask again and record the read a second time.
    auto bytes = read_whole_file(reads, path, kind);
    if (!bytes) return std::unexpected(bytes.error());
    std::string text(bytes->begin(), bytes->end());
    // The workspace names the decoding error; the system read has one fixed text.
    if (auto bad = find_utf8_error(text)) return std::unexpected(io_error(ErrorKind::InvalidData, bad->message()));
    return text;
  }();
  // What was read is what the record holds: a text standing in for a file is the file read.
  if (text) record_whole_read(reads, path, *text);
  return text;
}

// Without a FileReads argument there is no override, workspace or record to consult: the path goes
// straight to the disk, bounded by the size allowed for its kind.
Result<std::vector<std::uint8_t>> os_read_file(const std::filesystem::path& path, FileKind kind) {
  return fs_detail::os_read(path, file_bound(kind));
}

Result<std::string> os_read_to_string(const std::filesystem::path& path, FileKind kind) {
  auto bytes = os_read_file(path, kind);
  if (!bytes) return std::unexpected(bytes.error());
  std::string text(bytes->begin(), bytes->end());
  if (!is_valid_utf8(text))
    return std::unexpected(io_error(ErrorKind::InvalidData, "stream did not contain valid UTF-8"));
  return text;
}

Result<std::vector<std::uint8_t>> fs_read_prefix(const FileReads& reads, const std::filesystem::path& path,
                                                 std::size_t limit) {
  // No override is asked here, so a prefix shows the stored or on-disk bytes even where fs_read
  // would give the override's text.
  const VirtualWorkspace* workspace = reads.workspace();
  if (workspace == nullptr) {
    return fs_detail::os_read_prefix(path, limit);
  }
  auto normalized = normalize_project_path(path);
  if (!normalized) return std::unexpected(normalized.error());
  const std::vector<std::uint8_t>* bytes = stored_file(*workspace, *normalized);
  if (bytes == nullptr) return std::unexpected(not_found(*normalized));
  // A limit past the end gives the whole file. A limit of 0 gives no bytes, but the lookup above
  // has still failed for a missing file.
  const std::size_t count = std::min(bytes->size(), limit);
  return std::vector<std::uint8_t>(bytes->begin(), bytes->begin() + count);
}

Result<std::vector<std::uint8_t>> fs_read_within(const FileReads& reads, const std::filesystem::path& path,
                                                 std::size_t limit) {
  // One byte more than the limit is asked for, to tell a file that just fits from a larger one.
  // With a limit of 4, a file of 4 bytes comes back whole and is recorded; a file of 9 comes back
  // as 5 bytes and is not.
  auto bytes = fs_read_prefix(reads, path, limit + 1);
  // Only a file that fitted was read whole; one too large is refused by its reader.
  if (bytes && bytes->size() <= limit) record_whole_read(reads, path, *bytes);
  return bytes;
}

Result<std::size_t> fs_read_head(const FileReads& reads, const std::filesystem::path& path,
                                 std::span<std::uint8_t> buffer) {
  const VirtualWorkspace* workspace = reads.workspace();
  if (workspace == nullptr) {
    return fs_detail::os_read_head(path, buffer);
  }
  auto normalized = normalize_project_path(path);
  if (!normalized) return std::unexpected(normalized.error());
  const std::vector<std::uint8_t>* bytes = stored_file(*workspace, *normalized);
  if (bytes == nullptr) return std::unexpected(not_found(*normalized));
  // The smaller of the two sizes keeps the copy inside both ranges. Bytes of the buffer past the
  // returned count are left as they were, so the caller must use the count.
  const std::size_t count = std::min(bytes->size(), buffer.size());
  std::copy_n(bytes->begin(), count, buffer.begin());
  return count;
}

Result<std::vector<Result<WorkspaceDirEntry>>> fs_read_dir(const FileReads& reads, const std::filesystem::path& path) {
  const VirtualWorkspace* workspace = reads.workspace();
  if (workspace == nullptr) {
    return fs_detail::os_read_dir(path);
  }
  return workspace_read_dir(*workspace, path);
}

Result<FsMetadata> fs_metadata(const FileReads& reads, const std::filesystem::path& path) {
  const VirtualWorkspace* workspace = reads.workspace();
  // The flag says whether a symbolic link is followed; it is the one difference from
  // fs_symlink_metadata, which passes false. In a workspace both give the same answer.
  if (workspace == nullptr) return fs_detail::os_metadata(path, true);
  return workspace_path_metadata(*workspace, path);
}

Result<FsMetadata> fs_symlink_metadata(const FileReads& reads, const std::filesystem::path& path) {
  const VirtualWorkspace* workspace = reads.workspace();
  if (workspace == nullptr) return fs_detail::os_metadata(path, false);
  return workspace_path_metadata(*workspace, path);
}

Result<std::filesystem::path> fs_canonicalize(const FileReads& reads, const std::filesystem::path& path) {
  const VirtualWorkspace* workspace = reads.workspace();
  if (workspace == nullptr) return fs_detail::os_canonicalize(path);
  auto normalized = normalize_project_path(path);
  if (!normalized) return std::unexpected(normalized.error());
  // Normalising works on the name alone and would succeed for a missing file. This check makes
  // such a path an error, and canonicalize_or_keep relies on that to fall back.
  if (auto found = workspace_metadata(*workspace, *normalized); !found) {
    return std::unexpected(found.error());
  }
  return std::filesystem::path(*normalized);
}

std::filesystem::path canonicalize_or_keep(const FileReads& reads, const std::filesystem::path& path) {
  // Whatever the failure, the error is dropped and the path comes back exactly as given, not
  // normalised: a missing "nope" stays "nope" and does not become "/project/nope".
  auto canonical = fs_canonicalize(reads, path);
  return canonical ? *canonical : path;
}

std::filesystem::path resolve_path_from_base(const FileReads& reads, const std::filesystem::path& path,
                                             const std::optional<std::filesystem::path>& base) {
  // An absolute path is returned untouched: it is neither canonicalised nor recorded, and the base
  // plays no part.
  if (path.is_absolute()) return path;
  std::filesystem::path resolved = canonicalize_or_keep(reads, join_onto_base_folder(path, base));
  if (base) record_name(reads, *base, resolved, path);
  return resolved;
}

std::optional<std::filesystem::path> json_entry_path(const Result<WorkspaceDirEntry>& entry) {
  // The failed entry is ruled out first, since its path cannot be read. `is_file` is not
  // consulted, so a folder called "d.json" passes too.
  if (!entry || path_extension(entry->path) != "json") return std::nullopt;
  return entry->path;
}

}  // namespace kav
