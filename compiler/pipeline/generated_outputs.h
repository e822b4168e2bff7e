#pragma once
// The generated files of a compile, planned from the compiled scenes: each
// scene's C headers, the application API header and the dependency list.
// The headers' file stem is the scene's screen identifier, the one stem that
// names its member, its headers and the include lines of the API header
// (a screen "a  b" gives "a_b" everywhere).

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/codegen/scene_headers.h"
#include "compiler/codegen/scene_manifest.h"

namespace kav {

struct CompiledScene;
struct Localization;
struct TargetProfile;

/// What the four headers of `scene` are made of.
[[nodiscard]] SceneHeaderInput scene_header_input(const CompiledScene& scene);

/// What the build manifest of `scene` tells from the compiled scene and the profile: the
/// head, the tables, the templates, the ids, the optimisation notes, the warnings and the
/// scene's resource members (fonts with their packs, the image member with its size). The
/// caller adds the outputs, the image entries and the two resource report objects, which
/// the reports build.
[[nodiscard]] SceneManifest scene_manifest_input(const CompiledScene& scene, const TargetProfile& profile,
                                                 std::string source, std::string_view compiler_version);

/// The four headers of one scene in `directory`.
[[nodiscard]] Result<std::vector<GeneratedFile>> plan_compiled_scene_headers(const CompiledScene& scene,
                                                                             const std::filesystem::path& directory);

/// Every scene's headers in "{gen_dir}/scene{index}" and, with `api_header`, the API header
/// of `api`, whose dynamic image slot count is the project's requirement (merged_requirements).
/// Headers the project's name check already planned, one set per scene, are placed, not
/// planned again.
[[nodiscard]] Result<std::vector<GeneratedFile>> plan_compiled_project_headers(
    std::span<const CompiledScene> scenes, const std::filesystem::path& gen_dir,
    const std::optional<std::filesystem::path>& api_header, BundleApiHeaderInput api,
    std::vector<PlannedSceneHeaders> checked = {});

/// The inputs a project build depends on: the localisation catalogs as listed, the profile
/// file, every scene file, with `recorded` every file the record of `reads` holds (what the
/// build read: its pictures, fonts, clips and components), and, with a components directory,
/// that directory and its ".json" entries (a new one changes what a scene may use); canonical
/// where they resolve (a profile or scene file that does not resolve is named as given).
[[nodiscard]] Result<std::vector<std::string>> project_dependency_paths(const FileReads& reads,
    std::span<const std::filesystem::path> scenes, const std::optional<std::filesystem::path>& components_dir,
    const std::optional<std::filesystem::path>& profile_file, std::span<const std::filesystem::path> catalogs = {},
    bool recorded = false);

/// The files a compile of `scenes` reads besides those its dependency record holds: the scenes
/// as named, then the catalogs of `localization`, the profile file and the components
/// directory's scenes as project_dependency_paths lists them. A command's outputs are checked
/// against these and the record; a folder that cannot be listed adds nothing.
[[nodiscard]] std::vector<std::filesystem::path> compile_input_paths(const FileReads& reads,
    std::span<const std::filesystem::path> scenes, const std::optional<std::filesystem::path>& components_dir,
    const std::optional<std::filesystem::path>& profile_file, const Localization* localization);

}  // namespace kav
