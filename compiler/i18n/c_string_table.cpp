// A catalog as one self-contained C header: enumerations of locales and keys,
// constant tables of codes, names, directions and strings, and five inline
// accessors that never allocate. Missing translations are filled from the
// fallback locale here, so the device never searches. Every catalog text
// reaches the header escaped: nothing in it can end a string or comment,
// form a trigraph, or draw a compiler warning.

#include <map>
#include <set>
#include <utility>

#include "compiler/bidi/bidi.h"
#include "compiler/i18n/i18n.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_c_prefix(std::string_view prefix) {
  return !prefix.empty() && (is_ascii_letter(prefix[0]) || prefix[0] == '_') && is_identifier(prefix);
}

// The body of a C string literal (no quotes).
std::string c_literal_body(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '?': {
        // Two question marks side by side start a trigraph ("??/" is a
        // backslash in C99), so a "?" next to another one is escaped.
        const bool paired = (i > 0 && text[i - 1] == '?') || (i + 1 < text.size() && text[i + 1] == '?');
        out += paired ? "\\?" : "?";
        break;
      }
      default:
        if (byte < 0x20 || byte >= 0x7F) {
          // Exactly three octal digits: a following digit can never extend the escape.
          out += '\\';
          out += static_cast<char>('0' + (byte >> 6));
          out += static_cast<char>('0' + ((byte >> 3) & 7));
          out += static_cast<char>('0' + (byte & 7));
        } else {
          out += static_cast<char>(byte);
        }
    }
  }
  return out;
}

// A key or locale code inside "/* ... */": escaped like a literal, and with
// "*/" and "/*" broken so the text can neither end the comment nor nest one.
std::string c_comment_text(std::string_view text) {
  const std::string body = c_literal_body(text);
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    out += body[i];
    const bool next_slash = i + 1 < body.size() && body[i + 1] == '/';
    const bool next_star = i + 1 < body.size() && body[i + 1] == '*';
    if ((body[i] == '*' && next_slash) || (body[i] == '/' && next_star)) out += '\\';
  }
  return out;
}

// Enumerator names in index order: a name already produced by an earlier
// entry gets "_<index>" appended. A suffixed name that still meets an earlier
// one would not compile, so that catalog is refused with both entries named.
Result<std::vector<std::string>> enumerator_names(const std::vector<std::string>& items, std::string_view stem,
                                                  std::string_view kind, std::string_view count_name) {
  std::set<std::string> produced{std::string(count_name)};
  std::map<std::string, std::string> owner{{std::string(count_name), "the count enumerator"}};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string name = std::string(stem) + i18n_c_identifier(items[i]);
    if (!produced.insert(name).second) name += "_" + std::to_string(i);
    const auto [it, fresh] = owner.emplace(name, std::string(kind) + " '" + items[i] + "'");
    if (!fresh)
      return fail(ErrorKind::InvalidInput, "C name " + name + " of " + std::string(kind) + " '" + items[i] +
                                               "' collides with " + it->second);
    names.push_back(std::move(name));
  }
  return names;
}

// A cell stored in visual order cannot be formatted on the device any more.
Result<std::string> pre_shaped(std::string_view text, bool rtl_locale, std::string_view locale,
                               std::string_view key) {
  if (text.find("%%") != std::string_view::npos || !i18n_placeholders(text).empty())
    return fail(ErrorKind::InvalidInput, "cannot pre-shape RTL translation " + std::string(locale) + "/" +
                                             std::string(key) +
                                             " containing formatting syntax; generate logical strings, format "
                                             "first, then apply BiDi");
  return shape_rtl_text(text, rtl_locale ? BaseDirection::RightToLeft : BaseDirection::Auto);
}

struct Line {
  std::string& out;
  Line& operator<<(std::string_view text) {
    out += text;
    return *this;
  }
  Line& operator<<(std::size_t number) {
    out += std::to_string(number);
    return *this;
  }
};

}  // namespace

std::string i18n_c_identifier(std::string_view text) {
  std::string out = upper_c_name(text);
  if (out.empty() || (out[0] >= '0' && out[0] <= '9')) out.insert(out.begin(), '_');
  return out;
}

std::string c_string_literal(std::string_view text) { return "\"" + c_literal_body(text) + "\""; }

Result<std::string> generate_i18n_c_header(const I18nCatalog& catalog, std::string_view prefix,
                                           const std::optional<std::string>& fallback, bool pre_shape_rtl) {
  if (!is_c_prefix(prefix)) return fail(ErrorKind::InvalidInput, "invalid C prefix '" + std::string(prefix) + "'");
  const std::string p(prefix);
  const std::string P = to_ascii_uppercase(prefix);
  std::vector<std::string> locales;
  for (const auto& [code, locale] : catalog.locales) locales.push_back(code);
  const std::set<std::string> key_set = i18n_catalog_all_keys(catalog);
  const std::vector<std::string> keys(key_set.begin(), key_set.end());
  const std::string fallback_code = resolve_fallback_locale(catalog, fallback);
  std::size_t fallback_index = 0;
  for (std::size_t i = 0; i < locales.size(); ++i)
    if (locales[i] == fallback_code) fallback_index = i;
  const std::size_t row_width = keys.empty() ? 1 : keys.size();
  const std::string fi = std::to_string(fallback_index);

  auto locale_names = enumerator_names(locales, P + "_LOCALE_", "locale", P + "_LOCALE_COUNT");
  if (!locale_names) return std::unexpected(std::move(locale_names.error()));
  auto key_names = enumerator_names(keys, P + "_KEY_", "key", P + "_KEY_COUNT");
  if (!key_names) return std::unexpected(std::move(key_names.error()));

  const I18nLocale* fallback_locale = nullptr;
  if (const auto it = catalog.locales.find(fallback_code); it != catalog.locales.end()) fallback_locale = &it->second;

  std::string out;
  Line w{out};
  w << "/* Auto-generated by kavc i18n codegen. Do not edit by hand. */\n#pragma once\n\n"
    << "#include <stdbool.h>\n#include <stddef.h>\n#include <string.h>\n\n"
    << "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
  w << "typedef enum {\n";
  for (std::size_t i = 0; i < locales.size(); ++i) w << "    " << (*locale_names)[i] << " = " << i << ",\n";
  w << "    " << P << "_LOCALE_COUNT = " << locales.size() << "\n} " << p << "_locale_t;\n\n";
  w << "typedef enum {\n";
  for (std::size_t i = 0; i < keys.size(); ++i) w << "    " << (*key_names)[i] << " = " << i << ",\n";
  w << "    " << P << "_KEY_COUNT = " << keys.size() << "\n} " << p << "_key_t;\n\n";

  w << "static const char *const " << p << "_locale_codes[" << P << "_LOCALE_COUNT] = {\n";
  for (const std::string& code : locales) w << "    " << c_string_literal(code) << ",\n";
  w << "};\n\n";
  w << "static const char *const " << p << "_locale_names[" << P << "_LOCALE_COUNT] = {\n";
  for (const auto& [code, locale] : catalog.locales) {
    std::string name = locale.meta.name.value_or(code);
    if (pre_shape_rtl && locale_is_rtl(catalog, code)) name = shape_rtl_text(name, BaseDirection::RightToLeft);
    w << "    " << c_string_literal(name) << ",\n";
  }
  w << "};\n\n";
  w << "static const bool " << p << "_locale_rtl[" << P << "_LOCALE_COUNT] = {\n";
  for (const std::string& code : locales) w << "    " << (locale_is_rtl(catalog, code) ? "true" : "false") << ",\n";
  w << "};\n\n";

  w << "static const char *const " << p << "_strings[" << P << "_LOCALE_COUNT][" << row_width << "] = {\n";
  for (const auto& [code, locale] : catalog.locales) {
    const bool rtl = locale_is_rtl(catalog, code);
    w << "    { /* " << c_comment_text(code) << " */\n";
    for (const std::string& key : keys) {
      std::string cell = key;
      if (const auto own = locale.entries.find(key); own != locale.entries.end()) {
        cell = own->second;
      } else if (fallback_locale != nullptr) {
        if (const auto other = fallback_locale->entries.find(key); other != fallback_locale->entries.end())
          cell = other->second;
      }
      if (pre_shape_rtl && (rtl || contains_rtl_text(cell))) {
        auto shaped = pre_shaped(cell, rtl, code, key);
        if (!shaped) return std::unexpected(std::move(shaped.error()));
        cell = std::move(*shaped);
      }
      w << "        " << c_string_literal(cell) << ", /* " << c_comment_text(key) << " */\n";
    }
    if (keys.empty()) w << "        \"\",\n";
    w << "    },\n";
  }
  w << "};\n\n";

  const std::string li = "    size_t li = (size_t)locale < (size_t)" + P + "_LOCALE_COUNT ? (size_t)locale : (size_t)" +
                         fi + "U;\n";
  w << "static inline const char *" << p << "_str(" << p << "_locale_t locale, " << p << "_key_t key)\n{\n";
  if (keys.empty()) {
    // Every key is out of range. The range test would compare an unsigned
    // value with 0, which compilers reject under -Wextra -Werror.
    w << "    (void)locale;\n    (void)key;\n    (void)" << p << "_strings;\n    return \"\";\n}\n\n";
  } else {
    w << li << "    if ((size_t)key >= (size_t)" << P << "_KEY_COUNT) {\n        return \"\";\n    }\n"
      << "    return " << p << "_strings[li][(size_t)key];\n}\n\n";
  }
  w << "static inline bool " << p << "_is_rtl(" << p << "_locale_t locale)\n{\n"
    << "    return (size_t)locale < (size_t)" << P << "_LOCALE_COUNT ? " << p
    << "_locale_rtl[(size_t)locale] : false;\n}\n\n";
  w << "static inline const char *" << p << "_locale_code(" << p << "_locale_t locale)\n{\n"
    << li << "    return " << p << "_locale_codes[li];\n}\n\n";
  w << "static inline const char *" << p << "_locale_name(" << p << "_locale_t locale)\n{\n"
    << li << "    return " << p << "_locale_names[li];\n}\n\n";
  w << "static inline " << p << "_locale_t " << p << "_locale_from_code(const char *code)\n{\n"
    << "    if (code != NULL) {\n"
    << "        for (size_t i = 0; i < (size_t)" << P << "_LOCALE_COUNT; ++i) {\n"
    << "            if (strcmp(" << p << "_locale_codes[i], code) == 0) {\n"
    << "                return (" << p << "_locale_t)i;\n"
    << "            }\n        }\n    }\n"
    << "    return (" << p << "_locale_t)" << fi << "U;\n}\n\n";
  w << "#ifdef __cplusplus\n}\n#endif\n";
  return out;
}

}  // namespace kav
