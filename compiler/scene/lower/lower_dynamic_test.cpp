// Scenes whose objects move, resize or fade at run time within declared bounds.

#include <gtest/gtest.h>

#include "compiler/scene/lower/lower_test_support.h"

namespace kav {
namespace {

using lower_test::findings;
using lower_test::Harness;
using lower_test::scene_of;

TEST(LowerDynamic, APositionAndASizeBecomeATransformGroupAndARenderEffect) {
  Harness harness;
  auto result = harness.lower(scene_of(R"([{"type":"rect","name":"box","x":10,"y":20,"w":30,"h":40,
      "bg_color":"#FF0000","__kav_dynamic":{"x":{"min":0,"max":100,"default":10},"w":{"min":0,"max":60,"default":30}}}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  const SceneIr& ir = *result;
  ASSERT_EQ(ir.transform_groups.size(), 1u);
  const TransformGroup& group = ir.transform_groups[0];
  EXPECT_EQ(group.viewport, (Rect16{0, 0, 320, 240}));
  // The box is the object at its declared place and size: 10 + 30 gives the right edge 40, and 20
  // + 40 the bottom edge 60. Neither the x range up to 100 nor the width range up to 60 widens it.
  EXPECT_EQ(group.box, (Rect16{10, 20, 40, 60}));
  // Of the two coordinates only x is declared dynamic, so y has no state while the slot of x
  // starts at the default 10.
  EXPECT_EQ(group.state_y, kNone16);
  ASSERT_NE(group.state_x, kNone16);
  EXPECT_EQ(ir.state_defaults.at(group.state_x).value, 10);
  ASSERT_FALSE(ir.commands.empty());
  for (std::uint16_t command_group : ir.command_groups) EXPECT_EQ(command_group, 0);
  EXPECT_TRUE(ir.bind_ids.contains("__obj0_x"));
  EXPECT_TRUE(ir.bind_ids.contains("__obj0_w"));
  // The width drives the fill through one render effect over 0..60, starting at 50%.
  ASSERT_EQ(ir.property_table.spans.size(), ir.commands.size());
  EXPECT_EQ(ir.property_table.spans[0].count, 1u);
  const PropertyBinding& width = ir.property_table.records.at(ir.property_table.spans[0].first);
  EXPECT_EQ(width.from, 0);
  EXPECT_EQ(width.to, 60);
  // The slot holds a share of the range, not pixels: the default width 30 within 0..60 gives 30 /
  // 60 = 50%.
  EXPECT_EQ(ir.state_defaults.at(width.slot).value, 50);
  // The lowered objects list what a timeline can address on the box: its declarations, and
  // the value that stands for its position.
  ASSERT_EQ(ir.addressable.size(), 1u);
  EXPECT_EQ(ir.addressable[0].name, "box");
  std::vector<std::string> names;
  for (const AddressableProperty& property : ir.addressable[0].properties) names.push_back(property.name);
  EXPECT_EQ(names, (std::vector<std::string>{"w", "x", "value"}));
  // "value" gets no bind of its own here: it must resolve to the id that x registered.
  EXPECT_EQ(ir.addressable[0].position_value_bind, ir.bind_ids.at("__obj0_x"));
}

TEST(LowerDynamic, ANestedMovingObjectKeepsItsOwnGroupUnderItsParentsGroup) {
  Harness harness;
  auto result = harness.lower(scene_of(R"([
      {"type":"container","name":"outer","w":100,"h":100,"bg_color":"#FF0000",
       "__kav_dynamic":{"y":{"min":0,"max":50,"default":0}}},
      {"type":"rect","name":"inner","parent":0,"w":10,"h":10,"bg_color":"#00FF00",
       "__kav_dynamic":{"x":{"min":0,"max":50,"default":5}}}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  const SceneIr& ir = *result;
  ASSERT_EQ(ir.transform_groups.size(), 2u);
  ASSERT_EQ(ir.commands.size(), 2u);
  // Each moving box draws one fill. In one shared group the two fills could not move apart, the
  // outer along y and the inner along x.
  EXPECT_NE(ir.command_groups[0], ir.command_groups[1]);
  // at() throws on an index outside the two groups, so a wrong index ends the test instead of
  // reading past the table.
  const TransformGroup& inner = ir.transform_groups.at(ir.command_groups[1]);
  EXPECT_EQ(inner.parent, ir.command_groups[0]);
}

}  // namespace
}  // namespace kav
