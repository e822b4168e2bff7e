/*
 * Checks the inspection nodes against a five-object scene in which only the first two objects
 * yield a node, then checks the mapping from placement to region by itself. The scene supplies
 * flags, origins and context by hand, so no lowering has to run first.
 */
#include "compiler/scene/lower/provenance_nodes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/scene/context/context_test_util.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

struct InspectionScene {
  std::vector<nlohmann::json> objects = kav::testing::objects_of(R"([
    {"type":"container","w":200,"h":100},
    {"type":"rect","parent":0,"x":4,"y":6,"w":50,"h":20,"__kav_dynamic":{"w":{"min":10,"max":90,"default":50}}},
    {"type":"rect","template":"row","w":5,"h":5},
    {"type":"rect","w":5,"h":5},
    {"type":"rect","hidden":true,"w":5,"h":5}])");
  std::vector<bool> hidden{false, false, false, false, true};
  std::vector<bool> in_template{false, false, true, false, false};
  // Objects 2 and 4 do have origins, so only their flags can exclude them; object 3 has no flag
  // set and drops out for its missing origin alone.
  ObjectOrigins origins{ObjectOrigin{10, 20}, ObjectOrigin{14, 26}, ObjectOrigin{0, 0}, std::nullopt, ObjectOrigin{}};
  SceneContext context = testing_context::make_context();
  std::vector<std::uint64_t> order{1, 0};

  InspectionScene() {
    context.visibility_slots = {{0, 7}, {1, 3}};
    context.bind_slots.emplace("__obj1_w", std::uint16_t{12});
    context.object_groups = {kNone16, 2, kNone16, kNone16, kNone16};
  }
  [[nodiscard]] InspectionInputs inputs() const {
    // The result refers to this scene's members instead of copying the flag lists and the context,
    // so the scene must outlive it.
    return InspectionInputs{objects, hidden, in_template, origins, context, order, 0xABCDu};
  }
};

TEST(InspectionNode, ANodeCarriesItsIndexPaintPositionAndWholeRegion) {
  const InspectionScene scene;
  const std::optional<nlohmann::json> node = inspection_node(scene.inputs(), 1);
  ASSERT_TRUE(node.has_value());
  // Object 1 stands first in the order, hence z 0. Its corners are 14 + 50 = 64 and 26 + 20 = 46.
  // The references are one above the stored numbers, group 2 giving 3 and slot 12 giving 13, so 0
  // can mean none, as for the height. Slot 7 comes from the parent container.
  const auto expected = parse_json(R"({"node_index":1,"z":0,"visibility":{"scene_content_id":43981,
    "x1":14,"y1":26,"x2":64,"y2":46,"group_ref":3,"visible_slots":[3,7],"width_slot_ref":13,"width_min":10,
    "width_max":90,"height_slot_ref":0,"height_min":0,"height_max":0}})");
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(*node, *expected);
}

TEST(InspectionNode, HiddenTemplateAndUnplacedObjectsGiveNone) {
  const InspectionScene scene;
  EXPECT_FALSE(inspection_node(scene.inputs(), 2).has_value());  // a template member
  EXPECT_FALSE(inspection_node(scene.inputs(), 3).has_value());  // no recorded origin
  EXPECT_FALSE(inspection_node(scene.inputs(), 4).has_value());  // hidden
  EXPECT_FALSE(inspection_node(scene.inputs(), 9).has_value());  // past the objects
}

TEST(InspectionNode, AnObjectOutsideTheOrderIsItsOwnPosition) {
  InspectionScene scene;
  scene.order = {9, 8, 0};  // indices the scene does not hold are skipped
  const std::vector<nlohmann::json> nodes = collect_inspection_nodes(scene.inputs());
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]["node_index"], 0);
  EXPECT_EQ(nodes[0]["z"], 2);
  EXPECT_EQ(nodes[1]["node_index"], 1);
  // Object 1 is not in the order, so its own index serves as z.
  EXPECT_EQ(nodes[1]["z"], 1);
  EXPECT_EQ(inspection_node(scene.inputs(), 1).value()["z"], 1);
}

TEST(DynamicRegionOfPlacement, EveryFieldHasItsPlace) {
  ObjectPlacement placement;
  placement.visibility_slots = {4, 1};
  placement.x0 = -5;
  placement.y0 = 6;
  placement.x1 = 70;
  placement.y1 = 80;
  placement.width_binding = SizeBinding{1, 2, 3};
  placement.height_binding = SizeBinding{4, 5, 6};
  placement.context_value = 9;
  placement.list_entry = 8;
  // The slots 4, 1 keep their order here, so this step does not sort them. Each size binding lists
  // its numbers in another order than the region does: 1, 2, 3 is expected as 2, 1, 3.
  const DynamicRegion expected{9, -5, 6, 70, 80, 8, {4, 1}, 2, 1, 3, 5, 4, 6};
  EXPECT_EQ(dynamic_region_of_placement(placement), expected);
}

}  // namespace
}  // namespace kav
