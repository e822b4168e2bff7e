#pragma once
// What image lowering needs to turn a scene's image sources into registered images: the
// image compilers (with the animation import, when the build has one). A compile hands one
// record in with its services; tests hand in their own. The store that the scenes of a
// project compile share (`rules.images.shared`) also holds the pictures rendered once for
// every scene (its registry's spinners and effect icons stand in front of each scene).

#include "compiler/scene/context/image_rules.h"

namespace kav {

struct SceneImageServices {
  ImageRuleServices rules;
};

}  // namespace kav
