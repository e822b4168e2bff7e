// Loading a translation catalog (one JSON file of locales, or a directory of
// "<locale>.json" files) and the questions the other localisation tools ask
// of it. Files come straight from the operating system; every failure is one
// message and no partial catalog is returned.

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/bidi/bidi.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/i18n/i18n.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using nlohmann::json;

Error catalog_invalid(std::string message) { return Error{ErrorKind::InvalidData, std::move(message), 0}; }

Result<std::string> read_catalog_text(const std::filesystem::path& file) {
  return os_read_to_string(file, FileKind::Document);
}

Result<json> parse_catalog_object(const std::filesystem::path& file, std::string_view text) {
  auto value = parse_json(text);
  if (!value) return std::unexpected(catalog_invalid("invalid JSON in " + display_path(file) + ": " + value.error().message()));
  if (!value->is_object()) return std::unexpected(catalog_invalid(display_path(file) + " must be a JSON object"));
  return std::move(*value);
}

Result<void> check_locale_code(std::string_view code) {
  if (is_valid_locale_code(code)) return {};
  return std::unexpected(catalog_invalid("invalid locale code " + quote_name(code) +
                                 "; a locale code must be usable as a file name"));
}

Result<I18nLocale> read_locale(const json& object, const std::filesystem::path& base_dir) {
  I18nLocale locale;
  auto meta = parse_i18n_meta(object, base_dir);
  if (!meta) return std::unexpected(std::move(meta.error()));
  locale.meta = std::move(*meta);
  if (auto flat = flatten_i18n_locale_entries("", object, locale.entries); !flat)
    return std::unexpected(std::move(flat.error()));
  return locale;
}

Result<I18nCatalog> load_directory_catalog(const std::filesystem::path& directory) {
  auto files = list_i18n_catalog_files(directory);
  if (!files) return std::unexpected(std::move(files.error()));
  I18nCatalog catalog;
  catalog.path = directory;
  for (const std::filesystem::path& file : *files) {
    const std::optional<std::string> stem = path_file_stem(file);
    if (!stem || !is_valid_utf8(*stem)) return std::unexpected(catalog_invalid("invalid locale filename " + display_path(file)));
    if (auto code = check_locale_code(*stem); !code) return std::unexpected(std::move(code.error()));
    auto text = read_catalog_text(file);
    if (!text)
      return std::unexpected(Error{text.error().kind, "cannot read " + display_path(file) + ": " + text.error().message,
                                   text.error().os_error});
    auto object = parse_catalog_object(file, *text);
    if (!object) return std::unexpected(std::move(object.error()));
    auto locale = read_locale(*object, directory);
    if (!locale) return std::unexpected(std::move(locale.error()));
    catalog.locales.insert_or_assign(*stem, std::move(*locale));
  }
  if (catalog.locales.empty())
    return std::unexpected(
        Error{ErrorKind::NotFound, "no <locale>.json files found in " + display_path(directory), 0});
  return catalog;
}

Result<I18nCatalog> load_file_catalog(const std::filesystem::path& file) {
  auto text = read_catalog_text(file);
  if (!text)
    return std::unexpected(Error{text.error().kind,
                                 "cannot read i18n catalog " + display_path(file) + ": " + text.error().message,
                                 text.error().os_error});
  auto root = parse_catalog_object(file, *text);
  if (!root) return std::unexpected(std::move(root.error()));
  const std::filesystem::path base_dir = [&] {
    std::optional<std::filesystem::path> parent = path_parent(file);
    return parent && !parent->empty() ? *parent : std::filesystem::path(".");
  }();

  I18nCatalog catalog;
  catalog.path = file;
  if (const json* meta = json_member(*root, "_meta"); meta != nullptr && meta->is_object()) {
    if (const json* fallback = json_member(*meta, "fallback_locale"); fallback != nullptr && fallback->is_string())
      catalog.fallback_locale = fallback->get<std::string>();
  }
  // The value model keeps members in byte order, which is the order locales are visited in.
  for (const auto& [code, value] : root->items()) {
    if (code == "_meta") continue;
    if (!value.is_object()) return std::unexpected(catalog_invalid("locale '" + code + "' entry must be a JSON object"));
    if (auto checked = check_locale_code(code); !checked) return std::unexpected(std::move(checked.error()));
    auto locale = read_locale(value, base_dir);
    if (!locale) return std::unexpected(std::move(locale.error()));
    catalog.locales.emplace(code, std::move(*locale));
  }
  if (catalog.locales.empty())
    return std::unexpected(catalog_invalid("i18n catalog " + display_path(file) + " defines no locales"));
  return catalog;
}

// A regular file, links followed; an entry whose metadata cannot be read is none.
bool entry_is_regular_file(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  return entry.is_regular_file(ec) && !ec;
}

}  // namespace

bool is_valid_locale_code(std::string_view code) {
  if (code.empty() || code == "." || code == "..") return false;
  return std::none_of(code.begin(), code.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
  });
}

Result<std::vector<std::filesystem::path>> list_i18n_catalog_files(const std::filesystem::path& directory) {
  std::error_code ec;
  std::filesystem::directory_iterator it(directory, ec);
  if (ec)
    return std::unexpected(Error{ErrorKind::Io,
                                 "cannot read i18n directory " + display_path(directory) + ": " + os_error_text(ec.value()),
                                 ec.value()});
  std::vector<std::filesystem::path> files;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::filesystem::path file = join_path(directory, it->path().filename());
    const std::optional<std::string> name = path_file_name(file);
    if (!name || name->starts_with('.') || path_extension(file) != "json" || !entry_is_regular_file(*it)) continue;
    files.push_back(file);
  }
  if (ec) return std::unexpected(Error{ErrorKind::Io, os_error_text(ec.value()), ec.value()});
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return compare_paths(a, b) < 0; });
  return files;
}

Result<I18nCatalog> load_i18n_catalog(const std::filesystem::path& path) {
  return is_directory_path(path) ? load_directory_catalog(path) : load_file_catalog(path);
}

Result<I18nLocaleMeta> parse_i18n_meta(const json& locale, const std::filesystem::path& base_dir) {
  I18nLocaleMeta meta;
  const json* object = json_member(locale, "_meta");
  if (object == nullptr) return meta;
  if (!object->is_object()) return std::unexpected(catalog_invalid("_meta must be a JSON object"));
  if (const json* name = json_member(*object, "name"); name != nullptr && name->is_string())
    meta.name = name->get<std::string>();
  if (const json* direction = json_member(*object, "direction"); direction != nullptr && direction->is_string()) {
    std::string text = direction->get<std::string>();
    if (text != "ltr" && text != "rtl")
      return std::unexpected(catalog_invalid("invalid _meta.direction '" + text + "' (expected 'ltr' or 'rtl')"));
    meta.direction = std::move(text);
  }
  if (const json* font = json_member(*object, "font"); font != nullptr && font->is_string()) {
    const std::filesystem::path given = font->get<std::string>();
    if (given.is_absolute()) {
      meta.font = given;
    } else {
      // A font that does not exist yet is not an error here; the audit and
      // the compile report it where it is used.
      const std::filesystem::path joined = join_path(base_dir, given);
      std::error_code ec;
      std::filesystem::path canonical = std::filesystem::canonical(joined, ec);
      meta.font = ec ? joined : std::move(canonical);
    }
  }
  if (const json* delta = json_member(*object, "font_size_delta"); delta != nullptr) {
    if (std::optional<std::int64_t> value = json_int64(*delta))
      meta.font_size_delta = static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
  }
  return meta;
}

Result<void> flatten_i18n_locale_entries(std::string_view prefix, const json& value,
                                         std::map<std::string, std::string>& entries) {
  if (value.is_string()) {
    if (prefix.empty()) return std::unexpected(catalog_invalid("i18n string entry must have a non-empty key"));
    entries.insert_or_assign(std::string(prefix), value.get<std::string>());
    return {};
  }
  if (value.is_object()) {
    // Byte order of the names: of two members that flatten to one key, the later wins.
    for (const auto& [name, member] : value.items()) {
      if (name == "_meta") continue;
      const std::string key = prefix.empty() ? name : std::string(prefix) + "." + name;
      if (auto flat = flatten_i18n_locale_entries(key, member, entries); !flat) return flat;
    }
    return {};
  }
  return std::unexpected(catalog_invalid("i18n entry '" + std::string(prefix) + "' must be a string or nested object, found " +
                                 write_json(value, JsonStyle::Compact)));
}

bool is_rtl_language_tag(std::string_view code) {
  const std::string lower = to_ascii_lowercase(code);
  const std::string_view subtag = std::string_view(lower).substr(0, lower.find_first_of("-_"));
  static constexpr std::array<std::string_view, 10> kRtlLanguages{"ar", "he", "iw", "fa", "ur",
                                                                  "ps", "sd", "yi", "ug", "ku"};
  return std::find(kRtlLanguages.begin(), kRtlLanguages.end(), subtag) != kRtlLanguages.end();
}

bool locale_is_rtl(const I18nCatalog& catalog, std::string_view code) {
  const auto it = catalog.locales.find(std::string(code));
  if (it == catalog.locales.end()) return is_rtl_language_tag(code);
  const I18nLocale& locale = it->second;
  if (locale.meta.direction) return *locale.meta.direction == "rtl";
  if (is_rtl_language_tag(code)) return true;
  return std::any_of(locale.entries.begin(), locale.entries.end(),
                     [](const auto& entry) { return contains_rtl_text(entry.second); });
}

std::set<std::string> i18n_catalog_all_keys(const I18nCatalog& catalog) {
  std::set<std::string> keys;
  for (const auto& [code, locale] : catalog.locales)
    for (const auto& [key, text] : locale.entries) keys.insert(key);
  return keys;
}

std::string resolve_fallback_locale(const I18nCatalog& catalog, const std::optional<std::string>& requested) {
  if (requested) return *requested;
  if (catalog.fallback_locale) return *catalog.fallback_locale;
  if (catalog.locales.contains("en")) return "en";
  if (!catalog.locales.empty()) return catalog.locales.begin()->first;
  return "en";
}

bool is_directory_path(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace kav
