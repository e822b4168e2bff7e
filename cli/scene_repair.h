#pragma once
// diagnose --fix and verify --fix: the scene repair passes of the tools area over the scenes and
// the component files, run with the command's own check step, each applied repair printed on
// standard error as it is written, and each one left undone with why.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "cli/command_error.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"

namespace kav::cli {

using FixCheckStep = std::function<std::expected<std::vector<Diagnostic>, CommandError>()>;

/// The repair passes over the scenes and the component files of `components_dir`; returns the
/// findings of the last check. Prints "kavc: fixed <file>: <description>" for every repair
/// written, and "kavc: not fixed <file>: <description>: <reason>" for every repair the last
/// check still offers.
[[nodiscard]] std::expected<std::vector<Diagnostic>, CommandError> run_fix_passes(
    const FileReads& reads, std::span<const std::filesystem::path> scenes,
    const std::optional<std::filesystem::path>& components_dir, const FixCheckStep& check);

}  // namespace kav::cli
