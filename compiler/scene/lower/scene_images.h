#pragma once
// What image lowering needs to turn a scene's image sources into registered images: the
// image compilers (with the animation import, when the build has one). A compile hands one
// record in with its services; tests hand in their own.

#include "compiler/scene/context/image_rules.h"

namespace kav {

class SharedResults;

struct SceneImageServices {
  ImageRuleServices rules;
  /// Pictures rendered once for every scene of a project compile (its registry's spinners
  /// and effect icons stand in front of each scene); none renders them for each scene.
  SharedResults* shared = nullptr;
};

}  // namespace kav
