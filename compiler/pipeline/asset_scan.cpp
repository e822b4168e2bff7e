// Scene asset-reference scan. The scene is first run through the front end (so component
// uses, composites and styles are expanded and their substituted file names seen), then
// walked for the members that name files. Definitions of components are not walked: their
// "$param" placeholders are not files.

#include "compiler/pipeline/asset_scan.h"

#include <algorithm>
#include <array>
#include <optional>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/frontend/frontend.h"
#include "compiler/frontend/frontend_services.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/project/scene_load.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "compiler/video/video_tools.h"

namespace kav {
namespace {

// Looked up on every object the walk reaches, whatever its type. The order here is the order in
// which one object's files are listed.
inline constexpr std::array<std::string_view, 8> kSingleFileMembers{
    "image", "pressed_image", "selected_image", "disabled_image",
    "font",  "font_charset_file", "morph_to", "alpha_mask"};

// Three of these names are in the object walk's list too. The key walk joins paths without
// resolving them, so one file can enter the set under two spellings.
inline constexpr std::array<std::string_view, 6> kKeyWalkMembers{
    "ok_icon", "shift_icon", "delete_icon", "pressed_image", "selected_image", "disabled_image"};

std::string reference_text(const std::filesystem::path& path) { return utf8_lossy(path.string()); }

void add_object_reference(const FileReads& reads, const nlohmann::json& value,
                          const std::optional<std::filesystem::path>& base, AssetReferenceList& references) {
  if (!value.is_string()) return;
  references.push_back(reference_text(resolve_path_from_base(reads, value.get<std::string>(), base)));
}

}  // namespace

// Depth first: an object lists its own files (icons, image sets, card sides, single members)
// before those of the objects nested in it. Callers that keep the list see this order, repeats
// included.
void scene_object_asset_references(const FileReads& reads, const nlohmann::json& value,
                                   const std::optional<std::filesystem::path>& base, AssetReferenceList& references) {
  if (value.is_array()) {
    for (const nlohmann::json& element : value) scene_object_asset_references(reads, element, base, references);
    return;
  }
  if (!value.is_object()) return;
  const nlohmann::json* type = json_member(value, "type");
  // A missing or non-string type becomes "", which matches neither typed branch below; the icons
  // and the single-file members are still read.
  const std::string type_name = type != nullptr && type->is_string() ? type->get<std::string>() : "";
  if (const nlohmann::json* icons = json_member(value, "icons"); icons != nullptr && icons->is_array())
    for (const nlohmann::json& icon : *icons) add_object_reference(reads, icon, base, references);
  // Image sets are arrays of arrays: [["a.png", "b.png"], "c.png"] gives a.png and b.png, while
  // the bare "c.png" is skipped.
  if (type_name == "carousel" || type_name == "flip_card") {
    if (const nlohmann::json* sets = json_member(value, "image_sets"); sets != nullptr && sets->is_array())
      for (const nlohmann::json& set : *sets)
        if (set.is_array())
          for (const nlohmann::json& image : set) add_object_reference(reads, image, base, references);
  }
  // Under any other type "front" and "back" are not taken for file names, though objects beneath
  // them are still walked.
  if (type_name == "flip_card") {
    for (std::string_view side : {"front", "back"})
      if (const nlohmann::json* file = json_member(value, side)) add_object_reference(reads, *file, base, references);
  }
  for (std::string_view key : kSingleFileMembers)
    if (const nlohmann::json* file = json_member(value, key)) add_object_reference(reads, *file, base, references);
  // Goes into every member, the ones read above included. A plain string reached this way adds
  // nothing, so no file is listed twice by it.
  for (const auto& [key, element] : value.items()) scene_object_asset_references(reads, element, base, references);
}

void walk_json_asset_references(const nlohmann::json& value, const std::optional<std::filesystem::path>& base,
                                AssetReferenceSet& references) {
  if (value.is_array()) {
    for (const nlohmann::json& element : value) walk_json_asset_references(element, base, references);
    return;
  }
  if (!value.is_object()) return;
  for (const auto& [key, element] : value.items()) {
    const bool named = std::find(kKeyWalkMembers.begin(), kKeyWalkMembers.end(), key) != kKeyWalkMembers.end();
    // The string test has to come first, as get_ref throws on any other type. The "$" is looked
    // for in the value as written, before the join puts a folder in front: "$icon" is skipped,
    // "icons/$icon" is kept.
    if (named && element.is_string() && !element.get_ref<const std::string&>().starts_with('$'))
      references.insert(reference_text(join_onto_base_folder(element.get<std::string>(), base)));
    walk_json_asset_references(element, base, references);
  }
}

// Takes the list by value so that its strings can be moved into the set, where equal references
// collapse into one.
void collect_asset_path_set(AssetReferenceList references, AssetReferenceSet& set) {
  for (std::string& reference : references) {
    // The references are already resolved, so a placeholder no longer stands at the front of the
    // text. Only the last component is tested: "/scenes/$icon" is dropped, "/scenes/$dir/a.png"
    // stays.
    const std::string last = std::filesystem::path(reference).filename().string();
    if (last.starts_with('$')) continue;
    set.insert(std::move(reference));
  }
}

// The object walk's references pass the "$" filter on their way into the set; the key walk filters
// its own as it goes.
void scene_asset_references(const FileReads& reads, const nlohmann::json& value,
                            const std::optional<std::filesystem::path>& base, AssetReferenceSet& references) {
  AssetReferenceList listed;
  scene_object_asset_references(reads, value, base, listed);
  collect_asset_path_set(std::move(listed), references);
  walk_json_asset_references(value, base, references);
}

AssetReferenceList list_scene_asset_references(const FileReads& reads, std::string_view text,
                                               const std::optional<std::filesystem::path>& scene_path,
                                               const ComponentFolder* components, const RigTargetScan& rigs) {
  // The text is read once; a scene whose components cannot be merged is scanned as written.
  std::optional<nlohmann::json> read;
  // The merge works from the text itself, so a success needs no parse of its own. A failed merge
  // is not reported: `read` stays empty and the plain parse below takes over.
  if (components != nullptr) {
    if (auto merged = merge_scene_components(text, scene_path, *components, nullptr)) {
      // Merged deeper than the reader takes, the scene has nothing to scan, as its text has not.
      if (!settle_as_read_back(merged->document)) return {};
      read = std::move(merged->document);
    }
  }
  if (!read) {
    auto parsed = parse_json(text);
    if (!parsed) return {};
    read = std::move(*parsed);
  }
  nlohmann::json document = std::move(*read);
  if (document.is_object()) {
    // The expansion's findings and its result are both ignored, and the walk takes the document as
    // the expansion leaves it.
    std::vector<Diagnostic> discarded;
    (void)expand_scene_document(document, discarded, FrontEndServices{rigs, nullptr});
    // Removed only after the expansion has seen the whole document. Left in, a definition's
    // "$param" image would be listed as a file, as this list does not go through the "$" filter of
    // collect_asset_path_set.
    document.erase("components");
  }
  AssetReferenceList references;
  scene_object_asset_references(reads, document, scene_path, references);
  // The ffmpeg tools that video import runs are dependencies too, once for the scene.
  const bool has_video = std::any_of(references.begin(), references.end(),
                                     [&](const std::string& reference) { return is_video_file(reads, reference); });
  // Appended once the search over the list has ended, since growing the vector could invalidate
  // the iterators it uses.
  if (has_video)
    for (const std::filesystem::path& tool : find_ffmpeg_tools(reads)) references.push_back(reference_text(tool));
  return references;
}

AssetReferenceList scene_file_asset_references(const FileReads& reads, const std::filesystem::path& scene_path,
                                               const ComponentFolder* components, const RigTargetScan& rigs) {
  auto text = fs_read_to_string(reads, scene_path);
  if (!text) return {};
  // The scene's own path is passed on as the base its references are resolved from.
  return list_scene_asset_references(reads, *text, scene_path, components, rigs);
}

}  // namespace kav
