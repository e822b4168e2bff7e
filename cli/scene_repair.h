#pragma once
// diagnose --fix and verify --fix on the command line: the build's repair step, with each
// repair written told on standard error as it is made and each one left told with why.

#include <expected>

#include "cli/command_error.h"
#include "compiler/output_plan/repair_step.h"

namespace kav::cli {

/// The repair step over the build `inputs` ask for (repair_build), printing "kavc: fixed
/// <file>: <description>" for every repair written and "kavc: not fixed <file>: <description>:
/// <reason>" for every repair the last check still offers. The caller commits the plan it
/// returns; a failure is the command's.
[[nodiscard]] std::expected<RepairedBuild, CommandError> fix_scenes(const ProjectPlanInputs& inputs);

}  // namespace kav::cli
