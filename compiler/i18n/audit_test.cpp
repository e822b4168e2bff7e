/*
 * Runs the catalog audit against a fake text measure whose widths can be worked out by hand, then
 * checks the font-backed measure and the JSON form of the report. Catalogs are built in memory,
 * while scenes and placeholder fonts are written to a temporary directory where a test needs them.
 * The fake records the packs it was given and the limit passed to rendering, so the tests can also
 * tell which fonts were requested and whether rendering was attempted at all. The font-backed test
 * reads a DejaVu font from a fixed system path and therefore depends on that file being installed.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fs_test_support.h"
#include "compiler/i18n/i18n.h"
#include "compiler/support/json.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using testing::TempDir;

// Every character is 10 pixels wide at size 10 and scales with the size, so
// widths are easy to read off the texts.
class FakeMeasure final : public I18nTextMeasure {
 public:
  struct Pack {
    std::filesystem::path font;
    std::uint8_t size = 0;
    std::vector<std::string> texts;
  };
  std::vector<Pack> packs;
  // Stays empty until `render_packs` is called, which separates "never rendered" from "rendering
  // failed".
  std::optional<std::size_t> max_seen;
  bool render_ok = true;
  std::string refuse_text;  ///< registration of this text fails

  // Returns the existing pack for a known font and size, otherwise appends one. Packs are never
  // removed, so an index handed out earlier stays valid.
  std::optional<std::size_t> add_text(const std::filesystem::path& font, std::uint8_t size,
                                      std::string_view text) override {
    if (text == refuse_text) return std::nullopt;
    for (std::size_t i = 0; i < packs.size(); ++i) {
      if (packs[i].font == font && packs[i].size == size) {
        packs[i].texts.emplace_back(text);
        return i;
      }
    }
    packs.push_back({font, size, {std::string(text)}});
    return packs.size() - 1;
  }
  bool render_packs(std::size_t max_packs) override {
    max_seen = max_packs;
    return render_ok && packs.size() <= max_packs;
  }
  // Counts characters rather than bytes, so a nine-letter Arabic word at size 12 is 9 * 12 = 108
  // pixels wide.
  std::int32_t line_advance(std::size_t pack, std::string_view line) override {
    return static_cast<std::int32_t>(count_scalars(line) * packs.at(pack).size);
  }
};

// Each locale covers a different case: "en" lacks "c", "de" lacks "b" and "c" and renames a
// placeholder, and "fr" has all three keys with the same placeholders as "en" in "a".
I18nCatalog en_de_catalog() {
  I18nCatalog catalog;
  catalog.path = "c.json";
  catalog.locales["en"].entries = {{"a", "Hello {name}, you have %d messages"}, {"b", "Bye"}};
  catalog.locales["de"].entries = {{"a", "{user}: %d Nachrichten"}};
  catalog.locales["fr"].entries = {{"a", "{name}: %d messages"}, {"b", "Au revoir"}, {"c", "extra %s"}};
  return catalog;
}

TEST(AuditI18nCatalog, WithoutScenesChecksCompletenessAndPlaceholders) {
  FakeMeasure measure;
  auto report = audit_i18n_catalog(en_de_catalog(), {}, std::nullopt, measure);
  ASSERT_TRUE(report.has_value()) << report.error().message;
  I18nAuditReport want;
  // Sorted by code, not in the order in which the catalog was filled.
  want.locales = {"de", "en", "fr"};
  want.fallback_locale = "en";
  want.total_keys = 3;
  want.scene_keys = 0;
  // The fallback locale is itself checked for completeness: "c" exists only in "fr", so "en" lacks
  // it.
  want.missing_keys = {{"de", {"b", "c"}}, {"en", {"c"}}};
  // "fr" is absent because its placeholders in "a" agree with "en". Its "%s" in "c" is not
  // compared, since "en" has no such key.
  want.placeholder_mismatches = {{"de", "a", {"%d", "{name}"}, {"%d", "{user}"}}};
  want.ok = false;
  EXPECT_EQ(*report, want);
  // Without scenes there are no boxes, so no text is registered and rendering is never requested.
  EXPECT_TRUE(measure.packs.empty());
  EXPECT_FALSE(measure.max_seen.has_value());
}

TEST(AuditI18nCatalog, UnknownFallbackFailsBeforeScenesAreRead) {
  FakeMeasure measure;
  // The scene does not exist, so the error that comes back shows which step ran first: "xx" stops
  // at the fallback check, while the valid "fr" gets as far as reading the scene.
  const std::vector<std::filesystem::path> scenes{"/no/such/scene.json"};
  auto report = audit_i18n_catalog(en_de_catalog(), scenes, "xx", measure);
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().message, "fallback locale 'xx' not found in catalog");
  auto unreadable = audit_i18n_catalog(en_de_catalog(), scenes, "fr", measure);
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_TRUE(unreadable.error().message.starts_with("cannot read /no/such/scene.json: "));
}

TEST(AuditI18nCatalog, SceneKeysUnusedKeysAndOverflow) {
  TempDir dir;
  // The contents are not a real font. The audit only asks whether the file exists, and the fake
  // never opens it.
  const auto font = dir.write("fonts/Sans.ttf", "font bytes");
  const auto arabic_font = dir.write("fonts/Arabic.ttf", "font bytes");
  I18nCatalog catalog;
  catalog.path = "c.json";
  catalog.locales["en"].entries = {{"title", "Settings"}, {"two", "ab\nabcdefgh"}, {"spare", "x"}};
  I18nLocale& ar = catalog.locales["ar"];
  ar.entries = {{"title", "الإعدادات"}, {"two", "ab"}, {"spare", "x"}};
  ar.meta.font = arabic_font;
  ar.meta.font_size_delta = 2;
  I18nLocale& de = catalog.locales["de"];
  de.entries = {{"title", "Einstellungen"}};
  de.meta.font = dir / "fonts/Missing.ttf";  // skipped for overflow even though the scene has a font
  // The widths sit on the boundary: "Settings" needs exactly 80 pixels, and the longer line of
  // "two" needs 80 where 79 are available. "nobox" and "zero" have no usable width, and "ghost"
  // names a key that no locale defines.
  const auto scene = dir.write("home.json", R"({
    "font": "fonts/Sans.ttf", "default_font_size": 10,
    "objects": [
      {"name": "title", "text": "$i18n:title", "w": 80},
      {"name": "two", "text": "$i18n:two", "w": 79},
      {"name": "nobox", "text": "$i18n:title"},
      {"name": "zero", "text": "$i18n:title", "w": 0},
      {"name": "ghost", "text": "$i18n:ghost", "w": 10}
    ]})");
  FakeMeasure measure;
  auto report = audit_i18n_catalog(catalog, std::vector{scene}, std::nullopt, measure);
  ASSERT_TRUE(report.has_value()) << report.error().message;
  EXPECT_EQ(report->locales, (std::vector<std::string>{"ar", "de", "en"}));
  // "ghost" is not in the catalog and does not count here. The scene count is also 3, because
  // "title" is used by three objects but counted once.
  EXPECT_EQ(report->total_keys, 3u);
  EXPECT_EQ(report->scene_keys, 3u);
  EXPECT_EQ(report->missing_keys, (std::map<std::string, std::vector<std::string>>{
                                      {"ar", {"ghost"}}, {"de", {"ghost", "spare", "two"}}, {"en", {"ghost"}}}));
  EXPECT_EQ(report->unused_keys, std::vector<std::string>{"spare"});
  EXPECT_FALSE(report->ok);
  // Mirrors `kMaxAuditPacks` in the audit; the two have to change together.
  EXPECT_EQ(measure.max_seen, 64u);
  // en "Settings" is exactly 80 px: no warning. The two-line text is measured
  // by its wider line (80 px in a 79 px box). Arabic is measured at 10 + 2.
  const std::vector<I18nOverflowWarning> want{
      {"home.json", "title", "title", "ar", "الإعدادات", 108, 80, 28},
      {"home.json", "two", "two", "en", "ab\nabcdefgh", 80, 79, 1},
  };
  EXPECT_EQ(report->overflow_warnings, want);
  // "ar" comes before "en" in the catalog, so its font at size 12 becomes pack 0. "de" registers
  // nothing because its own font is missing.
  ASSERT_EQ(measure.packs.size(), 2u);
  EXPECT_EQ(measure.packs[0].font, arabic_font);
  EXPECT_EQ(measure.packs[0].size, 12);
  EXPECT_EQ(measure.packs[1].font, dir / "fonts/Sans.ttf");
}

TEST(AuditI18nCatalog, FontProblemsOnlyRemoveOverflowChecks) {
  TempDir dir;
  dir.write("Sans.ttf", "font");
  I18nCatalog catalog;
  catalog.path = "c.json";
  // Both texts have at least 12 characters and sizes are clamped to at least 1, so either one
  // overflows a 1-pixel box whatever the scene's default size is.
  catalog.locales["en"].entries = {{"t", "far too long"}, {"u", "also too long"}};
  const auto scene = dir.write("s.json", R"({"font": "Sans.ttf", "objects": [
      {"text": "$i18n:t", "w": 1}, {"text": "$i18n:u", "w": 1}]})");

  FakeMeasure failing;
  // The candidates are registered as usual, but failed rendering drops all their checks and leaves
  // `ok` true.
  failing.render_ok = false;
  auto report = audit_i18n_catalog(catalog, std::vector{scene}, std::nullopt, failing);
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(report->overflow_warnings.empty());
  EXPECT_TRUE(report->ok);

  FakeMeasure refusing;
  // Only "t" is refused; "u" uses the same font and size and must still be measured.
  refusing.refuse_text = "far too long";
  report = audit_i18n_catalog(catalog, std::vector{scene}, std::nullopt, refusing);
  ASSERT_TRUE(report.has_value());
  ASSERT_EQ(report->overflow_warnings.size(), 1u);
  EXPECT_EQ(report->overflow_warnings[0].key, "u");
}

TEST(FontPackMeasure, OnePackPerFontAndSizeMeasuredWithTheRealFont) {
  const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::unique_ptr<I18nTextMeasure> measure = make_font_pack_measure(FileReads());
  EXPECT_EQ(measure->add_text(dejavu, 16, "Hello"), 0u);
  EXPECT_EQ(measure->add_text(dejavu, 24, "Hello"), 1u);
  // The same font and size lead back to pack 0, which now has to cover Latin and Arabic letters
  // together.
  EXPECT_EQ(measure->add_text(dejavu, 16, "World \u0645\u0631\u062D\u0628\u0627"), 0u);
  ASSERT_TRUE(measure->render_packs(64));
  const std::int32_t small = measure->line_advance(0, "Hello");
  const std::int32_t large = measure->line_advance(1, "Hello");
  // The bounds are loose on purpose of comparison only: exact advances depend on the font file,
  // but the larger size must come out wider.
  EXPECT_GT(small, 20);
  EXPECT_GT(large, small);
  EXPECT_EQ(measure->line_advance(0, ""), 0);
  EXPECT_GT(measure->line_advance(0, "\u0645\u0631\u062D\u0628\u0627"), 0);

  // More packs than allowed, or a font that cannot be read, cannot be rendered.
  EXPECT_FALSE(measure->render_packs(1));
  const std::unique_ptr<I18nTextMeasure> missing = make_font_pack_measure(FileReads());
  // Registering a font does not reveal that its file is missing; the failure appears only when the
  // packs are rendered.
  ASSERT_TRUE(missing->add_text("/no/such/font.ttf", 16, "x").has_value());
  EXPECT_FALSE(missing->render_packs(64));
}

TEST(I18nAuditReportJson, WritesEveryFieldWithSortedMembers) {
  I18nAuditReport report;
  report.locales = {"ar", "en"};
  report.fallback_locale = "en";
  report.total_keys = 2;
  report.scene_keys = 1;
  report.missing_keys = {{"ar", {"b"}}};
  report.unused_keys = {"b"};
  // The empty list of actual placeholders must be written as `[]`.
  report.placeholder_mismatches = {{"ar", "a", {"%d"}, {}}};
  // The quote inside the text checks that catalog strings are escaped in the output.
  report.overflow_warnings = {{"s.json", "o", "a", "ar", "t\"x", 9, 8, 1}};
  report.ok = false;
  // Comparing the whole string pins the member names, their sorted order and the nesting at once.
  EXPECT_EQ(write_json(i18n_audit_report_json(report), JsonStyle::Compact),
            R"({"fallback_locale":"en","locales":["ar","en"],"missing_keys":{"ar":["b"]},"ok":false,)"
            R"("overflow_warnings":[{"box_width_px":8,"key":"a","locale":"ar","measured_px":9,"object":"o",)"
            R"("overflow_px":1,"scene":"s.json","text":"t\"x"}],"placeholder_mismatches":[{"actual":[],)"
            R"("expected":["%d"],"key":"a","locale":"ar"}],"scene_keys":1,"total_keys":2,"unused_keys":["b"]})");
  // A default report counts as ok, and its empty containers keep their array or object form.
  EXPECT_EQ(write_json(i18n_audit_report_json(I18nAuditReport{}), JsonStyle::Compact),
            R"({"fallback_locale":"","locales":[],"missing_keys":{},"ok":true,"overflow_warnings":[],)"
            R"("placeholder_mismatches":[],"scene_keys":0,"total_keys":0,"unused_keys":[]})");
}

}  // namespace
}  // namespace kav
