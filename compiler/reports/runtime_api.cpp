// The runtime API section of one compiled screen: for each named object the C
// functions generated for it, the operations a running device accepts on it
// and its runtime properties; then the screen's callbacks, binds, timelines
// and rigs with the functions and macros generated for them. The names here
// must be exactly those code generation emits, so that an agent can call them
// without reading the headers: they are the names code generation publishes
// (action_c_names, timeline_c_prefix, rig_c_prefix, object_c_prefix).
//
// The section is written straight into a JsonWriter: a screen of twenty
// thousand named objects would otherwise first become a value tree several
// times the size of its text. Every object is written with its keys in byte
// order, the order a value tree prints them in, so the bytes are those of the
// tree; the functions that return a value read the written text back.

#include <algorithm>
#include <cassert>
#include <cmath>

#include <nlohmann/json.hpp>

#include "compiler/reports/reports.h"
#include "compiler/scene/dynamic_region.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"

namespace kav {
namespace {

// Each writer that walks an object's properties applies this test, so a reserved property is
// missing from helpers, operations and property facts alike. A new walk over the properties needs
// it too.
bool is_reserved_property(const ApiProperty& property) { return property.name.starts_with("__kav_"); }

// The value kinds for which get_property and wait_property are offered. Kinds such as "text" and
// "resource" are not among them.
bool is_readable_kind(std::string_view kind) {
  return kind == "color" || kind == "bool" || kind == "i32" || kind == "u32";
}

// Used only to filter the runtime API section; scene_artifact_entry keeps these objects.
bool is_internal_object(const ApiObject& object) { return object.name.starts_with("__"); }

// The caller has already written the key, so a value must follow even when there is no text.
void write_optional_text(JsonWriter& writer, const std::optional<std::string>& text) {
  if (text)
    writer.value(*text);
  else
    writer.null();
}

/// A finite angle as a number; anything else as null.
void write_finite_or_null(JsonWriter& writer, double value) {
  // JSON has no spelling for infinity or NaN, so writing such a limit as a number could not give
  // valid text.
  if (std::isfinite(value))
    writer.value(value);
  else
    writer.null();
}

void write_operation(JsonWriter& writer, std::string_view method) {
  writer.begin_object().key("method").value(method).end_object();
}

/// An operation a device offers from a version of one of its capabilities on; `property`
/// names what it reads, when it reads one.
void write_operation_requiring(JsonWriter& writer, std::string_view method, std::string_view capability,
                               const std::string* property = nullptr) {
  // The keys are in byte order ("method" before "min_version"), and "property" sorts last, which
  // is why it can be appended conditionally.
  writer.begin_object().key("capability").value(capability).key("method").value(method).key("min_version").value(1);
  if (property != nullptr) writer.key("property").value(*property);
  writer.end_object();
}

/// An image whose "resource" property is a bind of the scene may be drawn by the application.
bool has_bound_resource(const ApiObject& object, const std::map<std::uint16_t, std::string>& binds) {
  // The answer decides both the "canvas" block and the canvas helper names. The property must
  // carry an id that the scene's bind map contains; having a "resource" property is not enough.
  if (object.type != "image") return false;
  return std::any_of(object.properties.begin(), object.properties.end(), [&](const ApiProperty& property) {
    return property.name == "resource" && binds.contains(property.bind_id);
  });
}

// A constant block, the same for every object that gets one. Its keys, nested ones included, are
// put in byte order by hand, so a new key must go in at its sorted place.
void write_canvas_block(JsonWriter& writer) {
  writer.begin_object();
  writer.key("admission").value("runtime");
  writer.key("async_success").value("queue_admission_only");
  writer.key("callback_context").begin_object();
  writer.key("mub_qiv").value("render_task");
  writer.key("native_sim_bridge").value("poll_caller");
  writer.key("portable_core").value("caller");
  writer.end_object();
  writer.key("direct_draw_requires").value("native_opaque_unscaled_target");
  writer.key("native_formats").begin_array().value("rgb565").value("rgb888").end_array();
  writer.key("producer_requires").value("single_owner_per_bind");
  writer.key("resource_view_requires").value("exclusive");
  writer.key("state_updates_during_draw").value(false);
  writer.key("wrappers_do_not_imply_admission").value(true);
  writer.end_object();
}

// Lists the C function names of one object: the info getter, the property accessors in directory
// order, then the canvas and reflow groups if they apply. This is an array, so the order written
// here is the order a reader sees.
void write_object_helpers(JsonWriter& writer, const std::string& prefix, const ApiObject& object, bool canvas) {
  writer.begin_array();
  writer.value(prefix + "_get_info");
  for (const ApiProperty& property : object.properties) {
    if (is_reserved_property(property)) continue;
    const AccessorNames names = runtime_property_setter_suffix(prefix, property, object.is_private);
    if (names.getter) writer.value(*names.getter);
    if (names.setter) writer.value(*names.setter);
    // A colour property adds a third name. For prefix "main_box" and a writable property whose C
    // identifier is "fill", the list gets main_box_get_fill, main_box_set_fill and
    // main_box_set_fill_rgb888.
    if (property.value_kind == "color") writer.value(prefix + "_set_" + to_c_identifier(property.name) + "_rgb888");
  }
  if (canvas) {
    // These entries have no leading underscore because "_canvas_" supplies it; the reflow entries
    // below carry their own and are joined straight to the prefix.
    for (const char* function : {"set_draw_cb", "set_draw_cb_ex", "check", "submit_frame", "try_submit_frame",
                                 "invalidate", "invalidate_dirty", "push", "try_push", "push_dirty",
                                 "try_push_dirty", "stop"})
      writer.value(prefix + "_canvas_" + function);
  }
  if (object.reflow) {
    for (const char* function : {"_reflow_layout", "_reflow_ex", "_reflow", "_scroll_max", "_scroll_reflow",
                                 "_scroll_to", "_scroll_on_pointer", "_scroll_attach"})
      writer.value(prefix + function);
  }
  writer.end_array();
}

/// The "set_property" operation of every property the application may set.
void write_set_property_operations(JsonWriter& writer, std::span<const ApiProperty> properties) {
  for (const ApiProperty& property : properties) {
    // A property derived from a joint is computed from that joint: runtime_property_setter_suffix
    // gives it a getter only, and no set operation is listed for it.
    if (is_reserved_property(property) || property.derived_from_joint) continue;
    writer.begin_object();
    writer.key("codec").value(property.codec);
    writer.key("max").value(property.max);
    writer.key("method").value("set_property");
    writer.key("min").value(property.min);
    writer.key("property").value(property.name);
    writer.key("value_kind").value(property.value_kind);
    writer.end_object();
  }
}

// Writes the operations as an unsorted array: inspection first, then geometry, property writes,
// property reads, and last what the object's type adds.
void write_object_operations(JsonWriter& writer, const ApiObject& object) {
  writer.begin_array();
  write_operation(writer, "inspect_object");
  // Both operations need a place on the screen, so an object without a region offers neither. The
  // tap uses the compiled bounds; the capability named beside it is the one for coordinates read
  // at run time.
  if (object.region) {
    write_operation_requiring(writer, "query_geometry", "runtime_input_query_version");
    writer.begin_object();
    writer.key("bounds_source").value("compiled");
    writer.key("method").value("tap_object");
    writer.key("runtime_coordinates_capability").value("runtime_input_query_version");
    writer.end_object();
  }
  write_set_property_operations(writer, object.properties);
  for (const ApiProperty& property : object.properties) {
    // Unlike the set operations above, reads are also offered for properties derived from a joint.
    if (is_reserved_property(property) || !is_readable_kind(property.value_kind)) continue;
    write_operation_requiring(writer, "get_property", "named_property_read_version", &property.name);
    write_operation_requiring(writer, "wait_property", "wait_property_version", &property.name);
  }
  // Shared by the two types that report motion, drawer and page_flow, so their pairs stay
  // identical.
  const auto motion_pair = [&] {
    write_operation_requiring(writer, "component_get_motion", "component_motion_version");
    write_operation_requiring(writer, "wait_component", "wait_component_version");
  };
  // Lists, wheels and message lists share one binding operation while a grid has its own. A type
  // not named in this chain adds nothing.
  if (object.type == "grid") {
    write_operation(writer, "grid_bind_remote");
  } else if (object.type == "list" || object.type == "wheel" || object.type == "message_list") {
    write_operation(writer, "list_bind_component");
  } else if (object.type == "drawer") {
    write_operation(writer, "drawer_open");
    write_operation(writer, "drawer_close");
    write_operation(writer, "drawer_is_open");
    motion_pair();
  } else if (object.type == "page_flow") {
    write_operation(writer, "page_flow_set_page");
    motion_pair();
  }
  writer.end_array();
}

// "getter" and "setter" are present in every record, as null when there is no such function.
// "derived_from_joint" and the two unit keys appear only where they apply, so a reader must test
// for them.
void write_property_facts(JsonWriter& writer, std::string_view prefix, const ApiObject& object) {
  writer.begin_array();
  for (const ApiProperty& property : object.properties) {
    if (is_reserved_property(property)) continue;
    const AccessorNames names = runtime_property_setter_suffix(prefix, property, object.is_private);
    // A joint's rotation has two units: the property counts tenths of a degree while timelines use
    // degrees, so 450 in the property is 45 on a timeline. The two unit keys are written apart
    // because "timeline_writable" sorts between them.
    const bool joint_rotation = object.type == "joint" && property.name == "rotation";
    writer.begin_object();
    writer.key("bind_id").value(property.bind_id);
    writer.key("codec").value(property.codec);
    if (property.derived_from_joint) writer.key("derived_from_joint").value(*property.derived_from_joint);
    writer.key("getter");
    write_optional_text(writer, names.getter);
    writer.key("key").value(property.name);
    writer.key("max").value(property.max);
    writer.key("min").value(property.min);
    // The hash is taken over the property's own name, not over its C identifier. "component_key"
    // treats the object's name the same way.
    writer.key("property_key").value(fnv1a32(property.name));
    writer.key("setter");
    write_optional_text(writer, names.setter);
    if (joint_rotation) writer.key("timeline_unit").value("deg");
    writer.key("timeline_writable").value(property.timeline_writable);
    if (joint_rotation) writer.key("unit").value("deci_deg");
    writer.key("value_kind").value(property.value_kind);
    writer.end_object();
  }
  writer.end_array();
}

/// Where the application meets the object on a running device: its hit-test entries (those
/// of the template its rows or cells repeat included) and whether it needs an instance.
struct ObjectInteraction {
  // Written as a plain number in the interaction block, whereas the screen's own "content_id" is
  // hexadecimal text.
  std::uint32_t scene_content_id = 0;
  std::vector<std::uint32_t> hit_indices;
  // True when the object names a list, grid or message list template.
  bool instance_required = false;
};

ObjectInteraction object_interaction(const SceneApiRecord& scene, const ApiObject& object) {
  ObjectInteraction out;
  out.scene_content_id = scene.content_id;
  out.hit_indices = object.hit_indices;
  // The first template present wins, in the order list, grid, message list; the others are then
  // not looked at.
  std::optional<std::uint16_t> template_id = object.list_template;
  if (!template_id) template_id = object.grid_template;
  if (!template_id) template_id = object.message_list_template;
  if (template_id) {
    const auto entry = std::find_if(scene.templates.begin(), scene.templates.end(),
                                    [&](const ApiTemplate& t) { return t.template_id == *template_id; });
    // A template with first_hit 12 and hit_count 3 appends 12, 13 and 14 after the object's own
    // entries. The sum is made in 32 bits, so it does not wrap at 65535. An id with no matching
    // template adds no entries.
    if (entry != scene.templates.end())
      for (std::uint32_t i = 0; i < entry->hit_count; ++i)
        out.hit_indices.push_back(std::uint32_t{entry->first_hit} + i);
  }
  // Depends on the template id alone, so it stays true even if the search above found no entry.
  out.instance_required = template_id.has_value();
  return out;
}

/// An object's record; its "interaction" block only when one is given.
void write_object_record(JsonWriter& writer, std::string_view stem, const ApiObject& object,
                         const std::map<std::uint16_t, std::string>& binds, const ObjectInteraction* interaction) {
  // One prefix serves both the helper list and the property facts, so a getter or setter is named
  // identically in both.
  const std::string prefix = object_c_prefix(stem, object.name);
  // Computed once, so that the "canvas" block and the canvas helpers appear together or not at
  // all.
  const bool canvas = has_bound_resource(object, binds);
  writer.begin_object();
  writer.key("bounds");
  if (object.region) {
    const DynamicRegion& region = *object.region;
    writer.begin_object();
    writer.key("x1").value(region.x1);
    writer.key("x2").value(region.x2);
    writer.key("y1").value(region.y1);
    writer.key("y2").value(region.y2);
    writer.end_object();
    writer.key("bounds_source").value("compiled");
  } else {
    // Without a region, "bounds" and "bounds_source" stay as nulls, while the "visibility" key
    // further down is left out altogether.
    writer.null();
    writer.key("bounds_source").null();
  }
  if (canvas) {
    writer.key("canvas");
    write_canvas_block(writer);
  }
  writer.key("component_key").value(fnv1a32(object.name));
  writer.key("helpers");
  write_object_helpers(writer, prefix, object, canvas);
  // Null when the call comes from agent_runtime_api_facts, which has no scene to resolve templates
  // with; write_object_facts passes a block for every object.
  if (interaction != nullptr) {
    writer.key("interaction").begin_object();
    writer.key("hit_indices").begin_array();
    for (const std::uint32_t hit : interaction->hit_indices) writer.value(hit);
    writer.end_array();
    writer.key("instance_required").value(interaction->instance_required);
    writer.key("scene_content_id").value(interaction->scene_content_id);
    writer.end_object();
  }
  writer.key("name").value(object.name);
  writer.key("operations");
  write_object_operations(writer, object);
  writer.key("properties");
  write_property_facts(writer, prefix, object);
  writer.key("type").value(object.type);
  // The bounds above carry only the four edges; here the region is written out by its own writer.
  // "visibility" sorts after "type", hence the second test of the same region.
  if (object.region) {
    writer.key("visibility");
    write_dynamic_region(writer, *object.region);
  }
  writer.end_object();
}

// Keeps the order it is given; write_scene_entry sorts beforehand. The pointers are dereferenced
// untested, so none may be null.
void write_object_facts(JsonWriter& writer, const SceneApiRecord& scene, std::span<const ApiObject* const> objects) {
  writer.begin_array();
  for (const ApiObject* object : objects) {
    const ObjectInteraction interaction = object_interaction(scene, *object);
    write_object_record(writer, scene.stem, *object, scene.binds, &interaction);
  }
  writer.end_array();
}

void write_callback_facts(JsonWriter& writer, std::string_view stem,
                          const std::map<std::string, std::uint16_t>& callbacks) {
  // The dispatcher and the handler prefix macro belong to the screen, so they are fetched once and
  // repeated in each callback's record. Only the event test and the handler differ from one
  // callback to the next.
  const SceneActionCNames scene = scene_action_c_names(stem);
  writer.begin_array();
  for (const auto& [name, action] : callbacks) {
    const ActionCNames names = action_c_names(stem, name);
    writer.begin_object();
    writer.key("action_id").value(action);
    writer.key("helper").value(names.event_test);
    writer.key("name").value(name);
    writer.key("weak_archive_retention").value("explicit_anchor_or_direct_object");
    writer.key("weak_dispatcher").value(scene.dispatcher);
    writer.key("weak_handler").value(names.handler);
    writer.key("weak_handler_prefix_macro").value(scene.handler_prefix_macro);
    writer.key("weak_opt_in").value("KAV_GENERATE_WEAK_EVENT_HANDLERS");
    writer.key("weak_platform").value("elf_gcc_clang");
    writer.key("weak_scope").value("generated_header_weakrefs_only");
    writer.end_object();
  }
  writer.end_array();
}

void write_bind_facts(JsonWriter& writer, const std::map<std::uint16_t, std::string>& binds) {
  writer.begin_array();
  // The map is ordered by key, so binds come out in ascending id without a sort.
  for (const auto& [id, name] : binds) writer.begin_object().key("bind_id").value(id).key("name").value(name).end_object();
  writer.end_array();
}

// Tracks keep the order of the compiled timeline.
void write_track_facts(JsonWriter& writer, std::span<const TrackSummary> tracks) {
  writer.begin_array();
  for (const TrackSummary& track : tracks) {
    writer.begin_object();
    writer.key("has_spring").value(track.has_spring);
    writer.key("key_count").value(track.key_count);
    writer.key("property").value(track.property);
    writer.key("target").value(track.target);
    writer.end_object();
  }
  writer.end_array();
}

void write_timeline_facts(JsonWriter& writer, std::string_view stem, std::span<const ClipSummary> timelines) {
  writer.begin_array();
  for (const ClipSummary& timeline : timelines) {
    const std::string prefix = timeline_c_prefix(stem, timeline.name);
    writer.begin_object();
    writer.key("additive").value(timeline.additive);
    writer.key("alternate").value(timeline.alternate);
    writer.key("auto_play").value(timeline.auto_play);
    writer.key("blend_ms").value(timeline.blend_ms);
    writer.key("duration_ms").value(timeline.duration_ms);
    writer.key("helpers").begin_array();
    // A timeline of zero duration is a pose and has no progress to set, so its first helper is
    // "_apply"; one of 300 ms gets "_set_progress". The seven names after it are the same for
    // both. "is_pose" below makes the same test, and the two must agree.
    writer.value(prefix + (timeline.duration_ms != 0 ? "_set_progress" : "_apply"));
    for (const char* function : {"play", "play_ex", "seek", "pause", "resume", "stop", "get_state"})
      writer.value(prefix + "_" + function);
    writer.end_array();
    writer.key("is_pose").value(timeline.duration_ms == 0);
    writer.key("key").value(timeline.name_hash);
    // The same hash twice, as a number and as fixed-width text: 26 would read "0x0000001a".
    writer.key("key_hex").value(report_hex32(timeline.name_hash));
    writer.key("loop").value(timeline.loop);
    writer.key("name").value(timeline.name);
    writer.key("tracks");
    write_track_facts(writer, timeline.tracks);
    writer.end_object();
  }
  writer.end_array();
}

// Limits that are not finite become null, as do a missing parent and a missing target, so every
// joint record has the same set of keys. The maximum precedes the minimum only because of byte
// order.
void write_joint_facts(JsonWriter& writer, std::span<const RigJointInfo> joints) {
  writer.begin_array();
  for (const RigJointInfo& joint : joints) {
    writer.begin_object();
    writer.key("key").value(joint.id);
    writer.key("key_hex").value(report_hex32(joint.id));
    writer.key("max_angle_deg");
    write_finite_or_null(writer, joint.max_deg);
    writer.key("min_angle_deg");
    write_finite_or_null(writer, joint.min_deg);
    writer.key("name").value(joint.name);
    writer.key("parent");
    write_optional_text(writer, joint.parent);
    writer.key("target");
    write_optional_text(writer, joint.target);
    writer.end_object();
  }
  writer.end_array();
}

void write_ik_chain_facts(JsonWriter& writer, std::span<const RigIkChain> chains) {
  writer.begin_array();
  for (const RigIkChain& chain : chains) {
    writer.begin_object();
    writer.key("bend").value(chain.bend);
    writer.key("blend_ms").value(chain.blend_ms);
    // A two-element array, x first and then y.
    writer.key("end").begin_array().value(chain.end_x).value(chain.end_y).end_array();
    writer.key("lower").value(chain.lower);
    writer.key("name").value(chain.name);
    writer.key("release_blend_ms").value(chain.release_blend_ms);
    // The stored value counts 256ths, so 256 is written as 1.0 and 384 as 1.5. The frequency below
    // is scaled the same way.
    writer.key("smooth_damping_ratio").value(static_cast<double>(chain.smooth_damping_q8) / 256.0);
    writer.key("smooth_freq_hz").value(static_cast<double>(chain.smooth_freq_q8) / 256.0);
    writer.key("upper").value(chain.upper);
    writer.end_object();
  }
  writer.end_array();
}

void write_rig_facts(JsonWriter& writer, std::string_view stem, std::span<const RigSummary> rigs) {
  // The base comes from the stem alone, not from the rig's name. Names are appended to it without
  // a separator, unlike the object and timeline prefixes.
  const std::string base = rig_c_prefix(stem);
  writer.begin_array();
  for (const RigSummary& rig : rigs) {
    writer.begin_object();
    writer.key("has_look_at").value(rig.has_look_at);
    writer.key("helpers").begin_array();
    if (rig.has_look_at) writer.value(base + "look_at").value(base + "look_at_ex").value(base + "look_at_clear");
    // Every chain adds two helpers: one whose C identifier is "arm" gives the base followed by
    // "arm_reach" and by "arm_release".
    for (const RigIkChain& chain : rig.ik_chains) {
      const std::string c = to_c_identifier(chain.name);
      writer.value(base + c + "_reach").value(base + c + "_release");
    }
    writer.end_array();
    writer.key("ik_chains");
    write_ik_chain_facts(writer, rig.ik_chains);
    writer.key("joints");
    write_joint_facts(writer, rig.joints);
    writer.key("name").value(rig.name);
    writer.end_object();
  }
  writer.end_array();
}

/// The screen's entry over the objects `keep` accepts, in name order.
template <typename Keep>
void write_scene_entry(JsonWriter& writer, const SceneApiRecord& scene, Keep keep) {
  // Sorts pointers rather than copies of the objects, so the scene must stay unchanged until the
  // entry is written. The stable sort leaves objects of equal name in the scene's own order, which
  // keeps the output repeatable.
  std::vector<const ApiObject*> sorted;
  sorted.reserve(scene.objects.size());
  for (const ApiObject& object : scene.objects)
    if (keep(object)) sorted.push_back(&object);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ApiObject* a, const ApiObject* b) { return a->name < b->name; });
  writer.begin_object();
  // Sections follow the byte order of their keys, not their topic: "scene_id" comes before
  // "screen", and "stem" after both. A new section has to be slotted in accordingly.
  writer.key("binds");
  write_bind_facts(writer, scene.binds);
  writer.key("callbacks");
  write_callback_facts(writer, scene.stem, scene.callbacks);
  writer.key("content_id").value(report_hex32(scene.content_id));
  writer.key("objects");
  write_object_facts(writer, scene, sorted);
  writer.key("rigs");
  write_rig_facts(writer, scene.stem, scene.rigs);
  writer.key("scene_id").value(scene.scene_id);
  writer.key("screen").value(scene.screen);
  writer.key("stem").value(scene.stem);
  writer.key("timelines");
  write_timeline_facts(writer, scene.stem, scene.timelines);
  writer.end_object();
}

}  // namespace

// Parses the writer's text back into a value tree, so every function returning JSON shares the
// writing code with the streamed form. The writer must hold one complete value by now.
nlohmann::json written_json(const JsonWriter& writer) {
  std::expected<nlohmann::json, JsonError> value = parse_json(writer.text());
  assert(value && "the writer's own text reads back");
  // With assertions compiled out, text that does not parse gives a null value instead of an error.
  return value ? std::move(*value) : nlohmann::json();
}

// The order of the tests is the rule: the first that matches decides. A joint-derived property
// comes first, then a private object, then the names with special accessors, then the kinds
// without accessors, and last whether the application may write.
AccessorNames runtime_property_setter_suffix(std::string_view prefix, const ApiProperty& property,
                                             bool object_private) {
  const std::string p(prefix);
  const std::string& name = property.name;
  const std::string n = to_c_identifier(name);
  if (property.derived_from_joint) return {p + "_get_" + n, std::nullopt};
  // A private object gets the plain pair whatever the property's name or kind. With prefix
  // "main_title", "text" gives main_title_get_text and main_title_set_text here, but only the
  // setter for a public object.
  if (object_private) return {p + "_get_" + n, p + "_set_" + n};
  if (name == "text") return {std::nullopt, p + "_set_text"};
  if (name == "scale") return {p + "_get_scale_q16", p + "_set_scale_q16"};
  if (name == "resource") return {std::nullopt, p + "_set_image"};
  // Reached by text and resource properties under names other than "text" and "resource", which
  // returned above. They have neither accessor.
  if (property.value_kind == "text" || property.value_kind == "resource") return {};
  // A property the application may only read has no setter in the objects header.
  if (!property.writable) return {p + "_get_" + n, std::nullopt};
  return {p + "_get_" + n, p + "_set_" + n};
}

nlohmann::json agent_runtime_api_facts(std::string_view stem, const ApiObject& object,
                                       const std::map<std::uint16_t, std::string>& binds) {
  JsonWriter writer;
  // No scene is at hand here, so the null leaves out the "interaction" block.
  write_object_record(writer, stem, object, binds, nullptr);
  return written_json(writer);
}

nlohmann::json agent_object_facts(const SceneApiRecord& scene, std::span<const ApiObject* const> objects) {
  JsonWriter writer;
  write_object_facts(writer, scene, objects);
  return written_json(writer);
}

nlohmann::json agent_callback_facts(std::string_view stem, const std::map<std::string, std::uint16_t>& callbacks) {
  JsonWriter writer;
  write_callback_facts(writer, stem, callbacks);
  return written_json(writer);
}

nlohmann::json agent_bind_facts(const std::map<std::uint16_t, std::string>& binds) {
  JsonWriter writer;
  write_bind_facts(writer, binds);
  return written_json(writer);
}

nlohmann::json agent_timeline_facts(std::string_view stem, std::span<const ClipSummary> timelines) {
  JsonWriter writer;
  write_timeline_facts(writer, stem, timelines);
  return written_json(writer);
}

nlohmann::json agent_rig_facts(std::string_view stem, std::span<const RigSummary> rigs) {
  JsonWriter writer;
  write_rig_facts(writer, stem, rigs);
  return written_json(writer);
}

nlohmann::json scene_artifact_entry(const SceneApiRecord& scene) {
  JsonWriter writer;
  // Accepts every object, including those whose names begin with "__".
  write_scene_entry(writer, scene, [](const ApiObject&) { return true; });
  return written_json(writer);
}

// Writes at the caller's place in an existing writer, so a report can stream several screens into
// one text without building a tree for each.
void write_scene_runtime_api(JsonWriter& writer, const SceneApiRecord& scene) {
  write_scene_entry(writer, scene, [](const ApiObject& object) { return !is_internal_object(object); });
}

nlohmann::json agent_scene_runtime_api(const SceneApiRecord& scene) {
  JsonWriter writer;
  // Goes through the streaming function, so the returned value and the streamed bytes come from
  // the same filter and order.
  write_scene_runtime_api(writer, scene);
  return written_json(writer);
}

}  // namespace kav
