// The warning of a build that was given no localisation although its texts are "$i18n:" keys:
// without a catalog nothing resolves them, and the screens would show the keys as written
// while the build reports success. One warning per build says so, at the first such text.

#include "compiler/i18n/localization.h"

#include <nlohmann/json.hpp>

#include "compiler/i18n/i18n_codes.h"
#include "compiler/project/scene_load.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

using nlohmann::json;

/// Where a "$i18n:" text stands: its JSON path, as localisation names it, and the text.
struct I18nTextPlace {
  std::string path;
  std::string text;
};

/// The first "$i18n:" text below `value` (at `path`), members by name as localisation walks them.
std::optional<I18nTextPlace> first_i18n_text(const json& value, const std::string& path) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (parse_i18n_reference(text)) return I18nTextPlace{path, text};
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i)
      if (auto found = first_i18n_text(value[i], path + "[" + std::to_string(i) + "]")) return found;
  } else if (value.is_object()) {
    for (const auto& [name, member] : value.items())
      if (auto found = first_i18n_text(member, path + "." + name)) return found;
  }
  return std::nullopt;
}

std::optional<I18nTextPlace> first_i18n_text_of(std::string_view source) {
  // Most scenes name no key: those are not parsed here.
  if (source.find(kReferencePrefix) == std::string_view::npos && source.find("\\u") == std::string_view::npos)
    return std::nullopt;
  JsonResult<json> document = parse_json(source);
  if (!document) return std::nullopt;
  return first_i18n_text(*document, "$");
}

/// What the road the build came by takes for a catalog.
std::string_view catalog_advice(CatalogRoad road) {
  if (road == CatalogRoad::Options) return "pass --i18n <catalog> --locale <locale>";
  if (road == CatalogRoad::Context)
    return "give the compile context that pack writes with --i18n <catalog> --locale <locale>";
  return "build takes no catalog: pack or compile them with --i18n <catalog> --locale <locale>";
}

Diagnostic unlocalized_warning(const std::optional<std::filesystem::path>& file, const I18nTextPlace& place,
                               CatalogRoad road) {
  std::string message = "scenes hold \"$i18n:\" texts (";
  append_json_string(message, place.text);
  message += " first) but no catalog was given, so they show as written; ";
  message += catalog_advice(road);
  Diagnostic warning = diagnostic_at_path(make_diagnostic(kI18nNoCatalog, std::move(message)), place.path);
  if (file) warning.file = display_path(*file);
  warning.stage = FindingStage::Localization;
  return warning;
}

}  // namespace

std::optional<Diagnostic> unlocalized_texts_warning(std::span<const BuildSceneText> scenes,
                                                    const ComponentFolder* components, CatalogRoad road) {
  for (const BuildSceneText& scene : scenes)
    if (std::optional<I18nTextPlace> place = first_i18n_text_of(scene.text)) return unlocalized_warning(scene.path, *place, road);
  // A folder that cannot be loaded is the compile's to report.
  if (components == nullptr || !components->loaded()) return std::nullopt;
  for (const FolderComponent* file : components->by_name())
    if (std::optional<I18nTextPlace> place = first_i18n_text(file->definition, "$"))
      return unlocalized_warning(file->path, *place, road);
  return std::nullopt;
}

}  // namespace kav
