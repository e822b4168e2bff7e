#include "cli/scene_repair.h"

#include <cstdio>
#include <string>

#include "compiler/tools/tools.h"

namespace kav::cli {

std::expected<std::vector<Diagnostic>, CommandError> run_fix_passes(std::span<const std::filesystem::path> scenes,
                                                                    const FixCheckStep& check) {
  // The tools' failure and the command's carry the same message and causes.
  const SceneFixCheck tool_check = [&]() -> ToolResult<std::vector<Diagnostic>> {
    auto found = check();
    if (!found) return std::unexpected(ToolError{std::move(found.error().message), std::move(found.error().causes)});
    return std::move(*found);
  };
  const SceneFixReport print = [](std::string_view scene, std::string_view description) {
    const std::string line = "kavc: fixed " + std::string(scene) + ": " + std::string(description) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  };
  auto fixed = run_scene_fix_passes(scenes, tool_check, print);
  if (!fixed) return std::unexpected(CommandError{std::move(fixed.error().message), std::move(fixed.error().causes)});
  return std::move(*fixed);
}

}  // namespace kav::cli
