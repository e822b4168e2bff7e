/*
 * Collects what still needs a generated bind, tests each registered name against those sets, and
 * then removes the names that nothing holds on to. The number inside a generated name is compared
 * with positions in the objects span, so the caller must pass the same list, in the same order,
 * that the names were numbered from.
 */
#include "compiler/scene/context/scene_context.h"

#include <nlohmann/json.hpp>

#include "compiler/scene/context/context_internal.h"
#include "compiler/support/json_access.h"

// Drops the binds lowering generated for objects ("__obj<N>_...",
// "__track<N>") that nothing can address: no object name, no action and no
// list-like widget reporting its value. Their slots stay as anonymous state.

namespace kav {

namespace {

constexpr std::string_view kObjectPrefix = "__obj";
constexpr std::string_view kTrackPrefix = "__track";

// The decimal object number right after the prefix; none without digits or past 64 bits.
std::optional<std::uint64_t> object_number(std::string_view rest) {
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (char ch : rest) {
    if (ch < '0' || ch > '9') break;
    const auto digit = static_cast<std::uint64_t>(ch - '0');
    // Tested before multiplying, so value cannot wrap. At 1844674407370955161 a next digit of 5
    // gives the limit 1844674407370955161 and passes; a 6 lowers the limit by one and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

bool is_list_like(const nlohmann::json& object) {
  const std::string* type = json_field_str_ptr(object, "type");
  if (type == nullptr) return false;
  const std::string_view text = *type;
  return text == "list" || text == "grid" || text == "wheel" || text == "message_list";
}

}  // namespace

PruneSets collect_prune_sets(const SceneContext& context, std::span<const nlohmann::json> objects) {
  PruneSets sets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const nlohmann::json& object = objects[i];
    if (!object.is_object()) continue;
    // Any string counts as a name, even an empty one; a value of another type does not.
    if (json_field_str_ptr(object, "name") != nullptr) sets.named_or_targeted.insert(i);
    if (is_list_like(object))
      sets.reported_values.insert(context_detail::object_bind_name(i, "value"));
  }
  for (const BehaviorTarget& target : context.behavior_targets)
    sets.named_or_targeted.insert(target.object);
  for (const Behavior& behavior : context.behaviors)
    if (behavior.bind_name) sets.action_binds.insert(*behavior.bind_name);
  return sets;
}

bool match_synthetic_object_name(const PruneSets& sets, std::string_view name) {
  std::optional<std::uint64_t> number;
  if (name.starts_with(kTrackPrefix))
    number = object_number(name.substr(kTrackPrefix.size()));
  else if (name.starts_with(kObjectPrefix))
    number = object_number(name.substr(kObjectPrefix.size()));
  else
    return false;
  // A prefix without a usable number, as in __object_count, does not mark a generated name, so the
  // bind is kept.
  if (!number) return false;
  if (sets.named_or_targeted.contains(*number)) return false;
  if (sets.action_binds.contains(name)) return false;
  if (sets.reported_values.contains(name)) return false;
  return true;
}

std::vector<std::string> collect_obj_track_keys(const std::map<std::string, std::uint16_t, std::less<>>& bind_ids,
                                                const PruneSets& sets) {
  std::vector<std::string> pruned;
  for (const auto& [name, id] : bind_ids)
    if (match_synthetic_object_name(sets, name)) pruned.push_back(name);
  return pruned;
}

void context_prune_unused_binds(SceneContext& context, std::span<const nlohmann::json> objects) {
  // The names are copied out first, because erasing from bind_ids while iterating over it would
  // invalidate the iterator in use.
  const std::vector<std::string> pruned = collect_obj_track_keys(context.bind_ids, collect_prune_sets(context, objects));
  for (const std::string& name : pruned) {
    if (auto it = context.bind_ids.find(name); it != context.bind_ids.end()) {
      // Copied before the erase, which destroys the entry it is read from.
      const std::uint16_t id = it->second;
      context.bind_ids.erase(it);
      context.interned_bind_ids.erase(id);
      // Several records can carry the same bind id, so all of them go.
      std::erase_if(context.binds, [id](const BindRecord& bind) { return bind.bind_id == id; });
    }
    // Only the lookup by name goes. context.slots is not shortened, so the numbers of later slots
    // still hold.
    if (auto it = context.bind_slots.find(name); it != context.bind_slots.end())
      context.bind_slots.erase(it);
  }
}

}  // namespace kav
