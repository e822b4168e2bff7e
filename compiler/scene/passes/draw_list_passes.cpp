// Scene lowering reaches the passes and the bake through its DrawListPasses interface;
// this is the real one. Neither ever fails a compile: a list past the pass limit is kept as
// it is, and a bake that cannot be done is not done.

#include "compiler/scene/passes/draw_list_passes.h"

#include "compiler/scene/passes/command_passes.h"
#include "compiler/scene/passes/static_bake.h"

namespace kav {

namespace {

class SceneDrawListPasses final : public DrawListPasses {
 public:
  std::expected<PassRun, Diagnostic> run_command_passes(std::vector<OptCommand>& records,
                                                        const PassOptions& options) const override {
    CommandPassResult result = ::kav::run_command_passes(records, options);
    return PassRun{std::move(result.index_map), !result.outcome.has_value(), result.counts};
  }
  std::expected<std::optional<std::string>, Diagnostic> bake_static_scene(StaticBakeInput& input) const override {
    return ::kav::bake_static_scene(input);
  }
};

}  // namespace

const DrawListPasses& scene_draw_list_passes() {
  static const SceneDrawListPasses passes;
  return passes;
}

}  // namespace kav
