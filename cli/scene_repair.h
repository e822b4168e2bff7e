#pragma once
// diagnose --fix and verify --fix: the scene repair passes of the tools area, run with the
// command's own check step, each applied repair printed on standard error as it is written.

#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "cli/command_error.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav::cli {

using FixCheckStep = std::function<std::expected<std::vector<Diagnostic>, CommandError>()>;

/// The repair passes; returns the findings of the last check. Prints "kavc: fixed <scene>:
/// <description>" for every repair written.
[[nodiscard]] std::expected<std::vector<Diagnostic>, CommandError> run_fix_passes(
    std::span<const std::filesystem::path> scenes, const FixCheckStep& check);

}  // namespace kav::cli
