// The audit of a catalog before it ships: keys each locale lacks, keys no
// scene uses, placeholders that differ from the reference locale, and
// translations wider than the box that shows them. Font problems only remove
// overflow checks; they never fail the audit.

#include <algorithm>
#include <iterator>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/i18n/i18n.h"

namespace kav {
namespace {

using nlohmann::json;

// Packs rendered for one audit; more distinct (font, size) pairs than this
// skip the overflow check altogether rather than render without bound.
constexpr std::size_t kMaxAuditPacks = 64;

// A translation waiting to be measured, kept between its registration with the measure and the
// rendering of the packs. `text` points into the catalog and `reference` into the vector of
// references, so both must outlive the candidate and stay unmodified. `pack` is the index that
// `add_text` returned.
struct OverflowCandidate {
  std::string locale;
  const std::string* text = nullptr;
  std::size_t pack = 0;
  const I18nReference* reference = nullptr;
};

// The `error_code` overload keeps a failed lookup from throwing; an error counts as an absent
// font, which only drops the check.
bool font_exists(const std::filesystem::path& font) {
  std::error_code ec;
  return std::filesystem::exists(font, ec) && !ec;
}

// Walks the set in its sorted order, so the reported keys come out sorted as well.
std::vector<std::string> missing_from(const I18nLocale& locale, const std::set<std::string>& keys) {
  std::vector<std::string> missing;
  for (const std::string& key : keys)
    if (!locale.entries.contains(key)) missing.push_back(key);
  return missing;
}

// The caller must have checked that `fallback` is in the catalog, since `at` throws otherwise.
// Only keys of the reference locale are compared: a key found solely in other locales has nothing
// to be measured against.
void check_placeholders(const I18nCatalog& catalog, const std::string& fallback, I18nAuditReport& report) {
  const I18nLocale& reference = catalog.locales.at(fallback);
  for (const auto& [key, text] : reference.entries) {
    const std::vector<std::string> expected = i18n_placeholders(text);
    for (const auto& [code, locale] : catalog.locales) {
      if (code == fallback) continue;
      const auto entry = locale.entries.find(key);
      // An absent translation is reported by `missing_from`, so it is not counted as a mismatch
      // too.
      if (entry == locale.entries.end()) continue;
      std::vector<std::string> actual = i18n_placeholders(entry->second);
      if (actual != expected) report.placeholder_mismatches.push_back({code, key, expected, std::move(actual)});
    }
  }
}

// Registers each text that can be checked and remembers its pack. No width is known yet: the packs
// have to be rendered first. A text shown by two objects is queued twice, because each object may
// have its own box.
std::vector<OverflowCandidate> overflow_candidates(const I18nCatalog& catalog,
                                                   const std::vector<I18nReference>& references,
                                                   I18nTextMeasure& measure) {
  std::vector<OverflowCandidate> candidates;
  for (const I18nReference& reference : references) {
    if (!reference.box_width || *reference.box_width <= 0) continue;
    for (const auto& [code, locale] : catalog.locales) {
      const auto entry = locale.entries.find(reference.key);
      if (entry == locale.entries.end()) continue;
      // The locale's font takes precedence over the scene's. If the chosen file does not exist the
      // text is skipped; there is no second try with the scene's font, whose widths would not be
      // those of the locale's own font.
      const std::optional<std::filesystem::path>& font = locale.meta.font ? locale.meta.font : reference.font;
      if (!font || !font_exists(*font)) continue;
      // The sum is made in 64 bits and clamped before the narrowing cast, so it cannot wrap: 10 +
      // 2 gives 12, 250 + 10 gives 255, and 10 - 20 gives 1.
      const auto size = static_cast<std::uint8_t>(
          std::clamp<std::int64_t>(std::int64_t{reference.font_size} + locale.meta.font_size_delta, 1, 255));
      std::optional<std::size_t> pack = measure.add_text(*font, size, entry->second);
      // A refused text loses its own check; the others go on.
      if (!pack) continue;
      candidates.push_back({code, &entry->second, *pack, &reference});
    }
  }
  return candidates;
}

// The widest line: lines split at every line feed, empty ones kept.
std::int32_t measured_width(I18nTextMeasure& measure, std::size_t pack, std::string_view text) {
  std::int32_t widest = 0;
  bool first = true;
  // The body runs at least once, so an empty text is measured as one empty line. With 10 pixels a
  // character, "ab\nabcdefgh" yields 20, then 80, and the result is 80.
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    // On the last line `end` is `npos`; the count is then far too large and `substr` cuts it to
    // what remains.
    const std::int32_t width = measure.line_advance(pack, text.substr(start, end - start));
    widest = first ? width : std::max(widest, width);
    first = false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return widest;
}

}  // namespace

// Fails only for an unknown fallback locale or for scenes that cannot be extracted; later findings
// go into the report. With no scenes, the unused-key and overflow checks have nothing to work on
// and are left out.
Result<I18nAuditReport> audit_i18n_catalog(const I18nCatalog& catalog, std::span<const std::filesystem::path> scenes,
                                           const std::optional<std::string>& fallback_request,
                                           I18nTextMeasure& measure) {
  I18nAuditReport report;
  report.fallback_locale = resolve_fallback_locale(catalog, fallback_request);
  if (!catalog.locales.contains(report.fallback_locale))
    return fail(ErrorKind::NotFound, "fallback locale '" + report.fallback_locale + "' not found in catalog");

  std::vector<I18nReference> references;
  if (!scenes.empty()) {
    auto extracted = extract_i18n_scene_references(scenes, false);
    if (!extracted) return std::unexpected(std::move(extracted.error()));
    references = std::move(*extracted);
  }
  std::set<std::string> scene_keys;
  for (const I18nReference& reference : references) scene_keys.insert(reference.key);
  const std::set<std::string> all_keys = i18n_catalog_all_keys(catalog);
  // Scene keys join the catalog's keys, so a key that a scene uses but no locale defines is
  // reported as missing from every locale, the fallback included.
  std::set<std::string> known_keys = all_keys;
  known_keys.insert(scene_keys.begin(), scene_keys.end());

  for (const auto& [code, locale] : catalog.locales) {
    report.locales.push_back(code);
    // Complete locales get no entry, which lets `ok` test the map for emptiness.
    if (std::vector<std::string> missing = missing_from(locale, known_keys); !missing.empty())
      report.missing_keys.emplace(code, std::move(missing));
  }
  // Without this guard an audit without scene keys would list the whole catalog as unused.
  // `set_difference` needs sorted ranges, which both sets provide.
  if (!scene_keys.empty())
    std::set_difference(all_keys.begin(), all_keys.end(), scene_keys.begin(), scene_keys.end(),
                        std::back_inserter(report.unused_keys));
  check_placeholders(catalog, report.fallback_locale, report);

  // The candidates hold pointers into `references`, so that vector must not change from here on.
  const std::vector<OverflowCandidate> candidates = overflow_candidates(catalog, references, measure);
  if (!candidates.empty() && measure.render_packs(kMaxAuditPacks)) {
    for (const OverflowCandidate& candidate : candidates) {
      const std::int32_t measured = measured_width(measure, candidate.pack, *candidate.text);
      // Dereferencing is valid because `overflow_candidates` kept only references with a positive
      // width.
      const std::int32_t box = *candidate.reference->box_width;
      // An exact fit is no overflow: 80 pixels in a box of 80 pass, 80 in 79 are reported with an
      // overflow of 1.
      if (measured <= box) continue;
      report.overflow_warnings.push_back({candidate.reference->scene, candidate.reference->object,
                                          candidate.reference->key, candidate.locale, *candidate.text, measured, box,
                                          static_cast<std::int32_t>(std::int64_t{measured} - box)});
    }
  }
  // Counts catalog keys only; keys known just from scenes are left out.
  report.total_keys = all_keys.size();
  report.scene_keys = scene_keys.size();
  // Unused keys and overflows are reported but do not clear `ok`.
  report.ok = report.missing_keys.empty() && report.placeholder_mismatches.empty();
  return report;
}

// The lists start as explicit arrays and the missing keys as an explicit object, so that empty
// ones are written as `[]` and `{}` rather than `null`.
json i18n_audit_report_json(const I18nAuditReport& report) {
  json mismatches = json::array();
  for (const I18nPlaceholderMismatch& m : report.placeholder_mismatches)
    mismatches.push_back({{"locale", m.locale}, {"key", m.key}, {"expected", m.expected}, {"actual", m.actual}});
  json overflows = json::array();
  for (const I18nOverflowWarning& w : report.overflow_warnings)
    overflows.push_back({{"scene", w.scene},
                         {"object", w.object},
                         {"key", w.key},
                         {"locale", w.locale},
                         {"text", w.text},
                         {"measured_px", w.measured_px},
                         {"box_width_px", w.box_width_px},
                         {"overflow_px", w.overflow_px}});
  json missing = json::object();
  for (const auto& [code, keys] : report.missing_keys) missing[code] = keys;
  return json{{"locales", report.locales},
              {"fallback_locale", report.fallback_locale},
              {"total_keys", report.total_keys},
              {"scene_keys", report.scene_keys},
              {"missing_keys", std::move(missing)},
              {"unused_keys", report.unused_keys},
              {"placeholder_mismatches", std::move(mismatches)},
              {"overflow_warnings", std::move(overflows)},
              {"ok", report.ok}};
}

}  // namespace kav
