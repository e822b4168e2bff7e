#pragma once
// The runtime-addressable objects of a lowered scene: every object an application can reach
// at run time (by its name, or as "__hit_<N>" when only a hit entry, a navigation action or
// a list reaches it) with the properties whose binds lowering created, each with its bind
// id, state slot, codec and range. This one list feeds the component table (and through it
// the headers and the component member), the timelines and the rigs.

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/scene/addressable.h"

namespace kav {

struct SceneContext;

/// One record per addressable object, in object order. Reads the context after finishing
/// (final bind ids and slots); a property whose bind lowering did not create, or pruned, is
/// left out. Objects inside templates are private: their properties exist per instance. An
/// object is listed when it has a `name` member outside a template, when it has a property,
/// or when it is in `configured` (it carries a list, navigation, drop-down or moving-group
/// configuration of its own).
[[nodiscard]] std::vector<AddressableObject> lowered_addressable_objects(std::span<const nlohmann::json> objects,
                                                                         const std::vector<bool>& in_template,
                                                                         const SceneContext& context,
                                                                         const std::set<std::uint64_t>& configured);

}  // namespace kav
