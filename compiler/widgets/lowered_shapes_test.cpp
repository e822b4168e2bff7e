// Shapes through the whole of scene lowering, with the binds scene lowering makes for them.

#include <gtest/gtest.h>

#include "compiler/scene/lower/lower_test_support.h"
#include "compiler/widgets/widgets.h"

namespace kav {
namespace {

using lower_test::findings;
using lower_test::Harness;
using lower_test::scene_of;

// The circle lowers to three commands in a fixed order: shadow, fill, outline. Only the fill, at
// index 1, may carry a state slot, so a new value for "led" recolours the disc while its shadow
// and outline keep the colours they were lowered with.
TEST(LoweredShapes, AColourBindDrivesTheShapesItemsButNotItsDecorations) {
  Harness harness;
  harness.widgets = &widget_lowering();
  auto result = harness.lower(scene_of(R"([{"type":"shape","shape":"circle","w":20,"h":20,"bg_color":"#FF0000",
      "bind":"led","bind_target":"color","shadow_offset_x":2,"outline_color":"#00FF00","outline_width":1}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  const SceneIr& ir = *result;
  ASSERT_EQ(ir.commands.size(), 3u);  // shadow, fill, outline
  EXPECT_FALSE(draw_item_state_slot(ir.commands[0]).has_value());
  const auto slot = draw_item_state_slot(ir.commands[1]);
  ASSERT_TRUE(slot.has_value());
  // The slot starts from the written "bg_color", so the shape is red until something sets the
  // bind.
  EXPECT_EQ(ir.state_defaults[*slot].value, 0xFF0000);
  EXPECT_EQ(ir.state_defaults[*slot].kind, kSlotColor);
  EXPECT_FALSE(draw_item_state_slot(ir.commands[2]).has_value());
  EXPECT_TRUE(ir.bind_ids.contains("led"));
}

// Two lowerings share one harness. The first adds a shape whose right edge is 32760 + 20 = 32780,
// past 32767, and the whole scene is refused although the bound shape is good.
TEST(LoweredShapes, AVisibilityBoundShapeIsANamedRuntimeObject) {
  Harness harness;
  harness.widgets = &widget_lowering();
  auto result = harness.lower(scene_of(R"([{"type":"shape","x":5,"y":5,"w":20,"h":10,"bg_color":"#FF0000",
      "bind":"blink","bind_target":"visible"},{"type":"shape","x":32760,"w":20,"h":10,"bg_color":"#FF0000"}])"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(findings(result.error()),
            std::vector<std::string>{
                "KAVC-RS-OBJECT-BOUNDS $.objects[1] rectangle exceeds KSB i16 coordinate range @$.objects[1]"});
  // The bound shape alone now lowers, which shows that the neighbour caused the refusal.
  result = harness.lower(scene_of(R"([{"type":"shape","x":5,"y":5,"w":20,"h":10,"bg_color":"#FF0000",
      "bind":"blink","bind_target":"visible"}])"));
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->vis_groups.size(), 1u);
  // The bounds hold edges, not sizes: 5 + 20 = 25 and 5 + 10 = 15.
  EXPECT_EQ(result->vis_groups[0].bounds, (Rect16{5, 5, 25, 15}));
  EXPECT_TRUE(result->bind_ids.contains("blink"));
}

}  // namespace
}  // namespace kav
