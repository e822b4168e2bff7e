// Sliders through the dispatcher: track, value fill and knob, the percentage bind and the
// drag behaviour with its touch box.

#include <gtest/gtest.h>

#include "compiler/widgets/control_test_support.h"
#include "compiler/widgets/widgets.h"

namespace kav {
namespace {

using control_test::initial_of;
using control_test::rounded;
using control_test::targets_of;
using widget_test::Tables;

// Expected colours are compared in packed form as 0xRRGGBB, so these constants fit only a pixel
// format that keeps all 8 bits of each channel.
constexpr std::uint32_t kSliderRed = 0xFF0000;
constexpr std::uint32_t kSliderGreen = 0x00FF00;
constexpr std::uint32_t kSliderWhite = 0xFFFFFF;

// The order of the expected items is the drawing order: track, then value fill, then knob on top.
// The bind refers to items by index, so a change in order also changes its targets.
TEST(SliderWidget, HorizontalDefaults) {
  Tables tables(R"([{"type":"slider","x":5,"y":40,"w":200,"h":20,"fg_color":"#00FF00","bg_color":"#FF0000"}])");
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_TRUE(tables.diagnostics.empty());
  const auto& modes = tables.context.codes.value_mode;
  // T = 6, inset 10, cross offset 7: the track is 180 x 6 with radius 3; the knob radius is 10.
  EXPECT_EQ(tables.items, (std::vector<DrawItem>{
                              rounded({15, 47, 195, 53}, kSliderRed, 3),
                              rounded({15, 47, 195, 53}, kSliderGreen, 3, 255, modes.width, 0),
                              rounded({5, 40, 205, 60}, kSliderWhite, 10, 255, modes.offset_x, 0),
                          }));
  // Without a value member the slider starts at min, which is 0 percent. Without a bind member the
  // name is built from the object's index, here 0.
  EXPECT_EQ(initial_of(tables, "__obj0_value"), 0);
  // Item 0 is the background track, which does not follow the value, so only the fill and the knob
  // are targets.
  EXPECT_EQ(targets_of(tables, "__obj0_value"), (std::vector<std::uint32_t>{1, 2}));
  // The hit box grows by 10 above and below.
  EXPECT_EQ(control_test::hit_boxes(tables), (std::vector<Rect16>{{5, 30, 205, 70}}));
  ASSERT_EQ(tables.context.behaviors.size(), 1u);
  EXPECT_EQ(tables.context.behaviors[0].action, tables.context.codes.action.set_value);
  EXPECT_EQ(tables.context.behaviors[0].event, tables.context.codes.event.value);
  // Mode carries the drag axis: 0 here for a horizontal slider, 1 in the vertical test below.
  EXPECT_EQ(tables.context.behaviors[0].mode, 0u);
}

TEST(SliderWidget, WithoutKnobTheTrackRunsEdgeToEdge) {
  // The default inset is half the cross size only when there is a knob; without one it is 0, so
  // the fill spans x 0 to 200. With no bg_color either, the fill becomes item 0 and the bind's
  // single target.
  Tables tables(R"([{"type":"slider","w":200,"h":20,"fg_color":"#00FF00","knob":false}])");
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_EQ(tables.items,
            (std::vector<DrawItem>{rounded({0, 7, 200, 13}, kSliderGreen, 3, 255, tables.context.codes.value_mode.width, 0)}));
  EXPECT_EQ(targets_of(tables, "__obj0_value"), (std::vector<std::uint32_t>{0}));
}

TEST(SliderWidget, VerticalFollowsHeightAndOffsetY) {
  // The length is now h and the cross size w, so the inset of 10 shortens the track in y (10 to
  // 190) and the offset of 7 centres it in x (7 to 13). The given bind name replaces the generated
  // one.
  Tables tables(R"([{"type":"slider","w":20,"h":200,"vertical":true,"fg_color":"#00FF00","bind":"level"}])");
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  const auto& modes = tables.context.codes.value_mode;
  EXPECT_EQ(tables.items, (std::vector<DrawItem>{
                              rounded({7, 10, 13, 190}, kSliderGreen, 3, 255, modes.height, 0),
                              rounded({0, 0, 20, 200}, kSliderWhite, 10, 255, modes.offset_y, 0),
                          }));
  EXPECT_EQ(initial_of(tables, "level"), 0);
  // The cross size of 20 is under 40, so the pad is (41 - 20) / 2 = 10. It widens the box across
  // the drag only, and the left edge may go negative.
  EXPECT_EQ(control_test::hit_boxes(tables), (std::vector<Rect16>{{-10, 0, 30, 200}}));
  EXPECT_EQ(tables.context.behaviors.at(0).mode, 1u);
}

TEST(SliderWidget, InitialPercentages) {
  struct Case {
    // JSON members spliced in after a trailing comma, so the text must be non-empty and must not
    // start with a comma.
    std::string range;
    std::int32_t percent;
  };
  // The percentage is the value's distance from min over the whole range: -5 in -10..10 is 5 of
  // 20, so 25. Results are held within 0..100, and a value given as text falls back to min.
  const Case cases[] = {
      {R"("value":150)", 100},
      {R"("min":-10,"max":10,"value":-5)", 25},
      {R"("min":0,"max":3,"value":1)", 33},
      {R"("min":0,"max":8,"value":1)", 12},  // 12.5: halves go to even
      {R"("min":0,"max":8,"value":3)", 38},  // 37.5
      {R"("min":5,"max":9)", 0},             // no value: min
      {R"("value":-40)", 0},
      {R"("value":"50")", 0},
      // A reversed or empty range never reaches lowering in a compile (the scene checks
      // refuse it); lowered anyway, it shows an empty slider instead of dividing by zero.
      {R"("min":10,"max":10,"value":10)", 0},
      {R"("min":100,"max":0,"value":50)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    Tables tables(R"([{"type":"slider","w":200,"h":20,"fg_color":"#00FF00",)" + c.range + "}]");
    ASSERT_TRUE(lower_widget_object(tables.input(0)));
    EXPECT_EQ(initial_of(tables, "__obj0_value"), c.percent);
    // A value outside min..max is clamped silently during lowering.
    EXPECT_TRUE(tables.diagnostics.empty());
  }
}

TEST(SliderWidget, RefusalsAndSilentCases) {
  struct Case {
    std::string name;
    std::string members;
    // Two items mean fill and knob; a background would add a third, but no case here has a usable
    // bg_color.
    std::size_t items;
    std::vector<std::string> codes;
  };
  // Half of the 200 px length is 100, so an inset of 100 leaves no track and is refused, while 99
  // would leave 2 px. The default track is 6 px thick, so a radius of 3 is the largest accepted.
  // The huge inset does not fit a signed 64-bit integer and is treated as longer than any slider.
  const Case cases[] = {
      {"no fg_color", R"("w":200,"h":20)", 0, {"KAVC-RS-MISSING-VISUAL-COLOR"}},
      {"a bad fg_color", R"("w":200,"h":20,"fg_color":"green")", 0, {"KAVC-RS-COLOR-FORMAT"}},
      {"as long as it is high", R"("w":40,"h":40,"fg_color":"#00FF00")", 0, {}},
      {"track_size above the cross size", R"("w":200,"h":20,"fg_color":"#00FF00","track_size":21)", 0,
       {"KAVC-RS-OBJECT-TRACK_SIZE-RANGE"}},
      {"a negative track_inset", R"("w":200,"h":20,"fg_color":"#00FF00","track_inset":-1)", 0,
       {"KAVC-RS-OBJECT-TRACK_INSET-RANGE"}},
      {"insets that meet", R"("w":200,"h":20,"fg_color":"#00FF00","track_inset":100)", 0,
       {"KAVC-RS-OBJECT-TRACK_INSET-RANGE"}},
      {"a huge track_inset", R"("w":200,"h":20,"fg_color":"#00FF00","track_inset":18446744073709551615)", 0,
       {"KAVC-RS-OBJECT-TRACK_INSET-RANGE"}},
      {"a text track_inset keeps the default", R"("w":200,"h":20,"fg_color":"#00FF00","track_inset":"5")", 2, {}},
      {"track_radius above half the track", R"("w":200,"h":20,"fg_color":"#00FF00","track_radius":4)", 0,
       {"KAVC-RS-OBJECT-TRACK_RADIUS-RANGE"}},
      {"a negative track_radius", R"("w":200,"h":20,"fg_color":"#00FF00","track_radius":-1)", 0,
       {"KAVC-RS-OBJECT-TRACK_RADIUS-RANGE"}},
      {"track_radius at half the track", R"("w":200,"h":20,"fg_color":"#00FF00","track_radius":3)", 2, {}},
      {"a bad knob_color draws it white", R"("w":200,"h":20,"fg_color":"#00FF00","knob_color":7)", 2,
       {"KAVC-RS-COLOR-TYPE"}},
      {"a bad bg_color leaves the track out", R"("w":200,"h":20,"fg_color":"#00FF00","bg_color":"#12")", 2,
       {"KAVC-RS-COLOR-FORMAT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables tables(R"([{"type":"slider",)" + c.members + "}]");
    // The result is true for refused sliders too, so it says nothing about whether anything was
    // drawn; the item count and codes do.
    ASSERT_TRUE(lower_widget_object(tables.input(0)));
    EXPECT_EQ(tables.items.size(), c.items);
    EXPECT_EQ(tables.codes(), c.codes);
    // Every refusal returns before the first item is pushed and before the bind is added, so a
    // refused slider must leave neither behind.
    if (c.items == 0) {
      EXPECT_TRUE(tables.context.binds.empty());
    }
  }
}

TEST(SliderWidget, ABoxPastSixteenBitsLeavesItemsAndTouchOut) {
  // The right edge is 32600 + 200 = 32800, past the 16-bit limit of 32767. With an inset of 0 the
  // track has the same right edge as the whole box, so neither fits and fill, knob and hit box all
  // drop out.
  Tables tables(R"([{"type":"slider","x":32600,"w":200,"h":20,"fg_color":"#00FF00","track_inset":0}])");
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_TRUE(tables.items.empty());
  EXPECT_TRUE(tables.context.behaviors.empty());
  // The bind exists but points at no command that was never made.
  EXPECT_TRUE(targets_of(tables, "__obj0_value").empty());
  EXPECT_TRUE(tables.diagnostics.empty());
}

TEST(SliderWidget, AnOriginAtTheEndOfSixtyFourBitsDrawsNothing) {
  // Adding the inset of 10 to the largest x would overflow, so the origin sum has to saturate. The
  // second case repeats w and h and counts on the later pair winning: a vertical slider of 200 x
  // 20 would be shorter than its cross size and return before reaching that sum.
  for (const std::string at : {R"("x":9223372036854775807)", R"("y":-9223372036854775808,"vertical":true,"w":20,"h":200)"}) {
    SCOPED_TRACE(at);
    Tables tables(R"([{"type":"slider","w":200,"h":20,"fg_color":"#00FF00","bg_color":"#FF0000",)" + at + "}]");
    ASSERT_TRUE(lower_widget_object(tables.input(0)));
    EXPECT_TRUE(tables.items.empty());
    EXPECT_TRUE(tables.context.behaviors.empty());
  }
}

}  // namespace
}  // namespace kav
