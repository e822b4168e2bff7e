#pragma once
// The facts of the application's build that the doctor report carries; private to
// compiler/authoring. What cannot be read becomes a status or a null, never a failure.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/filesystem/read_bounds.h"

namespace kav {

/// Largest build description, configuration or CMake cache the facts read.
inline constexpr std::uint64_t kBuildFileByteLimit = file_bound(FileKind::BuildFile);

[[nodiscard]] nlohmann::json tekopts_parse_value(std::string_view text);
[[nodiscard]] std::optional<std::pair<std::string, std::string>> parse_tekopts_line(std::string_view line);
[[nodiscard]] std::optional<std::pair<std::string, nlohmann::json>> parse_cmake_cache_line(std::string_view line);
[[nodiscard]] bool cmake_cache_key_kept(std::string_view key);
[[nodiscard]] bool is_runtime_component_dir(std::string_view path);
[[nodiscard]] std::optional<std::string> runtime_component_path_of_pair(const nlohmann::json& name,
                                                                        const nlohmann::json& path);
/// The facts of the build description found from the project root or the build option.
[[nodiscard]] nlohmann::json agent_build_system_facts(const std::optional<std::filesystem::path>& project,
                                                      const std::optional<std::filesystem::path>& build);
/// The JSON files of the project's scene folder ("scenes", else the root), in path order.
[[nodiscard]] std::vector<std::string> project_scene_files(const std::optional<std::filesystem::path>& project);

/// Whether a file or folder that the build description at `description` names may be read:
/// it must lie inside the project root given, the folder holding the description, or the
/// project the description claims when the description lies inside that project.
[[nodiscard]] bool build_description_may_name(const std::filesystem::path& description,
                                              const std::optional<std::filesystem::path>& project,
                                              const std::filesystem::path& named);

}  // namespace kav
