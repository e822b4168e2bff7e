// Loading a translation catalog (one JSON file of locales, or a directory of
// "<locale>.json" files) and the questions the other localisation tools ask
// of it. Files come straight from the disk, through the reads of whoever loads
// the catalog, which record them; every failure is one message, placed in the
// file it is about (at the member or the reader's position at fault, when it
// lies inside one), and no partial catalog is returned.

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/bidi/bidi.h"
#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/i18n/i18n.h"
#include "compiler/project/scene_load.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using nlohmann::json;
/// The member names that lead from a file's root to the value at fault.
using MemberPath = std::vector<std::string>;

// Each fault worded in this file about a catalog's content gets the kind InvalidData and an OS
// error of 0; failed reads keep their own kind and number instead.
Error catalog_invalid(std::string message) { return Error{ErrorKind::InvalidData, std::move(message), 0}; }

/// A fault inside one locale object: the message and the members that lead to it.
struct LocaleFault {
  Error error;
  // Outermost member first, and empty when the root itself is at fault. It starts out relative to
  // whatever object the reader was given, so a caller that went down into the file has to put its
  // own members in front.
  MemberPath at;
};
template <typename T>
using LocaleResult = std::expected<T, LocaleFault>;

// Takes `at` by value, so the fault owns a copy of the path and stays right when the caller's path
// changes or goes away.
std::unexpected<LocaleFault> locale_fault(std::string message, MemberPath at) {
  return std::unexpected(LocaleFault{catalog_invalid(std::move(message)), std::move(at)});
}

/// A failure about a whole file (or folder): no place inside it.
std::unexpected<I18nCatalogFailure> failure_of(const std::filesystem::path& file, Error error) {
  return std::unexpected(I18nCatalogFailure{std::move(error), file, std::nullopt});
}

/// A fault found in the text of `file`, placed on the value its members lead to.
std::unexpected<I18nCatalogFailure> failure_in(const std::filesystem::path& file, std::string_view text,
                                               LocaleFault fault) {
  // The parsed value carries no positions, so the text is scanned again, and only once a fault is
  // known. `text` must therefore be the same text the value was parsed from, or the range would
  // point at the wrong place.
  const SceneText scanned(text);
  return std::unexpected(I18nCatalogFailure{std::move(fault.error), file, json_path_text_range(scanned, fault.at, true)});
}

/// The file parsed as one JSON object; a syntax error is placed where the reader stopped.
std::expected<json, I18nCatalogFailure> parse_catalog_object(const std::filesystem::path& file, std::string_view text) {
  auto value = parse_json(text);
  if (!value)
    return std::unexpected(I18nCatalogFailure{
        catalog_invalid("invalid JSON in " + display_path(file) + ": " + value.error().message()), file,
        json_syntax_diagnostic(value.error(), std::nullopt).range});
  // The empty member path places this fault on the root value.
  if (!value->is_object())
    return failure_in(file, text, LocaleFault{catalog_invalid(display_path(file) + " must be a JSON object"), {}});
  return std::move(*value);
}

Result<void> check_locale_code(std::string_view code) {
  if (is_valid_locale_code(code)) return {};
  return std::unexpected(catalog_invalid("invalid locale code " + quote_name(code) +
                                 "; a locale code must be usable as a file name"));
}

// Reads a locale's settings leniently: a missing `_meta` gives the defaults, and a name,
// direction, font or size of the wrong type is ignored. Two things are refused: a `_meta` that is
// no object, and a direction string other than the two known ones. Fault paths start at `_meta`;
// read_locale adds what leads to it.
LocaleResult<I18nLocaleMeta> read_meta(const json& locale, const std::filesystem::path& base_dir) {
  I18nLocaleMeta meta;
  const json* object = json_member(locale, "_meta");
  if (object == nullptr) return meta;
  if (!object->is_object()) return locale_fault("_meta must be a JSON object", {"_meta"});
  if (const json* name = json_member(*object, "name"); name != nullptr && name->is_string())
    meta.name = name->get<std::string>();
  if (const json* direction = json_member(*object, "direction"); direction != nullptr && direction->is_string()) {
    std::string text = direction->get<std::string>();
    // The comparison is exact, so "RTL" is refused. locale_is_rtl relies on this: it tests for
    // "rtl" alone and takes any other stored direction as left to right.
    if (text != "ltr" && text != "rtl")
      return locale_fault("invalid _meta.direction '" + text + "' (expected 'ltr' or 'rtl')", {"_meta", "direction"});
    meta.direction = std::move(text);
  }
  if (const json* font = json_member(*object, "font"); font != nullptr && font->is_string()) {
    const std::filesystem::path given = font->get<std::string>();
    // An absolute font path is kept as written, neither resolved nor checked, and does not set
    // font_relative.
    if (given.is_absolute()) {
      meta.font = given;
    } else {
      // A font that does not exist yet is not an error here; the audit and
      // the compile report it where it is used.
      const std::filesystem::path joined = join_path(base_dir, given);
      // With an error_code, canonical reports a missing font instead of throwing, and the joined
      // path is kept in its place.
      std::error_code ec;
      std::filesystem::path canonical = std::filesystem::canonical(joined, ec);
      meta.font = ec ? joined : std::move(canonical);
      meta.font_relative = true;
    }
  }
  if (const json* delta = json_member(*object, "font_size_delta"); delta != nullptr) {
    // A value json_int64 does not accept leaves the delta alone. An accepted one keeps its low 32
    // bits: 4294967297 is 2^32 + 1 and becomes 1.
    if (std::optional<std::int64_t> value = json_int64(*delta))
      meta.font_size_delta = static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
  }
  return meta;
}

/// flatten_i18n_locale_entries, with `at` the members that lead to `value`.
LocaleResult<void> flatten_entries(std::string_view prefix, MemberPath& at, const json& value,
                                   std::map<std::string, std::string>& entries) {
  if (value.is_string()) {
    // Reached when the root is a string or a top-level member has an empty name. Inside a group
    // the same empty name is accepted, because the joined key is not empty: "g" with "" gives
    // "g.".
    if (prefix.empty()) return locale_fault("i18n string entry must have a non-empty key", at);
    entries.insert_or_assign(std::string(prefix), value.get<std::string>());
    return {};
  }
  if (value.is_object()) {
    // Byte order of the names: of two members that flatten to one key, the later wins.
    for (const auto& [name, member] : value.items()) {
      // Skipped at every depth, so a `_meta` inside a group is neither flattened nor checked,
      // whatever its type.
      if (name == "_meta") continue;
      // Joins with a dot: "menu", then "recent", then "clear" gives "menu.recent.clear". An empty
      // prefix counts as the top, so a top-level group named "" adds nothing to the keys of its
      // members.
      const std::string key = prefix.empty() ? name : std::string(prefix) + "." + name;
      at.push_back(name);
      // On a fault the path is left unpopped, which is harmless because the fault already holds
      // its copy. On success the pop restores `at` for the next sibling.
      if (auto flat = flatten_entries(key, at, member, entries); !flat) return flat;
      at.pop_back();
    }
    return {};
  }
  return locale_fault("i18n entry '" + std::string(prefix) + "' must be a string or nested object, found " +
                          write_json(value, JsonStyle::Compact),
                      at);
}

/// One locale object, found at `at` in its file.
LocaleResult<I18nLocale> read_locale(const json& object, const std::filesystem::path& base_dir, MemberPath at) {
  I18nLocale locale;
  auto meta = read_meta(object, base_dir);
  if (!meta) {
    // read_meta knows nothing of where the locale sits, so its path is completed here: {"ar"} in
    // front of {"_meta", "direction"}. The flattening below starts from `at` and needs no such
    // step.
    meta.error().at.insert(meta.error().at.begin(), at.begin(), at.end());
    return std::unexpected(std::move(meta.error()));
  }
  locale.meta = std::move(*meta);
  if (auto flat = flatten_entries("", at, object, locale.entries); !flat) return std::unexpected(std::move(flat.error()));
  return locale;
}

// Loads each listed file as one locale whose code is the file's stem. The first file that fails
// ends the load, and since the list is sorted, the same folder reports the same file each time.
std::expected<I18nCatalog, I18nCatalogFailure> load_directory_catalog(const FileReads& reads,
                                                                       const std::filesystem::path& directory) {
  auto files = list_i18n_catalog_files(reads, directory);
  if (!files) return failure_of(directory, std::move(files.error()));
  I18nCatalog catalog;
  catalog.path = directory;
  for (const std::filesystem::path& file : *files) {
    const std::optional<std::string> stem = path_file_stem(file);
    // The name is checked before the file is opened, so a bad name is reported even if the content
    // is broken too.
    if (!stem || !is_valid_utf8(*stem)) return failure_of(file, catalog_invalid("invalid locale filename " + display_path(file)));
    if (auto code = check_locale_code(*stem); !code) return failure_of(file, std::move(code.error()));
    auto text = fs_read_to_string(reads, file, FileKind::Document);
    // Only the message is reworded; kind and OS error pass through, so a caller can still tell a
    // missing file from other failures.
    if (!text)
      return failure_of(file, Error{text.error().kind, "cannot read " + display_path(file) + ": " + text.error().message,
                                    text.error().os_error});
    auto object = parse_catalog_object(file, *text);
    if (!object) return std::unexpected(std::move(object.error()));
    // The file's root is itself the locale, hence the empty path. A `fallback_locale` in its
    // `_meta` is not read, and relative fonts are resolved against the directory.
    auto locale = read_locale(*object, directory, {});
    if (!locale) return failure_in(file, *text, std::move(locale.error()));
    catalog.locales.insert_or_assign(*stem, std::move(*locale));
  }
  // A folder without locale files is NotFound, while a single file that defines no locales is
  // InvalidData.
  if (catalog.locales.empty())
    return failure_of(directory, Error{ErrorKind::NotFound, "no <locale>.json files found in " + display_path(directory), 0});
  return catalog;
}

std::expected<I18nCatalog, I18nCatalogFailure> load_file_catalog(const FileReads& reads,
                                                                  const std::filesystem::path& file) {
  auto text = fs_read_to_string(reads, file, FileKind::Document);
  if (!text)
    return failure_of(file, Error{text.error().kind,
                                  "cannot read i18n catalog " + display_path(file) + ": " + text.error().message,
                                  text.error().os_error});
  return parse_i18n_catalog_file(file, *text);
}

}  // namespace

// Parses text the caller has already read; `file` serves for messages, for placing faults and as
// the base of relative fonts. The merge step calls this too, to make sure that its target loads.
std::expected<I18nCatalog, I18nCatalogFailure> parse_i18n_catalog_file(const std::filesystem::path& file,
                                                                        const std::string& text) {
  auto root = parse_catalog_object(file, text);
  if (!root) return std::unexpected(std::move(root.error()));
  // A bare name such as "app.json" has no usable parent, so "." stands in and its fonts are looked
  // up from the working directory.
  const std::filesystem::path base_dir = [&] {
    std::optional<std::filesystem::path> parent = path_parent(file);
    return parent && !parent->empty() ? *parent : std::filesystem::path(".");
  }();

  I18nCatalog catalog;
  catalog.path = file;
  // The root `_meta` is read more leniently than a locale's: one that is no object is passed over
  // without an error. The fallback is not checked against the locales.
  if (const json* meta = json_member(*root, "_meta"); meta != nullptr && meta->is_object()) {
    if (const json* fallback = json_member(*meta, "fallback_locale"); fallback != nullptr && fallback->is_string())
      catalog.fallback_locale = fallback->get<std::string>();
  }
  // The value model keeps members in byte order, which is the order locales are visited in.
  for (const auto& [code, value] : root->items()) {
    if (code == "_meta") continue;
    // Tested before the code, so a member with both a bad name and a non-object value is reported
    // for its value.
    if (!value.is_object())
      return failure_in(file, text, LocaleFault{catalog_invalid("locale '" + code + "' entry must be a JSON object"), {code}});
    if (auto checked = check_locale_code(code); !checked)
      return failure_in(file, text, LocaleFault{std::move(checked.error()), {code}});
    auto locale = read_locale(value, base_dir, {code});
    if (!locale) return failure_in(file, text, std::move(locale.error()));
    // Member names are unique within a parsed object, so emplace never meets a code that is
    // already there.
    catalog.locales.emplace(code, std::move(*locale));
  }
  if (catalog.locales.empty())
    return failure_of(file, catalog_invalid("i18n catalog " + display_path(file) + " defines no locales"));
  return catalog;
}

// Rules out what cannot be one plain file name: nothing at all, the two dot names, either slash,
// and control characters. Other bytes pass, including those of non-ASCII UTF-8, so this is no
// check for a real language tag.
bool is_valid_locale_code(std::string_view code) {
  if (code.empty() || code == "." || code == "..") return false;
  return std::none_of(code.begin(), code.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
  });
}

Result<std::vector<std::filesystem::path>> list_i18n_catalog_files(const FileReads& reads,
                                                                   const std::filesystem::path& directory) {
  auto listing = fs_read_dir(reads, directory);
  if (!listing)
    return std::unexpected(Error{listing.error().kind,
                                 "cannot read i18n directory " + display_path(directory) + ": " + listing.error().message,
                                 listing.error().os_error});
  std::vector<std::filesystem::path> files;
  for (const Result<WorkspaceDirEntry>& entry : *listing) {
    // A single entry that cannot be listed fails the whole listing, so a locale is not silently
    // left out.
    if (!entry) return std::unexpected(entry.error());
    // Rebuilt on the directory as the caller named it, so that messages show the path in the
    // caller's own form.
    const std::filesystem::path file = join_path(directory, entry->path.filename());
    const std::optional<std::string> name = path_file_name(file);
    // The extension is compared with its case, so "en.JSON" is not a locale file.
    if (!name || name->starts_with('.') || path_extension(file) != "json") continue;
    // A regular file, links followed; an entry whose metadata cannot be read is none.
    const Result<FsMetadata> metadata = fs_metadata(reads, file);
    if (!metadata || metadata->is_dir() || metadata->special) continue;
    files.push_back(file);
  }
  // Directory order is not dependable; sorting fixes both the result and which broken file is
  // reported first.
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return compare_paths(a, b) < 0; });
  return files;
}

std::expected<I18nCatalog, I18nCatalogFailure> load_i18n_catalog(const FileReads& reads,
                                                                  const std::filesystem::path& path) {
  // The same on-disk reads are used for the kind check and for the load. A path whose metadata
  // cannot be read goes to the file loader, whose failing read then supplies the error.
  const FileReads disk = reads.on_disk();
  const Result<FsMetadata> metadata = fs_metadata(disk, path);
  return metadata && metadata->is_dir() ? load_directory_catalog(disk, path) : load_file_catalog(disk, path);
}

// read_meta for callers that hold a bare locale object: the member path of a fault is dropped and
// the message alone is kept.
Result<I18nLocaleMeta> parse_i18n_meta(const json& locale, const std::filesystem::path& base_dir) {
  auto meta = read_meta(locale, base_dir);
  if (!meta) return std::unexpected(std::move(meta.error().error));
  return std::move(*meta);
}

Result<void> flatten_i18n_locale_entries(std::string_view prefix, const json& value,
                                         std::map<std::string, std::string>& entries) {
  MemberPath at;
  // Entries added before the fault stay in the caller's map, so after an error it may be partly
  // filled.
  if (auto flat = flatten_entries(prefix, at, value, entries); !flat) return std::unexpected(std::move(flat.error().error));
  return {};
}

bool is_rtl_language_tag(std::string_view code) {
  const std::string lower = to_ascii_lowercase(code);
  // Keeps what precedes the first hyphen or underscore: "HE_il" gives "he". Without a separator,
  // find_first_of returns npos and the whole code is compared, so "ara" does not match "ar".
  const std::string_view subtag = std::string_view(lower).substr(0, lower.find_first_of("-_"));
  static constexpr std::array<std::string_view, 10> kRtlLanguages{"ar", "he", "iw", "fa", "ur",
                                                                  "ps", "sd", "yi", "ug", "ku"};
  return std::find(kRtlLanguages.begin(), kRtlLanguages.end(), subtag) != kRtlLanguages.end();
}

// Settles the direction by the strongest evidence at hand: the declared direction, then the
// language tag, then the texts, where a single one with right-to-left characters is enough. A code
// that is not in the catalog has only its tag.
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
  // An explicit request, like the catalog's own fallback below, is returned without checking that
  // such a locale exists.
  if (requested) return *requested;
  if (catalog.fallback_locale) return *catalog.fallback_locale;
  if (catalog.locales.contains("en")) return "en";
  // The first locale in the map's order, so "de" is chosen over "fr".
  if (!catalog.locales.empty()) return catalog.locales.begin()->first;
  return "en";
}

// Asks the disk directly, not through FileReads, so the query is not recorded. With the
// error_code, a missing or unreadable path gives false instead of throwing.
bool is_directory_path(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace kav
