#pragma once
// Outputs apart from inputs: a command's plan of writes is checked against the
// files it read before its first byte is written, so no output replaces an input.

#include <filesystem>
#include <span>
#include <vector>

#include "compiler/support/result.h"

namespace kav {

class FileReads;

/// The files a command read, as the output check takes them: `named` first, so that a message
/// names a file as the user spelt it, then every file the record of `reads` holds, each named
/// from where the user named the file that names it (named_from_folder).
[[nodiscard]] std::vector<std::filesystem::path> named_and_recorded_inputs(
    const FileReads& reads, std::span<const std::filesystem::path> named);

/// Refuses a command's plan of writes before anything is written: InvalidInput
/// "output <target> is the input <input>; choose another output path" for the first
/// target that is the same file as an input, "output <target> lies in the input folder
/// <input>; choose another output path" for one below an input that is a folder (the next
/// compile would read it as a source), or "outputs <a> and <b> are the same
/// file; choose another output path" for two targets that are. Paths are one file when
/// both exist as one (links followed), or when they resolve to one place: the parent
/// directory with its links and ".." resolved, then the file name, so that "./s.json",
/// "dir/../s.json" and a target not yet made all count. Messages show the paths as given.
/// In a workspace of `reads` the normalised virtual paths are compared.
[[nodiscard]] Result<void> check_outputs_apart(const FileReads& reads, std::span<const std::filesystem::path> targets,
                                               std::span<const std::filesystem::path> inputs);

}  // namespace kav
