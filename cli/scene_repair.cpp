#include "cli/scene_repair.h"

#include <cstdio>
#include <string>

#include "cli/output.h"
#include "compiler/tools/tools.h"

namespace kav::cli {
namespace {

/// The repair passes with `check` as each pass's check; the findings of the last check.
std::expected<std::vector<Diagnostic>, CommandError> run_fix_passes(
    const FileReads& reads, std::span<const std::filesystem::path> scenes,
    const std::optional<std::filesystem::path>& components_dir, const FixCheckStep& check) {
  // The tools' failure and the command's carry the same message and causes.
  const SceneFixCheck tool_check = [&]() -> ToolResult<std::vector<Diagnostic>> {
    auto found = check();
    if (!found) return std::unexpected(ToolError{std::move(found.error().message), std::move(found.error().causes)});
    return std::move(*found);
  };
  const SceneFixReport print = [](std::string_view scene, std::string_view description) {
    const std::string line = "kavc: fixed " + std::string(scene) + ": " + std::string(description) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  };
  const SceneFixLeft print_left = [](std::string_view file, std::string_view description, std::string_view reason) {
    const std::string line = "kavc: not fixed" + (file.empty() ? std::string() : " " + std::string(file)) + ": " +
                             std::string(description) + ": " + std::string(reason) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  };
  auto fixed = run_scene_fix_passes(scene_repair_files(reads, scenes, components_dir), tool_check, print, print_left);
  if (!fixed) return std::unexpected(CommandError{std::move(fixed.error().message), std::move(fixed.error().causes)});
  return std::move(*fixed);
}

}  // namespace

std::expected<FixedScenes, CommandError> fix_scenes_before_report(
    const FileReads& reads, const std::optional<std::filesystem::path>& report,
    std::span<const std::filesystem::path> inputs, std::span<const std::filesystem::path> scenes,
    const std::optional<std::filesystem::path>& components_dir, const FixChecks& checks) {
  // The repairs rewrite scenes: a report that would replace an input, or that could not be
  // written at all, is refused before them.
  if (auto apart = check_output_apart(reads, report, inputs); !apart) return std::unexpected(std::move(apart.error()));
  auto judged = judge_report_file(report);
  if (!judged) return std::unexpected(std::move(judged.error()));
  // The localisation's own findings are about the texts as stored (a key the catalog lacks,
  // written where the scene writes it): each pass repairs them with the scenes' own.
  const FixCheckStep stored_and_keys = [&]() -> std::expected<std::vector<Diagnostic>, CommandError> {
    auto found = checks.stored();
    if (!found || !checks.localized) return found;
    auto localized = (*checks.localized)();
    if (!localized) return std::unexpected(std::move(localized.error()));
    for (Diagnostic& d : *localized)
      if (d.stage == FindingStage::Localization) found->push_back(std::move(d));
    return found;
  };
  auto fixed = run_fix_passes(reads, scenes, components_dir, stored_and_keys);
  if (!fixed) return std::unexpected(std::move(fixed.error()));
  if (!checks.localized) return FixedScenes{std::move(*fixed), std::move(*judged)};
  auto found = (*checks.localized)();
  if (!found) return std::unexpected(std::move(found.error()));
  return FixedScenes{std::move(*found), std::move(*judged)};
}

}  // namespace kav::cli
