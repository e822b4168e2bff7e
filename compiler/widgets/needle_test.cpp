// Needles through the dispatcher: one draw_needle and the bind its angle follows.

#include <gtest/gtest.h>

#include "compiler/widgets/control_test_support.h"
#include "compiler/widgets/widgets.h"

namespace kav {
namespace {

using control_test::hand;
using control_test::initial_of;
using widget_test::Tables;

// The value without alpha; opacity is a separate member of the needle, 255 unless "opacity" lowers
// it.
constexpr std::uint32_t kNeedleRed = 0xFF0000;

// The smallest useful needle. Its box is stored as edges, so x 10 with w 40 ends at 50 and y 20
// with h 60 ends at 80; the numbers after the colour are thickness 2, angle 0 and tail 0.
TEST(NeedleWidget, DefaultsAndTheAngleBind) {
  Tables tables(R"([{"type":"needle","x":10,"y":20,"w":40,"h":60,"fg_color":"#FF0000"}])");
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_TRUE(tables.diagnostics.empty());
  EXPECT_EQ(tables.items, (std::vector<DrawItem>{hand({10, 20, 50, 80}, kNeedleRed, 2, 0, 0)}));
  EXPECT_EQ(initial_of(tables, "__obj0_angle"), 0);
  // Properties are keyed by the item's index, here 0 as the needle is the only item. Exactly one
  // is expected, the one that lets the bind turn the hand.
  const std::vector<PropertyBinding>& properties = tables.context.command_properties.at(0);
  ASSERT_EQ(properties.size(), 1u);
  EXPECT_EQ(properties[0].effect, tables.context.codes.render_effect.needle_angle);
}

TEST(NeedleWidget, MembersAsRead) {
  struct Case {
    std::string name;
    std::string members;
    DrawNeedle needle;
    std::string bind;
  };
  // Each row changes one or two members and lists the whole needle in the order colour, thickness,
  // angle, tail, opacity, so a side effect on another member fails too. The last column names the
  // bind that must hold the angle: the author's name when it targets the value or names no target,
  // the generated one when it targets visibility.
  const Case cases[] = {
      {"thickness 0 is one pixel", R"("thickness":0)", {kNeedleRed, 1, 0, 0, 255}, "__obj0_angle"},
      {"a text thickness is 2", R"("thickness":"3")", {kNeedleRed, 2, 0, 0, 255}, "__obj0_angle"},
      {"angle clamps", R"("angle":400)", {kNeedleRed, 2, 359, 0, 255}, "__obj0_angle"},
      {"a negative angle points up", R"("angle":-10)", {kNeedleRed, 2, 0, 0, 255}, "__obj0_angle"},
      {"angle_deg stands in", R"("angle_deg":90)", {kNeedleRed, 2, 90, 0, 255}, "__obj0_angle"},
      {"angle wins even when unusable", R"("angle":"x","angle_deg":90)", {kNeedleRed, 2, 0, 0, 255}, "__obj0_angle"},
      {"a tail", R"("tail_length":12)", {kNeedleRed, 2, 0, 12, 255}, "__obj0_angle"},
      {"half opacity", R"("opacity":128)", {kNeedleRed, 2, 0, 0, 128}, "__obj0_angle"},
      {"an author's bind", R"("bind":"speed","angle":45)", {kNeedleRed, 2, 45, 0, 255}, "speed"},
      {"a bind on the value", R"("bind":"speed","bind_target":"value")", {kNeedleRed, 2, 0, 0, 255}, "speed"},
      {"a visibility bind leaves the angle generated", R"("bind":"speed","bind_target":"visible")",
       {kNeedleRed, 2, 0, 0, 255}, "__obj0_angle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The members are spliced in after a trailing comma, so a case with an empty string would not
    // be valid JSON.
    Tables tables(R"([{"type":"needle","w":40,"h":60,"fg_color":"#FF0000",)" + c.members + "}]");
    ASSERT_TRUE(lower_widget_object(tables.input(0)));
    EXPECT_TRUE(tables.diagnostics.empty());
    ASSERT_FALSE(tables.items.empty());
    EXPECT_EQ(std::get<DrawNeedle>(tables.items[0].params), c.needle);
    // The bind must start at the angle the item was drawn with, or the hand would jump when the
    // bind is first applied.
    EXPECT_EQ(initial_of(tables, c.bind), static_cast<std::int32_t>(c.needle.angle_deg));
  }
}

TEST(NeedleWidget, Refusals) {
  struct Case {
    std::string name;
    std::string members;
    std::vector<std::string> codes;
  };
  // The code lists are exact, so a malformed colour must not be reported as missing as well. In
  // the last case y is -32768, still in range; the right edge, 32760 + 40 = 32800, is what breaks
  // the limit.
  const Case cases[] = {
      {"no fg_color", R"("w":40,"h":60)", {"KAVC-RS-MISSING-VISUAL-COLOR"}},
      {"a bad fg_color", R"("w":40,"h":60,"fg_color":12)", {"KAVC-RS-COLOR-TYPE"}},
      {"thickness past sixteen bits", R"("w":40,"h":60,"fg_color":"#FF0000","thickness":65536)",
       {"KAVC-RS-OBJECT-THICKNESS-RANGE"}},
      {"a negative tail", R"("w":40,"h":60,"fg_color":"#FF0000","tail_length":-1)", {"KAVC-RS-OBJECT-TAIL_LENGTH-RANGE"}},
      {"a tail past sixteen bits", R"("w":40,"h":60,"fg_color":"#FF0000","tail_length":65536)",
       {"KAVC-RS-OBJECT-TAIL_LENGTH-RANGE"}},
      {"a box past sixteen bits", R"("y":-32768,"h":60,"w":40,"fg_color":"#FF0000","x":32760)", {"KAVC-RS-OBJECT-BOUNDS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables tables(R"([{"type":"needle",)" + c.members + "}]");
    // Lowering returns true for a refused needle too, so the refusal shows only in the diagnostics
    // and the empty tables.
    ASSERT_TRUE(lower_widget_object(tables.input(0)));
    EXPECT_TRUE(tables.items.empty());
    // No bind may outlive a refusal, which holds because the builder binds only after its last
    // check.
    EXPECT_TRUE(tables.context.binds.empty());
    EXPECT_EQ(tables.codes(), c.codes);
  }
}

}  // namespace
}  // namespace kav
