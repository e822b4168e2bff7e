/*
 * Carries a command's results to a file, standard output or standard error, and turns failures on
 * the way into CommandError. File writes go through commit_files, and what it reports passes
 * through output_failure, which takes its wording from plan_commit_failure. The apart checks only
 * judge paths and write nothing.
 */
#include "cli/output.h"

#include <cerrno>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/output_targets.h"
#include "compiler/output_plan/output_plan.h"
#include "compiler/support/atomic_write.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav::cli {

CommandError output_failure(const PlanCommitFailure& failure) {
  PlanFailure told = plan_commit_failure(failure);
  return CommandError{std::move(told.message), std::move(told.causes)};
}

CommandError output_failure(const std::filesystem::path& path, AtomicCommitFailure failure) {
  return output_failure(PlanCommitFailure{failure.step, path, std::move(failure.error)});
}

CommandResult write_output(const std::optional<std::filesystem::path>& path, std::string_view bytes) {
  if (!path) {
    // The flush is part of the check: bytes may still sit in the stdio buffer after fwrite, so a
    // full disk may show only there.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
      return command_error(os_error_text(errno));
    return {};
  }
  // Its folders made first; readers of the file see the old content or all of the new, never
  // a part, and a write that fails leaves no folder it made.
  const PlannedFile file{*path, ByteBuffer(bytes.begin(), bytes.end())};
  if (auto written = commit_files(std::span(&file, 1)); !written)
    return std::unexpected(output_failure(written.error()));
  return {};
}

CommandResult check_targets_apart(const FileReads& reads, std::span<const std::filesystem::path> targets,
                                  std::span<const std::filesystem::path> inputs) {
  // A single target can clash only with an input; two or more can also clash with each other.
  if (Result<void> apart = check_outputs_apart(reads, targets, named_and_recorded_inputs(reads, inputs)); !apart)
    return command_error(apart.error());
  return {};
}

CommandResult check_output_apart(const FileReads& reads, const std::optional<std::filesystem::path>& output,
                                 std::span<const std::filesystem::path> inputs) {
  if (!output) return {};
  // Views the path inside the optional without copying it, which is why the empty case has to
  // return first.
  return check_targets_apart(reads, std::span(&*output, 1), inputs);
}

CommandResult exit_with_diagnostics(std::vector<Diagnostic> diagnostics) {
  std::string text;
  text.reserve(128);
  text += diagnostics_to_pretty_json(diagnostics);
  text += '\n';
  // Earlier standard output is flushed first, so that it comes before the diagnostics when both
  // streams go to one place.
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  return quiet_failure(2);
}

std::expected<nlohmann::json, CommandError> path_to_json_text(std::string_view path) {
  // Checked here because nlohmann::json accepts any bytes in a string and by default throws only
  // when the value is dumped.
  if (!is_valid_utf8(path))
    return std::unexpected(CommandError{"path contains invalid UTF-8 characters", {}});
  return nlohmann::json(std::string(path));
}

}  // namespace kav::cli
