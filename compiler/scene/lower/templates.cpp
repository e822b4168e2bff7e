// The template stage: subtrees the runtime instantiates many times (list rows, grid cells,
// message bubbles) are lowered once into template-local commands. Template lowering is not
// part of this build yet; every template root is reported, so a scene that uses one fails
// instead of losing its rows.

#include <nlohmann/json.hpp>

#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/support/json_access.h"

namespace kav {

void run_template_stage(LoweringState& state) {
  for (std::uint64_t i = 0; i < state.objects.size(); ++i) {
    const nlohmann::json* name = json_member(state.objects[i], "template");
    if (name != nullptr && name->is_string() && !state.hidden[i])
      feature_unavailable_diagnostic("row templates", object_json_path(i, "template"), i, state.diagnostics,
                                     state.in.path);
  }
}

}  // namespace kav
