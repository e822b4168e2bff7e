/*
 * Exercises loading a catalog from a file and from a folder, then the questions asked of a loaded
 * one. The loading tests write real files into a temporary folder and compare the resulting
 * catalog, or the exact message, file and range of the failure. The later tests build an
 * I18nCatalog in memory, so they cover direction, fallback and key collection without the disk.
 * Expected messages are spelled out in full, so rewording one in the loader means changing it here
 * as well.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fs_test_support.h"
#include "compiler/i18n/i18n.h"
#include "compiler/i18n/i18n_codes.h"
#include "compiler/support/json.h"

namespace kav {
namespace {

using nlohmann::json;
using testing::TempDir;

// `at` throws for a code the catalog lacks, which fails the calling test instead of comparing an
// empty map.
std::map<std::string, std::string> entries_of(const I18nCatalog& catalog, const std::string& code) {
  return catalog.locales.at(code).entries;
}

TEST(LoadI18nCatalog, ReadsTheSingleFileFormWithMetaGroupsAndFallback) {
  TempDir dir;
  const auto file = dir.write("cat/app.json", R"({
    "_meta": {"fallback_locale": "fr", "ignored": 1},
    "fr": {"hello": "Bonjour", "menu": {"open": "Ouvrir", "_meta": {"x": "y"}, "recent": {"clear": "Vider"}}},
    "ar": {"_meta": {"name": "العربية", "direction": "rtl", "font": "fonts/ar.ttf", "font_size_delta": -4},
           "hello": "مرحبا"}
  })");
  auto catalog = load_i18n_catalog(FileReads(), file);
  ASSERT_TRUE(catalog.has_value()) << catalog.error().error.message;
  EXPECT_EQ(catalog->path, file);
  EXPECT_EQ(catalog->fallback_locale, "fr");
  ASSERT_EQ(catalog->locales.size(), 2u);
  // The `_meta` inside "menu" leaves no "menu.x" key, which shows that the name is skipped in
  // groups too.
  EXPECT_EQ(entries_of(*catalog, "fr"), (std::map<std::string, std::string>{
                                            {"hello", "Bonjour"}, {"menu.open", "Ouvrir"}, {"menu.recent.clear", "Vider"}}));
  const I18nLocaleMeta& ar = catalog->locales.at("ar").meta;
  EXPECT_EQ(ar.name, "العربية");
  EXPECT_EQ(ar.direction, "rtl");
  // A font that does not exist keeps the joined path.
  EXPECT_EQ(ar.font, dir.root() / "cat" / "fonts/ar.ttf");
  EXPECT_EQ(ar.font_size_delta, -4);
}

TEST(LoadI18nCatalog, ReadsTheDirectoryFormInNameOrderAndIgnoresOtherEntries) {
  TempDir dir;
  dir.write("cat/fr.json", R"({"hello": "Bonjour"})");
  // This fallback is there to be ignored; the check below expects the catalog to have none.
  dir.write("cat/de.json", R"({"_meta": {"fallback_locale": "fr"}, "hello": "Hallo"})");
  // This file and the next two hold text that would fail to parse, so a successful load proves
  // that they were never taken for locales.
  dir.write("cat/en.JSON", "not json");
  dir.write("cat/.hidden.json", "not json");
  dir.write("cat/notes.txt", "not json");
  // Passes the name and extension filters and is left out only because it is a directory.
  std::filesystem::create_directories(dir / "cat/x.json");
  dir.write("fonts/f.ttf", "font");
  // The "../" starts from the folder that holds the locale files, so it leads to the font written
  // just above.
  dir.write("cat/he.json", R"({"_meta": {"font": "../fonts/f.ttf"}, "hello": "שלום"})");

  auto catalog = load_i18n_catalog(FileReads(), dir / "cat");
  ASSERT_TRUE(catalog.has_value()) << catalog.error().error.message;
  EXPECT_EQ(catalog->path, dir / "cat");
  // Locale files have no catalog-level settings.
  EXPECT_FALSE(catalog->fallback_locale.has_value());
  std::vector<std::string> codes;
  for (const auto& [code, locale] : catalog->locales) codes.push_back(code);
  EXPECT_EQ(codes, (std::vector<std::string>{"de", "fr", "he"}));
  // An existing relative font is made canonical.
  EXPECT_EQ(catalog->locales.at("he").meta.font, dir / "fonts/f.ttf");

  // The listing is checked by itself as well: full paths, sorted by name, with the same entries
  // left out.
  auto files = list_i18n_catalog_files(FileReads(), dir / "cat");
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(*files, (std::vector<std::filesystem::path>{dir / "cat/de.json", dir / "cat/fr.json", dir / "cat/he.json"}));
}

// Each case has one fault and its whole message. The order of checks matters to some: the byte
// order mark has to be met by the JSON reader, and the invalid UTF-8 has to be stopped by the read
// before any parsing.
TEST(LoadI18nCatalog, RefusesBrokenCatalogsWithOneMessage) {
  TempDir dir;
  const std::string root = dir.root().string();
  struct Case {
    std::string name;
    std::string relative;  ///< file written with `content`, or a directory when content is empty
    std::string content;
    std::string want;
  };
  const Case cases[] = {
      {"only meta", "a.json", R"({"_meta": {"fallback_locale": "en"}})", "i18n catalog " + root + "/a.json defines no locales"},
      {"byte order mark", "b.json", "\xEF\xBB\xBF{}",
       "invalid JSON in " + root + "/b.json: expected value at line 1 column 1"},
      {"not an object", "c.json", "[1]", root + "/c.json must be a JSON object"},
      {"locale not an object", "d.json", R"({"en": "hello"})", "locale 'en' entry must be a JSON object"},
      {"number entry", "e.json", R"({"en": {"menu": {"count": 3}}})",
       "i18n entry 'menu.count' must be a string or nested object, found 3"},
      {"array entry", "f.json", R"({"en": {"list": ["a", {"b": null}]}})",
       "i18n entry 'list' must be a string or nested object, found [\"a\",{\"b\":null}]"},
      {"empty key at top", "g.json", R"({"en": {"": "x"}})", "i18n string entry must have a non-empty key"},
      {"upper-case direction", "h.json", R"({"en": {"_meta": {"direction": "RTL"}}})",
       "invalid _meta.direction 'RTL' (expected 'ltr' or 'rtl')"},
      {"meta not an object", "i.json", R"({"en": {"_meta": "x"}})", "_meta must be a JSON object"},
      {"not UTF-8", "j.json", "{\"en\": {\"a\": \"\xFF\"}}",
       "cannot read i18n catalog " + root + "/j.json: stream did not contain valid UTF-8"},
      {"escaping locale", "k.json", R"({"../x": {"a": "b"}})",
       "invalid locale code \"../x\"; a locale code must be usable as a file name"},
      {"empty locale", "l.json", R"({"": {"a": "b"}})",
       "invalid locale code \"\"; a locale code must be usable as a file name"},
      {"empty directory", "empty", "", "no <locale>.json files found in " + root + "/empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empty content stands for a directory, so this table cannot describe an empty file.
    if (c.content.empty()) std::filesystem::create_directories(dir / c.relative);
    else dir.write(c.relative, c.content);
    auto catalog = load_i18n_catalog(FileReads(), dir / c.relative);
    ASSERT_FALSE(catalog.has_value());
    EXPECT_EQ(catalog.error().error.message, c.want);
  }
  auto missing = load_i18n_catalog(FileReads(), dir / "missing.json");
  ASSERT_FALSE(missing.has_value());
  // Only the start is compared, because the rest is the wording of the failed read, which this
  // test leaves open.
  EXPECT_TRUE(missing.error().error.message.starts_with("cannot read i18n catalog " + root + "/missing.json: "))
      << missing.error().error.message;
  EXPECT_EQ(missing.error().error.kind, ErrorKind::NotFound);
}

TEST(LoadI18nCatalog, NamesTheLocaleFileThatFailsInTheDirectoryForm) {
  TempDir dir;
  dir.write("cat/en.json", R"({"a": "b"})");
  // The text breaks off after six characters, which is the column 6 expected below. "en.json"
  // sorts first and loads, so the failure has to name the second file.
  dir.write("cat/fr.json", R"({"a": )");
  auto catalog = load_i18n_catalog(FileReads(), dir / "cat");
  ASSERT_FALSE(catalog.has_value());
  EXPECT_EQ(catalog.error().error.message,
            "invalid JSON in " + (dir / "cat/fr.json").string() + ": EOF while parsing a value at line 1 column 6");

  // Valid JSON, but a string at the root: it parses and is then refused for its type.
  dir.write("cat/fr.json", "\"x\"");
  EXPECT_EQ(load_i18n_catalog(FileReads(), dir / "cat").error().error.message, (dir / "cat/fr.json").string() + " must be a JSON object");
  // 0xC3 opens a two-byte UTF-8 sequence and a quote follows, so the read itself refuses the file.
  dir.write("cat/fr.json", "{\"a\": \"\xC3\"}");
  EXPECT_EQ(load_i18n_catalog(FileReads(), dir / "cat").error().error.message,
            "cannot read " + (dir / "cat/fr.json").string() + ": stream did not contain valid UTF-8");
}

// A failure names the file it is about as the catalog was named (a locale file of a folder
// catalog by the folder's name) and, when the fault lies inside it, where: the value at fault
// or the character the JSON reader stopped at.
TEST(LoadI18nCatalog, PlacesEachFailureInTheFileItIsAbout) {
  TempDir dir;
  dir.write("cat/en.json", R"({"a": "b"})");
  dir.write("cat/fr.json", "{\"a\":\n  ");
  // The opening quote of "hello" is at column 7 and its closing quote at 13, so the range ends at
  // 14, one past the value.
  dir.write("one/d.json", R"({"en": "hello"})");
  // The range has to cover "RTL" with its quotes, columns 31 to 35. That needs the full path en,
  // _meta, direction; without the locale's own member in front, the value would not be found.
  dir.write("one/h.json", "{\"en\": {\"_meta\": {\"direction\": \"RTL\"}}}");
  dir.write("one/e.json", "{\"en\": {\"menu\": {\"count\": 3}}}");
  dir.write("one/m.json", R"({"_meta": {}})");
  std::filesystem::create_directories(dir / "empty");
  // Lets the cases name catalogs by relative paths, so the test can see that the given spelling,
  // even a leading "./", comes back unchanged.
  testing::WorkingDirectory cwd(dir.root());
  struct Case {
    std::string catalog;
    std::string file;
    // Lines and columns count from zero and the end is exclusive. An empty range means the failure
    // concerns the whole file or folder.
    std::optional<SourceRange> range;
  };
  const Case cases[] = {
      {"cat", "cat/fr.json", SourceRange{{1, 1}, {1, 2}}},      // where the reader met the end
      {"one/d.json", "one/d.json", SourceRange{{0, 7}, {0, 14}}},  // the locale's value
      {"one/h.json", "one/h.json", SourceRange{{0, 31}, {0, 36}}},
      {"one/e.json", "one/e.json", SourceRange{{0, 26}, {0, 27}}},
      {"one/m.json", "one/m.json", std::nullopt},  // no locale: the whole file
      {"./one/gone.json", "./one/gone.json", std::nullopt},
      {"empty", "empty", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.catalog);
    auto catalog = load_i18n_catalog(FileReads(), c.catalog);
    ASSERT_FALSE(catalog.has_value());
    EXPECT_EQ(catalog.error().file, c.file);
    EXPECT_EQ(catalog.error().range, c.range);
  }
}

TEST(LoadI18nCatalog, IgnoresOddlyTypedMetaMembers) {
  TempDir dir;
  // One locale for each way a setting can be off. The root `_meta` is a string here, which is
  // tolerated, whereas the same thing inside a locale is an error.
  const auto file = dir.write("a.json", R"({
    "_meta": "not an object",
    "a": {"_meta": {"direction": 1, "name": 2, "font": false, "font_size_delta": 2.5}, "k": "v"},
    "b": {"_meta": {"font_size_delta": "3"}, "k": "v"},
    "c": {"_meta": {"font_size_delta": 4294967297}, "k": "v"},
    "d": {"_meta": {"font_size_delta": 9223372036854775808}, "k": "v"},
    "e": {"_meta": {"font_size_delta": -4, "font": "/abs/font.ttf"}, "g": {"": "dot", "_meta": "ignored"}}
  })");
  auto catalog = load_i18n_catalog(FileReads(), file);
  ASSERT_TRUE(catalog.has_value()) << catalog.error().error.message;
  EXPECT_FALSE(catalog->fallback_locale.has_value());
  EXPECT_FALSE(catalog->locales.contains("_meta"));
  // All four settings have the wrong type, a fractional size among them, so nothing departs from
  // the defaults.
  EXPECT_EQ(catalog->locales.at("a").meta, I18nLocaleMeta{});
  EXPECT_EQ(catalog->locales.at("b").meta.font_size_delta, 0);
  // Narrowed to the low 32 bits.
  EXPECT_EQ(catalog->locales.at("c").meta.font_size_delta, 1);
  // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, so it is ignored
  // rather than narrowed.
  EXPECT_EQ(catalog->locales.at("d").meta.font_size_delta, 0);
  EXPECT_EQ(catalog->locales.at("e").meta.font_size_delta, -4);
  EXPECT_EQ(catalog->locales.at("e").meta.font, std::filesystem::path("/abs/font.ttf"));
  // The empty name inside "g" gives the key "g.", and the string `_meta` beside it is skipped
  // without a type error.
  EXPECT_EQ(entries_of(*catalog, "e"), (std::map<std::string, std::string>{{"g.", "dot"}}));
}

TEST(FlattenI18nLocaleEntries, LaterMembersWinWhenKeysCollide) {
  // "a" sorts before "a.b", so the flat member replaces the group's string;
  // a key given twice in the text keeps its last value.
  auto value = parse_json(R"({"a": {"b": "group", "c": "first"}, "a.b": "flat", "x": "one", "x": "two"})");
  ASSERT_TRUE(value.has_value());
  std::map<std::string, std::string> entries;
  ASSERT_TRUE(flatten_i18n_locale_entries("", *value, entries).has_value());
  // "a.c" survives from the group, so a collision replaces a single key and not the whole group.
  EXPECT_EQ(entries, (std::map<std::string, std::string>{{"a.b", "flat"}, {"a.c", "first"}, {"x", "two"}}));
}

TEST(LocaleCodes, RtlTagsAndConfinement) {
  struct Case {
    std::string code;
    bool rtl;
  };
  // Covers both separators and upper case. "ara" and "ar." show that the part before the separator
  // has to match entirely and that a dot does not separate.
  const Case tags[] = {{"ar", true}, {"ar-EG", true}, {"HE_il", true}, {"fa", true}, {"ku", true},
                       {"ara", false}, {"ar.", false}, {"en", false}, {"", false}, {"iw", true}};
  for (const Case& c : tags) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(is_rtl_language_tag(c.code), c.rtl);
  }
  // The ellipsis is several bytes, all above 0x7F, and has to pass the control character check.
  for (std::string_view good : {"en", "zh-Hans_CN", "x.y", "…"}) EXPECT_TRUE(is_valid_locale_code(good)) << good;
  // The last code is given its length of 3; as a plain literal it would end at the zero byte and
  // be the valid code "a". Mixing it with literals is why the list's type is written out.
  for (std::string_view bad : std::initializer_list<std::string_view>{"", ".", "..", "../x", "a/b", "a\\b", "a\nb", std::string_view("a\0b", 3)})
    EXPECT_FALSE(is_valid_locale_code(bad)) << bad;
}

TEST(LocaleIsRtl, DirectionThenTagThenTexts) {
  I18nCatalog catalog;
  catalog.locales["ar-EG"].entries = {{"a", "plain"}};
  // A single Hebrew text among plain ones is enough when neither a direction nor the tag decides.
  catalog.locales["xx"].entries = {{"a", "plain"}, {"b", "שלום"}};
  // The declared direction contradicts the tag, and is expected to win.
  catalog.locales["ar"].meta.direction = "ltr";
  catalog.locales["yy"].meta.direction = "rtl";
  catalog.locales["en"].entries = {{"a", "hello"}};
  EXPECT_TRUE(locale_is_rtl(catalog, "ar-EG"));
  EXPECT_TRUE(locale_is_rtl(catalog, "xx"));
  EXPECT_FALSE(locale_is_rtl(catalog, "ar"));
  EXPECT_TRUE(locale_is_rtl(catalog, "yy"));
  EXPECT_FALSE(locale_is_rtl(catalog, "en"));
  // Not in the catalog: the tag decides.
  EXPECT_TRUE(locale_is_rtl(catalog, "he"));
  EXPECT_FALSE(locale_is_rtl(catalog, "de"));
}

TEST(ResolveFallbackLocale, FollowsTheOrderOfPreference) {
  I18nCatalog catalog;
  // The subscript alone creates an empty locale. "fr" is added before "de", so the first
  // expectation shows that the order of codes decides and not the order of insertion.
  catalog.locales["fr"];
  catalog.locales["de"];
  EXPECT_EQ(resolve_fallback_locale(catalog, std::nullopt), "de");
  catalog.locales["en"];
  EXPECT_EQ(resolve_fallback_locale(catalog, std::nullopt), "en");
  catalog.fallback_locale = "fr";
  EXPECT_EQ(resolve_fallback_locale(catalog, std::nullopt), "fr");
  // An explicit request is not looked up.
  EXPECT_EQ(resolve_fallback_locale(catalog, "zz"), "zz");
  // With no locales at all the answer is still "en", so callers get a code that the catalog may
  // not hold.
  EXPECT_EQ(resolve_fallback_locale(I18nCatalog{}, std::nullopt), "en");
}

TEST(I18nCatalogAllKeys, IsTheUnionOfEveryLocale) {
  I18nCatalog catalog;
  catalog.locales["en"].entries = {{"b", "B"}, {"a", "A"}};
  catalog.locales["de"].entries = {{"c", "C"}, {"a", "A"}};
  // "a" occurs in both locales and is expected once.
  EXPECT_EQ(i18n_catalog_all_keys(catalog), (std::set<std::string>{"a", "b", "c"}));
}

TEST(I18nCodes, AreUniqueAndPrefixed) { EXPECT_EQ(first_bad_code(kI18nCodes), ""); }

}  // namespace
}  // namespace kav
