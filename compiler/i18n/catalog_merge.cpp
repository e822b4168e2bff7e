// The catalog an extraction writes: the texts of the scenes' "$i18n:" references added under one
// locale, to a fresh catalog or to the catalog being updated in place. The merge target is read
// once, through the file gate: a file that does not exist is a fresh catalog; anything else
// that cannot be read, is not JSON, or is not a catalog stops the merge, named.

#include "compiler/i18n/i18n.h"

#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

using json = nlohmann::json;

/// The merge target's catalog as written, and the keys its locale holds, grouped ones flattened.
struct MergeTarget {
  json root = json::object();
  std::set<std::string> known_keys{};
};

std::expected<MergeTarget, CatalogMergeFailure> read_merge_target(const FileReads& reads,
                                                                  const std::filesystem::path& merge,
                                                                  const std::string& locale) {
  Result<std::string> text = fs_read_to_string(reads, merge, FileKind::Document);
  if (!text && text.error().kind == ErrorKind::NotFound) return MergeTarget{};
  if (!text)
    return std::unexpected(CatalogMergeFailure{"cannot read merge target " + display_path(merge), {text.error().message}});
  JsonResult<json> root = parse_json(*text);
  if (!root)
    return std::unexpected(CatalogMergeFailure{"invalid JSON in " + display_path(merge), {root.error().message()}});
  if (!root->is_object()) return std::unexpected(CatalogMergeFailure{display_path(merge) + " root must be a JSON object"});
  // The target must be a catalog the build can load.
  auto catalog = parse_i18n_catalog_file(merge, *text);
  if (!catalog) return std::unexpected(CatalogMergeFailure{std::move(catalog.error().error.message)});
  MergeTarget target{std::move(*root)};
  if (const auto it = catalog->locales.find(locale); it != catalog->locales.end())
    for (const auto& [key, translation] : it->second.entries) target.known_keys.insert(key);
  return target;
}

}  // namespace

std::expected<ExtractedCatalog, CatalogMergeFailure> merge_extracted_references(
    const FileReads& reads, const std::optional<std::filesystem::path>& merge, const std::string& locale,
    std::span<const I18nReference> references) {
  MergeTarget target;
  if (merge) {
    auto read = read_merge_target(reads, *merge, locale);
    if (!read) return std::unexpected(std::move(read.error()));
    target = std::move(*read);
  }
  json& bucket = target.root[locale];
  if (bucket.is_null()) bucket = json::object();
  if (!bucket.is_object()) return std::unexpected(CatalogMergeFailure{"locale '" + locale + "' entry must be a JSON object"});
  ExtractedCatalog extracted;
  for (const I18nReference& reference : references) {
    if (bucket.contains(reference.key) || target.known_keys.contains(reference.key)) continue;
    bucket[reference.key] = reference.text;
    ++extracted.new_keys;
  }
  extracted.text = write_json(target.root, JsonStyle::Pretty) + "\n";
  return extracted;
}

}  // namespace kav
