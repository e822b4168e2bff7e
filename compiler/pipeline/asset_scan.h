#pragma once
// The files a scene depends on besides its own source: images, fonts, animations and
// videos named by its objects, resolved from the scene file that names them, and the ffmpeg
// tools when a referenced file is a video. The dependency file, the authoring dependency
// query and the daemon's project summary read it. The scan runs the front end first, so
// it lives at the top with the scene compile. It never fails: unreadable or malformed
// input only yields fewer references.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/filesystem/filesystem.h"

namespace kav {

class RigTargetScan;
struct ComponentFolder;

using AssetReferenceList = std::vector<std::string>;
using AssetReferenceSet = std::set<std::string>;

/// The object walk: members of scene objects that name files, resolved from `scene_path`
/// (the file that names them; none: the current folder) as every scene picture is.
void scene_object_asset_references(const FileReads& reads, const nlohmann::json& value,
                                   const std::optional<std::filesystem::path>& scene_path,
                                   AssetReferenceList& references);
/// The key walk: icon and image members anywhere, joined onto the scene's folder but not
/// canonicalised.
void walk_json_asset_references(const nlohmann::json& value, const std::optional<std::filesystem::path>& scene_path,
                                AssetReferenceSet& references);
/// Both walks over the same value, merged into the set.
void scene_asset_references(const FileReads& reads, const nlohmann::json& value,
                            const std::optional<std::filesystem::path>& scene_path, AssetReferenceSet& references);
/// Adds every reference of the list to the set except unexpanded "$" parameter references.
void collect_asset_path_set(AssetReferenceList references, AssetReferenceSet& set);

/// The references of one scene text, in walk order (unsorted, repeats kept), then the ffmpeg
/// tools when one of them is a video. The `components` folder, when given, is merged in first;
/// the front end expands the scene with `rigs`, the one service it needs.
[[nodiscard]] AssetReferenceList list_scene_asset_references(const FileReads& reads,
    std::string_view text, const std::optional<std::filesystem::path>& scene_path,
    const ComponentFolder* components, const RigTargetScan& rigs);
/// The same for a scene file read through the workspace; an unreadable file gives none.
[[nodiscard]] AssetReferenceList scene_file_asset_references(const FileReads& reads,
    const std::filesystem::path& scene_path, const ComponentFolder* components, const RigTargetScan& rigs);

}  // namespace kav
