// The authoring schema document. Every construct value is a constant of the compiler: the
// events, actions and easings are read from the tables the checks and readers use, the clip,
// track, joint and constraint limits from the format catalog the compile enforces, and the
// other constants are written here once. Only "registry_hash" is computed: the CRC-32 of the
// widgets object's compact text, so a client can tell whether the registry changed since it
// asked.

#include "compiler/authoring/authoring.h"

#include <optional>
#include <span>

#include <nlohmann/json.hpp>

#include "compiler/reports/reports.h"
#include "compiler/scene/context/action_table.h"
#include "compiler/scene/timeline/timeline_model.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/kavc_version.h"
#include "compiler/support/text.h"
#include "compiler/widget/widget.h"
#include "format/ksb.h"

namespace kav {
namespace {

using json = nlohmann::json;

// Starting from array() matters for an empty span: the result is then [] and not null.
json name_list(std::span<const std::string_view> names) {
  json list = json::array();
  for (std::string_view name : names) list.push_back(name);
  return list;
}

/// The offered actions of one family, or of every family, in table order.
json offered_actions(std::optional<ActionFamily> family) {
  // With no family given, the test below short-circuits and the empty optional is never
  // dereferenced. An action that is not offered is left out whichever family is asked for.
  json list = json::array();
  for (const ActionName& action : kActionNames)
    if (action.offered && (!family || action.family == *family)) list.push_back(action.name);
  return list;
}

// Table order is kept, and entries that are not offered stay out of the document although the
// table holds them.
json offered_events() {
  json list = json::array();
  for (const EventName& event : kEventNames)
    if (event.offered) list.push_back(event.name);
  return list;
}

// In this and the other builders, a braced list becomes an object only when every element is
// itself a two-element list starting with a string; any other list becomes an array. One stray or
// lost pair of braces therefore changes the shape of the document without a compile error.
json style_construct() {
  return json{{"reference_key", "style"}, {"merge", "defaults"}, {"allows_nested", false}};
}

// The doubled braces around "theme" make the reference the object {"theme":"<name>"}. With single
// braces it would be the array ["theme","<name>"], and clients would see a different form.
json theme_construct() {
  return json{{"value_type", "color"},
              {"reference", {{"theme", "<name>"}}},
              {"dynamic", true},
              {"color_fields",
               {"bg_color", "fg_color", "border_color", "outline_color", "shadow_color", "pressed_color",
                "bg_gradient", "knob_color", "tint_color", "hour_color", "minute_color", "second_color",
                "tick_color"}},
              {"dynamic_gradient", false}};
}

// The nesting depth of 8 is a literal, unlike the timeline and rig limits, which are read from the
// format catalog. The schema test expects the same 8, so a change has to be made in both places.
json component_construct() {
  return json{{"definition_keys", {"params", "objects", "label", "description", "category"}},
              {"param_keys", {"name", "label", "description", "type", "options", "default"}},
              {"param_types", {"string", "number", "integer", "boolean", "color", "image", "font", "enum"}},
              {"param_default_makes_optional", true},
              {"instance_key", "use"},
              {"root_overrides",
               {"x", "y", "w", "h", "parent", "parent_name", "name", "hidden", "dynamic", "grow", "margin",
                "margin_top", "margin_right", "margin_bottom", "margin_left"}},
              {"allows_nested_instances", true},
              {"max_nesting_depth", 8},
              {"requires_nonempty_objects", true}};
}

// The two names in "member_fields" stay an array, because the elements are plain strings and not
// pairs. "dynamic_expression" holds a path into this same document, starting at its "widgets"
// member; the reader fills in <type> and <field>.
json template_construct() {
  return json{{"root_key", "template"},
              {"max_instances_key", "max_instances"},
              {"member_fields", {"dynamic_color", "dynamic_image"}},
              {"forbidden_member_features", {"bind", "bind_target", "events", "dynamic_theme", "canvas"}},
              {"hidden", "static_pruning"},
              {"dynamic_expression", "widgets.<type>.fields.<field>.dynamic_expression.template"}};
}

// The three action lists built by offered_actions agree with each other: the animated and timeline
// ones are the Navigation and Timeline parts of "actions". The needs_target, needs_arg and
// needs_param lists are copied whole from their own tables, with no check that an action is
// offered. The unavailable action becomes an object keyed by its name,
// {"back":{"alternatives":[...],"reason":"..."}}, so a client can look it up directly.
json interaction_construct() {
  const UnavailableAction& back = kUnavailableBackAction;
  return json{
      {"events", offered_events()},
      {"actions", offered_actions(std::nullopt)},
      {"unavailable_actions",
       {{std::string(back.name),
         {{"reason", back.reason}, {"alternatives", name_list(back.alternatives)}}}}},
      {"top_level_source_key", "src_name"},
      {"needs_target", name_list(kActionsNeedingTarget)},
      {"needs_arg", name_list(kActionsNeedingArg)},
      {"needs_param", name_list(kActionsNeedingParam)},
      {"animated",
       {{"key", "animated"}, {"default", true}, {"actions", offered_actions(ActionFamily::Navigation)}}},
      {"needs_timeline", offered_actions(ActionFamily::Timeline)}};
}

// Only the two limits and the interpolation names follow their sources by themselves. The key
// lists and the supports_ flags are written out here, so a new clip, track or keyframe key shows
// up in the schema only once it is added by hand.
json timeline_construct() {
  return json{{"root_key", "timelines"},
              {"clip_keys",
               {"duration_ms", "auto_play", "loop", "alternate", "additive", "blend_ms", "loop_delay_ms", "tracks"}},
              {"track_keys", {"target", "property", "interpolation", "bezier", "spring", "value", "keyframes"}},
              {"keyframe_keys", {"time_ms", "value", "interpolation", "bezier"}},
              {"interpolations", name_list(kInterpolationNames)},
              {"supports_zero_duration_pose", true},
              {"supports_blend_ms", true},
              {"supports_spring", true},
              {"supports_additive", true},
              {"supports_loop_delay", true},
              {"max_clips", ksb::timeline_limit::clips},
              {"max_tracks_per_clip", ksb::timeline_limit::tracks_per_clip}};
}

// Lists of two numbers such as [2,3] or [-100,100] remain arrays, since their elements are not
// pairs. The order inside each list is kept in the output, and the schema test compares the whole
// object as text, so even reordering the presets fails it.
json raster_warp_construct() {
  return json{{"widget", "image"},
              {"field", "warp_grid"},
              {"forms", {"point_list", "points_object", "preset_object"}},
              {"grid_sizes", {2, 3}},
              {"presets", {"turn_x", "turn_y", "bend_x", "breathe"}},
              {"strength", {-100, 100}},
              {"turn_x_tilt", {-32, 32}},
              {"signed_morph", {-100, 100}}};
}

// Two angle units appear side by side. Rig angles are in degrees with a precision of 0.1, while
// the component rotation is in tenths of a degree, so 45 degrees is 45 in the one and 450 in the
// other. The joint and constraint limits come from the format catalog.
json rig_construct() {
  return json{{"root_key", "rigs"},
              {"joint_keys", {"name", "parent", "target", "offset", "pivot", "rotation", "spring", "x", "y"}},
              {"ik_chain_keys",
               {"upper", "lower", "end", "bend", "blend_ms", "release_blend_ms", "smooth_freq_hz",
                "smooth_damping_ratio"}},
              {"constraint_kinds", {"couple", "aim", "look_at_x", "look_at_y"}},
              {"constraint_properties", {"rotation", "x", "y", "morph"}},
              {"max_joints", ksb::rig_limit::joints},
              {"max_constraints", ksb::rig_limit::constraints},
              {"angle_unit", "deg"},
              {"angle_precision_deg", 0.1},
              {"component_rotation_unit", "deci_deg"},
              {"couple_source", "committed_local_rotation"},
              {"derived_target_properties", {"x", "y", "rotation", "morph"}},
              {"supports_joint_spring", true},
              {"supports_parent_inertia", true},
              {"supports_2bone_ik", true},
              {"supports_stateful_ik_blend", true},
              {"supports_look_at", true},
              {"supports_auto_trim_native", true}};
}

}  // namespace

// Keyed by widget name, and the JSON object keeps its keys sorted, so reordering the registry
// changes neither the output nor the hash taken over it. Two specs with the same name would leave
// only the later one. Starting from object() gives {} and not null for an empty registry.
json schema_widget_list() {
  json widgets = json::object();
  for (const WidgetSpec& spec : widget_registry().widgets) widgets[std::string(spec.name)] = widget_schema_json(spec);
  return widgets;
}

// The widgets are built once and used twice, first as the input of the hash and then as a member
// of the result, so the hash always belongs to the very widgets sent with it.
json build_authoring_schema() {
  json widgets = schema_widget_list();
  // Has to run before the widgets are moved into the result below. substr(2) drops the two
  // characters that hex32_text puts before the digits, leaving "crc32:" and eight digits, 14
  // characters in all. The text must be the compact form, as another style would give another hash
  // for the same widgets.
  const std::string hash = "crc32:" + hex32_text(crc32(write_json(widgets, JsonStyle::Compact))).substr(2);
  json authoring = json{{"scene_keys", {"styles", "themes", "components", "actions", "swipe", "swipe_target",
                                        "timelines", "rigs"}},
                        {"style", style_construct()},
                        {"theme", theme_construct()},
                        {"component", component_construct()},
                        {"template", template_construct()},
                        {"interaction", interaction_construct()},
                        {"timeline", timeline_construct()},
                        {"raster_warp", raster_warp_construct()},
                        {"rig", rig_construct()}};
  // A change in the authoring part or in a version leaves "registry_hash" as it was, so a client
  // that caches the whole document has to compare the version members too. The two large trees are
  // moved in, and neither may be used after this.
  return json{{"protocol_version", kAuthoringSchemaProtocolVersion},
              {"schema_version", kAuthoringSchemaVersion},
              {"compiler_version", kKavcVersion},
              {"registry_hash", hash},
              {"capabilities", {"widget_registry", "authoring", "canvas_resource_views"}},
              {"widgets", std::move(widgets)},
              {"authoring", std::move(authoring)}};
}

}  // namespace kav
