#include "cli/scene_repair.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "cli/compile_driver.h"
#include "compiler/checks/checks.h"
#include "compiler/i18n/localization.h"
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

/// The localisation's own findings on the texts as stored: a key the catalog lacks, placed
/// where the scene or the definition writes it, as the build places it. The rest of a
/// localisation that fails (a catalog that cannot be read) is the build's to report.
std::vector<Diagnostic> localization_findings(const FileReads& reads, std::span<const std::filesystem::path> scenes,
                                              const BuildOptions& options) {
  auto localized = localize_scene_sources(reads, *options.localization, scenes, options.components_dir);
  std::vector<Diagnostic> found = localized ? std::move(localized->warnings) : std::move(localized.error());
  std::erase_if(found, [](const Diagnostic& d) { return d.stage != FindingStage::Localization; });
  std::vector<WrittenScene> written;
  for (const std::filesystem::path& scene : scenes) written.push_back({scene, std::nullopt});
  std::vector<Diagnostic>* const reports[] = {&found};
  place_findings(reads.as_written(), written, options.components_dir, reports);
  return found;
}

}  // namespace

std::expected<std::vector<Diagnostic>, CommandError> fix_scenes(const FileReads& reads,
                                                                std::span<const std::filesystem::path> scenes,
                                                                const BuildOptions& options,
                                                                const FixCheckStep& check) {
  const FixCheckStep stored_and_keys = [&]() -> std::expected<std::vector<Diagnostic>, CommandError> {
    auto found = check();
    if (!found || options.localization == nullptr) return found;
    std::vector<Diagnostic> keys = localization_findings(reads, scenes, options);
    found->insert(found->end(), std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
    return found;
  };
  return run_fix_passes(reads, scenes, options.components_dir, stored_and_keys);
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
