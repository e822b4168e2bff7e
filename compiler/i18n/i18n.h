#pragma once
// Localisation: translation catalogs and what is built from them. Scene texts
// written "$i18n:<key>" are resolved for one locale before a compile (the
// compiler then reads the localised source instead of the file); the tools
// audit a catalog, list the characters it needs and turn it into a C string
// table. Catalogs are read from the disk, never through a workspace or the
// source overrides.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/support/result.h"

namespace kav {

class FileReads;

// ---- Catalogs ------------------------------------------------------------------

/// A locale's "_meta" settings; absent members keep these defaults.
struct I18nLocaleMeta {
  std::optional<std::string> name;
  std::optional<std::string> direction;  ///< "ltr" or "rtl"
  std::optional<std::filesystem::path> font;
  /// `font` was written relative to the catalog's folder, so a scene names it from its own.
  bool font_relative = false;
  std::int32_t font_size_delta = 0;
  friend bool operator==(const I18nLocaleMeta&, const I18nLocaleMeta&) = default;
};

struct I18nLocale {
  I18nLocaleMeta meta;
  std::map<std::string, std::string> entries;  ///< flattened dotted key -> translation
  friend bool operator==(const I18nLocale&, const I18nLocale&) = default;
};

/// One loaded catalog: never without locales, read-only once loaded.
struct I18nCatalog {
  std::filesystem::path path;  ///< as passed to the loader
  std::optional<std::string> fallback_locale;
  std::map<std::string, I18nLocale> locales;
};

/// Why a catalog could not be loaded: one message naming what is wrong, the file it is about
/// as the catalog was named (the catalog itself, or the locale file at fault), and where in
/// that file the fault lies when it lies inside one (the member at fault, or where the JSON
/// reader stopped).
struct I18nCatalogFailure {
  Error error;
  std::filesystem::path file;
  std::optional<SourceRange> range;
};

/// A JSON file of locales, or a directory of "<locale>.json" files, read from the disk
/// through `reads` (which record what they read); no partial catalog.
[[nodiscard]] std::expected<I18nCatalog, I18nCatalogFailure> load_i18n_catalog(const FileReads& reads,
                                                                              const std::filesystem::path& path);
/// A one-file catalog from its text, read already from `file` (named in its failures).
[[nodiscard]] std::expected<I18nCatalog, I18nCatalogFailure> parse_i18n_catalog_file(const std::filesystem::path& file,
                                                                                    const std::string& text);
/// The locale files of a directory catalog, in path order.
[[nodiscard]] Result<std::vector<std::filesystem::path>> list_i18n_catalog_files(
    const FileReads& reads, const std::filesystem::path& directory);
/// The "_meta" of one locale object; relative font paths start at `base_dir`.
[[nodiscard]] Result<I18nLocaleMeta> parse_i18n_meta(const nlohmann::json& locale,
                                                     const std::filesystem::path& base_dir);
/// Adds the translations of `value` under `prefix` to `entries` (groups become dotted keys).
[[nodiscard]] Result<void> flatten_i18n_locale_entries(std::string_view prefix,
                                                       const nlohmann::json& value,
                                                       std::map<std::string, std::string>& entries);
/// Whether a locale code is safe to use as a file name: not empty, no
/// separator, not "." or "..", no control character.
[[nodiscard]] bool is_valid_locale_code(std::string_view code);

[[nodiscard]] bool is_rtl_language_tag(std::string_view code);
[[nodiscard]] bool locale_is_rtl(const I18nCatalog& catalog, std::string_view code);
[[nodiscard]] std::set<std::string> i18n_catalog_all_keys(const I18nCatalog& catalog);
/// The requested fallback, else the catalog's, else "en" when present, else the first locale.
[[nodiscard]] std::string resolve_fallback_locale(const I18nCatalog& catalog,
                                                  const std::optional<std::string>& requested);

/// The printf ("%5.2f", "%1$s") and brace ("{name}") placeholders of a text,
/// every occurrence, sorted by bytes.
[[nodiscard]] std::vector<std::string> i18n_placeholders(std::string_view text);

// ---- Scene texts -------------------------------------------------------------

/// A "$i18n:" reference split into its trimmed key and optional default text.
struct I18nKeyRef {
  std::string key;
  std::optional<std::string> default_text;
  friend bool operator==(const I18nKeyRef&, const I18nKeyRef&) = default;
};
/// None unless `text` is "$i18n:" followed by at least one character.
[[nodiscard]] std::optional<I18nKeyRef> parse_i18n_reference(std::string_view text);

/// A localised scene source and the warnings produced on the way.
struct LocalizedScene {
  std::string text;
  std::vector<Diagnostic> warnings;
};
using LocalizeOutcome = std::expected<LocalizedScene, std::vector<Diagnostic>>;

/// Rewrites one scene source for `locale`: every reference becomes its
/// translation (or a fallback), the locale's font and size change apply, and
/// right-to-left locales right-align their texts. Output is compact JSON.
[[nodiscard]] LocalizeOutcome apply_locale_to_scene(std::string_view source,
                                                    const std::optional<std::filesystem::path>& scene_path,
                                                    const I18nCatalog& catalog, std::string_view locale,
                                                    const std::optional<std::string>& fallback_locale,
                                                    bool strict);

/// Rewrites one component definition of a components folder for `locale` as a scene's own
/// definitions are rewritten: every reference, the font-size change and right-to-left
/// alignment, the scene's root members aside. `path` is the definition's file, named by its
/// warnings. Output is compact JSON.
[[nodiscard]] LocalizeOutcome apply_locale_to_component(const nlohmann::json& definition,
                                                        const std::filesystem::path& path,
                                                        const I18nCatalog& catalog, std::string_view locale,
                                                        const std::optional<std::string>& fallback_locale,
                                                        bool strict);

/// One text of a scene, with what the tools need to measure it.
struct I18nReference {
  std::string key;
  std::string text;    ///< the default text, or the literal
  std::string scene;   ///< file name of the scene
  std::string object;  ///< "name" of the top-level object, or "objects[i]"
  std::optional<std::filesystem::path> font;
  std::optional<std::int32_t> box_width;
  std::uint16_t font_size = 16;
  friend bool operator==(const I18nReference&, const I18nReference&) = default;
};
/// The references of the scenes' top-level objects, in file and walk order;
/// with `include_literals`, plain "text" members too, as suggested keys.
[[nodiscard]] Result<std::vector<I18nReference>> extract_i18n_scene_references(
    std::span<const std::filesystem::path> scenes, bool include_literals);

/// The catalog an extraction writes: pretty JSON and a line feed, and how many keys it added.
struct ExtractedCatalog {
  std::string text;
  std::size_t new_keys = 0;
};
/// Why the merge target cannot take the extraction: a message, and its causes nearest first.
struct CatalogMergeFailure {
  std::string message;
  std::vector<std::string> causes{};
};
/// The references' texts added under `locale` to the catalog at `merge` (none, or a file that
/// does not exist: a catalog of its own), read once through `reads`; a key the target holds
/// already, flat or grouped, keeps its text.
[[nodiscard]] std::expected<ExtractedCatalog, CatalogMergeFailure> merge_extracted_references(
    const FileReads& reads, const std::optional<std::filesystem::path>& merge, const std::string& locale,
    std::span<const I18nReference> references);

// ---- Audit ---------------------------------------------------------------------

struct I18nPlaceholderMismatch {
  std::string locale;
  std::string key;
  std::vector<std::string> expected;  ///< placeholders of the reference locale's text
  std::vector<std::string> actual;
  friend bool operator==(const I18nPlaceholderMismatch&, const I18nPlaceholderMismatch&) = default;
};

struct I18nOverflowWarning {
  std::string scene;
  std::string object;
  std::string key;
  std::string locale;
  std::string text;
  std::int32_t measured_px = 0;
  std::int32_t box_width_px = 0;
  std::int32_t overflow_px = 0;  ///< measured minus box, at least 1
  friend bool operator==(const I18nOverflowWarning&, const I18nOverflowWarning&) = default;
};

struct I18nAuditReport {
  std::vector<std::string> locales;
  std::string fallback_locale;
  std::uint64_t total_keys = 0;
  std::uint64_t scene_keys = 0;
  std::map<std::string, std::vector<std::string>> missing_keys;
  std::vector<std::string> unused_keys;
  std::vector<I18nPlaceholderMismatch> placeholder_mismatches;
  std::vector<I18nOverflowWarning> overflow_warnings;
  bool ok = true;  ///< no missing keys and no placeholder mismatches
  friend bool operator==(const I18nAuditReport&, const I18nAuditReport&) = default;
};

/// The font side of the overflow audit. Texts are gathered into one pack per
/// (font file, pixel size), all packs are rendered together once, then each
/// line is shaped with its pack's font and measured.
class I18nTextMeasure {
 public:
  virtual ~I18nTextMeasure() = default;
  /// Adds `text` to the pack of (font, size) and names the pack; none when
  /// the text cannot be registered (the pair is then not measured).
  virtual std::optional<std::size_t> add_text(const std::filesystem::path& font, std::uint8_t size,
                                              std::string_view text) = 0;
  /// Renders every pack; false when that fails or needs more than `max_packs` packs.
  virtual bool render_packs(std::size_t max_packs) = 0;
  /// Advance width in pixels of one line shaped with the pack's font.
  virtual std::int32_t line_advance(std::size_t pack, std::string_view line) = 0;
};

/// The measurer of the `i18n check` command: the glyph packs of real fonts, read through `reads`.
[[nodiscard]] std::unique_ptr<I18nTextMeasure> make_font_pack_measure(const FileReads& reads);

/// Missing keys, keys no scene uses, placeholder parity against the reference
/// locale and, through `measure`, translations wider than their boxes.
[[nodiscard]] Result<I18nAuditReport> audit_i18n_catalog(const I18nCatalog& catalog,
                                                         std::span<const std::filesystem::path> scenes,
                                                         const std::optional<std::string>& fallback,
                                                         I18nTextMeasure& measure);
/// The report as a value tree; its members print in byte order.
[[nodiscard]] nlohmann::json i18n_audit_report_json(const I18nAuditReport& report);

// ---- Character set and C string table -------------------------------------------

/// The characters of the selected locales' translations (all locales when
/// `locales` is empty), ascending and each once, as UTF-8.
[[nodiscard]] Result<std::string> i18n_catalog_charset(const I18nCatalog& catalog,
                                                       std::span<const std::string> locales,
                                                       bool expand_arabic_forms);

/// An enumerator fragment: a-z upper-cased, A-Z and 0-9 kept, other characters
/// "_", with "_" in front when empty or starting with a digit.
[[nodiscard]] std::string i18n_c_identifier(std::string_view text);
/// A C string literal of the bytes of `text` that no C compiler can misread:
/// control and non-ASCII bytes as three-digit octal escapes, "?" escaped
/// where it would start a trigraph.
[[nodiscard]] std::string c_string_literal(std::string_view text);
/// A self-contained C99 header with every translation in constant tables and
/// five allocation-free accessors.
[[nodiscard]] Result<std::string> generate_i18n_c_header(const I18nCatalog& catalog, std::string_view prefix,
                                                         const std::optional<std::string>& fallback,
                                                         bool pre_shape_rtl);

/// What a scene text starts with to name a catalog key.
inline constexpr std::string_view kReferencePrefix = "$i18n:";

/// `path` names a directory (a catalog given as a folder of per-locale files).
[[nodiscard]] bool is_directory_path(const std::filesystem::path& path);

}  // namespace kav
