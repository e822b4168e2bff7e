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
  auto charset = i18n_catalog_charset(en_ar_catalog(), std::vector<std::string>{"ar", "xx", "yy"}, false);
  ASSERT_FALSE(charset.has_value());
  EXPECT_EQ(charset.error().message, "locale 'xx' not found in catalog");
}

}  // namespace
}  // namespace kav
