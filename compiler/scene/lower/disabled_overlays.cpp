// Disabled overlays: an interactive control whose enabled owner can be switched off at run
// time is covered, while disabled, by a rectangle in the owner's disabled colour. The
// subtree ends that decide when an overlay is due are computed here; drawing the overlays
// is not part of this build yet, so a control that needs one is reported instead of being
// left uncovered.

#include <nlohmann/json.hpp>

#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {

namespace {

using nlohmann::json;

bool object_is_interactive(const LoweringState& state, const json& object, std::size_t hits_before) {
  return state.context.behavior_targets.size() > hits_before || json_member(object, "callback") ||
         json_member(object, "events") || object_type(object) == "button";
}

}  // namespace

std::vector<std::uint64_t> object_subtree_last_indices(std::span<const json> objects) {
  std::vector<std::uint64_t> ends(objects.size());
  for (std::uint64_t i = 0; i < objects.size(); ++i) ends[i] = i;
  for (std::uint64_t i = objects.size(); i-- > 0;)
    if (const std::optional<std::uint64_t> parent = object_parent(objects, i))
      ends[*parent] = std::max(ends[*parent], ends[i]);
  return ends;
}

void emit_due_disabled_overlays(LoweringState&, std::uint64_t) {}

void record_disabled_overlay(LoweringState& state, std::uint64_t index, std::size_t hits_before) {
  const json& control = state.objects[index];
  if (!object_is_interactive(state, control, hits_before)) return;
  const auto owner = context_enabled_ancestor(state.context, state.objects, index);
  if (!owner || !state.objects[owner->first].is_object()) return;
  const json& owner_object = state.objects[owner->first];
  if (widget_prop_int(owner_object, object_type(owner_object), "disabled_opacity") == 0) return;
  feature_unavailable_diagnostic("a disabled overlay", object_json_path(index), index, state.diagnostics,
                                 state.in.path);
}

}  // namespace kav
