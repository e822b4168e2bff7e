/*
 * Checks the artifact record, the manifest and the cost report, both as JSON values and as file
 * text. Small builders make the scenes: artifact_scene gives a bare one with chosen codecs, and
 * rich_artifact_scene fills in objects, regions, timelines and rigs on top of it. The early tests
 * pin single figures such as size, checksum, codec grouping and storage. The later ones print,
 * parse and print again, so that the text writers and the functions returning values cannot drift
 * apart.
 */
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/binary/binary_test_support.h"
#include "compiler/reports/reports.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using kav::testing::json_of;

// Codecs are stored exactly as given, repeats and order included, so that tests can see the report
// do the grouping. Screen and stem share one name derived from the id, for example "s3".
SceneApiRecord artifact_scene(std::uint16_t id, std::vector<std::string> codecs) {
  SceneApiRecord scene;
  scene.screen = "s" + std::to_string(id);
  scene.stem = scene.screen;
  scene.scene_id = id;
  scene.resource_codecs = std::move(codecs);
  return scene;
}

TEST(ArtifactReport, RecordDescribesTheBytesGiven) {
  const std::vector<std::uint8_t> bytes{'n', 'o', 't', ' ', 'a', ' ', 'b', 'u', 'n', 'd', 'l', 'e'};
  // Eleven characters hold "0x", eight digits and the terminating zero. The checksum is formatted
  // here by hand instead of through report_hex32, so the comparison tests that function too.
  char crc[11];
  std::snprintf(crc, sizeof crc, "0x%08x", crc32(bytes));
  EXPECT_EQ(artifact_record_json(bytes), json_of(std::string(R"({"bytes": 12, "kind": "bundle", "crc32": ")") +
                                                 crc + "\"}"));
  EXPECT_EQ(report_hex32(43981), "0x0000abcd");
}

TEST(ArtifactReport, CostReportOfNoScenesAndAForeignBundle) {
  // Three bytes that form no bundle: the report is still made, with its size taken from the bytes
  // and "storage" present as null instead of left out.
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  const nlohmann::json report = agent_artifact_cost_report({}, bytes);
  EXPECT_EQ(report["scenes"], nlohmann::json::array());
  EXPECT_EQ(report["schema_version"], 2);
  // The version is spelt out, so this line has to change together with kKavcVersion.
  EXPECT_EQ(report["kavc_version"], "0.13.0");
  EXPECT_EQ(report["artifact"]["bytes"], 3);
  EXPECT_EQ(report["resource_costs"], json_of(R"({"encoding_uses": [], "linked_decoder_bytes": null,
    "notes": ["Storage is read from the final bundle layout and counts shared members once.",
      "Encoding uses are grouped across scenes; runtime-link reports identify optional providers. Linked code costs require the target linker map, including runtime-created resources.",
      "Scene decode estimates and individual allocation peaks are not an application RAM peak."],
    "runtime_peak_bytes": null, "storage": null})"));
}

TEST(ArtifactReport, EncodingUsesGroupScenesByCodec) {
  // The scenes come with the higher id first and "qoi" listed twice in scene 3. The groups must
  // still show each id once and in ascending order, [1, 3]. Codec names are compared byte by byte,
  // so "QOI" is a group of its own and sorts before "jpeg".
  const std::vector<SceneApiRecord> scenes{artifact_scene(3, {"qoi", "png", "qoi"}),
                                           artifact_scene(1, {"jpeg", "QOI", "qoi"})};
  const nlohmann::json report = agent_artifact_cost_report(scenes, std::vector<std::uint8_t>{});
  EXPECT_EQ(report["resource_costs"]["encoding_uses"],
            json_of(R"([{"code": "QOI", "scenes": [1]}, {"code": "jpeg", "scenes": [1]},
                        {"code": "png", "scenes": [3]}, {"code": "qoi", "scenes": [1, 3]}])"));
  EXPECT_EQ(report["scenes"].size(), 2u);
  // Only the codec groups are sorted; the scene sections stay in the order given, so scene 3 comes
  // first.
  EXPECT_EQ(report["scenes"][0]["scene_id"], 3);
}

TEST(ArtifactReport, StorageOfAWellFormedBundle) {
  const std::vector<BundleMember> members{kav::testing::scene_member("a.ksb", 0, 100)};
  auto bundle = write_bundle_members(members, 1, 2);
  // Fatal on purpose: the lines below dereference the bundle.
  ASSERT_TRUE(bundle);
  const nlohmann::json report = agent_artifact_cost_report({}, *bundle);
  // The first check ties the report to the breakdown function, and the last one pins a real
  // number, the 100 payload bytes of the single member, so that two equally wrong results would
  // not pass.
  EXPECT_EQ(report["resource_costs"]["storage"], *bundle_byte_breakdown(*bundle));
  EXPECT_EQ(report["artifact"]["bytes"], bundle->size());
  EXPECT_EQ(report["resource_costs"]["storage"]["member_payload_bytes"], 100);
}

TEST(ArtifactReport, ManifestFileHasThreeKeysAndOneLineFeed) {
  const SceneApiRecord scene = artifact_scene(0, {});
  const std::string text = agent_artifact_text(std::span<const SceneApiRecord>(&scene, 1));
  EXPECT_TRUE(text.ends_with("}\n") && !text.ends_with("\n\n"));
  const nlohmann::json manifest = json_of(text);
  // The items come in the key order of the JSON object, so the comparison covers both the set of
  // keys and their sorting. A manifest has no "artifact" or "resource_costs" key, because the
  // writer omits these when it gets null.
  std::vector<std::string> keys;
  for (const auto& [key, value] : manifest.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"kavc_version", "scenes", "schema_version"}));
  EXPECT_EQ(manifest["scenes"][0], agent_scene_runtime_api(scene));
  // Text written directly must equal the value form printed afterwards, byte for byte.
  EXPECT_EQ(text, agent_json_text(agent_artifact_json(std::span<const SceneApiRecord>(&scene, 1), nullptr)));

  // The cost report's file is its document, written as its sections are made.
  const std::vector<std::uint8_t> bundle{9};
  const std::string cost = agent_artifact_cost_report_text(std::span<const SceneApiRecord>(&scene, 1), bundle);
  EXPECT_EQ(cost, agent_json_text(agent_artifact_cost_report(std::span<const SceneApiRecord>(&scene, 1), bundle)));
  EXPECT_EQ(json_of(cost)["artifact"]["bytes"], 1);
}

ApiObject named_object(std::string name, std::string type) {
  ApiObject object;
  object.name = std::move(name);
  object.type = std::move(type);
  return object;
}

/// A screen that touches every part of its section: regions, a bound image, a joint with a
/// derived property, reserved and private properties, template hits, an internal object,
/// names that need escaping, callbacks, binds, timelines and rigs.
SceneApiRecord rich_artifact_scene(std::uint16_t id) {
  SceneApiRecord scene = artifact_scene(id, {"qoi"});
  scene.content_id = 0xC0FFEE;
  scene.templates = {{0, 7, 2}};
  // Gives each property the full signed 16-bit range and its own bind id; it is writable and not
  // derived unless a caller changes that afterwards.
  const auto property = [](std::string name, std::string kind, std::uint16_t bind) {
    ApiProperty p;
    p.name = std::move(name);
    p.value_kind = std::move(kind);
    p.min = -32768;
    p.max = 32767;
    p.bind_id = bind;
    return p;
  };
  ApiObject photo = named_object("photo", "image");
  photo.properties = {property("resource", "resource", 4), property("bg-color", "color", 5)};
  DynamicRegion region;
  region.scene_content_id = 0xC0FFEE;
  region.x1 = -4;
  region.y1 = 2;
  region.x2 = 100;
  region.y2 = 40;
  region.visible_slots = {9, 3};
  region.width_min = 1;
  region.width_max = 200;
  photo.region = region;
  photo.hit_indices = {0, 3};
  ApiObject elbow = named_object("elbow", "joint");
  ApiProperty rotation = property("rotation", "i32", 6);
  rotation.timeline_writable = true;
  ApiProperty derived = property("x", "i32", 7);
  derived.derived_from_joint = "elbow";
  ApiProperty read_only = property("level", "u32", 8);
  read_only.writable = false;
  elbow.properties = {rotation, derived, read_only, property("__kav_slot", "i32", 9)};
  ApiObject rows = named_object("rows \"all\"", "list");
  rows.list_template = 0;
  rows.reflow = true;
  // The name mixes a two-byte UTF-8 letter with the control character 0x01. The first must reach
  // the output unchanged and the second must be escaped, which the last test looks for in the
  // text.
  ApiObject hidden = named_object("caf\xC3\xA9\x01", "label");
  hidden.is_private = true;
  hidden.properties = {property("text", "text", 10)};
  ApiObject internal = named_object("__expanded", "rect");
  scene.objects = {photo, elbow, rows, hidden, internal, named_object("drawer", "drawer")};
  scene.callbacks = {{"tap", 2}, {"Open", 1}};
  scene.binds = {{4, "photo"}, {5, "tint"}};
  ClipSummary fade;
  fade.name = "fade-in";
  fade.name_hash = 6699;
  fade.duration_ms = 300;
  fade.blend_ms = 20;
  fade.loop = true;
  fade.tracks.push_back({"photo", "x", 2, true});
  ClipSummary pose;
  pose.name = "pose";
  scene.timelines = {fade, pose};
  RigIkChain reach;
  reach.name = "reach";
  reach.bend = -1;
  reach.smooth_freq_q8 = 384;
  RigSummary arm;
  arm.ik_chains.push_back(reach);
  // JSON has no number for infinity, yet the documents made from this scene must still parse.
  arm.joints.push_back({"wrist", "elbow", std::nullopt, -45.5, std::numeric_limits<double>::infinity(), 3});
  arm.name = "arm";
  arm.has_look_at = true;
  scene.rigs = {arm};
  return scene;
}

// The documents are written as text as they are made; their bytes must stay those the value
// tree of each document prints as (keys in byte order, the writer's layout and escapes).
TEST(ArtifactReport, WrittenDocumentsAreTheBytesOfTheirValues) {
  // The ids are deliberately out of order, and the bare scene covers empty sections next to the
  // filled ones.
  const std::vector<SceneApiRecord> scenes{rich_artifact_scene(2), rich_artifact_scene(0), artifact_scene(1, {})};
  const std::string manifest = agent_artifact_text(scenes);
  const auto manifest_value = parse_json(manifest);
  ASSERT_TRUE(manifest_value.has_value());
  // Parsing and printing again must reproduce the text exactly. A key out of order, a different
  // indent or another escape would show up here, although the parsed values would be equal.
  EXPECT_EQ(manifest, agent_json_text(*manifest_value));
  EXPECT_TRUE(json_equal(*manifest_value, agent_artifact_json(scenes, nullptr)));

  const std::vector<std::uint8_t> bundle{1, 2, 3};
  const std::string cost = agent_artifact_cost_report_text(scenes, bundle);
  const auto cost_value = parse_json(cost);
  ASSERT_TRUE(cost_value.has_value());
  EXPECT_EQ(cost, agent_json_text(*cost_value));
  EXPECT_TRUE(json_equal(*cost_value, agent_artifact_cost_report(scenes, bundle)));

  // The section leaves out the compiler's own objects and orders the others by name.
  std::vector<std::string> names;
  // Index 0 is the scene with id 2, since sections keep the order of the input. Its objects were
  // added with "photo" first, and "__expanded" must not appear.
  for (const nlohmann::json& object : (*manifest_value)["scenes"][0]["objects"]) names.push_back(object["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"caf\xC3\xA9\x01", "drawer", "elbow", "photo", "rows \"all\""}));
  EXPECT_NE(manifest.find("\"name\": \"caf\xC3\xA9\\u0001\""), std::string::npos);
  EXPECT_NE(manifest.find(R"("name": "rows \"all\"")"), std::string::npos);
}

}  // namespace
}  // namespace kav
