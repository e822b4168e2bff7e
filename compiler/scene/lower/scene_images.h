#pragma once
// What image lowering needs to turn a scene's image sources into registered images: the
// image compilers (with the animation import, when the build has one) and the folder that
// authored image paths must stay inside. A compile hands one record in with its services;
// tests hand in their own.

#include <filesystem>
#include <optional>

#include "compiler/scene/context/image_rules.h"

namespace kav {

class SharedResults;

struct SceneImageServices {
  ImageRuleServices rules;
  /// Image paths that normalise outside this folder are refused; none checks nothing on disk
  /// (a workspace always checks against its own project).
  std::optional<std::filesystem::path> project_root;
  /// Pictures rendered once for every scene of a project compile (its registry's spinners
  /// and effect icons stand in front of each scene); none renders them for each scene.
  SharedResults* shared = nullptr;
};

/// The folder a scene's authored image paths must stay inside: the services' project folder,
/// or the scene's own folder when the scene file lies outside that project (a scene compiled
/// from elsewhere is its own project).
[[nodiscard]] std::optional<std::filesystem::path> scene_image_project_root(
    const SceneImageServices& services, const std::optional<std::filesystem::path>& scene_file);

}  // namespace kav
