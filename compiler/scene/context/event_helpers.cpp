/*
 * Numbers the scene's callbacks, maps object names to positions and works out which bind an action
 * on an object drives. The callback and name tables go into the context and must be filled before
 * events are lowered, because event lowering looks calls and named targets up there. The bind
 * functions only derive a name from an object's JSON and position, so the bind they name may not
 * have been made yet.
 */
#include "compiler/scene/context/scene_context.h"

#include <nlohmann/json.hpp>

#include "compiler/checks/bind_targets.h"
#include "compiler/scene/context/context_internal.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

// The callback numbering of a scene and the readings of scene objects that
// event lowering and action resolution share.

namespace kav {

namespace cd = context_detail;
using nlohmann::json;

void context_collect_callbacks(SceneContext& context, std::span<const json> objects) {
  std::set<std::string, std::less<>> names;
  for (const json& object : objects) {
    if (!object.is_object()) continue;
    const auto object_callback = json_field_non_empty_str(object, "callback");
    if (object_callback) names.insert(*object_callback);
    const json* events = json_member(object, "events");
    if (!events || !events->is_array()) continue;
    for (const json& entry : *events) {
      // An entry without an action becomes a call only when its object has a callback, and that
      // name is already in the set.
      if (!entry.is_object() || json_field_str(entry, "action") != std::optional<std::string>("call"))
        continue;
      // Same precedence as EntryLowering::action_link: object callback, entry callback, target
      // name. A name missed here would leave the call linked by its position instead of a callback
      // id.
      if (object_callback) {
        names.insert(*object_callback);
      } else if (auto callback = json_field_str(entry, "callback")) {
        if (!callback->empty()) names.insert(*callback);
      } else if (auto target_name = json_field_str(entry, "target_name")) {
        if (!target_name->empty()) names.insert(*target_name);
      }
    }
  }
  context.callback_ids.clear();
  for (auto& [name, id] : number_callback_names(names)) context.callback_ids.emplace(std::move(name), id);
}

// Ids follow the set's sorted order, not scene order: "beta" and "alpha" get 1 and 0, and adding a
// name shifts those after it.
std::vector<std::pair<std::string, std::uint16_t>> number_callback_names(const std::set<std::string, std::less<>>& names) {
  std::vector<std::pair<std::string, std::uint16_t>> out;
  std::uint16_t next = 0;
  for (const std::string& name : names) {
    // Stops after 65536 names, so the last id is 65535 and the wrapped counter is never handed
    // out.
    if (out.size() > 0xFFFF) break;
    out.emplace_back(name, next++);
  }
  return out;
}


std::map<std::string, std::uint64_t, std::less<>> index_first_object_names(std::span<const json> objects) {
  std::map<std::string, std::uint64_t, std::less<>> names;
  // emplace keeps the first entry, so a name shared by objects 2 and 5 maps to 2.
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (const std::string* name = json_field_str_ptr(objects[i], "name")) names.emplace(*name, i);
  return names;
}

void context_index_object_names(SceneContext& context, std::span<const json> objects) {
  context.object_names = index_first_object_names(objects);
}

std::optional<std::string> action_target_bind_name(const json& object, std::uint64_t index,
                                                   std::string_view kind,
                                                   const ObjectBindRules& rules) {
  if (auto dynamic = json_field_str(object, "__kav_dyn_bind_" + std::string(kind))) return dynamic;
  const auto bind = json_field_str(object, "bind");
  const json* bind_target = json_member(object, "bind_target");
  // Dereferences bind_target, so callers test it for null first.
  auto bind_target_is = [&](std::string_view want) {
    return bind_target->is_string() && bind_target->get_ref<const std::string&>() == want;
  };
  const std::string type = json_field_str(object, "type").value_or("");
  // Without a "bind_target" the bind drives what the widget's own rule says.
  const std::optional<std::string_view> implicit = implicit_bind_target(object, type);
  if (kind == "text" || kind == "color") {
    // An explicit "bind_target" overrides the implicit rule: with "color", a text action finds no
    // bind even on a type that binds text by default.
    if (bind_target ? !bind_target_is(kind) : implicit != kind) return std::nullopt;
    return bind;
  }
  if (kind == "value") {
    // A needle's value is its angle: value actions drive the bind its lowering gives it.
    const WidgetSpec* widget = widget_registry_entry(type);
    if (widget != nullptr && widget->implicit_bind == ImplicitBind::Angle) return needle_angle_bind_name(object, index);
    if (!rules.widget_type_has_value(type)) return std::nullopt;
    // Here "bind" drives another state, so the value gets a generated name, such as "__obj7_value"
    // for object 7.
    if (bind_target && !bind_target_is("value")) return cd::object_bind_name(index, "value");
    return bind ? bind : cd::object_bind_name(index, "value");
  }
  if (kind == "opacity") {
    if (rules.dynamic_default_value(object, "opacity")) return cd::object_bind_name(index, "opacity");
    return std::nullopt;
  }
  if (kind == "visible") {
    if (auto name = object_visible_bind_name(object, rules)) return name;
    return cd::object_bind_name(index, "visible");
  }
  return std::nullopt;
}

std::optional<std::string> object_visible_bind_name(const json& object,
                                                    const ObjectBindRules& rules) {
  if (auto dynamic = rules.dyn_bind_visible_target(object)) return dynamic;
  return rules.bind_property_target(object, json_field_str(object, "type").value_or(""));
}

// A local goto hides layers whose result equals the shown object's, so objects without a parent
// count as siblings.
std::optional<std::int64_t> object_parent_index(const json& object) {
  const json* parent = json_member(object, "parent");
  if (!parent) return std::nullopt;
  return json_int64_saturating(*parent);
}

// Valid only for a pulse effect with both keys written: "playing" as boolean false and "value" as
// 0. A missing key makes the target invalid.
bool play_glow_target_invalid(const json& object) {
  const json* playing = json_member(object, "playing");
  const json* value = json_member(object, "value");
  const bool idle_pulse = json_field_str(object, "type") == std::optional<std::string>("effect") &&
                          json_field_str(object, "effect") == std::optional<std::string>("pulse") &&
                          playing && playing->is_boolean() && !playing->get<bool>() && value &&
                          json_uint64(*value) == std::optional<std::uint64_t>(0);
  return !idle_pulse;
}

}  // namespace kav
