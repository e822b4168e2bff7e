#pragma once
// What image lowering needs to turn a scene's image sources into registered images: the
// image compilers (with the animation import, when the build has one) and the folder that
// authored image paths must stay inside. A compile hands one record in with its services;
// tests hand in their own.

#include <filesystem>
#include <optional>

#include "compiler/scene/context/image_rules.h"

namespace kav {

struct SceneImageServices {
  ImageRuleServices rules;
  /// Image paths that normalise outside this folder are refused; none checks nothing on disk
  /// (a workspace always checks against its own project).
  std::optional<std::filesystem::path> project_root;
};

}  // namespace kav
