#include "compiler/output_plan/repair_step.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kav {
namespace {

/// The findings one check placed, or why the build could not check: a build stopped by its
/// findings (or by one check's refusal, whose finding is among them) has checked.
std::expected<std::vector<Diagnostic>, PlanFailure> checked_findings(
    const std::expected<ProjectPlan, PlanFailure>& built) {
  if (built) return built->report ? built->report->findings : built->project.diagnostics;
  if (built.error().stop == PlanStop::Findings || built.error().stop == PlanStop::Refused)
    return built.error().diagnostics;
  return std::unexpected(built.error());
}

PlanFailure repair_failure(ToolError error) {
  return PlanFailure{.stop = PlanStop::Failed, .diagnostics = {}, .message = std::move(error.message),
                     .causes = std::move(error.causes), .previews = {}, .unpacked = {}};
}

}  // namespace

std::expected<RepairedBuild, PlanFailure> repair_build(const ProjectPlanInputs& inputs, const RepairTellers& tell) {
  if (inputs.screen_text)
    return std::unexpected(PlanFailure{.stop = PlanStop::Invalid,
                                       .diagnostics = {},
                                       .message = "an editor's text is no file to repair",
                                       .causes = {},
                                       .previews = {},
                                       .unpacked = {}});
  ProjectPlanInputs checked = inputs;
  std::unique_ptr<JudgedOutput> judged;
  if (auto* report = std::get_if<ReportLayout>(&checked.layout); report != nullptr && report->judged == nullptr) {
    auto target = judge_report_output(inputs);
    if (!target) return std::unexpected(std::move(target.error()));
    if (*target) {
      judged = std::make_unique<JudgedOutput>(std::move(**target));
      report->judged = judged.get();
    }
  }
  // Each check is the build itself; the last one planned is the step's answer. The plan before
  // goes first, so that nothing it holds stands in for a file the repairs have changed since.
  std::optional<std::expected<ProjectPlan, PlanFailure>> last;
  std::optional<PlanFailure> stopped;
  const SceneFixCheck check = [&]() -> ToolResult<std::vector<Diagnostic>> {
    last.reset();
    last.emplace(plan_project(checked));
    auto found = checked_findings(*last);
    if (found) return std::move(*found);
    stopped = std::move(found.error());
    return std::unexpected(ToolError{stopped->message, stopped->causes});
  };
  const std::vector<std::filesystem::path> files =
      scene_repair_files(inputs.runner.reads, inputs.scenes, inputs.options.components_dir);
  auto findings = run_scene_fix_passes(files, check, tell.fixed, tell.left);
  if (!findings) {
    if (stopped) return std::unexpected(std::move(*stopped));
    return std::unexpected(repair_failure(std::move(findings.error())));
  }
  return RepairedBuild{std::move(judged), std::move(*last), std::move(*findings)};
}

}  // namespace kav
