// Localisation as a compile uses it: the setting from the command-line
// options, the catalog loaded as a diagnostic-producing step, and every scene
// source and every definition of the build's components folder localised before
// the compiler runs. The scenes' localised texts reach the compiler as source
// overrides and the definitions in the folder the build loaded once, so no file
// on disk changes.

#include <memory>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/source_overrides.h"
#include "compiler/i18n/i18n.h"
#include "compiler/i18n/localization.h"
#include "compiler/i18n/i18n_codes.h"
#include "compiler/project/scene_load.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"

namespace kav {

Result<std::optional<Localization>> resolve_localization(const std::optional<std::filesystem::path>& catalog,
                                                         const std::optional<std::string>& locale,
                                                         const std::optional<std::string>& fallback_locale,
                                                         bool strict) {
  if (!catalog) return std::optional<Localization>();
  if (!locale) return fail(ErrorKind::InvalidInput, "--i18n requires --locale");
  return std::optional(Localization{*catalog, *locale, fallback_locale, strict});
}

std::expected<I18nCatalog, std::vector<Diagnostic>> load_localization_catalog(const FileReads& reads,
                                                                              const Localization& localization) {
  auto catalog = load_i18n_catalog(reads, localization.catalog);
  if (catalog) return std::move(*catalog);
  I18nCatalogFailure& failure = catalog.error();
  Diagnostic diagnostic = diagnostic_with_file(make_diagnostic(kI18nCatalog, std::move(failure.error.message)),
                                               failure.file);
  diagnostic.range = failure.range;
  return std::unexpected(std::vector{std::move(diagnostic)});
}

LocalizeOutcome localize_scene_with_catalog(const Localization& localization, std::string_view source,
                                            const std::optional<std::filesystem::path>& scene_path,
                                            const I18nCatalog& catalog) {
  return apply_locale_to_scene(source, scene_path, catalog, localization.locale, localization.fallback_locale,
                               localization.strict);
}

Result<std::vector<std::filesystem::path>> i18n_catalog_paths(const FileReads& reads,
                                                            const Localization& localization) {
  std::vector<std::filesystem::path> paths{localization.catalog};
  if (!is_directory_path(localization.catalog)) return paths;
  auto files = list_i18n_catalog_files(reads, localization.catalog);
  if (!files) return std::unexpected(std::move(files.error()));
  paths.insert(paths.end(), files->begin(), files->end());
  return paths;
}

namespace {

/// The folder as written with each definition the localisation changes replaced by its
/// localised one, which a screen's load then merges as it is: a definition without
/// references stays as written. A folder or file that could not be read is left to the
/// compile, whose loader reports it in its place; the files read before it are localised.
std::expected<ComponentFolder, std::vector<Diagnostic>> localize_component_folder(
    const ComponentFolder& written, const Localization& localization, const I18nCatalog& catalog,
    std::vector<Diagnostic>& warnings) {
  ComponentFolder localized = written;
  for (FolderComponent& file : localized.files) {
    auto outcome = apply_locale_to_component(file.definition, file.path, catalog, localization.locale,
                                             localization.fallback_locale, localization.strict);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    for (Diagnostic& warning : outcome->warnings) warnings.push_back(std::move(warning));
    if (outcome->text == write_json(file.definition, JsonStyle::Compact)) continue;
    // Read back as a screen's load would read the text that stands for the file.
    auto definition = parse_json(outcome->text);
    if (!definition) continue;
    file.definition = std::move(*definition);
    file.compiled_text = std::move(outcome->text);
  }
  return localized;
}

}  // namespace

std::expected<LocalizedSources, std::vector<Diagnostic>> localize_scene_sources(
    const FileReads& reads, const Localization& localization, std::span<const SceneAsRead> scenes,
    const ComponentFolder* components) {
  // The catalog's files are read through the build's reads, so that its record holds them.
  auto catalog = load_localization_catalog(reads, localization);
  if (!catalog) return std::unexpected(std::move(catalog.error()));
  LocalizedSources localized;
  for (const SceneAsRead& scene : scenes) {
    if (scene.text == nullptr) {
      Diagnostic diagnostic = make_diagnostic(kI18nSource, "cannot read " + display_path(scene.path) + ": " + scene.unread);
      diagnostic.file = display_path(scene.path);
      return std::unexpected(std::vector{std::move(diagnostic)});
    }
    auto outcome = localize_scene_with_catalog(localization, *scene.text, scene.path, *catalog);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    localized.sources.insert_or_assign(scene.path, std::move(outcome->text));
    for (Diagnostic& warning : outcome->warnings) localized.warnings.push_back(std::move(warning));
  }
  // A definition of the components folder is localised as one the scene holds itself.
  if (components != nullptr) {
    auto folder = localize_component_folder(*components, localization, *catalog, localized.warnings);
    if (!folder) return std::unexpected(std::move(folder.error()));
    localized.components = std::make_shared<const ComponentFolder>(std::move(*folder));
  }
  localized.catalog = std::move(*catalog);
  return localized;
}

std::expected<LocalizedReads, std::vector<Diagnostic>> localized_reads(
    const FileReads& reads, const Localization& localization, std::span<const SceneAsRead> scenes,
    const ComponentFolder* components) {
  auto localized = localize_scene_sources(reads, localization, scenes, components);
  if (!localized) return std::unexpected(std::move(localized.error()));
  return LocalizedReads{reads.with_overrides(build_source_overrides(localized->sources)),
                        std::move(localized->warnings), std::move(localized->catalog),
                        std::move(localized->components)};
}

std::string format_localization_warnings(std::span<const Diagnostic> warnings) {
  std::string out;
  for (const Diagnostic& warning : warnings) {
    out += "warning [" + warning.code + "]: ";
    // Where it was written, as an editor or a terminal reads a place: file, then one-based line
    // and column.
    if (warning.file) {
      out += *warning.file;
      if (warning.range)
        out += ":" + std::to_string(warning.range->start.line + 1) + ":" +
               std::to_string(warning.range->start.character + 1);
      out += ": ";
    }
    out += warning.message + "\n";
  }
  return out;
}

}  // namespace kav
