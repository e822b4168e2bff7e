// Localisation as a compile uses it: the setting from the command-line
// options, the catalog loaded as a diagnostic-producing step, and every scene
// source and every definition of the components folder localised before the
// compiler runs. The localised texts reach the
// compiler only as source overrides, so scene files on disk never change.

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

/// Each file of a components folder as its loader reads it.
class ComponentFiles final : public ComponentSourceSink {
 public:
  struct File {
    std::filesystem::path path;
    nlohmann::json definition;
  };
  std::vector<File> files;

  void record_component_source(std::string_view, std::string_view, const std::filesystem::path& path,
                               const nlohmann::json& value) override {
    files.push_back({path, value});
  }
};

/// The definitions of the components folder localised, each under its file's path, into
/// `localized`: only those the localisation changes, so a definition without references is
/// read as written. A folder or file that cannot be read is left to the compile, whose
/// loader reports it in its place.
std::optional<std::vector<Diagnostic>> localize_component_files(const FileReads& as_written,
                                                                const Localization& localization,
                                                                const I18nCatalog& catalog,
                                                                const std::filesystem::path& components_dir,
                                                                LocalizedSources& localized) {
  ComponentFiles read;
  (void)load_components_directory(as_written, components_dir, &read);
  for (const ComponentFiles::File& file : read.files) {
    auto outcome = apply_locale_to_component(file.definition, file.path, catalog, localization.locale,
                                             localization.fallback_locale, localization.strict);
    if (!outcome) return std::move(outcome.error());
    for (Diagnostic& warning : outcome->warnings) localized.warnings.push_back(std::move(warning));
    if (outcome->text != write_json(file.definition, JsonStyle::Compact))
      localized.sources.insert_or_assign(file.path, std::move(outcome->text));
  }
  return std::nullopt;
}

}  // namespace

std::expected<LocalizedSources, std::vector<Diagnostic>> localize_scene_sources(
    const FileReads& reads, const Localization& localization, std::span<const std::filesystem::path> scenes,
    const std::optional<std::filesystem::path>& components_dir) {
  // The catalog's files are read through the build's reads, so that its record holds them.
  auto catalog = load_localization_catalog(reads, localization);
  if (!catalog) return std::unexpected(std::move(catalog.error()));
  // The files as written: texts that already stand in for them must not feed an already
  // localised text back in.
  const FileReads as_written = reads.as_written();
  LocalizedSources localized;
  for (const std::filesystem::path& scene : scenes) {
    auto text = fs_read_to_string(as_written, scene, FileKind::Document);
    if (!text) {
      Diagnostic diagnostic =
          make_diagnostic(kI18nSource, "cannot read " + display_path(scene) + ": " + text.error().message);
      diagnostic.file = display_path(scene);
      return std::unexpected(std::vector{std::move(diagnostic)});
    }
    auto outcome = localize_scene_with_catalog(localization, *text, scene, *catalog);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    localized.sources.insert_or_assign(scene, std::move(outcome->text));
    for (Diagnostic& warning : outcome->warnings) localized.warnings.push_back(std::move(warning));
  }
  // A definition of the components folder is localised as one the scene holds itself.
  if (components_dir)
    if (auto failed = localize_component_files(as_written, localization, *catalog, *components_dir, localized))
      return std::unexpected(std::move(*failed));
  localized.catalog = std::move(*catalog);
  return localized;
}

std::expected<LocalizedReads, std::vector<Diagnostic>> localized_reads(
    const FileReads& reads, const Localization& localization, std::span<const std::filesystem::path> scenes,
    const std::optional<std::filesystem::path>& components_dir) {
  auto localized = localize_scene_sources(reads, localization, scenes, components_dir);
  if (!localized) return std::unexpected(std::move(localized.error()));
  return LocalizedReads{reads.with_overrides(build_source_overrides(localized->sources)),
                        std::move(localized->warnings), std::move(localized->catalog)};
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
