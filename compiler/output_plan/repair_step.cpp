#include "compiler/output_plan/repair_step.h"

#include <optional>
#include <string>
#include <utility>

#include "compiler/output_plan/build_steps.h"
#include "compiler/output_plan/plan_internal.h"

namespace kav {
namespace {

/// The findings one check placed, in the order every road tells them, or why the build could
/// not check: a build stopped by its findings (or by one check's refusal, whose finding is
/// among them) has checked.
std::expected<std::vector<Diagnostic>, PlanFailure> checked_findings(const BuildOutcome& built) {
  if (built.plan && built.plan->report) return built.plan->report->findings;
  if (built.plan || built.plan.error().stopped_on_findings()) return built.findings;
  return std::unexpected(built.plan.error());
}

/// A repaired file committed by the build's one writer, while it holds what the repairs were
/// planned against; its folder is there, as the file is.
Result<void> commit_repair(const std::filesystem::path& target, std::string_view expected, std::string_view text) {
  PlannedFile file{target, ByteBuffer(text.begin(), text.end())};
  file.replaces = ByteBuffer(expected.begin(), expected.end());
  file.makes_folder = false;
  if (auto committed = commit_files(std::span(&file, 1)); !committed) return std::unexpected(committed.error().error);
  return {};
}

}  // namespace

std::expected<RepairedBuild, PlanFailure> repair_build(const ProjectPlanInputs& inputs, const RepairTellers& tell) {
  if (inputs.screen_text) return plan_stopped(PlanStop::Invalid, "an editor's text is no file to repair");
  // The layout is answered once: every check plans the build with these answers.
  LayoutAnswers layout = answer_layout(inputs);
  std::unique_ptr<JudgedOutput> judged;
  std::optional<ReportLayout> judged_report;
  // A report's file is judged before any repair is written; every check plans the report
  // with that judgement.
  if (layout.report != nullptr && layout.report->judged == nullptr) {
    auto target = judge_report_output(inputs, *layout.report);
    if (!target) return std::unexpected(std::move(target.error()));
    if (*target) {
      judged = std::make_unique<JudgedOutput>(std::move(**target));
      judged_report = *layout.report;
      judged_report->judged = judged.get();
      layout.report = &*judged_report;
    }
  }
  // Each check is the build itself; the last one planned is the step's answer. The plan before
  // goes first, so that nothing it holds stands in for a file the repairs have changed since.
  std::optional<BuildOutcome> last;
  std::optional<PlanFailure> stopped;
  const SceneFixCheck check = [&]() -> ToolResult<std::vector<Diagnostic>> {
    last.reset();
    last.emplace(plan_answered_project(inputs, layout));
    auto found = checked_findings(*last);
    if (found) return std::move(*found);
    stopped = std::move(found.error());
    return std::unexpected(ToolError{stopped->message, stopped->causes});
  };
  const std::vector<std::filesystem::path> files =
      scene_repair_files(inputs.runner.reads, inputs.scenes, inputs.options.components_dir);
  // The files are read as the build reads them, and each repair is a plan of one file that the
  // build's writer commits.
  const SceneFixFiles through{inputs.runner.reads, &commit_repair};
  auto findings = run_scene_fix_passes(through, files, check, tell.fixed, tell.left);
  if (!findings) {
    if (stopped) return std::unexpected(std::move(*stopped));
    return plan_failed(std::move(findings.error().message), std::move(findings.error().causes));
  }
  return RepairedBuild{std::move(judged), std::move(*last), std::move(*findings)};
}

}  // namespace kav
