// The runtime API section of one compiled screen: for each named object the C
// functions generated for it, the operations a running device accepts on it
// and its runtime properties; then the screen's callbacks, binds, timelines
// and rigs with the functions and macros generated for them. The names here
// must be exactly those code generation emits, so that an agent can call them
// without reading the headers: they are formed by the headers' own C-name
// routine (scene_c_prefix, object_c_prefix, to_c_identifier).

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "compiler/reports/reports.h"
#include "compiler/support/hash.h"

namespace kav {
namespace {

bool is_reserved_property(const ApiProperty& property) { return property.name.starts_with("__kav_"); }

bool is_readable_kind(std::string_view kind) {
  return kind == "color" || kind == "bool" || kind == "i32" || kind == "u32";
}

nlohmann::json api_operation(std::string_view method) { return nlohmann::json{{"method", method}}; }

nlohmann::json api_operation_requiring(std::string_view method, std::string_view capability) {
  return nlohmann::json{{"method", method}, {"capability", capability}, {"min_version", 1}};
}

std::string api_object_prefix(std::string_view stem, const ApiObject& object) {
  return object_c_prefix(stem, object.name);
}

/// An image whose "resource" property is a bind of the scene may be drawn by the application.
bool has_bound_resource(const ApiObject& object, const std::map<std::uint16_t, std::string>& binds) {
  if (object.type != "image") return false;
  return std::any_of(object.properties.begin(), object.properties.end(), [&](const ApiProperty& property) {
    return property.name == "resource" && binds.contains(property.bind_id);
  });
}

nlohmann::json canvas_block() {
  nlohmann::json out = nlohmann::json::object();
  out["admission"] = "runtime";
  out["async_success"] = "queue_admission_only";
  out["callback_context"] =
      nlohmann::json{{"mub_qiv", "render_task"}, {"portable_core", "caller"}, {"native_sim_bridge", "poll_caller"}};
  out["direct_draw_requires"] = "native_opaque_unscaled_target";
  out["native_formats"] = nlohmann::json::array({"rgb565", "rgb888"});
  out["producer_requires"] = "single_owner_per_bind";
  out["resource_view_requires"] = "exclusive";
  out["state_updates_during_draw"] = false;
  out["wrappers_do_not_imply_admission"] = true;
  return out;
}

nlohmann::json object_helpers(const std::string& prefix, const ApiObject& object, bool canvas) {
  nlohmann::json helpers = nlohmann::json::array({prefix + "_get_info"});
  for (const ApiProperty& property : object.properties) {
    if (is_reserved_property(property)) continue;
    const AccessorNames names = runtime_property_setter_suffix(prefix, property, object.is_private);
    if (names.getter) helpers.push_back(*names.getter);
    if (names.setter) helpers.push_back(*names.setter);
    if (property.value_kind == "color") helpers.push_back(prefix + "_set_" + to_c_identifier(property.name) + "_rgb888");
  }
  if (canvas) {
    for (const char* function : {"set_draw_cb", "set_draw_cb_ex", "check", "submit_frame", "try_submit_frame",
                                 "invalidate", "invalidate_dirty", "push", "try_push", "push_dirty",
                                 "try_push_dirty", "stop"})
      helpers.push_back(prefix + "_canvas_" + function);
  }
  if (object.reflow) {
    for (const char* function : {"_reflow_layout", "_reflow_ex", "_reflow", "_scroll_max", "_scroll_reflow",
                                 "_scroll_to", "_scroll_on_pointer", "_scroll_attach"})
      helpers.push_back(prefix + function);
  }
  return helpers;
}

nlohmann::json object_operations(const ApiObject& object) {
  nlohmann::json operations = nlohmann::json::array({api_operation("inspect_object")});
  if (object.region) {
    operations.push_back(api_operation_requiring("query_geometry", "runtime_input_query_version"));
    nlohmann::json tap = api_operation("tap_object");
    tap["bounds_source"] = "compiled";
    tap["runtime_coordinates_capability"] = "runtime_input_query_version";
    operations.push_back(std::move(tap));
  }
  agent_set_property_operations(operations, object.properties);
  for (const ApiProperty& property : object.properties) {
    if (is_reserved_property(property) || !is_readable_kind(property.value_kind)) continue;
    nlohmann::json get = api_operation_requiring("get_property", "named_property_read_version");
    get["property"] = property.name;
    nlohmann::json wait = api_operation_requiring("wait_property", "wait_property_version");
    wait["property"] = property.name;
    operations.push_back(std::move(get));
    operations.push_back(std::move(wait));
  }
  const auto motion_pair = [&] {
    operations.push_back(api_operation_requiring("component_get_motion", "component_motion_version"));
    operations.push_back(api_operation_requiring("wait_component", "wait_component_version"));
  };
  if (object.type == "grid") {
    operations.push_back(api_operation("grid_bind_remote"));
  } else if (object.type == "list" || object.type == "wheel" || object.type == "message_list") {
    operations.push_back(api_operation("list_bind_component"));
  } else if (object.type == "drawer") {
    operations.push_back(api_operation("drawer_open"));
    operations.push_back(api_operation("drawer_close"));
    operations.push_back(api_operation("drawer_is_open"));
    motion_pair();
  } else if (object.type == "page_flow") {
    operations.push_back(api_operation("page_flow_set_page"));
    motion_pair();
  }
  return operations;
}

nlohmann::json api_optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

/// A finite angle as a number; anything else as null.
nlohmann::json api_finite_or_null(double value) {
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

}  // namespace

AccessorNames runtime_property_setter_suffix(std::string_view prefix, const ApiProperty& property,
                                             bool object_private) {
  const std::string p(prefix);
  const std::string& name = property.name;
  const std::string n = to_c_identifier(name);
  if (property.derived_from_joint) return {p + "_get_" + n, std::nullopt};
  if (object_private) return {p + "_get_" + n, p + "_set_" + n};
  if (name == "text") return {std::nullopt, p + "_set_text"};
  if (name == "scale") return {p + "_get_scale_q16", p + "_set_scale_q16"};
  if (name == "resource") return {std::nullopt, p + "_set_image"};
  if (property.value_kind == "text" || property.value_kind == "resource") return {};
  // A property the application may only read has no setter in the objects header.
  if (!property.writable) return {p + "_get_" + n, std::nullopt};
  return {p + "_get_" + n, p + "_set_" + n};
}

void agent_set_property_operations(nlohmann::json& operations, std::span<const ApiProperty> properties) {
  for (const ApiProperty& property : properties) {
    if (is_reserved_property(property) || property.derived_from_joint) continue;
    nlohmann::json set = api_operation("set_property");
    set["property"] = property.name;
    set["value_kind"] = property.value_kind;
    set["codec"] = property.codec;
    set["min"] = property.min;
    set["max"] = property.max;
    operations.push_back(std::move(set));
  }
}

nlohmann::json agent_property_facts(std::string_view prefix, const ApiObject& object) {
  nlohmann::json out = nlohmann::json::array();
  for (const ApiProperty& property : object.properties) {
    if (is_reserved_property(property)) continue;
    const AccessorNames names = runtime_property_setter_suffix(prefix, property, object.is_private);
    nlohmann::json record = nlohmann::json::object();
    record["key"] = property.name;
    record["bind_id"] = property.bind_id;
    record["property_key"] = fnv1a32(property.name);
    record["getter"] = api_optional_text(names.getter);
    record["setter"] = api_optional_text(names.setter);
    record["value_kind"] = property.value_kind;
    record["codec"] = property.codec;
    record["min"] = property.min;
    record["max"] = property.max;
    record["timeline_writable"] = property.timeline_writable;
    if (object.type == "joint" && property.name == "rotation") {
      record["unit"] = "deci_deg";
      record["timeline_unit"] = "deg";
    }
    if (property.derived_from_joint) record["derived_from_joint"] = *property.derived_from_joint;
    out.push_back(std::move(record));
  }
  return out;
}

nlohmann::json agent_runtime_api_facts(std::string_view stem, const ApiObject& object,
                                       const std::map<std::uint16_t, std::string>& binds) {
  const std::string prefix = api_object_prefix(stem, object);
  const bool canvas = has_bound_resource(object, binds);
  nlohmann::json out = nlohmann::json::object();
  out["name"] = object.name;
  out["type"] = object.type;
  out["component_key"] = fnv1a32(object.name);
  out["helpers"] = object_helpers(prefix, object, canvas);
  out["operations"] = object_operations(object);
  out["properties"] = agent_property_facts(prefix, object);
  if (object.region) {
    const DynamicRegion& region = *object.region;
    out["bounds"] = nlohmann::json{{"x1", region.x1}, {"y1", region.y1}, {"x2", region.x2}, {"y2", region.y2}};
    out["bounds_source"] = "compiled";
    out["visibility"] = dynamic_region_json(region);
  } else {
    out["bounds"] = nullptr;
    out["bounds_source"] = nullptr;
  }
  if (canvas) out["canvas"] = canvas_block();
  return out;
}

nlohmann::json agent_object_facts(const SceneApiRecord& scene, std::span<const ApiObject* const> objects) {
  nlohmann::json out = nlohmann::json::array();
  for (const ApiObject* object : objects) {
    nlohmann::json record = agent_runtime_api_facts(scene.stem, *object, scene.binds);
    std::vector<std::uint32_t> hits = object->hit_indices;
    std::optional<std::uint16_t> template_id = object->list_template;
    if (!template_id) template_id = object->grid_template;
    if (!template_id) template_id = object->message_list_template;
    if (template_id) {
      const auto entry = std::find_if(scene.templates.begin(), scene.templates.end(),
                                      [&](const ApiTemplate& t) { return t.template_id == *template_id; });
      if (entry != scene.templates.end())
        for (std::uint32_t i = 0; i < entry->hit_count; ++i) hits.push_back(std::uint32_t{entry->first_hit} + i);
    }
    nlohmann::json interaction = nlohmann::json::object();
    interaction["scene_content_id"] = scene.content_id;
    interaction["hit_indices"] = hits;
    interaction["instance_required"] = template_id.has_value();
    record["interaction"] = std::move(interaction);
    out.push_back(std::move(record));
  }
  return out;
}

nlohmann::json agent_callback_facts(std::string_view stem, const std::map<std::string, std::uint16_t>& callbacks) {
  const std::string prefix = scene_c_prefix(stem);
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [name, action] : callbacks) {
    nlohmann::json record = nlohmann::json::object();
    record["name"] = name;
    record["action_id"] = action;
    record["helper"] = prefix + "_event_is_" + to_c_identifier(name);
    record["weak_handler"] = prefix + "_on_" + to_c_identifier(name);
    record["weak_dispatcher"] = prefix + "_dispatch_call";
    record["weak_opt_in"] = "KAV_GENERATE_WEAK_EVENT_HANDLERS";
    record["weak_platform"] = "elf_gcc_clang";
    record["weak_handler_prefix_macro"] = "KAV_" + to_upper_c_name(stem) + "_EVENT_HANDLER_PREFIX";
    record["weak_archive_retention"] = "explicit_anchor_or_direct_object";
    record["weak_scope"] = "generated_header_weakrefs_only";
    out.push_back(std::move(record));
  }
  return out;
}

nlohmann::json agent_bind_facts(const std::map<std::uint16_t, std::string>& binds) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [id, name] : binds) out.push_back(nlohmann::json{{"name", name}, {"bind_id", id}});
  return out;
}

nlohmann::json agent_track_facts(std::span<const TrackSummary> tracks) {
  nlohmann::json out = nlohmann::json::array();
  for (const TrackSummary& track : tracks)
    out.push_back(nlohmann::json{{"target", track.target},
                                 {"property", track.property},
                                 {"key_count", track.key_count},
                                 {"has_spring", track.has_spring}});
  return out;
}

nlohmann::json agent_timeline_facts(std::string_view stem, std::span<const ClipSummary> timelines) {
  nlohmann::json out = nlohmann::json::array();
  for (const ClipSummary& timeline : timelines) {
    const std::string prefix = scene_c_prefix(stem) + "_timeline_" + to_c_identifier(timeline.name);
    nlohmann::json helpers = nlohmann::json::array();
    helpers.push_back(prefix + (timeline.duration_ms != 0 ? "_set_progress" : "_apply"));
    for (const char* function : {"play", "play_ex", "seek", "pause", "resume", "stop", "get_state"})
      helpers.push_back(prefix + "_" + function);
    nlohmann::json record = nlohmann::json::object();
    record["name"] = timeline.name;
    record["key"] = timeline.name_hash;
    record["key_hex"] = report_hex32(timeline.name_hash);
    record["duration_ms"] = timeline.duration_ms;
    record["is_pose"] = timeline.duration_ms == 0;
    record["auto_play"] = timeline.auto_play;
    record["loop"] = timeline.loop;
    record["alternate"] = timeline.alternate;
    record["additive"] = timeline.additive;
    record["blend_ms"] = timeline.blend_ms;
    record["tracks"] = agent_track_facts(timeline.tracks);
    record["helpers"] = std::move(helpers);
    out.push_back(std::move(record));
  }
  return out;
}

nlohmann::json agent_joint_facts(std::span<const RigJointInfo> joints) {
  nlohmann::json out = nlohmann::json::array();
  for (const RigJointInfo& joint : joints) {
    nlohmann::json record = nlohmann::json::object();
    record["name"] = joint.name;
    record["key"] = joint.id;
    record["key_hex"] = report_hex32(joint.id);
    record["parent"] = api_optional_text(joint.parent);
    record["target"] = api_optional_text(joint.target);
    record["min_angle_deg"] = api_finite_or_null(joint.min_deg);
    record["max_angle_deg"] = api_finite_or_null(joint.max_deg);
    out.push_back(std::move(record));
  }
  return out;
}

nlohmann::json agent_ik_chain_facts(std::span<const RigIkChain> chains) {
  nlohmann::json out = nlohmann::json::array();
  for (const RigIkChain& chain : chains) {
    nlohmann::json record = nlohmann::json::object();
    record["name"] = chain.name;
    record["upper"] = chain.upper;
    record["lower"] = chain.lower;
    record["end"] = nlohmann::json::array({chain.end_x, chain.end_y});
    record["bend"] = chain.bend;
    record["blend_ms"] = chain.blend_ms;
    record["release_blend_ms"] = chain.release_blend_ms;
    record["smooth_freq_hz"] = static_cast<double>(chain.smooth_freq_q8) / 256.0;
    record["smooth_damping_ratio"] = static_cast<double>(chain.smooth_damping_q8) / 256.0;
    out.push_back(std::move(record));
  }
  return out;
}

nlohmann::json agent_rig_facts(std::string_view stem, std::span<const RigSummary> rigs) {
  const std::string base = scene_c_prefix(stem) + "_rig_";
  nlohmann::json out = nlohmann::json::array();
  for (const RigSummary& rig : rigs) {
    nlohmann::json helpers = nlohmann::json::array();
    if (rig.has_look_at) {
      helpers.push_back(base + "look_at");
      helpers.push_back(base + "look_at_ex");
      helpers.push_back(base + "look_at_clear");
    }
    for (const RigIkChain& chain : rig.ik_chains) {
      const std::string c = to_c_identifier(chain.name);
      helpers.push_back(base + c + "_reach");
      helpers.push_back(base + c + "_release");
    }
    nlohmann::json record = nlohmann::json::object();
    record["name"] = rig.name;
    record["has_look_at"] = rig.has_look_at;
    record["joints"] = agent_joint_facts(rig.joints);
    record["ik_chains"] = agent_ik_chain_facts(rig.ik_chains);
    record["helpers"] = std::move(helpers);
    out.push_back(std::move(record));
  }
  return out;
}

nlohmann::json scene_artifact_entry(const SceneApiRecord& scene) {
  std::vector<const ApiObject*> sorted;
  sorted.reserve(scene.objects.size());
  for (const ApiObject& object : scene.objects) sorted.push_back(&object);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ApiObject* a, const ApiObject* b) { return a->name < b->name; });
  nlohmann::json out = nlohmann::json::object();
  out["screen"] = scene.screen;
  out["stem"] = scene.stem;
  out["scene_id"] = scene.scene_id;
  out["content_id"] = report_hex32(scene.content_id);
  out["objects"] = agent_object_facts(scene, sorted);
  out["callbacks"] = agent_callback_facts(scene.stem, scene.callbacks);
  out["binds"] = agent_bind_facts(scene.binds);
  out["timelines"] = agent_timeline_facts(scene.stem, scene.timelines);
  out["rigs"] = agent_rig_facts(scene.stem, scene.rigs);
  return out;
}

nlohmann::json agent_scene_runtime_api(const SceneApiRecord& scene) {
  const bool any_internal = std::any_of(scene.objects.begin(), scene.objects.end(),
                                        [](const ApiObject& object) { return object.name.starts_with("__"); });
  if (!any_internal) return scene_artifact_entry(scene);
  SceneApiRecord visible = scene;
  std::erase_if(visible.objects, [](const ApiObject& object) { return object.name.starts_with("__"); });
  return scene_artifact_entry(visible);
}

}  // namespace kav
