#pragma once
// Helpers shared by the context's units; not part of its public header.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "compiler/scene/context/scene_context.h"

namespace kav::context_detail {

/// At most 65535 slots (0xFFFF is "no slot"); ids up to 65534 for binds
/// (0xFFFF is "no bind"); group ids 0..65535; action links (position + 1) up to 65535.
inline constexpr std::size_t kMaxSlots = 0xFFFF;
inline constexpr std::size_t kMaxBindNames = 0xFFFE;
inline constexpr std::size_t kMaxEffects = 0x10000;
inline constexpr std::size_t kMaxActions = 0xFFFF;

[[nodiscard]] Result<void> check_slot_room(const SceneContext& context);
[[nodiscard]] Result<void> check_effect_room(const SceneContext& context, std::size_t more);
[[nodiscard]] Result<void> check_action_room(const SceneContext& context, std::size_t more);

/// The name's bind id, entering it with (number of names + 1) when new.
[[nodiscard]] Result<std::uint16_t> take_bind_id(SceneContext& context, std::string_view name);
/// The name's bind id, or 0xFFFF.
[[nodiscard]] std::uint16_t find_bind_id(const SceneContext& context, std::string_view name);
/// Enters `name` (as take_bind_id does), points it at `slot` and adds its BindRecord with
/// no targets. Returns the bind id.
[[nodiscard]] Result<std::uint16_t> add_named_bind(SceneContext& context, std::string_view name,
                                                   std::uint16_t slot, std::uint8_t bind_type);
/// Appends the targets to the target pool.
void append_pool_targets(SceneContext& context, std::span<const std::uint32_t> targets);
/// The last behaviour target of `object` whose run of behaviours ends at position `end`, so
/// that behaviours added from there on can join it; none when there is no such target. Only
/// the object's own targets are looked at when the target counts are in step.
[[nodiscard]] std::optional<std::size_t> open_behavior_target(SceneContext& context, std::uint64_t object,
                                                              std::size_t end);
/// Appends a behaviour target and counts it for its object.
void push_behavior_target(SceneContext& context, const BehaviorTarget& target);
/// A slot as a bind makes it: the value, no resource or text, visible.
[[nodiscard]] StateSlot bind_slot(std::uint8_t kind, std::int32_t value);
/// "__obj<N>_<suffix>".
[[nodiscard]] std::string object_bind_name(std::uint64_t object, std::string_view suffix);

}  // namespace kav::context_detail
