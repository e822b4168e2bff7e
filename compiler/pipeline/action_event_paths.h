#pragma once
// The front end copies an action of the scene's root "actions" list into every event that
// uses it, so lowering reports a problem in the copy at the event
// ("$.objects[4].events[1].target"), although the author has to fix it in the action list.
// The remap moves such findings back to "$.actions[<a>]...", with their message; the build
// places them there.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {

/// (object index, event index) -> the index of the root action copied into that event.
using ActionEventMap = std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t>;

/// Rewrites, in place, every finding whose object and event index name a copied action:
/// its path and the quotes of the old prefix in its message move to the action, the object
/// index, property and range are dropped. Never fails.
void remap_action_event_paths(const ActionEventMap& action_events, std::vector<Diagnostic>& diagnostics);

}  // namespace kav
