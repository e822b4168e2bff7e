#pragma once
// The draw-list optimiser and the static bake behind scene lowering's DrawListPasses
// interface, as the pipeline hands them to lowering.

#include "compiler/scene/lower/lower.h"

namespace kav {

/// The passes and the bake of this area; stateless, shared by every compile.
[[nodiscard]] const DrawListPasses& scene_draw_list_passes();

}  // namespace kav
