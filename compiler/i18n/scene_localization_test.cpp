/*
 * Localises small scene texts against catalogs built in memory and pins the exact result. Apart
 * from the parser's own cases, the tests hand a JSON string to apply_locale_to_scene and compare
 * the whole rewritten text, so member order, number spelling and spacing count as much as the
 * translations. A successful run returns that text with its warnings beside it; a failed one
 * returns a list of diagnostics instead. Most of the lookups run against one shared catalog in
 * which "en" holds more keys than "ar", so a key can hit, fall back or miss.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/i18n/i18n.h"

namespace kav {
namespace {

// Only "title" is in both locales; "only.en" and "menu.open" exist in "en" alone, which is what
// lets a lookup for "ar" reach the fallback. "ar" also carries a font and a size delta of 2, so a
// change to either shifts the expected text of several tests.
I18nCatalog two_locale_catalog() {
  I18nCatalog catalog;
  catalog.path = "/cat/app.json";
  catalog.locales["en"].entries = {{"title", "Settings"}, {"only.en", "English only"}, {"menu.open", "Open"}};
  I18nLocale& ar = catalog.locales["ar"];
  ar.entries = {{"title", "الإعدادات"}};
  ar.meta.font = "/fonts/NotoSansArabic.ttf";
  ar.meta.font_size_delta = 2;
  return catalog;
}

// Fixes the code, the file and the stage, so the result fits only runs that are given
// scenes/home.json as the scene path.
Diagnostic missing(std::string message, Severity severity, std::string path) {
  Diagnostic d;
  d.code = "KAVC-RS-I18N-MISSING";
  d.message = std::move(message);
  d.severity = severity;
  d.file = "scenes/home.json";
  d.path = std::move(path);
  d.stage = FindingStage::Localization;  // told apart from the compile's findings by it
  return d;
}

TEST(ParseI18nReference, SplitsKeyAndDefaultText) {
  struct Case {
    std::string text;
    std::optional<I18nKeyRef> want;
  };
  // The key ends at the first bar and is trimmed, while the default text keeps its spaces and
  // later bars: "$i18n: a |b|c " gives "a" and "b|c ". A bar directly after the prefix does not
  // split, so "|Open" is a key. "a|" has an empty default, which differs from having none. The
  // prefix must open the string in exactly this case, with something after it.
  const Case cases[] = {
      {"$i18n:menu.open|Open", I18nKeyRef{"menu.open", "Open"}},
      {"$i18n:menu.open", I18nKeyRef{"menu.open", std::nullopt}},
      {"$i18n:|Open", I18nKeyRef{"|Open", std::nullopt}},
      {"$i18n:  title  ", I18nKeyRef{"title", std::nullopt}},
      {"$i18n:a|", I18nKeyRef{"a", ""}},
      {"$i18n: a |b|c ", I18nKeyRef{"a", "b|c "}},
      {"$i18n:", std::nullopt},
      {"$i18n", std::nullopt},
      {"$I18N:title", std::nullopt},
      {"text $i18n:title", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_i18n_reference(c.text), c.want);
  }
}

TEST(ApplyLocaleToScene, TranslatesFallsBackAndWarnsInOrder) {
  const I18nCatalog catalog = two_locale_catalog();
  const std::string source = R"({
    "objects": [
      {"type": "label", "text": "$i18n:title", "font_size": 14},
      {"type": "label", "text": "$i18n:only.en"},
      {"type": "button", "text": "$i18n:menu.missing|Go", "text_align": "left"},
      {"type": "slider", "text": "$i18n:title"},
      {"type": "label", "text": 5},
      {"type": "dropdown", "options": ["$i18n:title", "$i18n:nowhere"]}
    ],
    "default_font_size": 254,
    "font": "/fonts/Latin.ttf"
  })";
  // No fallback is named, yet keys absent from "ar" are looked up in "en", as the expected
  // warnings show. The closing false selects the lenient mode, where a missing translation does
  // not fail the call.
  auto localized = apply_locale_to_scene(source, std::filesystem::path("scenes/home.json"), catalog, "ar",
                                         std::nullopt, false);
  ASSERT_TRUE(localized.has_value());
  // Members come out sorted by name and without spaces. The delta of 2 takes 14 to 16, but 254
  // only to 255, the upper bound. A key found nowhere becomes its default text "Go" or, without
  // one, the key itself, "nowhere". The slider and the label whose text is the number 5 get no
  // text_align.
  EXPECT_EQ(localized->text,
            R"({"default_font_size":255,"font":"/fonts/NotoSansArabic.ttf","objects":[)"
            R"({"font_size":16,"text":"الإعدادات","text_align":"right","type":"label"},)"
            R"({"text":"English only","text_align":"right","type":"label"},)"
            R"({"text":"Go","text_align":"left","type":"button"},)"
            R"({"text":"الإعدادات","type":"slider"},)"
            R"({"text":5,"type":"label"},)"
            R"({"options":["الإعدادات","nowhere"],"type":"dropdown"}]})");
  // A text served by the fallback is reported too, with its own wording, and the default text "Go"
  // does not silence the warning for its key. The order is that of the objects in the scene.
  const std::vector<Diagnostic> want{
      missing("$.objects[1].text: missing translation for key 'only.en' in locale 'ar'; fell back to 'en'",
              Severity::Warning, "$.objects[1].text"),
      missing("$.objects[2].text: missing translation for key 'menu.missing' in locale 'ar' and fallback 'en'",
              Severity::Warning, "$.objects[2].text"),
      missing("$.objects[5].options[1]: missing translation for key 'nowhere' in locale 'ar' and fallback 'en'",
              Severity::Warning, "$.objects[5].options[1]"),
  };
  EXPECT_EQ(localized->warnings, want);
}

TEST(ApplyLocaleToScene, StrictModeFailsWithEveryMissingTranslation) {
  const I18nCatalog catalog = two_locale_catalog();
  // The walk does not stop at the first miss: "$.a" is recorded and "$.b[0]" is still reached. A
  // key that the fallback could translate counts as a failure here, just like one found nowhere.
  auto localized = apply_locale_to_scene(R"({"a": "$i18n:only.en", "b": ["$i18n:x"]})", std::nullopt, catalog, "ar",
                                         std::nullopt, true);
  ASSERT_FALSE(localized.has_value());
  ASSERT_EQ(localized.error().size(), 2u);
  EXPECT_EQ(localized.error()[0].message, "$.a: missing translation for key 'only.en' in locale 'ar'; fell back to 'en'");
  EXPECT_EQ(localized.error()[0].severity, Severity::Error);
  // The call passed no scene path, so there is no file to name.
  EXPECT_FALSE(localized.error()[0].file.has_value());
  EXPECT_EQ(localized.error()[1].path, "$.b[0]");
}

// A right-to-left locale mirrors the alignment a text widget has of its own: a text that
// starts at the left starts at the right, and a button's centred caption stays centred. An
// alignment the author wrote is kept.
TEST(ApplyLocaleToScene, RightToLeftLocaleMirrorsEachWidgetsOwnAlignment) {
  struct Case {
    std::string object;
    std::string want;
  };
  // Alignment depends on the widget and the locale, not on whether a key was resolved: the plain
  // "a" of a label is aligned too. A button without text_align gets no member written, since its
  // mirrored value equals the one it already has.
  const Case cases[] = {
      {R"({"type":"label","text":"a"})", R"({"text":"a","text_align":"right","type":"label"})"},
      {R"({"type":"checkbox","text":"a"})", R"({"text":"a","text_align":"right","type":"checkbox"})"},
      {R"({"type":"radio","text":"a"})", R"({"text":"a","text_align":"right","type":"radio"})"},
      {R"({"type":"button","text":"$i18n:title"})", R"({"text":"الإعدادات","type":"button"})"},
      {R"({"type":"button","text":"a","text_align":"left"})", R"({"text":"a","text_align":"left","type":"button"})"},
      {R"({"type":"label","text":"a","text_align":"center"})",
       R"({"text":"a","text_align":"center","type":"label"})"},
  };
  const I18nCatalog catalog = two_locale_catalog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    auto localized =
        apply_locale_to_scene(R"({"objects":[)" + c.object + "]}", std::nullopt, catalog, "ar", std::nullopt, false);
    ASSERT_TRUE(localized.has_value());
    // The source has no "font", so the locale's font is added at the root, where it sorts before
    // "objects".
    EXPECT_EQ(localized->text, R"({"font":"/fonts/NotoSansArabic.ttf","objects":[)" + c.want + "]}");
  }
}

TEST(ApplyLocaleToScene, LeftToRightLocaleKeepsSizesAndAlignment) {
  I18nCatalog catalog = two_locale_catalog();
  // "en" sets no font and no size delta here, so 14.0 keeps its decimal form and the string "14"
  // stays a string. The catalog's "Open" wins over the inline "Ouvrir", which serves only when the
  // lookups miss.
  auto localized = apply_locale_to_scene(
      R"({"objects": [{"type": "label", "text": "$i18n:menu.open|Ouvrir", "font_size": 14.0}], "font_size": "14"})",
      std::nullopt, catalog, "en", "ar", false);
  ASSERT_TRUE(localized.has_value());
  EXPECT_EQ(localized->text, R"({"font_size":"14","objects":[{"font_size":14.0,"text":"Open","type":"label"}]})");
  EXPECT_TRUE(localized->warnings.empty());
}

TEST(ApplyLocaleToScene, FontSizeChangesAreClampedEverywhere) {
  struct Case {
    std::int32_t delta;
    std::string source;
    std::string want;
  };
  // Changed sizes are held between 1 and 255, at any depth: 10 - 20 gives 1, 250 + 10 gives 255. A
  // delta of 0 skips the clamp as well, so 300 survives. The largest signed 64-bit value plus 5
  // must not overflow and ends at 255, while a number that fits only an unsigned 64-bit integer is
  // left alone.
  const Case cases[] = {
      {-20, R"({"font_size":10,"default_font_size":3,"a":[{"font_size":30}]})",
       R"({"a":[{"font_size":10}],"default_font_size":1,"font_size":1})"},
      {10, R"({"font_size":250})", R"({"font_size":255})"},
      {-1, R"({"font_size":-5})", R"({"font_size":1})"},
      {0, R"({"font_size":300})", R"({"font_size":300})"},
      {5, R"({"font_size":9223372036854775807,"x":{"font_size":18446744073709551615}})",
       R"({"font_size":255,"x":{"font_size":18446744073709551615}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    I18nCatalog catalog;
    catalog.path = "c.json";
    // Indexing creates the locale, so "de" exists without entries; the scenes hold no text that
    // would need one.
    catalog.locales["de"].meta.font_size_delta = c.delta;
    auto localized = apply_locale_to_scene(c.source, std::nullopt, catalog, "de", std::nullopt, false);
    ASSERT_TRUE(localized.has_value());
    EXPECT_EQ(localized->text, c.want);
  }
}

TEST(ApplyLocaleToScene, FallbackEqualToLocaleGoesStraightToTheDefault) {
  const I18nCatalog catalog = two_locale_catalog();
  // Naming the locale as its own fallback shuts out "en", so "only.en" ends as its bare key
  // although "en" could translate it. The root is an array, and no font is added to it.
  auto localized = apply_locale_to_scene(R"(["$i18n:title", "$i18n:only.en"])", std::nullopt, catalog, "ar", "ar", false);
  ASSERT_TRUE(localized.has_value());
  EXPECT_EQ(localized->text, R"(["الإعدادات","only.en"])");
  ASSERT_EQ(localized->warnings.size(), 1u);
  EXPECT_EQ(localized->warnings[0].message,
            "$[1]: missing translation for key 'only.en' in locale 'ar' and fallback 'ar'");
}

TEST(ApplyLocaleToScene, MissingLocaleComesBeforeJsonErrors) {
  const I18nCatalog catalog = two_locale_catalog();
  // The text is not JSON, yet the single error concerns the locale: it is looked up before the
  // text is parsed.
  auto missing_locale = apply_locale_to_scene("not json", std::nullopt, catalog, "fr", std::nullopt, false);
  ASSERT_FALSE(missing_locale.has_value());
  ASSERT_EQ(missing_locale.error().size(), 1u);
  const Diagnostic& locale = missing_locale.error()[0];
  EXPECT_EQ(locale.code, "KAVC-RS-I18N-LOCALE");
  EXPECT_EQ(locale.message, "locale 'fr' not found in /cat/app.json (available: ar, en)");
  EXPECT_EQ(locale.severity, Severity::Error);
  EXPECT_FALSE(locale.file.has_value());

  auto syntax = apply_locale_to_scene("{\"a\": ", std::filesystem::path("s.json"), catalog, "en", std::nullopt, false);
  ASSERT_FALSE(syntax.has_value());
  ASSERT_EQ(syntax.error().size(), 1u);
  EXPECT_EQ(syntax.error()[0].code, "KAVC-RS-JSON-SYNTAX");
  EXPECT_EQ(syntax.error()[0].message, "JSON syntax error: EOF while parsing a value at line 1 column 6");
  // The scene is named as given, and the error placed where the reader stopped.
  EXPECT_EQ(syntax.error()[0].file, "s.json");
  EXPECT_EQ(syntax.error()[0].range, (SourceRange{{0, 5}, {0, 6}}));
}

TEST(ApplyLocaleToScene, MemberNamesAndPathsAreKeptAsWritten) {
  I18nCatalog catalog;
  catalog.path = "c.json";
  // An empty locale is enough: it exists, so the call succeeds, and each lookup in it misses.
  catalog.locales["en"];
  auto localized = apply_locale_to_scene(R"({"$i18n:name": {"a b.c": "$i18n:k"}})", std::nullopt, catalog, "en",
                                         std::nullopt, false);
  ASSERT_TRUE(localized.has_value());
  // Only values are resolved, so a member name that looks like a reference stays. Paths join names
  // with dots and no quoting, which means "a b.c" cannot be told from two steps.
  EXPECT_EQ(localized->text, R"({"$i18n:name":{"a b.c":"k"}})");
  ASSERT_EQ(localized->warnings.size(), 1u);
  EXPECT_EQ(localized->warnings[0].path, "$.$i18n:name.a b.c");
}

}  // namespace
}  // namespace kav
