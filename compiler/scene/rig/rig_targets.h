#pragma once
// Rig targets: a scene object that a rig joint drives must be movable at run time. Before
// dynamic declarations are normalised, each target's "x" and "y" become bounded declarations
// wide enough for any motion, and a target image gets a "rotation" to turn.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace kav {

/// Rewrites the objects named by the "target" of any joint of `rigs` (the scene's "rigs"
/// object; null or another kind means none). `screen_w` and `screen_h` are the scene's size.
/// Reads leniently and reports nothing: rig lowering checks the rigs themselves.
void scan_rig_targets(nlohmann::json& objects, const nlohmann::json* rigs, std::int64_t screen_w,
                      std::int64_t screen_h);

}  // namespace kav
