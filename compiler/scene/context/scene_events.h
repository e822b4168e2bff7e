#pragma once
// Events and actions of scene objects: the scene's callback numbering, the
// registration of each object's `events` and `callback` as action records,
// and the resolution of action targets once every object is lowered.
// Included through scene_context.h.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/context/object_rules.h"
#include "compiler/support/result.h"

namespace kav {

struct SceneContext;
struct Rect16;

/// Identifiers 0, 1, 2, ... for the scene's distinct callback names, in name order; at most
/// 65536 of them, as identifiers are 16-bit.
[[nodiscard]] std::vector<std::pair<std::string, std::uint16_t>> number_callback_names(
    const std::set<std::string, std::less<>>& names);
/// Numbers every callback name of the scene from 0 in byte order (number_callback_names).
void context_collect_callbacks(SceneContext& context, std::span<const nlohmann::json> objects);

/// Turns the object's `events` (or its `callback`) into action records and one
/// behaviour target over them. Problems go to `diagnostics` with `file`; only a
/// full action table or an impossible state fails the call.
[[nodiscard]] Result<void> register_object_events(
    SceneContext& context, std::span<const nlohmann::json> objects, const nlohmann::json& object,
    std::uint64_t object_index, Rect16 hit_box, const ObjectBindRules& rules,
    std::vector<Diagnostic>& diagnostics, const std::optional<std::filesystem::path>& file);

/// Completes bind ids and link slots of the action table, checks bind types and
/// navigation containers. A navigation action without an origin is an internal error.
[[nodiscard]] Result<void> resolve_action_targets(
    SceneContext& context, std::vector<Diagnostic>& diagnostics,
    const std::optional<std::filesystem::path>& file);

/// Whether navigation action `action` moves a container of widget type `type` (a page flow
/// for set_page, a stack view for stack_push and stack_pop, a drawer for drawer_open and
/// drawer_close): the one container a navigation's target may be.
[[nodiscard]] bool navigation_moves(const SceneContext& context, std::uint8_t action, std::string_view type);

/// Each text `name` of the objects with the index of the first JSON object that carries it
/// (names compare byte for byte), made once so that no look-up walks the objects.
[[nodiscard]] std::map<std::string, std::uint64_t, std::less<>> index_first_object_names(
    std::span<const nlohmann::json> objects);
/// Keeps the scene's object names (index_first_object_names) for the actions that name their
/// target; lowering calls it once, before any object's events are registered.
void context_index_object_names(SceneContext& context, std::span<const nlohmann::json> objects);
/// The bind of kind `kind` ("text", "color", "value", "opacity", "visible") that an object offers.
[[nodiscard]] std::optional<std::string> action_target_bind_name(const nlohmann::json& object,
                                                                 std::uint64_t index,
                                                                 std::string_view kind,
                                                                 const ObjectBindRules& rules);
/// The bind that drives an object's visibility, when it has one.
[[nodiscard]] std::optional<std::string> object_visible_bind_name(const nlohmann::json& object,
                                                                  const ObjectBindRules& rules);
/// The object's `parent` as a signed index; none unless it is an integer.
[[nodiscard]] std::optional<std::int64_t> object_parent_index(const nlohmann::json& object);
/// False only for an idle pulse effect (playing false, value 0).
[[nodiscard]] bool play_glow_target_invalid(const nlohmann::json& object);

}  // namespace kav
