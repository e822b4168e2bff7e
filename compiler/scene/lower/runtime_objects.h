#pragma once
// Which objects exist at run time. Before anything is emitted, every object is marked as
// statically hidden (dropped with its subtree) or kept, and as inside a template or not. A
// hidden object stays when something can reach it at run time: a visibility bind, a bound
// container, a name, events, a callback, another object's show, hide, toggle or goto, or the
// named object whose visibility it follows (`__kav_shown_with`).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {

class NameReach;

/// The objects that actions of other objects show, hide, toggle or go to (a goto to a layer
/// also reaches the layers beside it).
[[nodiscard]] std::set<std::uint64_t> collect_action_target_objects(std::span<const nlohmann::json> objects);

struct ObjectFlags {
  std::vector<bool> hidden;       ///< dropped: hidden itself, or below a hidden object
  std::vector<bool> in_template;  ///< the object or an ancestor has `template`
};

/// Both flags of every object, parents before children (so a parent cycle is visited once).
[[nodiscard]] ObjectFlags mark_runtime_objects(std::span<const nlohmann::json> objects,
                                               const std::set<std::uint64_t>& action_targets);

/// Whether the runtime can reach object `index` (see the header comment).
[[nodiscard]] bool runtime_addressable(const nlohmann::json& object, std::uint64_t index,
                                       const std::set<std::uint64_t>& action_targets);

/// The number of parent links above the object, at most the object count.
[[nodiscard]] std::uint64_t object_depth(std::span<const nlohmann::json> objects, std::uint64_t index);

/// The stable order of `object_indices` by the depth of each object: shallowest first, or
/// deepest first when asked. Each depth is computed once; an index past the objects counts
/// as depth 0. Every depth ordering of lowering goes through it.
[[nodiscard]] std::vector<std::size_t> object_depth_order(std::span<const nlohmann::json> objects,
                                                          std::span<const std::uint64_t> object_indices,
                                                          bool deepest_first);
/// Sorts object indices by ascending depth (parents before children); stable, so objects of
/// equal depth keep their order.
void sort_by_object_depth(std::span<const nlohmann::json> objects, std::vector<std::uint64_t>& indices);

/// The children of every object (through `parent`), each list in ascending index.
[[nodiscard]] std::vector<std::vector<std::uint64_t>> object_children(std::span<const nlohmann::json> objects);
/// The children of every object as showing and hiding reach them: through `parent`, and an
/// object marked `__kav_shown_with` a name (a tab view's background) below the first object
/// of that name, whose visibility it follows though it is not its child. Each list in
/// ascending index.
[[nodiscard]] std::vector<std::vector<std::uint64_t>> visibility_children(std::span<const nlohmann::json> objects);
/// Marks `root` and everything below it; each object once, so a parent cycle ends the walk.
void mark_object_subtree(const std::vector<std::vector<std::uint64_t>>& children, std::uint64_t root,
                         std::vector<bool>& marked);

/// What page resolution needs of a page flow: its name and its page count.
struct PageFlowDescription {
  std::string name;
  std::uint16_t page_count = 0;
};

/// One resolved page: its position in the flow and the child object that forms it.
using PageFlowPage = std::pair<std::uint16_t, std::uint64_t>;

/// The pages of page flow `flow`: its `pages` names (or "<name>_tab<k>" without them), each
/// resolved to the one direct child of that name not used by an earlier page. Appends
/// "KAVC-RS-PAGE-FLOW-PAGES" for a `pages` list of the wrong length and for each listed
/// name that does not resolve; a generated name that does not resolve is skipped quietly. A
/// listed name that names nothing the author wrote is offered the names that are (`reach`;
/// none offers none).
[[nodiscard]] std::vector<PageFlowPage> page_flow_pages(std::span<const nlohmann::json> objects, std::uint64_t flow,
                                                        const PageFlowDescription& description,
                                                        std::vector<Diagnostic>& diagnostics,
                                                        const std::optional<std::filesystem::path>& file,
                                                        const NameReach* reach = nullptr);

}  // namespace kav
