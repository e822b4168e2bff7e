#include "cli/scene_repair.h"

#include <cstdio>
#include <string>

#include "cli/compile_driver.h"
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

std::expected<std::vector<Diagnostic>, CommandError> fix_scenes(const FileReads& reads,
                                                                std::span<const std::filesystem::path> scenes,
                                                                const std::optional<std::filesystem::path>& components_dir,
                                                                const FixChecks& checks) {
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
  if (!fixed || !checks.localized) return fixed;
  return (*checks.localized)();
}

FixCheckStep stored_text_check(const FileReads& reads, std::span<const std::filesystem::path> scenes,
                               const TargetProfile& profile, const BuildOptions& options,
                               const ProductionImages& images, unsigned jobs) {
  const BuildOptions stored{.components_dir = options.components_dir, .slot_limits = options.slot_limits};
  return [&reads, scenes, &profile, stored, &images, jobs]() -> std::expected<std::vector<Diagnostic>, CommandError> {
    return diagnose_scene_list(reads, scenes, profile, stored, images, jobs);
  };
}

}  // namespace kav::cli
