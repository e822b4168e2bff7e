/*
 * Chooses the folder that serves as a scene's project root: the configured root, or the scene's
 * own folder when it lies outside.
 */
#include "compiler/scene/lower/scene_images.h"

namespace kav {

std::optional<std::filesystem::path> scene_image_project_root(const SceneImageServices& services,
                                                              const std::optional<std::filesystem::path>& scene_file) {
  std::optional<std::filesystem::path> root = services.project_root;
  if (!root || !scene_file) return root;
  const auto normal = [](const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
  };
  std::filesystem::path folder = normal(scene_file->parent_path().empty() ? "." : scene_file->parent_path());
  const std::filesystem::path relative = folder.lexically_relative(normal(*root));
  // Compared as text after normalising: with root /a/p, a scene in /a/q gives ../q and keeps its
  // own folder, while /a/p/s gives s.
  if (relative.empty() || *relative.begin() == "..") return folder;
  return root;
}

}  // namespace kav
