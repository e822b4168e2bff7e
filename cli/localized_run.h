#pragma once
// Localised runs of diagnose: the localisation options become a Localization,
// the catalog is loaded once, every scene is localised, and the next step runs
// with reads in which the localised texts stand in for the scene files; the
// files on disk never change. pack and compile hand the localisation to the
// build, which localises the scenes itself.

#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "cli/command_error.h"
#include "cli/options/commands.h"
#include "compiler/i18n/localization.h"

namespace kav::cli {

/// None without --i18n; "--i18n requires --locale" without a locale; the
/// catalog path made absolute (canonical when it exists).
[[nodiscard]] std::expected<std::optional<Localization>, CommandError> resolve_localization_args(
    const I18nBuildArgs& args);

/// Whether `compile` runs the single-scene driver: exactly one scene, none of
/// --gen-dir, --depfile, --api-header and --dynamic-font-symbol, no
/// --default-disable-image-cache, and an output that is absent or whose
/// extension is not exactly "kavb". Otherwise the bundle driver runs.
[[nodiscard]] bool takes_single_scene_road(const PackOptions& options);

/// Writes each warning as "warning [<code>]: <message>" on standard error.
void print_localization_warnings(std::span<const Diagnostic> warnings);

/// What happens to the localisation warnings of a run.
enum class LocalizationWarnings {
  PassToStep,  ///< diagnose of a scene list: they open the step's findings
  Drop,        ///< diagnose with a context: not reported
};

/// Runs `step(reads, warnings)` (warnings empty unless PassToStep) with reads in which the
/// scenes' localised texts stand in for their files, or with `reads` as they are without a
/// localisation. Diagnostics that stop the run before the step (catalog, unreadable scene,
/// scene that cannot be localised) are returned instead.
template <typename Step>
auto run_localized(const FileReads& reads, const std::optional<Localization>& localization,
                   std::span<const std::filesystem::path> scenes, LocalizationWarnings mode, Step&& step)
    -> std::expected<std::invoke_result_t<Step&, const FileReads&, std::vector<Diagnostic>>,
                     std::vector<Diagnostic>> {
  if (!localization) return step(reads, std::vector<Diagnostic>{});
  auto localized = localized_reads(reads, *localization, scenes);
  if (!localized) return std::unexpected(std::move(localized.error()));
  std::vector<Diagnostic> passed;
  if (mode == LocalizationWarnings::PassToStep) passed = std::move(localized->warnings);
  return step(localized->reads, std::move(passed));
}

}  // namespace kav::cli
