// Toggles through the dispatcher: track and knob, the value and track-colour binds and the
// click behaviour that animates the switch.

#include <gtest/gtest.h>

#include "compiler/widgets/control_test_support.h"
#include "compiler/widgets/widgets.h"

namespace kav {
namespace {

using control_test::initial_of;
using control_test::rounded;
using control_test::slot_of;
using control_test::targets_of;
using widget_test::Tables;

// Expected when the object names no colours of its own, since lowering then fills them in before
// reading any.
constexpr std::uint32_t kToggleOff = 0x3F3F46;  // the registry's track colours
constexpr std::uint32_t kToggleOn = 0x22C55E;
// White, which lowering uses when the knob colour is absent or cannot be read.
constexpr std::uint32_t kToggleKnob = 0xFFFFFF;
// Written out because the case table is built before any tables exist; it has to equal the
// offset_x value mode in the context's codes.
constexpr std::uint8_t kToggleOffsetX = 3;  // value mode: the knob follows the value along x

TEST(ToggleWidget, DefaultsOnSixtyByThirty) {
  Tables tables(R"([{"type":"toggle","w":60,"h":30}])");
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_TRUE(tables.diagnostics.empty());
  // Without a bind of its own the toggle gets a name made from its object index, as does its
  // track.
  const std::optional<std::uint16_t> value = slot_of(tables, "__obj0_value");
  const std::optional<std::uint16_t> track = slot_of(tables, "__track0");
  ASSERT_TRUE(value && track);
  // pad 2, T = K = 26, cross 2: the track and the knob's travel are both (2, 2)-(58, 28).
  EXPECT_EQ(tables.items, (std::vector<DrawItem>{
                              rounded({2, 2, 58, 28}, kToggleOff, 13, 255, 0, *track),
                              rounded({2, 2, 58, 28}, kToggleKnob, 13, 255, tables.context.codes.value_mode.offset_x,
                                      *value),
                          }));
  EXPECT_EQ(initial_of(tables, "__obj0_value"), 0);
  EXPECT_EQ(initial_of(tables, "__track0"), static_cast<std::int32_t>(kToggleOff));
  // The value bind is made before the knob is pushed and targets the index the knob will get, 1.
  // Pushing another item between the two would make the bind move the wrong one.
  EXPECT_EQ(targets_of(tables, "__obj0_value"), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(targets_of(tables, "__track0"), (std::vector<std::uint32_t>{0}));
  // The height is below 40, so the hit box grows by (41 - 30) / 2 = 5 above and below; a width of
  // 60 needs no growth.
  EXPECT_EQ(control_test::hit_boxes(tables), (std::vector<Rect16>{{0, -5, 60, 35}}));
  ASSERT_EQ(tables.context.behaviors.size(), 1u);
  EXPECT_EQ(tables.context.behaviors[0].action, tables.context.codes.action.animate_toggle);
  EXPECT_EQ(tables.context.behaviors[0].event, tables.context.codes.event.click);
}

TEST(ToggleWidget, CheckedStartsOnWithTheOnColour) {
  Tables tables(R"([{"type":"toggle","w":60,"h":30,"checked":true,"fg_color":"#0000FF80","bind":"wifi"}])");
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  ASSERT_EQ(tables.items.size(), 2u);
  // The last two digits of the colour, 80, are its alpha of 128. They end up in the item's
  // opacity, and the colour keeps the other six.
  EXPECT_EQ(std::get<FillRoundRect>(tables.items[0].params).color, 0x0000FFu);
  EXPECT_EQ(std::get<FillRoundRect>(tables.items[0].params).opacity, 128);
  // The knob takes the active colour's alpha, not its own.
  EXPECT_EQ(std::get<FillRoundRect>(tables.items[1].params).opacity, 128);
  // The object's own bind name replaces the generated one, and a checked toggle starts at 100. The
  // track's bind is still named after the index.
  EXPECT_EQ(initial_of(tables, "wifi"), 100);
  EXPECT_EQ(initial_of(tables, "__track0"), 0x0000FF);
}

TEST(ToggleWidget, SizesAndRefusals) {
  struct Case {
    std::string name;
    std::string members;
    std::vector<DrawItem> items;  ///< compared without their slots
    std::vector<std::string> codes;
  };
  // For the thin track the inset is (30 - 10) / 2 = 10 on each side, giving 10 to 50 across. The
  // 20 px knob is inset 3 more and travels in a box 56 - 26 + 20 = 50 wide. A 30 by 30 toggle
  // fails because its width must exceed 2 * 2 + 26 = 30, and at one pixel high the thickness comes
  // out as 1 - 2 = -1.
  const Case cases[] = {
      {"knob false keeps a transparent knob", R"("w":60,"h":30,"knob":false)",
       {rounded({2, 2, 58, 28}, kToggleOff, 13), rounded({2, 2, 58, 28}, kToggleKnob, 13, 0, kToggleOffsetX)},
       {}},
      {"a thin track", R"("w":60,"h":30,"track_size":10)",
       {rounded({10, 10, 50, 20}, kToggleOff, 5), rounded({10, 10, 50, 20}, kToggleKnob, 5, 255, kToggleOffsetX)},
       {}},
      {"a knob smaller than the track", R"("w":60,"h":30,"knob_size":20)",
       {rounded({2, 2, 58, 28}, kToggleOff, 13), rounded({5, 5, 55, 25}, kToggleKnob, 10, 255, kToggleOffsetX)},
       {}},
      {"as wide as high", R"("w":30,"h":30)", {}, {"KAVC-RS-TOGGLE-SIZE"}},
      {"one pixel high", R"("w":60,"h":1)", {}, {"KAVC-RS-TOGGLE-SIZE"}},
      {"a knob larger than the track", R"("w":60,"h":30,"knob_size":40)", {}, {"KAVC-RS-OBJECT-KNOB_SIZE-RANGE"}},
      {"a track higher than the toggle", R"("w":60,"h":30,"track_size":31)", {},
       {"KAVC-RS-OBJECT-TRACK_SIZE-RANGE"}},
      {"a bad off colour", R"("w":60,"h":30,"bg_color":"#GG0000")", {}, {"KAVC-RS-COLOR-FORMAT"}},
      {"a bad knob colour is white", R"("w":60,"h":30,"knob_color":1)",
       {rounded({2, 2, 58, 28}, kToggleOff, 13), rounded({2, 2, 58, 28}, kToggleKnob, 13, 255, kToggleOffsetX)},
       {"KAVC-RS-COLOR-TYPE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables tables(R"([{"type":"toggle",)" + c.members + "}]");
    ASSERT_TRUE(lower_widget_object(tables.input(0)));
    // Slots are handed out during lowering, so the table cannot name them; the test of the
    // defaults checks them instead.
    for (DrawItem& item : tables.items) std::get<FillRoundRect>(item.params).state_slot.reset();
    EXPECT_EQ(tables.items, c.items);
    EXPECT_EQ(tables.codes(), c.codes);
  }
}

// The track would start at 32742 and end at 32798, beyond 32767. Lowering gives up before it makes
// a bind or a behaviour, so none is left without an item.
TEST(ToggleWidget, ATrackPastSixteenBitsMakesNothing) {
  Tables tables(R"([{"type":"toggle","x":32740,"w":60,"h":30}])");
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_TRUE(tables.items.empty());
  EXPECT_TRUE(tables.context.binds.empty());
  EXPECT_TRUE(tables.context.behaviors.empty());
}

// Adding the inset to this origin saturates instead of overflowing, and the resulting box is then
// refused like any other outside sixteen bits.
TEST(ToggleWidget, AnOriginAtTheEndOfSixtyFourBitsDrawsNothing) {
  Tables tables(R"([{"type":"toggle","x":9223372036854775807,"y":9223372036854775807,"w":60,"h":30}])");
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_TRUE(tables.items.empty());
  EXPECT_TRUE(tables.context.binds.empty());
}

}  // namespace
}  // namespace kav
