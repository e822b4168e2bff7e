#pragma once
// diagnose --fix and verify --fix: the scene repair passes of the tools area over the scenes and
// the component files, run with the command's own check step, each applied repair printed on
// standard error as it is written, and each one left undone with why.

#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "cli/command_error.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/output_plan/output_plan.h"

namespace kav::cli {

using FixCheckStep = std::function<std::expected<std::vector<Diagnostic>, CommandError>()>;

/// diagnose --fix and verify --fix: the repair passes over the scenes and the component files
/// of the options' components folder, printing "kavc: fixed <file>: <description>" for every
/// repair written and "kavc: not fixed <file>: <description>: <reason>" for every repair the
/// last check still offers. Each pass is checked by `check`, which judges the scenes as their
/// files hold them (the repairs apply to those texts, so no localisation stands in for them),
/// and, with the options' localisation, by that localisation's own findings on the same texts
/// (a key the catalog lacks, written where the scene or definition writes it): both commands
/// repair alike. Returns the findings of the last check. The caller judges its report's file
/// before (judge_report_output), so that a report that could not be written repairs nothing.
[[nodiscard]] std::expected<std::vector<Diagnostic>, CommandError> fix_scenes(
    const FileReads& reads, std::span<const std::filesystem::path> scenes, const BuildOptions& options,
    const FixCheckStep& check);

/// The check between repair passes: the scenes as their files hold them, through the one build
/// for `profile` with the options' components and slot limits alone (the repairs are made on the
/// texts, before any localisation, and ask nothing of the passes, a project's limits or its
/// bundle). The references must outlive the check.
[[nodiscard]] FixCheckStep stored_text_check(const FileReads& reads, std::span<const std::filesystem::path> scenes,
                                             const TargetProfile& profile, const BuildOptions& options,
                                             const ProductionImages& images, unsigned jobs);

}  // namespace kav::cli
