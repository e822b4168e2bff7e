#pragma once
// Where report commands send their text: a file (parents created) or standard output.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cli/command_error.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/atomic_write.h"

namespace kav {
struct PlanCommitFailure;
}  // namespace kav

namespace kav::cli {

/// A file of a command that could not be judged, placed in its folder or written, told as a
/// build's commit tells it: "failed to write FILE" with the system's reason, "cannot write
/// FILE: a directory is in the way", or "failed to create directory DIR: ...".
[[nodiscard]] CommandError output_failure(const PlanCommitFailure& failure);
[[nodiscard]] CommandError output_failure(const std::filesystem::path& path, AtomicCommitFailure failure);

/// Writes `bytes` to `path` through the one writer (commit_files: its missing parent
/// directories made; a failed write leaves the old file) or, with no path, to standard
/// output. Adds no line feed.
CommandResult write_output(const std::optional<std::filesystem::path>& path, std::string_view bytes);

/// check_outputs_apart as a command's failure, run before the command writes anything. The
/// inputs are `inputs` and every file the record of `reads` holds, so a command that compiles
/// through reads that record has its pictures, fonts and animations count too.
CommandResult check_targets_apart(const FileReads& reads, std::span<const std::filesystem::path> targets,
                                  std::span<const std::filesystem::path> inputs);

/// check_targets_apart for one optional output; none (standard output) always passes.
CommandResult check_output_apart(const FileReads& reads, const std::optional<std::filesystem::path>& output,
                                 std::span<const std::filesystem::path> inputs);

/// Prints `diagnostics` as a pretty JSON array and a line feed on standard error and ends the
/// run with status 2: the failure it returns is told already.
CommandResult exit_with_diagnostics(std::vector<Diagnostic> diagnostics);

/// The path as a JSON string value; fails when it is not valid UTF-8.
[[nodiscard]] std::expected<nlohmann::json, CommandError> path_to_json_text(std::string_view path);

}  // namespace kav::cli
