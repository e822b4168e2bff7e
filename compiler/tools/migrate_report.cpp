// The migration report: built from the scan state once every file is read, and written as
// JSON (declared key order, also the skeleton manifest), markdown or plain text.

#include <algorithm>
#include <string>

#include "compiler/support/json.h"
#include "compiler/support/text.h"
#include "compiler/tools/lvgl_migration.h"

namespace kav {
namespace {

// The markdown and text writers put each advice string after a single bullet, so these strings
// must stay free of line breaks; the adjacent literals join into one line.
constexpr std::string_view kAnimationAdvice =
    "Animations/OXA detected: statically transcode .oxa/GIF assets at build time (`kavc oxa-convert` or `kavc pack "
    "--animation-deflate`) so target firmware can set CONFIG_MUB_KAV_ENABLE_OXA=n.";
constexpr std::string_view kImageAdvice =
    "Large static image inventory detected: enable `kavc pack --image-png --deflate-zopfli` and `kavc image-audit` to "
    "minimize Flash footprint.";
constexpr std::string_view kFontAdvice =
    "Multiple font declarations detected: use shared KFB font catalogs (`kavc font-link`) or "
    "`mub_kav_font_file_open_stream()` demand-paged streaming to minimize resident RAM.";
constexpr std::string_view kRtlAdvice =
    "RTL layout detected: use `kavc i18n codegen --pre-shape-rtl` for zero-overhead static RTL strings, or "
    "`mub_kav_bidi_set_text_auto(true)` for dynamic runtime RTL.";
constexpr std::string_view kCustomAdvice =
    "Custom draw/canvas/meter calls found: review Custom-tier items first and prefer pre-baked artwork or "
    "`mub_kav_canvas_push()` / `mub_kav_overlay_builder_*()`.";
// The test compares this sentence in full, while the other advice is matched by its opening words,
// so rewording here means changing the test too.
constexpr std::string_view kSkeletonFontAdvice =
    "Set --font to a TTF or OTF file before compiling skeleton scenes that contain text.";

/// `text` padded with spaces to `width` characters; longer text is kept whole.
std::string pad_report_column(std::string_view text, std::size_t width) {
  std::string out(text);
  // Width is counted in Unicode scalars rather than bytes, so a name with multi-byte characters is
  // not padded too little.
  const std::size_t count = count_scalars(text);
  // Both values are unsigned, so subtracting without this guard would wrap to a huge count when
  // the text is longer than the column.
  if (count < width) out.append(width - count, ' ');
  return out;
}

// Labels are padded to eight characters, the length of ASSISTED, so the closing bracket and the
// columns after it line up in the text report.
std::string_view migration_tier_label(MigrationTier tier) {
  switch (tier) {
    case MigrationTier::Direct: return "DIRECT  ";
    case MigrationTier::Assisted: return "ASSISTED";
    case MigrationTier::Custom: return "CUSTOM  ";
  }
  // Reached only when the value matches no enumerator; such a tier is then shown as the one
  // needing the most work.
  return "CUSTOM  ";
}

// An empty list still writes its key with an empty array, so the set of keys in the JSON does not
// depend on what the scan found.
void write_report_strings(JsonWriter& w, std::string_view key, const std::vector<std::string>& list) {
  w.key(key).begin_array();
  for (const std::string& item : list) w.value(item);
  w.end_array();
}

// Averages the calls with weights of 100 for Direct, 65 for Assisted and 20 for Custom, dropping
// the fraction. Three direct, one assisted and one custom call give (300 + 65 + 20) / 5 = 77.
// Calls are weighed, not distinct APIs, so one heavily used Custom API can pull the score down.
std::uint8_t readiness_score(const MigrateSummary& s) {
  const std::uint64_t total = s.direct_calls + s.assisted_calls + s.custom_calls;
  // With no calls there is nothing to migrate, so the score is full; returning here also avoids a
  // division by zero.
  if (total == 0) return 100;
  // The products are formed in 128 bits because a 64-bit count times 100 may not fit in 64 bits.
  const unsigned __int128 weighted =
      static_cast<unsigned __int128>(s.direct_calls) * 100 + static_cast<unsigned __int128>(s.assisted_calls) * 65 +
      static_cast<unsigned __int128>(s.custom_calls) * 20;
  // The cap keeps the quotient within a percentage before it is narrowed to eight bits.
  return static_cast<std::uint8_t>(std::min<unsigned __int128>(weighted / total, 100));
}

}  // namespace

// Turns the scan state into a report in three dependent steps: the API loop fills the summary and
// rows, the score is taken from the finished summary, and the advice is chosen from both state and
// summary. The two flags affect only the font advice. The emitted scenes stay empty here; the
// caller adds them before rendering.
MigrateScanReport build_migrate_scan_report(const MigrateScanState& state, std::string input,
                                            std::uint64_t files_scanned, std::uint64_t lvgl_files,
                                            std::pair<std::uint16_t, std::uint16_t> screen, bool emit_skeleton,
                                            bool font) {
  MigrateScanReport report;
  report.input = std::move(input);
  report.files_scanned = files_scanned;
  report.lvgl_files = lvgl_files;
  report.detected_screen_size = screen;
  for (const auto& [name, usage] : state.api_usage) {
    // The mapping is dereferenced without a check, so whoever adds an entry to the usage map must
    // also set its row.
    const LvglApiMapping& row = *usage.mapping;
    MigrateSummary& s = report.summary;
    // An entry adds its call count to its tier's calls but just one to that tier's APIs: an API
    // called 12345 times counts as 12345 calls and one API.
    switch (row.tier) {
      case MigrationTier::Direct: s.direct_calls += usage.calls, ++s.direct_apis; break;
      case MigrationTier::Assisted: s.assisted_calls += usage.calls, ++s.assisted_apis; break;
      case MigrationTier::Custom: s.custom_calls += usage.calls, ++s.custom_apis; break;
    }
    report.apis.push_back(MigrateApiEntry{name, row.tier, std::string(row.kav_target), std::string(row.note),
                                          usage.calls, {usage.files.begin(), usage.files.end()}});
  }
  // By tier, then most used first; equal entries keep their name order.
  std::stable_sort(report.apis.begin(), report.apis.end(), [](const MigrateApiEntry& a, const MigrateApiEntry& b) {
    // The order of the MigrationTier enumerators decides the order of the groups, so rearranging
    // the enum rearranges the reports.
    if (a.tier != b.tier) return a.tier < b.tier;
    return a.occurrences > b.occurrences;
  });
  // Must follow the loop above, since an unfilled summary would score 100.
  report.readiness_score_percent = readiness_score(report.summary);
  report.images.assign(state.images.begin(), state.images.end());
  report.fonts.assign(state.fonts.begin(), state.fonts.end());
  report.callbacks = state.callbacks;
  report.rtl_detected = state.rtl_detected;
  report.oxa_references.assign(state.oxa_references.begin(), state.oxa_references.end());

  // Looks up by string_view without building a string, which needs the usage map to keep a
  // transparent comparator.
  const auto uses = [&](std::string_view api) { return state.api_usage.contains(api); };
  std::vector<std::string>& advice = report.recommendations;
  // A GIF or Lottie widget call is enough for this advice even when no .oxa reference was found.
  // The checks from here on run in the order in which the reports list the advice.
  if (!state.oxa_references.empty() || uses("lv_gif_create") || uses("lv_lottie_create"))
    advice.emplace_back(kAnimationAdvice);
  // The limits are exclusive: nine images or three fonts give no advice, ten images or four fonts
  // do.
  if (state.images.size() > 9) advice.emplace_back(kImageAdvice);
  if (state.fonts.size() > 3) advice.emplace_back(kFontAdvice);
  if (state.rtl_detected) advice.emplace_back(kRtlAdvice);
  if (report.summary.custom_calls > 0) advice.emplace_back(kCustomAdvice);
  // Missing fonts matter only when scenes are being written, so a plain scan without a font stays
  // silent.
  if (emit_skeleton && !font) advice.emplace_back(kSkeletonFontAdvice);
  return report;
}

// The order of the calls is the order of the keys, and a test compares the whole output, so moving
// a call changes the format. The result has no final newline; the scan driver adds one for both
// the report and the manifest.
std::string migrate_scan_report_json(const MigrateScanReport& r) {
  JsonWriter w(JsonStyle::Pretty);
  w.begin_object();
  w.key("input").value(r.input);
  w.key("files_scanned").value(r.files_scanned);
  w.key("lvgl_files").value(r.lvgl_files);
  w.key("detected_screen_size").begin_array();
  // Width comes first, then height.
  w.value(unsigned{r.detected_screen_size.first}).value(unsigned{r.detected_screen_size.second});
  w.end_array();
  // The score is computed as a std::uint8_t, normally an alias of unsigned char, so it is widened
  // to be written as a number and not taken for a character.
  w.key("readiness_score_percent").value(unsigned{r.readiness_score_percent});
  w.key("summary").begin_object();
  w.key("direct_calls").value(r.summary.direct_calls);
  w.key("assisted_calls").value(r.summary.assisted_calls);
  w.key("custom_calls").value(r.summary.custom_calls);
  w.key("direct_apis").value(r.summary.direct_apis);
  w.key("assisted_apis").value(r.summary.assisted_apis);
  w.key("custom_apis").value(r.summary.custom_apis);
  w.end_object();
  w.key("apis").begin_array();
  for (const MigrateApiEntry& api : r.apis) {
    w.begin_object();
    w.key("api").value(api.api);
    w.key("tier").value(migration_tier_json_name(api.tier));
    w.key("kav_target").value(api.kav_target);
    w.key("note").value(api.note);
    w.key("occurrences").value(api.occurrences);
    write_report_strings(w, "files", api.files);
    w.end_object();
  }
  w.end_array();
  write_report_strings(w, "images", r.images);
  write_report_strings(w, "fonts", r.fonts);
  w.key("callbacks").begin_array();
  for (const MigrateCallback& c : r.callbacks) {
    w.begin_object();
    w.key("callback").value(c.callback);
    w.key("event").value(c.event);
    w.key("file").value(c.file);
    w.key("line").value(c.line);
    w.end_object();
  }
  w.end_array();
  w.key("rtl_detected").value(r.rtl_detected);
  write_report_strings(w, "oxa_references", r.oxa_references);
  write_report_strings(w, "recommendations", r.recommendations);
  // Holds whatever the caller has recorded by now, so the manifest has to be rendered after the
  // last scene path is added.
  write_report_strings(w, "emitted_scenes", r.emitted_scenes);
  w.end_object();
  return w.take();
}

// Gives assets as counts only and leaves out the scene list, which the JSON and text forms carry.
// Sections without entries are dropped with their headings, and the string ends with its own
// newline.
std::string migrate_scan_markdown(const MigrateScanReport& r) {
  const MigrateSummary& s = r.summary;
  std::string out = "# MUB-KAV Migration Report: `" + r.input + "`\n\n";
  out += "- **Files scanned**: " + std::to_string(r.files_scanned) + " (" + std::to_string(r.lvgl_files) +
         " LVGL files)\n";
  out += "- **Screen size**: " + std::to_string(r.detected_screen_size.first) + "\u00d7" +
         std::to_string(r.detected_screen_size.second) + "\n";
  out += "- **Readiness score**: **" + std::to_string(r.readiness_score_percent) + "%**\n";
  out += "- **Call breakdown**: Direct " + std::to_string(s.direct_calls) + " (" + std::to_string(s.direct_apis) +
         " APIs) / Assisted " + std::to_string(s.assisted_calls) + " (" + std::to_string(s.assisted_apis) +
         " APIs) / Custom " + std::to_string(s.custom_calls) + " (" + std::to_string(s.custom_apis) + " APIs)\n";
  out += "- **Assets**: " + std::to_string(r.images.size()) + " images, " + std::to_string(r.fonts.size()) +
         " fonts, " + std::to_string(r.callbacks.size()) + " event callbacks\n\n";
  if (!r.apis.empty()) {
    out += "## API Mapping\n\n| Tier | LVGL API | Calls | MUB-KAV Target | Guidance |\n|---|---|---:|---|---|\n";
    for (const MigrateApiEntry& api : r.apis)
      out += "| " + std::string(migration_tier_markdown_name(api.tier)) + " | `" + api.api + "` | " +
             std::to_string(api.occurrences) + " | `" + api.kav_target + "` | " + api.note + " |\n";
    out += "\n";
  }
  if (!r.recommendations.empty()) {
    out += "## Recommendations\n\n";
    for (const std::string& line : r.recommendations) out += "- " + line + "\n";
    out += "\n";
  }
  return out;
}

std::string migrate_scan_text(const MigrateScanReport& r) {
  const MigrateSummary& s = r.summary;
  std::string out = "MUB-KAV Migration Scan: " + r.input + "\n";
  out += "  Files scanned : " + std::to_string(r.files_scanned) + " (" + std::to_string(r.lvgl_files) +
         " with LVGL APIs), screen=" + std::to_string(r.detected_screen_size.first) + "x" +
         std::to_string(r.detected_screen_size.second) + "\n";
  out += "  Readiness     : " + std::to_string(r.readiness_score_percent) + "% (Direct: " +
         std::to_string(s.direct_calls) + " calls/" + std::to_string(s.direct_apis) + " APIs, Assisted: " +
         std::to_string(s.assisted_calls) + " calls/" + std::to_string(s.assisted_apis) + " APIs, Custom: " +
         std::to_string(s.custom_calls) + " calls/" + std::to_string(s.custom_apis) + " APIs)\n";
  out += "  Inventory     : " + std::to_string(r.images.size()) + " images, " + std::to_string(r.fonts.size()) +
         " fonts, " + std::to_string(r.callbacks.size()) + " event callbacks, RTL=" +
         (r.rtl_detected ? "true" : "false") + "\n";
  if (!r.apis.empty()) {
    out += "\nAPI Mapping Summary:\n";
    // The columns are 28, 4 and 26 characters wide. A longer value is not cut but pushes the rest
    // of its row to the right: 12345 calls print as x12345, one character past the column.
    for (const MigrateApiEntry& api : r.apis)
      out += "  [" + std::string(migration_tier_label(api.tier)) + "] " + pad_report_column(api.api, 28) + " x" +
             pad_report_column(std::to_string(api.occurrences), 4) + " -> " + pad_report_column(api.kav_target, 26) +
             " (" + api.note + ")\n";
  }
  if (!r.recommendations.empty()) {
    out += "\nRecommendations:\n";
    for (const std::string& line : r.recommendations) out += "  - " + line + "\n";
  }
  if (!r.emitted_scenes.empty()) {
    out += "\nEmitted Skeleton Scenes:\n";
    for (const std::string& path : r.emitted_scenes) out += "  - " + path + "\n";
  }
  return out;
}

}  // namespace kav
