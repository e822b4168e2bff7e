#pragma once
// The runtime-addressable view of a lowered scene that timelines and rigs read: every object
// the runtime can reach by name (or as "__hit_<N>" when only its hit entry reaches it) with
// the properties whose binds lowering created, each with its state slot, codec and range.

#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/scene/addressable.h"

namespace kav {

struct SceneContext;

/// One record per addressable object, in object order. Reads the context after finishing
/// (final bind slots); a property whose bind lowering did not create, or pruned, is left
/// out. Objects inside templates are private: their properties exist per instance.
[[nodiscard]] std::vector<AddressableObject> lowered_addressable_objects(std::span<const nlohmann::json> objects,
                                                                         const std::vector<bool>& in_template,
                                                                         const SceneContext& context);

}  // namespace kav
