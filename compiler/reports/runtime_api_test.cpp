/*
 * Checks the JSON facts that the report code derives from scene records: helper names, operations,
 * properties, timelines, rigs and object order. The tests build records in memory, pass them to
 * functions such as agent_object_facts or agent_rig_facts, and compare the result with literal
 * JSON, method lists or counts. Small helpers ahead of the tests fill in defaults that reappear in
 * the expected literals, so changing a default means changing those literals too. Comparisons
 * through json_of look at parsed values, where key order does not matter, while those through
 * write_json pin the exact text. The tests share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "compiler/reports/reports.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using kav::testing::json_of;

// The range -5 to 5 and bind id 3 come back in the expected colour facts. A property left as built
// here is writable by the application but not by a timeline; tests that need otherwise change the
// flag afterwards.
ApiProperty api_property(std::string name, std::string kind) {
  ApiProperty p;
  p.name = std::move(name);
  p.value_kind = std::move(kind);
  p.min = -5;
  p.max = 5;
  p.bind_id = 3;
  return p;
}

// Leaves the region, reflow flag, templates, hit indices and privacy at their defaults, so a test
// sees the facts for those only after setting them itself.
ApiObject api_object(std::string name, std::string type, std::vector<ApiProperty> properties = {}) {
  ApiObject o;
  o.name = std::move(name);
  o.type = std::move(type);
  o.properties = std::move(properties);
  return o;
}

// Fixes the scene stem to "home", which is why the expected helpers start with kav_home_ and the
// object's name. With the default empty bind map, no bind id of the object resolves to a name.
nlohmann::json facts_of(const ApiObject& object, const std::map<std::uint16_t, std::string>& binds = {}) {
  return agent_runtime_api_facts("home", object, binds);
}

// Keeps the order of the operations, so comparing the result also checks their sequence. Every
// operation must hold a string "method", because indexing a const nlohmann value cannot add a
// missing key.
std::vector<std::string> api_methods(const nlohmann::json& operations) {
  std::vector<std::string> out;
  for (const nlohmann::json& op : operations) out.push_back(op["method"].get<std::string>());
  return out;
}

// The smallest case: no properties, no region and no hits. Absent bounds appear as null and absent
// lists as empty arrays, so the keys are present either way.
TEST(RuntimeApiFacts, ABareLabel) {
  SceneApiRecord scene;
  scene.stem = "home";
  scene.content_id = 77;
  const ApiObject label = api_object("title", "label");
  const ApiObject* objects[] = {&label};
  // The whole array is compared, so an unexpected extra key fails as well. The component key is
  // computed with fnv1a32 from the object's name instead of being written out as a number.
  EXPECT_EQ(agent_object_facts(scene, objects), json_of(R"([{
    "bounds": null, "bounds_source": null, "component_key": )" + std::to_string(fnv1a32("title")) + R"(,
    "helpers": ["kav_home_title_get_info"], "interaction": {"hit_indices": [], "instance_required": false,
    "scene_content_id": 77}, "name": "title", "operations": [{"method": "inspect_object"}], "properties": [],
    "type": "label"}])"));
}

// Calls the naming function directly with the prefix "P", so the rules show without scene or
// object names around them. An empty optional means that no such accessor exists.
TEST(RuntimeApiFacts, AccessorNamesFollowTheFirstRuleThatApplies) {
  struct Case {
    ApiProperty property;
    bool is_private;
    std::optional<std::string> getter, setter;
  };
  // A property driven by a joint gets a getter and no setter. The case is marked private to show
  // that privacy does not bring the setter back.
  ApiProperty derived = api_property("angle", "i32");
  derived.derived_from_joint = "elbow";
  ApiProperty read_only = api_property("level", "i32");
  read_only.writable = false;
  ApiProperty dashed = api_property("bg-color", "color");
  // Kind and name both matter. Text named "text" has a getter only on a private object, "scale"
  // gains the suffix q16, and a resource named "resource" is set through set_image. Text or
  // resource properties under other names, such as "caption" and "logo", get no accessors, while
  // "value" takes the plain get and set form.
  const std::vector<Case> cases{
      {derived, true, "P_get_angle", std::nullopt},
      {api_property("text", "text"), true, "P_get_text", "P_set_text"},
      {api_property("text", "text"), false, std::nullopt, "P_set_text"},
      {api_property("scale", "u32"), false, "P_get_scale_q16", "P_set_scale_q16"},
      {api_property("resource", "resource"), false, std::nullopt, "P_set_image"},
      {api_property("caption", "text"), false, std::nullopt, std::nullopt},
      {api_property("logo", "resource"), false, std::nullopt, std::nullopt},
      {api_property("value", "i32"), false, "P_get_value", "P_set_value"},
      // The objects header writes no setter for a property the application may only read, and
      // names a property's accessors by its C identifier.
      {read_only, false, "P_get_level", std::nullopt},
      {dashed, false, "P_get_bg_color", "P_set_bg_color"},
  };
  for (const Case& c : cases) {
    // Names the failing row in the output; the suffix tells the two "text" rows apart.
    SCOPED_TRACE(c.property.name + (c.is_private ? " private" : ""));
    const AccessorNames names = runtime_property_setter_suffix("P", c.property, c.is_private);
    EXPECT_EQ(names.getter, c.getter);
    EXPECT_EQ(names.setter, c.setter);
  }
}

// Follows the accessor rules into the full facts. A missing getter has to disappear from the
// helpers and the operations, yet stay in the property entry as null.
TEST(RuntimeApiFacts, TextAndColourProperties) {
  const nlohmann::json text = facts_of(api_object("title", "label", {api_property("text", "text")}));
  EXPECT_EQ(text["helpers"], json_of(R"(["kav_home_title_get_info", "kav_home_title_set_text"])"));
  // A public label's text can be set but not read, so there is neither get_property nor
  // wait_property here.
  EXPECT_EQ(api_methods(text["operations"]), (std::vector<std::string>{"inspect_object", "set_property"}));
  EXPECT_EQ(text["properties"][0]["getter"], nullptr);
  EXPECT_EQ(text["properties"][0]["setter"], "kav_home_title_set_text");

  // The same label made private gains the text getter, listed before the setter.
  ApiObject hidden = api_object("title", "label", {api_property("text", "text")});
  hidden.is_private = true;
  EXPECT_EQ(facts_of(hidden)["helpers"],
            json_of(R"(["kav_home_title_get_info", "kav_home_title_get_text", "kav_home_title_set_text"])"));

  // A colour gets a fourth helper, the rgb888 setter, which appears in the helper list while the
  // property entry below still names the plain setter.
  const nlohmann::json colour = facts_of(api_object("box", "rect", {api_property("fg", "color")}));
  EXPECT_EQ(colour["helpers"], json_of(R"(["kav_home_box_get_info", "kav_home_box_get_fg", "kav_home_box_set_fg",
                                           "kav_home_box_set_fg_rgb888"])"));
  // Setting carries the codec and range, whereas reading and waiting each name a capability and
  // the minimum version they require.
  EXPECT_EQ(colour["operations"], json_of(R"([{"method": "inspect_object"},
    {"method": "set_property", "property": "fg", "value_kind": "color", "codec": "direct", "min": -5, "max": 5},
    {"method": "get_property", "property": "fg", "capability": "named_property_read_version", "min_version": 1},
    {"method": "wait_property", "property": "fg", "capability": "wait_property_version", "min_version": 1}])"));
  EXPECT_EQ(colour["properties"], json_of(R"([{"bind_id": 3, "codec": "direct", "getter": "kav_home_box_get_fg",
    "key": "fg", "max": 5, "min": -5, "property_key": )" + std::to_string(fnv1a32("fg")) + R"(,
    "setter": "kav_home_box_set_fg", "timeline_writable": false, "value_kind": "color"}])"));
}

// Puts four properties on one joint: a timeline-writable rotation, a derived x, and two names that
// begin with two underscores. The name "__kav_hidden" is left out everywhere, while "__kav", which
// lacks the underscore after it, is kept as an ordinary property.
TEST(RuntimeApiFacts, JointsDerivedAndReservedProperties) {
  ApiProperty rotation = api_property("rotation", "i32");
  rotation.timeline_writable = true;
  ApiProperty derived = api_property("x", "i32");
  derived.derived_from_joint = "elbow";
  const nlohmann::json joint =
      facts_of(api_object("elbow", "joint", {rotation, derived, api_property("__kav_hidden", "i32"),
                                             api_property("__kav", "bool")}));
  EXPECT_EQ(joint["helpers"], json_of(R"(["kav_home_elbow_get_info", "kav_home_elbow_get_rotation",
    "kav_home_elbow_set_rotation", "kav_home_elbow_get_x", "kav_home_elbow_get___kav",
    "kav_home_elbow_set___kav"])"));
  // Setters come first, then a get and wait pair for each readable property. That makes one
  // inspect, two sets (rotation and __kav, since x is derived) and three pairs: 1 + 2 + 6 = 9
  // entries.
  EXPECT_EQ(api_methods(joint["operations"]),
            (std::vector<std::string>{"inspect_object", "set_property", "set_property", "get_property",
                                      "wait_property", "get_property", "wait_property", "get_property",
                                      "wait_property"}));
  // Stops the test here if the count is wrong, because the lines below index into the array.
  ASSERT_EQ(joint["properties"].size(), 3u);
  // Joint rotation is reported in tenths of a degree while timelines use whole degrees, so 90 on a
  // timeline corresponds to 900 in the property.
  EXPECT_EQ(joint["properties"][0]["unit"], "deci_deg");
  EXPECT_EQ(joint["properties"][0]["timeline_unit"], "deg");
  EXPECT_EQ(joint["properties"][0]["timeline_writable"], true);
  EXPECT_EQ(joint["properties"][1]["derived_from_joint"], "elbow");
  EXPECT_EQ(joint["properties"][1]["setter"], nullptr);
  EXPECT_FALSE(joint["properties"][1].contains("unit"));
  // The units depend on the object being a joint: the same property name on an image carries none.
  const nlohmann::json rotated = facts_of(api_object("dial", "image", {api_property("rotation", "i32")}));
  EXPECT_FALSE(rotated["properties"][0].contains("unit"));
}

// Canvas helpers depend on the bind map holding the image's own bind id. Here the id is 4: a map
// with only id 5 leaves the two basic helpers, and a map with id 4 adds twelve, filling positions
// 2 to 13.
TEST(RuntimeApiFacts, BoundImagesGetTheCanvasHelpers) {
  ApiProperty resource = api_property("resource", "resource");
  resource.bind_id = 4;
  const ApiObject image = api_object("photo", "image", {resource});
  const nlohmann::json unbound = facts_of(image, {{5, "other"}});
  EXPECT_FALSE(unbound.contains("canvas"));
  EXPECT_EQ(unbound["helpers"].size(), 2u);
  const nlohmann::json bound = facts_of(image, {{4, "photo"}});
  ASSERT_EQ(bound["helpers"].size(), 14u);
  EXPECT_EQ(bound["helpers"][2], "kav_home_photo_canvas_set_draw_cb");
  EXPECT_EQ(bound["helpers"][13], "kav_home_photo_canvas_stop");
  // Compares the serialized text, so key order and spelling are fixed along with the values.
  EXPECT_EQ(write_json(bound["canvas"], JsonStyle::Compact),
            R"({"admission":"runtime","async_success":"queue_admission_only","callback_context":)"
            R"({"mub_qiv":"render_task","native_sim_bridge":"poll_caller","portable_core":"caller"},)"
            R"("direct_draw_requires":"native_opaque_unscaled_target","native_formats":["rgb565","rgb888"],)"
            R"("producer_requires":"single_owner_per_bind","resource_view_requires":"exclusive",)"
            R"("state_updates_during_draw":false,"wrappers_do_not_imply_admission":true})");
}

// A region adds bounds, query_geometry and tap_object, and the component's type decides which
// operations follow. The page flow below has no region and goes straight from inspect_object to
// its own operation.
TEST(RuntimeApiFacts, RegionReflowAndComponentOperations) {
  ApiObject drawer = api_object("menu", "drawer");
  DynamicRegion region;
  region.x1 = -4;
  region.y1 = 2;
  region.x2 = 100;
  region.y2 = 40;
  drawer.region = region;
  drawer.reflow = true;
  const nlohmann::json facts = facts_of(drawer);
  EXPECT_EQ(facts["bounds"], json_of(R"({"x1": -4, "y1": 2, "x2": 100, "y2": 40})"));
  EXPECT_EQ(facts["bounds_source"], "compiled");
  EXPECT_EQ(facts["visibility"], dynamic_region_json(region));
  EXPECT_EQ(facts["helpers"].back(), "kav_home_menu_scroll_attach");
  EXPECT_EQ(facts["helpers"].size(), 9u);
  EXPECT_EQ(facts["operations"][1],
            json_of(R"({"method": "query_geometry", "capability": "runtime_input_query_version", "min_version": 1})"));
  EXPECT_EQ(facts["operations"][2], json_of(R"({"method": "tap_object", "bounds_source": "compiled",
    "runtime_coordinates_capability": "runtime_input_query_version"})"));
  EXPECT_EQ(api_methods(facts["operations"]),
            (std::vector<std::string>{"inspect_object", "query_geometry", "tap_object", "drawer_open", "drawer_close",
                                      "drawer_is_open", "component_get_motion", "wait_component"}));
  EXPECT_EQ(api_methods(facts_of(api_object("p", "page_flow"))["operations"]),
            (std::vector<std::string>{"inspect_object", "page_flow_set_page", "component_get_motion",
                                      "wait_component"}));
  EXPECT_EQ(api_methods(facts_of(api_object("g", "grid"))["operations"]).back(), "grid_bind_remote");
  EXPECT_EQ(api_methods(facts_of(api_object("w", "wheel"))["operations"]).back(), "list_bind_component");
}

// Template entries hold an id, a first hit and a hit count. The list names template 2, whose first
// entry {2, 10, 3} adds hits 10, 11 and 12 after its own hit 4; the second entry with id 2 adds
// nothing.
TEST(RuntimeApiFacts, TemplateHitsJoinTheObjectsOwn) {
  SceneApiRecord scene;
  scene.stem = "home";
  scene.templates = {{1, 70, 1}, {2, 10, 3}, {2, 90, 9}};
  ApiObject list = api_object("rows", "list");
  list.hit_indices = {4};
  list.list_template = 2;
  // Copied from the list, so the list template has to be cleared before another kind is set.
  // Template 9 has no entry: the object keeps its own hit but still requires an instance.
  ApiObject orphan = list;
  orphan.list_template.reset();
  orphan.message_list_template = 9;
  ApiObject empty = list;
  empty.list_template.reset();
  empty.grid_template = 1;
  // A count of zero contributes no hits, even though the first index is 65535.
  scene.templates.push_back({3, 65535, 0});
  empty.grid_template = 3;
  const ApiObject* objects[] = {&list, &orphan, &empty};
  const nlohmann::json facts = agent_object_facts(scene, objects);
  EXPECT_EQ(facts[0]["interaction"]["hit_indices"], json_of("[4, 10, 11, 12]"));
  EXPECT_EQ(facts[0]["interaction"]["instance_required"], true);
  EXPECT_EQ(facts[1]["interaction"]["hit_indices"], json_of("[4]"));
  EXPECT_EQ(facts[1]["interaction"]["instance_required"], true);
  EXPECT_EQ(facts[2]["interaction"]["hit_indices"], json_of("[4]"));
}

// Covers the scene-level lists. Callbacks come out in byte order of their names, so "Open"
// precedes "tap", and binds come out by ascending id.
TEST(SceneFacts, CallbacksBindsTimelinesAndRigs) {
  const std::map<std::string, std::uint16_t> callbacks{{"tap", 2}, {"Open", 1}};
  const nlohmann::json cb = agent_callback_facts("home_2", callbacks);
  EXPECT_EQ(cb[0]["name"], "Open");
  EXPECT_EQ(cb[1], json_of(R"({"action_id": 2, "helper": "kav_home_2_event_is_tap", "name": "tap",
    "weak_archive_retention": "explicit_anchor_or_direct_object", "weak_dispatcher": "kav_home_2_dispatch_call",
    "weak_handler": "kav_home_2_on_tap", "weak_handler_prefix_macro": "KAV_HOME_2_EVENT_HANDLER_PREFIX",
    "weak_opt_in": "KAV_GENERATE_WEAK_EVENT_HANDLERS", "weak_platform": "elf_gcc_clang",
    "weak_scope": "generated_header_weakrefs_only"})"));
  EXPECT_EQ(agent_bind_facts({{9, "b"}, {2, "a"}}),
            json_of(R"([{"bind_id": 2, "name": "a"}, {"bind_id": 9, "name": "b"}])"));

  // The duration is left unset and is reported as 0 with is_pose true. In helper names the dash of
  // "2-open" becomes an underscore and the leading digit gets one in front, giving
  // timeline__2_open; the reported name stays as written.
  ClipSummary pose;
  pose.name = "2-open";
  // 6699 is 0x1a2b, which the facts pad to eight hex digits as 0x00001a2b.
  pose.name_hash = 6699;
  pose.tracks.push_back({"lid", "y", 2, true});
  // Copies the pose and gives it a duration. The clip is then no pose, and its first helper is
  // set_progress instead of apply.
  ClipSummary fade = pose;
  fade.name = "fade";
  fade.duration_ms = 300;
  fade.tracks.clear();
  const ClipSummary timelines[] = {pose, fade};
  const nlohmann::json tl = agent_timeline_facts("home", timelines);
  EXPECT_EQ(tl[0], json_of(R"({"additive": false, "alternate": false, "auto_play": false, "blend_ms": 0,
    "duration_ms": 0, "helpers": ["kav_home_timeline__2_open_apply", "kav_home_timeline__2_open_play",
    "kav_home_timeline__2_open_play_ex", "kav_home_timeline__2_open_seek", "kav_home_timeline__2_open_pause",
    "kav_home_timeline__2_open_resume", "kav_home_timeline__2_open_stop", "kav_home_timeline__2_open_get_state"],
    "is_pose": true, "key": 6699, "key_hex": "0x00001a2b", "loop": false, "name": "2-open",
    "tracks": [{"has_spring": true, "key_count": 2, "property": "y", "target": "lid"}]})"));
  EXPECT_EQ(tl[1]["helpers"][0], "kav_home_timeline_fade_set_progress");
  EXPECT_EQ(tl[1]["is_pose"], false);

  RigSummary arm;
  arm.name = "arm";
  arm.has_look_at = true;
  // JSON has no infinity, so the unlimited maximum angle is expected as null, as are the missing
  // parent and target.
  arm.joints.push_back({"shoulder", std::nullopt, std::nullopt, -90.0, std::numeric_limits<double>::infinity(), 6699});
  arm.joints.push_back({"elbow", "shoulder", "forearm", -45.5, 45.0, 1});
  RigIkChain chain;
  chain.name = "reach-1";
  chain.upper = "shoulder";
  chain.lower = "elbow";
  chain.end_x = -3;
  chain.end_y = 7;
  chain.bend = -1;
  chain.blend_ms = 100;
  chain.release_blend_ms = 50;
  // The q8 values are divided by 256 in the facts: 384 / 256 = 1.5 Hz and 179 / 256 = 0.69921875.
  chain.smooth_freq_q8 = 384;
  chain.smooth_damping_q8 = 179;
  arm.ik_chains.push_back(chain);
  RigSummary bare;
  bare.name = "bare";
  const RigSummary rigs[] = {arm, bare};
  const nlohmann::json rig = agent_rig_facts("home", rigs);
  // Look-at support gives three helpers and the chain adds reach and release, with "reach-1"
  // turned into the identifier reach_1.
  EXPECT_EQ(rig[0]["helpers"], json_of(R"(["kav_home_rig_look_at", "kav_home_rig_look_at_ex",
    "kav_home_rig_look_at_clear", "kav_home_rig_reach_1_reach", "kav_home_rig_reach_1_release"])"));
  // Text is compared because nlohmann treats -90 and -90.0 as equal; this way the written decimal
  // form is checked too.
  EXPECT_EQ(write_json(rig[0]["joints"], JsonStyle::Compact),
            R"([{"key":6699,"key_hex":"0x00001a2b","max_angle_deg":null,"min_angle_deg":-90.0,"name":"shoulder",)"
            R"("parent":null,"target":null},{"key":1,"key_hex":"0x00000001","max_angle_deg":45.0,)"
            R"("min_angle_deg":-45.5,"name":"elbow","parent":"shoulder","target":"forearm"}])");
  EXPECT_EQ(write_json(rig[0]["ik_chains"], JsonStyle::Compact),
            R"([{"bend":-1,"blend_ms":100,"end":[-3,7],"lower":"elbow","name":"reach-1","release_blend_ms":50,)"
            R"("smooth_damping_ratio":0.69921875,"smooth_freq_hz":1.5,"upper":"shoulder"}])");
  EXPECT_EQ(rig[1]["helpers"], nlohmann::json::array());
}

// Objects are added out of order to show sorting by byte value: "B" (0x42), then the underscore
// (0x5f), then "a" and "b". The artifact entry keeps "__internal", while the runtime API section
// drops it.
TEST(SceneFacts, TheSceneEntryOrdersObjectsByName) {
  SceneApiRecord scene;
  scene.screen = "Home";
  scene.stem = "home";
  scene.scene_id = 3;
  scene.content_id = 0x1A2B;
  for (const char* name : {"b", "a", "B", "__internal"}) scene.objects.push_back(api_object(name, "label"));
  const nlohmann::json entry = scene_artifact_entry(scene);
  std::vector<std::string> keys, names;
  for (const auto& [key, value] : entry.items()) keys.push_back(key);
  for (const nlohmann::json& object : entry["objects"]) names.push_back(object["name"]);
  EXPECT_EQ(keys, (std::vector<std::string>{"binds", "callbacks", "content_id", "objects", "rigs", "scene_id",
                                            "screen", "stem", "timelines"}));
  EXPECT_EQ(names, (std::vector<std::string>{"B", "__internal", "a", "b"}));
  EXPECT_EQ(entry["content_id"], "0x00001a2b");
  EXPECT_EQ(entry["scene_id"], 3);
  names.clear();
  const nlohmann::json section = agent_scene_runtime_api(scene);
  for (const nlohmann::json& object : section["objects"]) names.push_back(object["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b"}));

  // A default record still yields every list as an empty array, so a reader can iterate without
  // testing for null.
  SceneApiRecord empty;
  const nlohmann::json bare = agent_scene_runtime_api(empty);
  for (const char* list : {"objects", "callbacks", "binds", "timelines", "rigs"})
    EXPECT_EQ(bare[list], nlohmann::json::array()) << list;
}

}  // namespace
}  // namespace kav
