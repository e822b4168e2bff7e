// The addressable objects of a lowered scene, the one list that the component table (and
// through it the headers and the component member), timelines and rigs read. The bind names
// are rebuilt exactly as lowering made them (the user's `bind` steered by `bind_target`, the
// front end's reserved bind keys, and the generated "__obj<N>_<property>" names) and looked
// up in the context; nothing here creates a bind. The property rules run in their fixed
// order: bounded dynamic declarations (A), a tab view's selection (B), widget properties
// (C), the value (D), selections, playback and checked states (E), text, colour and resource
// binds (F), image transforms (G), visibility and the enabled state (H).

#include "compiler/scene/lower/addressable_objects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/bind_targets.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/scene/rig/rig_targets.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {

namespace {

using nlohmann::json;

// Limits are held in 64 bits because one min/max pair serves signed and unsigned properties alike;
// 4294967295 would not fit a signed 32-bit field.
constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

bool type_in(std::string_view type, std::initializer_list<std::string_view> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// A missing member and one that is not an array both count as 0, so callers that want a last index
// must clamp after subtracting one.
std::uint64_t array_size(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  return value != nullptr && value->is_array() ? value->size() : 0;
}

/// An integer member: an unsigned value beyond the signed range reads as 0.
std::optional<std::int64_t> member_int(const json* value) {
  if (value == nullptr) return std::nullopt;
  // The unsigned test has to come first: nlohmann's is_number_integer is also true for unsigned
  // values, and reading 2^63 as signed would give a negative bound instead of 0. A floating-point
  // number matches neither test and gives nullopt.
  if (value->is_number_unsigned()) {
    const auto v = value->get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0 : static_cast<std::int64_t>(v);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

/// A scale factor in 16.16, rounded half away from zero, saturated; NaN is 0.
std::int64_t scale_16_16(const json& object, std::string_view key, std::int64_t fallback) {
  const json* value = json_member(object, key);
  if (value == nullptr || !value->is_number()) return fallback;
  // 65536 stands for a factor of 1, so 0.5 becomes 32768 and 4.0 becomes 262144.
  const double scaled = std::round(value->get<double>() * 65536.0);
  // NaN must be caught before the range tests, since it compares false with both limits and would
  // reach the cast. Casting NaN or an out-of-range double to an integer is undefined; the limits
  // are plus and minus 2^63, so infinities saturate too.
  if (std::isnan(scaled)) return 0;
  if (scaled >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (scaled <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(scaled);
}

/// The property list of one object under construction.
class PropertyList {
 public:
  PropertyList(const SceneContext& context, std::vector<AddressableProperty>& out) : context_(context), out_(out) {}

  // An empty result means the context holds no such bind. push relies on this to leave a property
  // out, which lets the rules offer names without first checking that lowering made them.
  [[nodiscard]] std::optional<std::uint16_t> slot_of(std::string_view bind) const {
    const auto slot = context_.bind_slots.find(bind);
    return slot == context_.bind_slots.end() ? std::nullopt : std::optional(slot->second);
  }
  // 0xFFFF marks a bind without an id. push records that marker as it is, so a caller that needs a
  // real id must test for it, as dynamic_rules does.
  [[nodiscard]] std::uint16_t id_of(std::string_view bind) const {
    const auto id = context_.bind_ids.find(bind);
    return id == context_.bind_ids.end() ? 0xFFFF : id->second;
  }

  /// Records the property when its bind exists; unless `always`, the same name on the same
  /// bind once.
  void push(std::string_view name, std::string_view bind, std::string_view codec, std::string_view type,
            std::string_view storage, std::int64_t min, std::int64_t max, bool always = false) {
    const std::optional<std::uint16_t> slot = slot_of(bind);
    if (!slot) return;
    const std::uint16_t id = id_of(bind);
    // Only name and bind id are compared, not codec or range, so the first entry stands and a
    // later offer with other bounds is dropped. Two names on one bind are both kept, and so is one
    // name on two binds with different ids.
    if (!always && std::any_of(out_.begin(), out_.end(), [&](const AddressableProperty& p) {
          return p.name == name && p.bind_id == id;
        }))
      return;
    out_.push_back(AddressableProperty{std::string(name), std::nullopt, std::string(codec), std::string(type),
                                       std::string(storage), min, max, *slot, id});
  }

  [[nodiscard]] bool has(std::string_view name) const {
    return std::any_of(out_.begin(), out_.end(), [&](const AddressableProperty& p) { return p.name == name; });
  }
  // Removes every entry of that name, whichever rule added it and whichever bind it uses.
  void drop(std::string_view name) {
    std::erase_if(out_, [&](const AddressableProperty& p) { return p.name == name; });
  }

 private:
  const SceneContext& context_;
  // Refers to the record's own vector, so each push is visible in the record at once and the list
  // must not be used after the record has been moved away.
  std::vector<AddressableProperty>& out_;
};

/// The binds an object's properties are driven by, as widget lowering named them.
struct ObjectBinds {
  // An unset member means nothing drives that state, and the matching push is skipped. The value
  // name has no such state: it is filled in for widgets without a value too, where the rules
  // ignore it or find no bind.
  std::optional<std::string> text, color, resource, visible;
  std::string value;
};

ObjectBinds object_binds(const json& object, std::string_view type, std::uint64_t index) {
  const std::string* b = json_field_str_ptr(object, "bind");
  const std::string* t = json_field_str_ptr(object, "bind_target");
  const bool value_widget = widget_type_has_value(type);
  ObjectBinds binds;
  if (b != nullptr) {
    // The state the bind drives: the one its "bind_target" names, else the widget's own.
    const std::optional<std::string_view> target =
        t != nullptr ? std::optional<std::string_view>(*t) : implicit_bind_target(object, type);
    // Comparing an empty optional with a literal is false, so a bind without a target sets none of
    // the four. The same goes for a target such as "value", which is dealt with below.
    if (target == "text") binds.text = *b;
    if (target == "color") binds.color = *b;
    if (target == "resource") binds.resource = *b;
    if (target == "visible") binds.visible = *b;
  }
  // The reserved keys are read after the user's bind and replace it. With bind "__obj6_text" and
  // __kav_dyn_bind_text "title", the text property looks up "title".
  if (const std::string* o = json_field_str_ptr(object, "__kav_dyn_bind_text")) binds.text = *o;
  if (const std::string* o = json_field_str_ptr(object, "__kav_dyn_bind_color")) binds.color = *o;
  if (const std::string* o = json_field_str_ptr(object, "__kav_dyn_bind_resource")) binds.resource = *o;
  if (const std::string* o = json_field_str_ptr(object, "__kav_dyn_bind_visible")) binds.visible = *o;

  binds.value = "__obj" + std::to_string(index) + "_value";
  // Only an explicit bind_target counts as steering away; an implicit target does not stop the
  // bind from naming the value.
  const bool steered_away = t != nullptr && type_in(*t, {"text", "color", "visible", "resource"});
  if (value_widget && !steered_away && b != nullptr) {
    // For object 0, bind "level" makes the value name "level", while a bind starting with "__"
    // keeps "__obj0_value". An empty bind clears the name instead of falling back to the generated
    // one.
    if (b->empty())
      binds.value.clear();
    else if (!b->starts_with("__"))
      binds.value = *b;
  }
  return binds;
}

/// Rule A; returns the bind id of a "value" made from a dynamic x or y position, if any.
std::optional<std::uint16_t> dynamic_rules(const json& object, std::string_view type, const std::string& obj,
                                           PropertyList& props) {
  const json* dynamic = json_member(object, "__kav_dynamic");
  if (dynamic == nullptr || !dynamic->is_object() || dynamic->empty()) return std::nullopt;
  std::optional<std::string> position_bind;
  for (const auto& [key, declaration] : dynamic->items()) {
    // The prefix already ends in an underscore: key "w" of object 3 gives "__obj3_w".
    const std::string bind = obj + key;
    // Both a slot and a real id are required here, because the id of a position bind is handed
    // back to the caller.
    if (!props.slot_of(bind) || props.id_of(bind) == 0xFFFF) continue;
    const std::int64_t min = member_int(json_member(declaration, "min")).value_or(0);
    const std::int64_t max = member_int(json_member(declaration, "max")).value_or(0);
    // A "property" member changes the published name only; the bind is still looked up under the
    // declaration's key.
    const std::string* renamed = declaration.is_object() ? json_field_str_ptr(declaration, "property") : nullptr;
    const bool direct = key == "x" || key == "y" || (key == "image_opacity" && type == "image");
    props.push(renamed ? *renamed : key, bind, direct ? "direct" : "range_0_100", "i32", "i32", min, max, true);
    // nlohmann's default object iterates in key order, so x is met before y and wins when both are
    // bound. If x has no bind, y is taken.
    if ((key == "x" || key == "y") && !position_bind) position_bind = bind;
  }
  const json* dynamic_list = json_member(object, "dynamic");
  // A value widget with a non-empty "dynamic" array gets no value from its position. Nor does an
  // object whose declarations already produced a "value", by key or by renaming.
  const bool dynamic_value_widget =
      widget_type_has_value(type) && dynamic_list && dynamic_list->is_array() && !dynamic_list->empty();
  if (!position_bind || props.has("value") || dynamic_value_widget) return std::nullopt;
  // The new "value" shares the position's bind and slot but takes the whole i32 range and not the
  // declared bounds, which stay on the x or y entry.
  props.push("value", *position_bind, "direct", "i32", "i32", kI32Min, kI32Max, true);
  return props.id_of(*position_bind);
}

/// Rule C: image opacity, clock and needle angles, effect properties, carousel and flip card.
void widget_rules(const json& object, std::string_view type, std::uint64_t index, const std::string& obj,
                  const ObjectBinds& binds, PropertyList& props) {
  if (type == "image") {
    // A declared opacity is left to rule A. Offering it again could list it twice if the
    // declaration renamed it, since push compares names and would not see the match.
    const std::optional<DynamicDefault> declared = dynamic_default_value(object, "image_opacity");
    if (!declared) props.push("image_opacity", obj + "image_opacity", "direct", "i32", "i32", 0, 255);
  }
  if (type == "clock") {
    // Generated hand names carry the object prefix, as in "__obj4_minute_angle"; otherwise the
    // bare "minute_angle" is looked up. The published name is the bare one in both cases, and a
    // hand without a bind is left out.
    const bool generated = !clock_hands_named_by_bind(object);
    for (std::string_view hand : {"hour_angle", "minute_angle", "second_angle"})
      props.push(hand, generated ? obj + std::string(hand) : std::string(hand), "direct", "i32", "i32", 0, 359);
  }
  if (type == "needle") props.push("angle", needle_angle_bind_name(object, index), "direct", "i32", "i32", 0, 359);
  if (type_in(type, {"effect", "carousel", "flip_card", "charging_orb"})) {
    struct EffectProperty {
      std::string_view name, type;
      std::int64_t min, max;
    };
    const auto sets = static_cast<std::int64_t>(array_size(object, "image_sets"));
    // All four types are offered the whole table, and push keeps the rows whose binds exist. The
    // row's type doubles as its storage, so fg_color is stored as "color" and the others as "u32".
    const EffectProperty effect[] = {{"strength", "u32", 0, 100},       {"softness", "u32", 0, 100},
                                     {"ripple", "u32", 0, 100},         {"particles", "u32", 0, 6},
                                     {"depth", "u32", 0, 100},          {"spacing", "u32", 0, 100},
                                     {"period_ms", "u32", 100, 60000},  {"opacity", "u32", 0, 255},
                                     {"fg_color", "color", 0, kU32Max}, {"image_set", "u32", 0, sets}};
    for (const EffectProperty& p : effect)
      props.push(p.name, obj + std::string(p.name), "direct", p.type, p.type, p.min, p.max);
  }
  // The size is made signed before the subtraction, so that no icons gives -1, clamped to 0, and
  // not a huge unsigned number. Five icons give a last index of 4.
  const std::int64_t icons_last = std::max<std::int64_t>(0, static_cast<std::int64_t>(array_size(object, "icons")) - 1);
  // Shares its bind with the "value" entry of rule D. Both stay in the list because their names
  // differ.
  if (type == "carousel") props.push("selected", binds.value, "direct", "u32", "u32", 0, icons_last);
  if (type == "flip_card") props.push("flipped", binds.value, "bool_0_1", "bool", "i32", 0, 1);
}

/// Rule D: the value of a value widget.
void value_rule(const json& object, std::string_view type, const ObjectBinds& binds, PropertyList& props) {
  if (!widget_type_has_value(type)) return;
  if (type_in(type, {"arc", "slider", "progress"})) {
    // Bounds come from the widget's own min and max properties, so a slider with min 0 and max 200
    // is listed as 0 to 200.
    props.push("value", binds.value, "range_0_100", "i32", "i32", widget_prop_int(object, type, "min"),
               widget_prop_int(object, type, "max"));
  } else if (type_in(type, {"radio", "checkbox", "flip_card"})) {
    props.push("value", binds.value, "direct", "i32", "i32", 0, 1);
  } else if (type_in(type, {"toggle", "effect", "charging_orb"})) {
    props.push("value", binds.value, "direct", "i32", "i32", 0, 100);
  } else if (type == "carousel") {
    props.push("value", binds.value, "direct", "i32", "i32", 0,
               std::max<std::int64_t>(0, static_cast<std::int64_t>(array_size(object, "icons")) - 1));
  } else {
    // Value widgets with no case above get the full signed range. A drop-down that has a value
    // also lands here, and rule E then replaces that entry.
    props.push("value", binds.value, "direct", "i32", "i32", kI32Min, kI32Max);
  }
}

/// Rule E: selections, playback and checked states.
void state_rules(const json& object, std::string_view type, std::uint64_t index, const std::string& obj,
                 const ObjectBinds& binds, PropertyList& props) {
  if (type_in(type, {"list", "wheel", "message_list"}))
    props.push("selected", binds.value, "direct", "u32", "u32", 0, kU32Max);
  if (type == "dropdown") {
    // Three items give a range of 0 to 2; an empty or missing list gives 0 to 0.
    const std::int64_t last = std::max<std::int64_t>(0, static_cast<std::int64_t>(array_size(object, "items")) - 1);
    props.push("selected", binds.value, "direct", "u32", "u32", 0, last);
    // Must run after value_rule, or the full-range "value" would be added later and stay beside
    // "selected". A "value" that rule A made from a position goes as well.
    props.drop("value");
  }
  if (type_in(type, {"effect", "charging_orb"})) {
    props.push("phase", obj + "phase", "direct", "u32", "u32", 0, 65535);
    props.push("playing", obj + "playing", "bool_0_1", "bool", "i32", 0, 1);
  }
  // A second name for the "playing" bind: writing either one changes the same state.
  if (type == "charging_orb") props.push("charging", obj + "playing", "bool_0_1", "bool", "i32", 0, 1);
  if (type_in(type, {"radio", "checkbox"})) props.push("checked", binds.value, "bool_0_1", "bool", "i32", 0, 1);
  // Uses the bind of the toggle's 0 to 100 value, hence a different codec from radio and checkbox,
  // whose value runs from 0 to 1. The published range is 0 to 1 for all three.
  if (type == "toggle") props.push("checked", binds.value, "bool_0_100", "bool", "i32", 0, 1);
  if (type == "button" && json_member(object, "selected_image"))
    props.push("checked", obj + "checked", "bool_0_1", "bool", "i32", 0, 1);
  if (type == "toggle") {
    // The track colour's bind has its own naming scheme, "__track4" for object 4, without the
    // object prefix. It is published under two names that reach the same bind.
    const std::string track = "__track" + std::to_string(index);
    props.push("color", track, "direct", "color", "color", 0, kU32Max);
    props.push("track_color", track, "direct", "color", "color", 0, kU32Max);
  }
}

/// Whether an image turns at run time through its own rotation property: a `rotation`, or a
/// rotation precision or filter asked for, unless a bounded dynamic rotation (rule A) has it.
bool image_rotates(const json& object) {
  const json* dynamic = json_member(object, "__kav_dynamic");
  // Rule A lists the declared bounds for this rotation; answering true would offer a second,
  // -32768 to 32767 entry, which a renamed declaration would not filter out.
  if (dynamic != nullptr && dynamic->is_object() && dynamic->contains("rotation")) return false;
  // Presence alone counts, so a rotation of 0 still makes the image turnable.
  return json_member(object, "rotation") != nullptr || rotation_uses_deci_degrees(object) ||
         rotation_filter_is_bilinear(object) || rotation_filter_is_edge_aa(object);
}

/// Rule G: an image's morph, tint, scale and rotation.
void image_rules(const json& object, const std::string& obj, PropertyList& props) {
  if (json_member(object, "warp_grid")) props.push("morph", obj + "morph", "direct", "i32", "i32", -100, 100);
  if (json_member(object, "tint")) props.push("tint", obj + "tint", "direct", "color", "color", 0, kU32Max);
  bool scalable = json_field_is_true(object, "scalable");
  // A scale of exactly 1 does not make an image scalable; the tolerance is the double epsilon, so
  // 1.5 does.
  if (const json* s = json_member(object, "scale");
      s && s->is_number() && std::fabs(s->get<double>() - 1.0) > 2.220446049250313e-16)
    scalable = true;
  // Without explicit limits the range is 32768 to 262144, that is 0.5 to 4 times; a min_scale of
  // 0.25 gives 16384.
  if (scalable)
    props.push("scale", obj + "scale", "direct", "u32", "u32", scale_16_16(object, "min_scale", 32768),
               scale_16_16(object, "max_scale", 262144));
  if (image_rotates(object)) props.push("rotation", obj + "rotation", "direct", "i32", "i32", -32768, 32767);
}

}  // namespace

std::vector<AddressableObject> lowered_addressable_objects(std::span<const json> objects,
                                                           const std::vector<bool>& in_template,
                                                           const SceneContext& context,
                                                           const std::set<std::uint64_t>& configured) {
  // Objects without a name reach the runtime as "__hit_<N>" when a hit entry, a navigation
  // action or a list names them.
  std::set<std::uint64_t> unnamed_reached;
  for (const BehaviorTarget& target : context.behavior_targets) unnamed_reached.insert(target.object);
  for (const NavTargetRef& target : context.pending_nav_targets) unnamed_reached.insert(target.object);
  for (const ListRecord& list : context.lists) unnamed_reached.insert(list.object);

  std::vector<AddressableObject> out;
  // The index counts skipped entries too, because the generated names, in_template and the
  // configured set all refer to positions in the full list.
  for (std::uint64_t i = 0; i < objects.size(); ++i) {
    const json& object = objects[i];
    if (!object.is_object()) continue;
    const std::string* name = json_field_str_ptr(object, "name");
    if (name == nullptr && !unnamed_reached.contains(i)) continue;
    // A template list shorter than the object list is accepted; objects past its end count as
    // outside templates.
    const bool templated = i < in_template.size() && in_template[i];
    const std::string type = object_type(object);
    const std::string obj = "__obj" + std::to_string(i) + "_";
    const ObjectBinds binds = object_binds(object, type, i);

    AddressableObject record{name ? *name : "__hit_" + std::to_string(i), type, templated, {}, i, std::nullopt};
    PropertyList props(context, record.properties);
    // Rule A goes first so that declared bounds win: a later offer of the same name on the same
    // bind is dropped by push.
    record.position_value_bind = dynamic_rules(object, type, obj, props);
    if (type == "page_flow" && json_field_is_true(object, "__kav_tabview")) {
      // A missing page count, or one beyond the signed range, is read as one page, giving 0 to 0.
      // Four pages give 0 to 3.
      std::int64_t pages = 1;
      if (const json* count = json_member(object, "page_count"); count && count->is_number_integer())
        pages = count->is_number_unsigned() && count->get<std::uint64_t>() > 9223372036854775807ull
                    ? 1
                    : count->get<std::int64_t>();
      props.push("__kav_tab_selection", obj + "tab_selection", "direct", "u32", "u32", 0, pages - 1);
    }
    widget_rules(object, type, i, obj, binds, props);
    value_rule(object, type, binds, props);
    state_rules(object, type, i, obj, binds, props);
    if (binds.text) props.push("text", *binds.text, "direct", "text", "text", 0, kU32Max);
    if (binds.color) props.push("color", *binds.color, "direct", "color", "color", 0, kU32Max);
    if (binds.resource) props.push("resource", *binds.resource, "direct", "resource", "resource", 0, kU32Max);
    if (type == "image") image_rules(object, obj, props);
    if (binds.visible) props.push("visible", *binds.visible, "direct", "bool", "visible", 0, 1);
    // The generated bind is offered even when another one drives visibility. If both names are the
    // same the entry appears once; if they are different binds with ids of their own, both are
    // listed.
    props.push("visible", obj + "visible", "direct", "bool", "visible", 0, 1);
    props.push("enabled", obj + "enabled", "bool_0_100", "bool", "i32", 0, 1);

    // Being named is not enough inside a template, and being reached is not enough without a name:
    // such objects need a property or a configuration, otherwise the record is discarded.
    const bool kept = (json_member(object, "name") != nullptr && !templated) || !record.properties.empty() ||
                      configured.contains(i);
    if (kept) out.push_back(std::move(record));
  }
  return out;
}

}  // namespace kav
