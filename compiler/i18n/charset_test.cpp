/*
 * Checks the character set built from a catalog held in memory: which locales contribute, that the
 * result is sorted and free of duplicates, how an unknown locale fails, and what the Arabic
 * expansion adds. Each test fills an I18nCatalog directly, so no catalog file is read.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/i18n/i18n.h"

namespace kav {
namespace {

I18nCatalog en_ar_catalog() {
  I18nCatalog catalog;
  catalog.path = "c.json";
  catalog.locales["en"].entries = {{"b", "ba\nc"}, {"a", "Hi!"}};
  catalog.locales["ar"].entries = {{"hello", "لا"}};
  catalog.locales["de"].entries = {{"x", "ÄÖ"}};
  return catalog;
}

TEST(I18nCatalogCharset, SortedUniqueCharactersOfTheSelectedLocales) {
  const I18nCatalog catalog = en_ar_catalog();
  struct Case {
    std::vector<std::string> locales;
    std::string want;
  };
  // Each expected string is in code point order, whatever the order of keys or locales: "ba\nc"
  // and "Hi!" together give "\n!Habci". Naming "de" twice adds nothing, because the characters are
  // gathered in a set.
  const Case cases[] = {
      {{}, "\n!Habci\u00C4\u00D6\u0627\u0644"},
      {{"en"}, "\n!Habci"},
      {{"de", "de"}, "\u00C4\u00D6"},
      {{"ar", "en"}, "\n!Habci\u0627\u0644"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    auto charset = i18n_catalog_charset(catalog, c.locales, false);
    ASSERT_TRUE(charset.has_value()) << charset.error().message;
    EXPECT_EQ(*charset, c.want);
  }
}

TEST(I18nCatalogCharset, NamesTheFirstUnknownLocale) {
  // Locales are looked up in the order given and the first miss returns, so "ar" passes, "xx"
  // fails and "yy" never reaches the message.
  auto charset = i18n_catalog_charset(en_ar_catalog(), std::vector<std::string>{"ar", "xx", "yy"}, false);
  ASSERT_FALSE(charset.has_value());
  EXPECT_EQ(charset.error().message, "locale 'xx' not found in catalog");
}

TEST(I18nCatalogCharset, ExpandsArabicFormsOnlyWhenAsked) {
  I18nCatalog catalog;
  catalog.path = "c.json";
  catalog.locales["ar"].entries = {{"no", "\u0644\u0627"}};
  catalog.locales["en"].entries = {{"x", "x(y)"}};
  auto plain = i18n_catalog_charset(catalog, {}, false);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, "()xy\u0627\u0644");
  // The Latin locale gains nothing; the Arabic one gains the visual ligature,
  // every form of lam and alef, and all eight lam-alef ligatures.
  auto expanded = i18n_catalog_charset(catalog, {}, true);
  ASSERT_TRUE(expanded.has_value());
  EXPECT_EQ(*expanded,
            "()xy\u0627\u0644\uFE8D\uFE8E\uFEDD\uFEDE\uFEDF\uFEE0"
            "\uFEF5\uFEF6\uFEF7\uFEF8\uFEF9\uFEFA\uFEFB\uFEFC");
  auto latin = i18n_catalog_charset(catalog, std::vector<std::string>{"en"}, true);
  ASSERT_TRUE(latin.has_value());
  EXPECT_EQ(*latin, "()xy");
}

}  // namespace
}  // namespace kav
