#pragma once
// What the agent files share; private to compiler/agent.

#include <filesystem>
#include <optional>

namespace kav::agent {

/// Whether a file or folder that the build description at `description` names may be read:
/// it must lie inside the project root given, the folder holding the description, or the
/// project the description claims when the description lies inside that project.
[[nodiscard]] bool build_description_may_name(const std::filesystem::path& description,
                                              const std::optional<std::filesystem::path>& project,
                                              const std::filesystem::path& named);

}  // namespace kav::agent
