/*
 * Pins how scene inspections reach two outputs: the compile result, which lists only inspected
 * scenes, and the inspection report, which keeps an entry per scene. Both tests share one pair of
 * scenes, of which only the second carries an inspection.
 */
#include "compiler/authoring/authoring.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/pipeline/pipeline.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using kav::testing::compact_json;
using kav::testing::json_of;

std::vector<CompiledScene> two_scenes() {
  std::vector<CompiledScene> scenes(2);
  scenes[0].screen.screen = "plain";
  // Differs from the position 0 this scene takes in the result, so the test can tell the two
  // apart.
  scenes[1].scene_index = 1;
  scenes[1].screen.screen = "inspected";
  scenes[1].inspection = json_of(R"({"nodes":[{"id":0,"name":"a"},{"id":1,"name":"b"}],"scope":"preprocessed_scene"})");
  return scenes;
}

TEST(CompileResult, ListsTheSelectionOfEveryInspectedScene) {
  const std::vector<CompiledScene> scenes = two_scenes();
  const std::vector<std::uint8_t> bundle{'a', 'b', 'c'};
  InspectSelector selector;
  selector.name = "b";
  const nlohmann::json result = agent_compile_result(scenes, bundle, selector);
  // 0x352441c2 is the standard CRC-32 of the bytes "abc".
  EXPECT_EQ(compact_json(result["artifact"]), R"({"bytes":3,"crc32":"0x352441c2","kind":"bundle"})");
  EXPECT_EQ(result["schema_version"], 1);
  // The plain scene is skipped, not listed with an empty selection.
  ASSERT_EQ(result["scenes"].size(), 1u);
  const nlohmann::json& selection = result["scenes"][0];
  EXPECT_EQ(selection["screen"], "inspected");
  EXPECT_EQ(selection["scene_id"], 1);
  EXPECT_EQ(compact_json(selection["nodes"]), R"([{"id":1,"name":"b"}])");
  // Members beside "nodes" pass through the selection.
  EXPECT_EQ(selection["scope"], "preprocessed_scene");

  const nlohmann::json none = agent_compile_result({}, bundle, selector);
  EXPECT_EQ(compact_json(none["scenes"]), "[]");
}

TEST(SceneInspectionReport, AttachesInspectionsOnlyWhereThereAreAny) {
  const std::vector<CompiledScene> scenes = two_scenes();
  const nlohmann::json report = scene_inspection_json(scenes, std::vector<std::uint8_t>{1, 2, 3, 4});
  ASSERT_EQ(report["scenes"].size(), 2u);
  // The member is left out altogether, not set to null.
  EXPECT_FALSE(report["scenes"][0].contains("inspection"));
  EXPECT_TRUE(json_equal(report["scenes"][1]["inspection"], *scenes[1].inspection));
  EXPECT_EQ(report["resource_costs"]["storage"], nullptr);  // four bytes are no bundle
}

}  // namespace
}  // namespace kav
