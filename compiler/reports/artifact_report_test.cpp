#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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

SceneApiRecord artifact_scene(std::uint16_t id, std::vector<std::string> codecs) {
  SceneApiRecord scene;
  scene.screen = "s" + std::to_string(id);
  scene.stem = scene.screen;
  scene.scene_id = id;
  scene.resource_codecs = std::move(codecs);
  return scene;
}

std::string artifact_read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ArtifactReport, RecordDescribesTheBytesGiven) {
  const std::vector<std::uint8_t> bytes{'n', 'o', 't', ' ', 'a', ' ', 'b', 'u', 'n', 'd', 'l', 'e'};
  char crc[11];
  std::snprintf(crc, sizeof crc, "0x%08x", crc32(bytes));
  EXPECT_EQ(artifact_record_json(bytes), json_of(std::string(R"({"bytes": 12, "kind": "bundle", "crc32": ")") +
                                                 crc + "\"}"));
  EXPECT_EQ(report_hex32(43981), "0x0000abcd");
}

TEST(ArtifactReport, CostReportOfNoScenesAndAForeignBundle) {
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  const nlohmann::json report = agent_artifact_cost_report({}, bytes);
  EXPECT_EQ(report["scenes"], nlohmann::json::array());
  EXPECT_EQ(report["schema_version"], 2);
  EXPECT_EQ(report["kavc_version"], "0.13.0");
  EXPECT_EQ(report["artifact"]["bytes"], 3);
  EXPECT_EQ(report["resource_costs"], json_of(R"({"encoding_uses": [], "linked_decoder_bytes": null,
    "notes": ["Storage is read from the final bundle layout and counts shared members once.",
      "Encoding uses are grouped across scenes; runtime-link reports identify optional providers. Linked code costs require the target linker map, including runtime-created resources.",
      "Scene decode estimates and individual allocation peaks are not an application RAM peak."],
    "runtime_peak_bytes": null, "storage": null})"));
}

TEST(ArtifactReport, EncodingUsesGroupScenesByCodec) {
  const std::vector<SceneApiRecord> scenes{artifact_scene(3, {"qoi", "png", "qoi"}),
                                           artifact_scene(1, {"jpeg", "QOI", "qoi"})};
  const nlohmann::json report = agent_artifact_cost_report(scenes, std::vector<std::uint8_t>{});
  EXPECT_EQ(report["resource_costs"]["encoding_uses"],
            json_of(R"([{"code": "QOI", "scenes": [1]}, {"code": "jpeg", "scenes": [1]},
                        {"code": "png", "scenes": [3]}, {"code": "qoi", "scenes": [1, 3]}])"));
  EXPECT_EQ(report["scenes"].size(), 2u);
  EXPECT_EQ(report["scenes"][0]["scene_id"], 3);
}

TEST(ArtifactReport, StorageOfAWellFormedBundle) {
  const std::vector<BundleMember> members{kav::testing::scene_member("a.ksb", 0, 100)};
  auto bundle = write_bundle_members(members, 1, 2);
  ASSERT_TRUE(bundle);
  const nlohmann::json report = agent_artifact_cost_report({}, *bundle);
  EXPECT_EQ(report["resource_costs"]["storage"], *bundle_byte_breakdown(*bundle));
  EXPECT_EQ(report["artifact"]["bytes"], bundle->size());
  EXPECT_EQ(report["resource_costs"]["storage"]["member_payload_bytes"], 100);
}

TEST(ArtifactReport, ManifestFileHasThreeKeysAndOneLineFeed) {
  const kav::testing::TempDir temp;
  const std::filesystem::path path = temp.root() / "gen" / "home.api.json";
  const SceneApiRecord scene = artifact_scene(0, {});
  ASSERT_TRUE(write_artifact_manifest(path, scene));
  const std::string text = artifact_read(path);
  EXPECT_TRUE(text.ends_with("}\n") && !text.ends_with("\n\n"));
  const nlohmann::json manifest = json_of(text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : manifest.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"kavc_version", "scenes", "schema_version"}));
  EXPECT_EQ(manifest["scenes"][0], agent_scene_runtime_api(scene));
  EXPECT_EQ(text, agent_json_text(agent_artifact_json(std::span<const SceneApiRecord>(&scene, 1), nullptr)));

  const std::filesystem::path cost = temp.root() / "app_ui.api.json";
  ASSERT_TRUE(write_artifact_cost_report(cost, std::span<const SceneApiRecord>(&scene, 1),
                                         std::vector<std::uint8_t>{9}));
  EXPECT_EQ(json_of(artifact_read(cost))["artifact"]["bytes"], 1);
  (void)temp.write("file", "x");
  EXPECT_FALSE(agent_write_json(temp.root() / "file" / "x.api.json", manifest));
}

}  // namespace
}  // namespace kav
