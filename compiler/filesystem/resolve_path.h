#pragma once
// Where a path leads and how the user named it: canonical forms through the file
// layer, a path written in a file resolved from that file's folder (never from the
// working folder), and the path as named that findings and reports show.

#include <filesystem>
#include <optional>

#include "compiler/support/result.h"

namespace kav {

class FileReads;

[[nodiscard]] Result<std::filesystem::path> fs_canonicalize(const FileReads& reads,
                                                            const std::filesystem::path& path);
/// fs_canonicalize, or the path unchanged when that fails.
[[nodiscard]] std::filesystem::path canonicalize_or_keep(const FileReads& reads, const std::filesystem::path& path);
/// Where a path written in the file `base` leads: `path` as it stands when absolute, else
/// joined onto the folder of `base` ("." without one) and made canonical through the file
/// layer (links followed on disk, the virtual path in a workspace). When that fails (a missing
/// file, a name the workspace refuses) the joined path comes back unchanged: its reader reports
/// the failure. Never refuses a path for where it lies: on disk any readable file is fine.
[[nodiscard]] std::filesystem::path resolve_path_from_base(const FileReads& reads, const std::filesystem::path& path,
                                                           const std::optional<std::filesystem::path>& base);
/// The path the user named a file by, which a file's findings and reports show: for the file
/// `base` names and the compile resolved to `path` (resolve_path_from_base, through reads that
/// record), the path as `base` wrote it, tidied (tidy_path), which reads the same whichever
/// folder or machine `base` was named from; failing that as another file of the compile wrote
/// it, the first such file in path order; failing that `path`.
[[nodiscard]] std::filesystem::path named_path(const FileReads& reads, const std::filesystem::path& path,
                                               const std::optional<std::filesystem::path>& base);
/// The same file named from where the user named the file that names it (path_as_named), as
/// the messages that set it beside a path given on the command line show it: the first naming
/// file in path order; `path` when no file named it.
[[nodiscard]] std::filesystem::path named_from_folder(const FileReads& reads, const std::filesystem::path& path);

}  // namespace kav
