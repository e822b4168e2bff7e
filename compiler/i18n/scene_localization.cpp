// Rewrites one scene source for one locale: every "$i18n:<key>" string
// becomes its translation, a fallback translation, its default text or its
// key, so the document is always complete; missing translations are
// warnings (errors in strict mode). The locale's font and font-size change
// are applied, and in right-to-left locales the alignment of a text widget
// that names none is mirrored: left becomes right, a centred text stays. A
// components folder's definitions are rewritten alike, so a definition reads
// the same localised wherever it is written.

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/suggest.h"
#include "compiler/i18n/i18n.h"
#include "compiler/i18n/i18n_codes.h"
#include "compiler/project/project_codes.h"
#include "compiler/project/scene_load.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/number.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

using nlohmann::json;


// Widget types whose "text" takes the mirror of its own alignment in right-to-left locales.
constexpr std::array<std::string_view, 5> kMirroredTypes{"label", "radio", "button", "checkbox", "dropdown"};

// The alignment a right-to-left reader expects where `align` is written for a left-to-right one.
std::string_view mirrored_text_align(std::string_view align) {
  if (align == "left") return "right";
  if (align == "right") return "left";
  return align;
}

struct LocaleRun {
  const I18nCatalog& catalog;
  std::string_view locale_code;
  const I18nLocale& locale;
  std::string fallback_code;
  bool strict = false;
  bool rtl = false;
  std::int32_t font_size_delta = 0;
  std::optional<std::string> file;
  std::vector<Diagnostic>& diagnostics;
};

/// The keys a reference resolves by in `run`: those of its locale and of its fallback, in byte
/// order. Views of the catalog's keys.
std::vector<std::string_view> resolving_keys(const LocaleRun& run) {
  std::set<std::string_view> keys;
  for (const auto& [key, unused] : run.locale.entries) keys.insert(key);
  if (const auto fallback = run.catalog.locales.find(run.fallback_code); fallback != run.catalog.locales.end())
    for (const auto& [key, unused] : fallback->second.entries) keys.insert(key);
  return {keys.begin(), keys.end()};
}

// value + delta, clamped to the font sizes a label can have.
json shifted_font_size(std::int64_t value, std::int32_t delta) {
  return static_cast<std::uint64_t>(std::clamp<std::int64_t>(sat_add(value, delta), 1, 255));
}

void shift_font_size_member(json& object, std::string_view name, std::int32_t delta) {
  auto it = object.find(std::string(name));
  if (it == object.end()) return;
  if (std::optional<std::int64_t> size = json_int64(*it)) *it = shifted_font_size(*size, delta);
}

const std::string* entry_of(const I18nLocale& locale, const std::string& key) {
  const auto it = locale.entries.find(key);
  return it == locale.entries.end() ? nullptr : &it->second;
}

void localize_string(json& value, const std::string& path, const LocaleRun& run) {
  std::optional<I18nKeyRef> ref = parse_i18n_reference(value.get_ref<const std::string&>());
  if (!ref) return;
  if (const std::string* text = entry_of(run.locale, ref->key)) {
    value = *text;
    return;
  }
  const std::string* fallback_text = nullptr;
  if (const auto fallback = run.catalog.locales.find(run.fallback_code); fallback != run.catalog.locales.end())
    fallback_text = entry_of(fallback->second, ref->key);
  std::string message = path + ": missing translation for key '" + ref->key + "' in locale '" +
                        std::string(run.locale_code) + "'";
  message += fallback_text != nullptr ? "; fell back to '" + run.fallback_code + "'"
                                      : " and fallback '" + run.fallback_code + "'";
  Diagnostic diagnostic =
      make_diagnostic(kI18nMissing, run.strict ? Severity::Error : Severity::Warning, std::move(message));
  diagnostic.path = path;
  diagnostic.file = run.file;
  diagnostic.stage = FindingStage::Localization;
  if (fallback_text == nullptr) {
    // A key no locale of the run holds is most often misspelt: the keys near it that would
    // resolve are offered, the whole reference rewritten with its default text kept. (Rare: the
    // keys are gathered only here.)
    const std::string after = ref->default_text ? "|" + *ref->default_text : std::string();
    diagnostic = with_names_offered(std::move(diagnostic), nearest_names(ref->key, resolving_keys(run)),
                                    OfferedAs{"key", kReferencePrefix, after});
  }
  run.diagnostics.push_back(std::move(diagnostic));
  if (fallback_text != nullptr) value = *fallback_text;
  else if (ref->default_text) value = std::move(*ref->default_text);
  else value = std::move(ref->key);
}

void localize_scene_objects(json& value, const std::string& path, const LocaleRun& run) {
  if (value.is_string()) {
    localize_string(value, path, run);
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i)
      localize_scene_objects(value[i], path + "[" + std::to_string(i) + "]", run);
  } else if (value.is_object()) {
    const json* type_member = json_member(value, "type");
    const std::optional<std::string> type =
        type_member != nullptr && type_member->is_string() ? std::optional(type_member->get<std::string>())
                                                           : std::nullopt;
    const bool had_text_align = value.contains("text_align");
    for (auto& [name, member] : value.items()) localize_scene_objects(member, path + "." + name, run);
    if (run.font_size_delta != 0) shift_font_size_member(value, "font_size", run.font_size_delta);
    const json* text = json_member(value, "text");
    if (run.rtl && !had_text_align && type &&
        std::find(kMirroredTypes.begin(), kMirroredTypes.end(), *type) != kMirroredTypes.end() &&
        text != nullptr && text->is_string()) {
      // A centred caption stays in the middle of its button.
      const std::string_view own = widget_text_align_default(*type);
      if (const std::string_view mirrored = mirrored_text_align(own); mirrored != own)
        value["text_align"] = std::string(mirrored);
    }
  }
}

}  // namespace

std::optional<I18nKeyRef> parse_i18n_reference(std::string_view text) {
  if (text.size() <= kReferencePrefix.size() || !text.starts_with(kReferencePrefix)) return std::nullopt;
  const std::string_view rest = text.substr(kReferencePrefix.size());
  const std::size_t bar = rest.find('|');
  I18nKeyRef ref;
  if (bar != std::string_view::npos && bar > 0) {
    ref.key = trim_white_space(rest.substr(0, bar));
    ref.default_text = std::string(rest.substr(bar + 1));
  } else {
    ref.key = trim_white_space(rest);
  }
  return ref;
}

namespace {

/// The locale of a run, or the one "KAVC-RS-I18N-LOCALE" error when the catalog lacks it.
std::expected<const I18nLocale*, std::vector<Diagnostic>> catalog_locale(const I18nCatalog& catalog,
                                                                         std::string_view locale_code) {
  const auto locale = catalog.locales.find(std::string(locale_code));
  if (locale != catalog.locales.end()) return &locale->second;
  std::string available;
  for (const auto& [code, unused] : catalog.locales) available += (available.empty() ? "" : ", ") + code;
  return std::unexpected(std::vector{make_diagnostic(
      kI18nLocale, "locale '" + std::string(locale_code) + "' not found in " + display_path(catalog.path) +
                       " (available: " + available + ")")});
}

/// The locale's font as the root "font" of the scene `scene_path`. A font the catalog wrote
/// relative to its own folder is named from the scene's folder, the same file reached there, so
/// that the scene's findings and reports name it as a font the scene writes, and the same on
/// every machine; a font written absolute, or one no relative name reaches, stays absolute.
std::filesystem::path scene_font_path(const I18nLocaleMeta& meta, const std::optional<std::filesystem::path>& scene_path) {
  const std::filesystem::path absolute = absolute_path_from_cwd(*meta.font).value_or(*meta.font);
  if (!meta.font_relative || !scene_path) return absolute;
  // Where the two really lie, so that the ".." of the name is taken where the system takes it.
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(
      absolute_path_from_cwd(*scene_path).value_or(*scene_path).parent_path(), ec);
  if (ec) return absolute;
  const std::filesystem::path font = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) return absolute;
  std::filesystem::path relative = font.lexically_relative(folder);
  return relative.empty() ? absolute : relative;
}

/// Localises `document` in place from its root "$"; the warnings, or the errors in strict mode.
LocalizeOutcome localize_document(json& document, const std::optional<std::filesystem::path>& path,
                                  const I18nCatalog& catalog, std::string_view locale_code, const I18nLocale& locale,
                                  const std::optional<std::string>& fallback_locale, bool strict) {
  std::vector<Diagnostic> diagnostics;
  const LocaleRun run{catalog,
                      locale_code,
                      locale,
                      resolve_fallback_locale(catalog, fallback_locale),
                      strict,
                      locale_is_rtl(catalog, locale_code),
                      locale.meta.font_size_delta,
                      path ? std::optional(display_path(*path)) : std::nullopt,
                      diagnostics};
  localize_scene_objects(document, "$", run);
  if (strict && has_error(diagnostics)) return std::unexpected(std::move(diagnostics));
  // The writer cannot fail: strings from the reader are valid UTF-8 and no
  // number it produced is NaN or infinite.
  return LocalizedScene{write_json(document, JsonStyle::Compact), std::move(diagnostics)};
}

}  // namespace

LocalizeOutcome apply_locale_to_scene(std::string_view source, const std::optional<std::filesystem::path>& scene_path,
                                      const I18nCatalog& catalog, std::string_view locale_code,
                                      const std::optional<std::string>& fallback_locale, bool strict) {
  // The locale is checked before the source is parsed, so a wrong --locale is
  // reported even for a scene that is not JSON.
  auto locale = catalog_locale(catalog, locale_code);
  if (!locale) return std::unexpected(std::move(locale.error()));
  auto document = parse_json(source);
  if (!document)
    return std::unexpected(std::vector{json_syntax_diagnostic(document.error(), scene_path)});

  const I18nLocaleMeta& meta = (*locale)->meta;
  if (document->is_object()) {
    // The scene reads its font from its own folder, where a catalog's font is named anew.
    if (meta.font) (*document)["font"] = display_path(scene_font_path(meta, scene_path));
    if (meta.font_size_delta != 0) shift_font_size_member(*document, "default_font_size", meta.font_size_delta);
  }
  return localize_document(*document, scene_path, catalog, locale_code, **locale, fallback_locale, strict);
}

LocalizeOutcome apply_locale_to_component(const nlohmann::json& definition, const std::filesystem::path& path,
                                          const I18nCatalog& catalog, std::string_view locale_code,
                                          const std::optional<std::string>& fallback_locale, bool strict) {
  auto locale = catalog_locale(catalog, locale_code);
  if (!locale) return std::unexpected(std::move(locale.error()));
  json document = definition;
  return localize_document(document, path, catalog, locale_code, **locale, fallback_locale, strict);
}

}  // namespace kav
