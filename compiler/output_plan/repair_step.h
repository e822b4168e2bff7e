#pragma once
// The repairs of diagnose --fix and verify --fix, a step of the one build: the scenes and the
// component files of the components folder are repaired in passes, each pass checked by the
// very build the inputs ask for (their passes, limits, localisation and catalog road), whose
// findings stand placed in the files as the user wrote them. The files are read through the
// build's reads and each repaired file is committed by the build's one writer (commit_files).
// Whoever runs the step tells what it is told and commits the plan it returns; nothing but the
// repaired files is written here.

#include <expected>
#include <memory>
#include <vector>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/output_plan/output_plan.h"
#include "compiler/support/atomic_write.h"
#include "compiler/tools/tools.h"

namespace kav {

/// Who hears of the repairs as they are made.
struct RepairTellers {
  SceneFixReport fixed;  ///< every repair written: the file as displayed and what it did
  SceneFixLeft left;     ///< every repair the last check still offers that was not made, with why
};

/// The build after its repairs: the plan of the last check, ready for commit_plan (or the
/// findings that stopped a layout that plans no report), and that check's placed findings.
struct RepairedBuild {
  /// A report layout's file as judged before any repair; the plan borrows it. Declared first:
  /// it outlives the plan.
  std::unique_ptr<JudgedOutput> judged;
  BuildOutcome plan;
  std::vector<Diagnostic> findings;
};

/// Repairs the scenes of `inputs` and the files of their components folder as the build of
/// `inputs` finds them (every finding that offers exactly one replacement, at most eight
/// passes), and returns that build after the last pass. A report layout's file is judged
/// first, so a report that could not be written repairs nothing. Fails with why a file could
/// not be read or repaired (repairs written before stay), or why the build could not check at
/// all (inputs that cannot build, a file that could not be made); an editor's text is not a
/// file to repair and is refused.
[[nodiscard]] std::expected<RepairedBuild, PlanFailure> repair_build(const ProjectPlanInputs& inputs,
                                                                    const RepairTellers& tell);

}  // namespace kav
