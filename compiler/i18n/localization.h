#pragma once
// Localisation as a compile uses it: the setting (which catalog, which locale
// and fallback, whether missing translations are errors), the catalog loaded
// as a diagnostic-producing step, and scene sources localised before the
// compiler reads them. Localised texts reach the compiler only as texts that
// stand in for the files in its reads, so scene files on disk never change.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/source_overrides.h"
#include "compiler/i18n/i18n.h"
#include "compiler/support/json.h"
#include "compiler/support/result.h"

namespace kav {

class JsonIn;
struct ComponentFolder;

struct Localization {
  std::filesystem::path catalog;  ///< one JSON file or a directory of locale files, as named
  std::string locale;
  std::optional<std::string> fallback_locale;
  bool strict = false;

  friend bool operator==(const Localization&, const Localization&) = default;
};

/// Writes {"catalog", "locale", "fallback_locale" (or null), "strict"} in that
/// order. Fails only when the catalog path is not valid UTF-8, with
/// "path contains invalid UTF-8 characters"; nothing is written then.
[[nodiscard]] JsonResult<void> serialize_localization(const Localization& localization, JsonWriter& writer);

/// Strict reader: catalog, locale and strict required; fallback_locale optional.
JsonResult<void> read_json_field(JsonIn& in, Localization& out);

// ---- Compile-time localisation ------------------------------------------------

/// The setting from the localisation options of a command: none without a
/// catalog; "--i18n requires --locale" without a locale; the catalog as the user
/// named it (a compile context records it absolute).
[[nodiscard]] Result<std::optional<Localization>> resolve_localization(
    const std::optional<std::filesystem::path>& catalog, const std::optional<std::string>& locale,
    const std::optional<std::string>& fallback_locale, bool strict);

/// The setting's catalog, its files read through `reads`; a failure is one
/// "KAVC-RS-I18N-CATALOG" diagnostic in the file it is about, as named, placed inside it
/// when the fault lies there.
[[nodiscard]] std::expected<I18nCatalog, std::vector<Diagnostic>> load_localization_catalog(
    const FileReads& reads, const Localization& localization);
/// apply_locale_to_scene with the setting's locale, fallback and strictness.
[[nodiscard]] LocalizeOutcome localize_scene_with_catalog(const Localization& localization,
                                                          std::string_view source,
                                                          const std::optional<std::filesystem::path>& scene_path,
                                                          const I18nCatalog& catalog);
/// The catalog path, then for a directory its locale files (listed through `reads`): the
/// dependencies of a localised compile.
[[nodiscard]] Result<std::vector<std::filesystem::path>> i18n_catalog_paths(const FileReads& reads,
                                                                            const Localization& localization);

/// Localised texts of a compile's scenes (keyed by each path as received,
/// read as written), its components folder localised, and the warnings of all in order.
struct LocalizedSources {
  SourceList sources;
  std::vector<Diagnostic> warnings;
  I18nCatalog catalog;  ///< as loaded for them, for texts an editor gives later in the build
  /// The folder given, each definition as localised; null without a folder.
  std::shared_ptr<const ComponentFolder> components{};
};
/// A scene as its build read it, once, as written: its file and its text, or why the file could
/// not be read.
struct SceneAsRead {
  std::filesystem::path path;
  const std::string* text = nullptr;  ///< borrowed; null when the file could not be read
  std::string unread{};               ///< why it could not be read
};

/// Loads the catalog once through `reads` and localises every scene's text as the build read
/// it, then every definition of `components` (the folder as written) that has texts to
/// localise; the first failure ends the run (the catalog, an unreadable scene, a scene or
/// definition that cannot be localised).
[[nodiscard]] std::expected<LocalizedSources, std::vector<Diagnostic>> localize_scene_sources(
    const FileReads& reads, const Localization& localization, std::span<const SceneAsRead> scenes,
    const ComponentFolder* components);

/// `reads` with every scene's localised text standing in for its file, the folder localised,
/// and the warnings of all in order; the failures of localize_scene_sources.
struct LocalizedReads {
  FileReads reads;
  std::vector<Diagnostic> warnings;
  I18nCatalog catalog;  ///< as loaded through `reads`, for texts that stand for no file
  std::shared_ptr<const ComponentFolder> components{};
};
[[nodiscard]] std::expected<LocalizedReads, std::vector<Diagnostic>> localized_reads(
    const FileReads& reads, const Localization& localization, std::span<const SceneAsRead> scenes,
    const ComponentFolder* components);

/// How the road that builds is given a catalog, which the warning of a build given none names.
enum class CatalogRoad : std::uint8_t {
  Options,  ///< its own --i18n and --locale (pack, compile, diagnose, verify)
  Context,  ///< only the compile context that pack writes (the daemon, a command given a context)
  None,     ///< none (build): pack and compile take one
};

/// A scene a build compiles, as it compiles it: its file, when it has one, and its text.
struct BuildSceneText {
  std::optional<std::filesystem::path> path;
  std::string text;
};
/// The one warning of a build given no localisation whose scenes (`scenes`, in order), or the
/// definitions of the build's `components` folder after them, hold "$i18n:" texts:
/// they are built as written. It stands at the first such text, in the order localisation
/// walks a document, and names how `road` is given a catalog; none when no text is one. A text
/// that cannot be read or parsed is left to the compile, which reports it.
[[nodiscard]] std::optional<Diagnostic> unlocalized_texts_warning(std::span<const BuildSceneText> scenes,
                                                                  const ComponentFolder* components,
                                                                  CatalogRoad road);

/// "warning [<code>]: <file>:<line>:<column>: <message>" and a line feed per warning, in order;
/// the place as far as the warning has one (none: the message alone).
[[nodiscard]] std::string format_localization_warnings(std::span<const Diagnostic> warnings);

}  // namespace kav
