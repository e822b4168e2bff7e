// The finishing steps of a lowered scene seen through whole lowerings: the inspection nodes
// and the parents of nested transform groups.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/scene/lower/lower_test_support.h"
#include "compiler/support/json.h"

namespace kav {
namespace {

using lower_test::findings;
using lower_test::Harness;
using lower_test::scene_of;

// The second argument of lower is the paint order {3, 0, 1, 2}. Object 3 is painted first and gets
// z 0, object 0 gets z 1 and object 1 gets z 2, while the nodes themselves are listed by object
// index. Regions are absolute: object 1 sits at 5,6 inside a parent at 10,20, so its box runs from
// 15,26 to 45,36.
TEST(InspectionNodes, OneNodePerDrawnObjectWithItsPaintPositionAndRegion) {
  Harness harness;
  harness.inspection = true;
  // This value has to come back as scene_content_id in the nodes.
  harness.content_seed = 77;
  auto result = harness.lower(scene_of(R"([
      {"type":"container","x":10,"y":20,"w":100,"h":80,"bg_color":"#FFFFFF"},
      {"type":"rect","parent":0,"x":5,"y":6,"w":30,"h":10,"bg_color":"#FF0000"},
      {"type":"rect","hidden":true,"w":4,"h":4,"bg_color":"#00FF00"},
      {"type":"rect","x":1,"y":2,"w":3,"h":4,"bg_color":"#0000FF"}])"),
                              {3, 0, 1, 2});
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  // The hidden object gives no node; the others take their place in the order as z.
  const auto expected = parse_json(R"([
    {"node_index":0,"z":1,"visibility":{"scene_content_id":77,"x1":10,"y1":20,"x2":110,"y2":100,"group_ref":0,
      "visible_slots":[],"width_slot_ref":0,"width_min":0,"width_max":0,"height_slot_ref":0,"height_min":0,
      "height_max":0}},
    {"node_index":1,"z":2,"visibility":{"scene_content_id":77,"x1":15,"y1":26,"x2":45,"y2":36,"group_ref":0,
      "visible_slots":[],"width_slot_ref":0,"width_min":0,"width_max":0,"height_slot_ref":0,"height_min":0,
      "height_max":0}},
    {"node_index":3,"z":0,"visibility":{"scene_content_id":77,"x1":1,"y1":2,"x2":4,"y2":6,"group_ref":0,
      "visible_slots":[],"width_slot_ref":0,"width_min":0,"width_max":0,"height_slot_ref":0,"height_min":0,
      "height_max":0}}])");
  // Stops here if the expected text does not parse, because the next line dereferences it.
  ASSERT_TRUE(expected.has_value());
  // The whole array is compared, so a missing or extra field, an extra node or a different node
  // order fails the test.
  EXPECT_EQ(nlohmann::json(result->inspection_nodes), *expected);
}

// The clipping container opens one transform group, and its child refers to it while the container
// does not. With only one group in the scene, a reference of 1 can mean only group 0.
TEST(InspectionNodes, ARegionNamesItsVisibilitySlotsAndTransformGroup) {
  Harness harness;
  harness.inspection = true;
  auto result = harness.lower(scene_of(R"([
      {"type":"container","clip_children":true,"name":"panel","x":10,"y":10,"w":100,"h":100,"bg_color":"#FFFFFF",
       "callback":"tap"},
      {"type":"rect","parent":0,"name":"dot","hidden":false,"x":5,"y":5,"w":10,"h":10,"bg_color":"#FF0000"}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  // Both sizes are asserted rather than expected, since the checks below index the nodes directly.
  ASSERT_EQ(result->inspection_nodes.size(), 2u);
  ASSERT_EQ(result->transform_groups.size(), 1u);
  // The dot lies in the clip's group (reference = group + 1); the clip itself in none.
  EXPECT_EQ(result->inspection_nodes[0]["visibility"]["group_ref"], 0);
  EXPECT_EQ(result->inspection_nodes[1]["visibility"]["group_ref"], 1);
}

// The rect is drawn, yet without the inspection flag the lowering must leave the node list empty.
TEST(InspectionNodes, NoneWithoutTheRequest) {
  Harness harness;
  auto result = harness.lower(scene_of(R"([{"type":"rect","w":3,"h":4,"bg_color":"#0000FF"}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  EXPECT_TRUE(result->inspection_nodes.empty());
}

// The clip, object 4, reaches the page flow through "bar", a child that is not one of the flow_tab
// pages. That makes the lowering fail, unlike the next test, where the clip hangs below a page.
TEST(TransformParents, AGroupBesideAPageFlowsPagesHasConflictingParents) {
  Harness harness;
  auto result = harness.lower(scene_of(R"([
      {"type":"page_flow","name":"flow","w":100,"h":50,"page_count":2},
      {"type":"rect","parent":0,"name":"flow_tab0","w":100,"h":50,"bg_color":"#FF0000"},
      {"type":"rect","parent":0,"name":"flow_tab1","x":100,"w":100,"h":50,"bg_color":"#00FF00"},
      {"type":"container","parent":0,"name":"bar","y":40,"w":100,"h":10,"bg_color":"#0000FF"},
      {"type":"container","parent":3,"clip_children":true,"w":50,"h":10,"bg_color":"#00FFFF"},
      {"type":"rect","parent":4,"w":5,"h":5,"bg_color":"#FFFF00"}])"));
  // error() may be read only on a failed result, so this has to stop the test when lowering
  // succeeds.
  ASSERT_FALSE(result.has_value());
  // The exact list also proves that the clip is blamed and not "bar", and that no second finding
  // follows.
  EXPECT_EQ(findings(result.error()),
            (std::vector<std::string>{
                "KAVC-RS-TRANSFORM-PARENT $.objects[4]: transform subtree has conflicting parents @$.objects[4]"}));
  // The finding concerns the object as a whole, so it carries an index but no property.
  EXPECT_EQ(result.error()[0].object_index, std::optional<std::uint64_t>(4));
  EXPECT_FALSE(result.error()[0].property.has_value());
}

// Here the clip's chain is 3, 1, 0, passing through the page flow_tab0, so the flow's group can
// serve as its parent.
TEST(TransformParents, AGroupInsideAPageTakesThePageFlowsGroupAsParent) {
  Harness harness;
  auto result = harness.lower(scene_of(R"([
      {"type":"page_flow","name":"flow","w":100,"h":50,"page_count":2},
      {"type":"container","parent":0,"name":"flow_tab0","w":100,"h":50,"bg_color":"#FF0000"},
      {"type":"rect","parent":0,"name":"flow_tab1","x":100,"w":100,"h":50,"bg_color":"#00FF00"},
      {"type":"container","parent":1,"clip_children":true,"w":50,"h":10,"bg_color":"#00FFFF"},
      {"type":"rect","parent":3,"w":5,"h":5,"bg_color":"#FFFF00"}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  ASSERT_EQ(result->transform_groups.size(), 2u);
  // Parents come first: the page flow's group is 0, the clip's group 1 below it.
  EXPECT_EQ(result->transform_groups[0].parent, kNone16);
  // Parent links hold the plain group index, unlike group_ref in the inspection nodes, which is
  // one higher so that 0 can mean none.
  EXPECT_EQ(result->transform_groups[1].parent, 0u);
}

// The dynamic y gives the outer container a group of its own, and clip_children gives the inner
// one a second.
TEST(TransformParents, AClipInsideAMovingContainerHangsOnTheMovingGroup) {
  Harness harness;
  auto result = harness.lower(scene_of(R"([
      {"type":"container","name":"outer","w":100,"h":100,"bg_color":"#FF0000",
       "__kav_dynamic":{"y":{"min":0,"max":50,"default":0}}},
      {"type":"container","parent":0,"clip_children":true,"w":50,"h":50,"bg_color":"#00FF00"},
      {"type":"rect","parent":1,"w":5,"h":5,"bg_color":"#0000FF"}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  ASSERT_EQ(result->transform_groups.size(), 2u);
  // The moving container's group is the clip's parent, so the clip moves with it.
  const std::uint16_t moving = result->command_groups.at(0);
  // Rules out kNone16, which would mean that the first command belongs to no group, before the
  // value is used as an index.
  ASSERT_LT(moving, 2u);
  // With two groups the clip's is whichever one is not moving, so the test does not depend on
  // their order.
  const std::uint16_t clip = moving == 0 ? 1 : 0;
  EXPECT_EQ(result->transform_groups[clip].parent, moving);
  EXPECT_EQ(result->transform_groups[moving].parent, kNone16);
}

// A dynamic x is enough to cause the conflict, with no clip involved: "knob" is a direct child of
// the flow but not a page.
TEST(TransformParents, AMovingObjectBesideAPageFlowsPagesHasConflictingParents) {
  Harness harness;
  auto result = harness.lower(scene_of(R"([
      {"type":"page_flow","name":"flow","w":100,"h":50,"page_count":1},
      {"type":"rect","parent":0,"name":"flow_tab0","w":100,"h":50,"bg_color":"#FF0000"},
      {"type":"rect","parent":0,"name":"knob","w":10,"h":10,"bg_color":"#00FF00",
       "__kav_dynamic":{"x":{"min":0,"max":50,"default":5}}}])"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(findings(result.error()),
            (std::vector<std::string>{
                "KAVC-RS-TRANSFORM-PARENT $.objects[2]: transform subtree has conflicting parents @$.objects[2]"}));
}

}  // namespace
}  // namespace kav
