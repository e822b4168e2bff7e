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

/// Each template of `scene` as the templates header and the build manifest both tell it: its
/// size and slots and, for a template a list, wheel, grid or message list recycles, that
/// list's viewport, row height (a grid's cell height), item count and row text slot.
[[nodiscard]] std::vector<TemplateHeaderInfo> scene_template_infos(const CompiledScene& scene);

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

/// The files a compile of `scenes` names, as named: the scenes, the components folder, the
/// localisation's catalog and the profile file. A command's outputs are checked against these
/// and, once the compile has run, against every file its record holds
/// (named_and_recorded_inputs): what a folder holds is judged by the folder.
[[nodiscard]] std::vector<std::filesystem::path> compile_input_paths(
    std::span<const std::filesystem::path> scenes, const std::optional<std::filesystem::path>& components_dir,
    const std::optional<std::filesystem::path>& profile_file, const Localization* localization);

/// What a project build depends on, as its dependency file lists it: the files it was named
/// (compile_input_paths) and every file the record of `reads` holds, which is what the build
/// read (its pictures, fonts, clips, component definitions and catalog files); each canonical
/// where it resolves, else as named.
[[nodiscard]] std::vector<std::string> project_dependency_paths(const FileReads& reads,
                                                              std::span<const std::filesystem::path> named);

}  // namespace kav
