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
#include "compiler/support/atomic_write.h"

namespace kav::cli {

using FixCheckStep = std::function<std::expected<std::vector<Diagnostic>, CommandError>()>;

/// The checks of a --fix run. `stored` judges the scenes as their files hold them, after each
/// repair pass: the repairs apply to those texts, so no localisation stands in for them. With
/// a localisation, `localized` judges the repaired scenes as the build sees them, and its
/// findings are what the command reports; without one the repairs' last check is. Its
/// localisation's own findings (a key the catalog lacks) are about the texts as stored, and
/// each pass repairs them beside those of `stored`.
struct FixChecks {
  FixCheckStep stored;
  std::optional<FixCheckStep> localized{};
};

/// What a --fix run hands its report: the findings, and the report's file judged before the
/// first repair (none for standard output).
struct FixedScenes {
  std::vector<Diagnostic> findings;
  std::optional<JudgedOutput> report;
};

/// diagnose --fix and verify --fix: the report's file is refused before any scene is repaired
/// when it is one of `inputs` or no report can be written there; then the repair passes run over
/// the scenes and the component files of `components_dir`, printing "kavc: fixed <file>:
/// <description>" for every repair written and "kavc: not fixed <file>: <description>:
/// <reason>" for every repair the last check still offers; then the findings come as `checks`
/// say.
[[nodiscard]] std::expected<FixedScenes, CommandError> fix_scenes_before_report(
    const FileReads& reads, const std::optional<std::filesystem::path>& report,
    std::span<const std::filesystem::path> inputs, std::span<const std::filesystem::path> scenes,
    const std::optional<std::filesystem::path>& components_dir, const FixChecks& checks);

}  // namespace kav::cli
