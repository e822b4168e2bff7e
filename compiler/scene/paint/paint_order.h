#pragma once
// The final back-to-front order of a draw list. Lowering emits commands object by object in
// array order; here they are sorted stably into the object order the front end settled,
// with every deferred command (a disabled overlay, for instance) moved behind everything
// its object's subtree paints. The command owners, the object command ranges and every
// command position the scene context stores follow the move.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/draw_item.h"
#include "compiler/scene/lower/helpers.h"

namespace kav {

struct SceneContext;

/// None when the order did not change, else old position -> new position for every command.
using PaintOrderMap = std::optional<std::vector<std::uint64_t>>;

/// Reorders the commands from `start` on. `object_order` lists object indices back to front
/// (an empty order, or one that is exactly 0..n-1, changes nothing); `after_children` holds
/// positions that paint after their object's subtree. Fails only when the context's
/// renumbering does ("KAVC-RS-VIS-GROUPS", or an internal error).
[[nodiscard]] std::expected<PaintOrderMap, Diagnostic> assign_paint_order(
    std::span<const nlohmann::json> objects, std::span<const std::uint64_t> object_order, std::uint64_t start,
    const std::set<std::uint64_t>& after_children, std::vector<DrawItem>& items,
    std::vector<std::uint64_t>& command_objects, std::vector<ObjectCommandRange>& ranges, SceneContext& context);

/// For every object, the largest order position among the object and everything whose
/// `parent` chain reaches it; objects the order does not list have position 0.
[[nodiscard]] std::vector<std::uint64_t> subtree_order_ends(std::span<const nlohmann::json> objects,
                                                            std::span<const std::uint64_t> positions);

}  // namespace kav
