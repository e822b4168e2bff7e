// The characters a set of locales needs, for a font's run-time character set.
// With the Arabic expansion it also lists the presentation forms the device
// needs when it joins letters itself.

#include <set>

#include "compiler/bidi/bidi.h"
#include "compiler/i18n/i18n.h"
#include "compiler/support/text.h"

namespace kav {

Result<std::string> i18n_catalog_charset(const I18nCatalog& catalog, std::span<const std::string> locales,
                                         bool expand_arabic_forms) {
  std::vector<const I18nLocale*> selected;
  if (locales.empty()) {
    for (const auto& [code, locale] : catalog.locales) selected.push_back(&locale);
  } else {
    for (const std::string& code : locales) {
      const auto it = catalog.locales.find(code);
      if (it == catalog.locales.end()) return fail(ErrorKind::NotFound, "locale '" + code + "' not found in catalog");
      selected.push_back(&it->second);
    }
  }
  std::set<char32_t> characters;
  for (const I18nLocale* locale : selected) {
    for (const auto& [key, text] : locale->entries) {
      for (char32_t c : decode_scalars(text)) characters.insert(c);
      if (!expand_arabic_forms || !contains_rtl_text(text)) continue;
      for (char32_t c : rtl_text_code_points(text, true))
        if (c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) characters.insert(c);
    }
  }
  std::string out;
  for (char32_t c : characters) append_utf8(out, c);
  return out;
}

}  // namespace kav
