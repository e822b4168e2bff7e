// Clocks through the dispatcher: face, border, hour dots, hands with their angle binds and
// the centre cap, at the pixels the geometry's fixed evaluation order gives.

#include <gtest/gtest.h>

#include "compiler/widgets/clock_geometry.h"
#include "compiler/widgets/control_test_support.h"
#include "compiler/widgets/widgets.h"

namespace kav {
namespace {

using control_test::hand;
using control_test::initial_of;
using control_test::oval;
using widget_test::Tables;

// Packed as 0xRRGGBB to match the "#RRGGBB" strings in the scenes below. The alpha digits of an
// eight-digit colour such as "#FFFFFF80" aren't part of these values; they show up in an item's
// alpha instead.
constexpr std::uint32_t kClockFace = 0xFFFFFF;
constexpr std::uint32_t kClockInk = 0x000000;
constexpr std::uint32_t kClockRed = 0xFF0000;

// Builds the expected dot items from the given centres, in the same order. The widget tests pass
// in the result of clock_tick_centres, which the widget itself calls, so they check how dots are
// drawn but not where the centres fall; the literal tables in the geometry test pin that.
std::vector<DrawItem> clock_dots(std::span<const ClockPoint> centres, std::int16_t half, std::uint32_t color) {
  std::vector<DrawItem> dots;
  for (const ClockPoint& c : centres) {
    const auto x = static_cast<std::int16_t>(c.x);
    const auto y = static_cast<std::int16_t>(c.y);
    // The right and bottom edges are exclusive, hence the extra 1: a half of 1 gives a dot 3
    // pixels wide with its centre pixel in the middle. The casts are needed because 16-bit
    // arithmetic yields int, which braces won't narrow.
    dots.push_back(oval({static_cast<std::int16_t>(x - half), static_cast<std::int16_t>(y - half),
                         static_cast<std::int16_t>(x + half + 1), static_cast<std::int16_t>(y + half + 1)},
                        color));
  }
  return dots;
}

// Pins the geometry functions to literal pixels, without a scene or widget. At 100 px the circle's
// radius is 42, so the second dot, at -60 degrees, lies at 50 + 21 = 71 across and 50 - 36.37 =
// 13.63 down, which rounds to 14.
TEST(ClockGeometry, TickCentresAtOneHundredAndFiftyPixels) {
  EXPECT_EQ(clock_tick_centres(0, 0, 100),
            (std::array<ClockPoint, 12>{{{50, 8}, {71, 14}, {86, 29}, {92, 50}, {86, 71}, {71, 86}, {50, 92},
                                         {29, 86}, {14, 71}, {8, 50}, {14, 29}, {29, 14}}}));
  // At 50 px several dots sit a hair off a half pixel; the order of the sums decides them
  // (35.5 rounds up at two o'clock, 14.4999... down at seven and eight o'clock).
  EXPECT_EQ(clock_tick_centres(0, 0, 50),
            (std::array<ClockPoint, 12>{{{25, 4}, {36, 7}, {43, 15}, {46, 25}, {43, 36}, {36, 43}, {25, 46},
                                         {15, 43}, {7, 36}, {4, 25}, {7, 14}, {14, 7}}}));
  EXPECT_EQ(clock_centre(0, 0, 100), (ClockPoint{50, 50}));
  EXPECT_EQ(clock_centre(-3, 0, 17), (ClockPoint{6, 9}));  // 5.5 and 8.5 round away from zero
  EXPECT_EQ(clock_centre(-20, -20, 17), (ClockPoint{-12, -12}));  // -11.5 too
  // Half of the ratio times the size, rounded: 0.52 * 100 / 2 is 26, and 0.8 * 16 / 2 is 6.4,
  // which gives 6. For size 3 the result is 0.78, which rounds to 1 and is then raised to the
  // minimum.
  EXPECT_EQ(clock_hand_half_length(0.52, 100), 26);
  EXPECT_EQ(clock_hand_half_length(0.72, 50), 18);
  EXPECT_EQ(clock_hand_half_length(0.8, 16), 6);
  EXPECT_EQ(clock_hand_half_length(0.52, 3), 2);  // never below 2
}

// Pins the full draw order: the face is item 0, the dots are 1 to 12, the hour, minute and second
// hands are 13 to 15, and the cap is 16, on top of the hands. With only fg_color given besides the
// face, it colours the dots, hands and cap alike.
TEST(ClockWidget, OneHundredPixelFace) {
  Tables tables(R"([{"type":"clock","w":100,"h":100,"bg_color":"#FFFFFF","fg_color":"#000000"}])");
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_TRUE(tables.diagnostics.empty());
  std::vector<DrawItem> expected{oval({0, 0, 100, 100}, kClockFace)};
  const std::vector<DrawItem> dots = clock_dots(clock_tick_centres(0, 0, 100), 1, kClockInk);
  expected.insert(expected.end(), dots.begin(), dots.end());
  // The last three arguments are thickness, angle and tail. The half length of 26 around the
  // centre 50 gives 24 to 76. The base thickness is 100 / 48 = 2, so the hour hand gets 2 + 2, the
  // minute hand 2 and the second hand 2 / 2; the tails are 100 / 32, 100 / 40 and 100 / 20,
  // rounded down.
  expected.push_back(hand({24, 24, 76, 76}, kClockInk, 4, 0, 3));
  expected.push_back(hand({14, 14, 86, 86}, kClockInk, 2, 0, 2));
  expected.push_back(hand({10, 10, 90, 90}, kClockInk, 1, 0, 5));
  // The cap's radius is the base thickness, here 2, so it covers 48 to 52 and its exclusive edge
  // is 53.
  expected.push_back(oval({48, 48, 53, 53}, kClockInk));
  EXPECT_EQ(tables.items, expected);
  EXPECT_EQ(expected[1].box, (DrawBox{49, 7, 52, 10}));  // the first dot centred at (50, 8)
  for (const std::string_view name : {"__obj0_hour_angle", "__obj0_minute_angle", "__obj0_second_angle"})
    EXPECT_EQ(initial_of(tables, name), 0) << name;
  // Each hand's angle follows its own slot.
  for (const std::uint32_t command : {13u, 14u, 15u}) {
    // The numbers in the loop are positions in the item list, so they move if anything is added or
    // dropped before the hands. A hand without a recorded property makes at() throw, which also
    // fails the test.
    const std::vector<PropertyBinding>& properties = tables.context.command_properties.at(command);
    ASSERT_EQ(properties.size(), 1u);
    EXPECT_EQ(properties[0].effect, tables.context.codes.render_effect.needle_angle);
  }
}

// Uses different x and y offsets so that swapped axes would show. The centre is (35, 45), and the
// hands' half lengths are 13, 18 and 20. 50 / 48 is 1, which the minimum raises to a base
// thickness of 2, so thicknesses and cap match the 100 px face while the tails shrink to 1, 1 and
// 2.
TEST(ClockWidget, FiftyPixelFaceAtAnOffset) {
  Tables tables(R"([{"type":"clock","x":10,"y":20,"w":50,"h":50,"bg_color":"#FFFFFF","fg_color":"#000000","hour_angle":90,"minute_angle":400}])");
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  std::vector<DrawItem> expected{oval({10, 20, 60, 70}, kClockFace)};
  const std::vector<DrawItem> dots = clock_dots(clock_tick_centres(10, 20, 50), 1, kClockInk);
  expected.insert(expected.end(), dots.begin(), dots.end());
  expected.push_back(hand({22, 32, 48, 58}, kClockInk, 4, 90, 1));
  expected.push_back(hand({17, 27, 53, 63}, kClockInk, 2, 359, 1));  // drawn at most at 359
  expected.push_back(hand({15, 25, 55, 65}, kClockInk, 1, 0, 2));
  expected.push_back(oval({33, 43, 38, 48}, kClockInk));
  EXPECT_EQ(tables.items, expected);
  EXPECT_EQ(expected[2].box, (DrawBox{45, 26, 48, 29}));  // two o'clock at (46, 27)
  EXPECT_EQ(initial_of(tables, "__obj0_hour_angle"), 90);
  EXPECT_EQ(initial_of(tables, "__obj0_minute_angle"), 400);  // the bind keeps the value as read
}

// Each hand takes its own colour first, then fg_color, tick_color and border_color; a hand with
// none of them is left out along with its bind. The dots use tick_color, fg_color and then
// border_color, so a colour meant for one hand doesn't bring them in.
TEST(ClockWidget, ColourChainsBindsAndThickness) {
  struct Case {
    std::string name;
    std::string members;
    std::vector<DrawItem> tail;  ///< the items after face, border and dots
    // This is 1 for a face alone, 13 for a face with dots, and 12 for dots without a face, as in
    // the border case, where the missing width means that no ring is drawn.
    std::size_t before;          ///< how many items precede them
    std::vector<std::string> binds;
  };
  // In the thick case the base is 6, so the hour hand is 6 + 2 = 8, the second hand 6 / 2 = 3, and
  // the cap, with radius 6, runs from 44 to 57. The bind cases show that the bind's value doesn't
  // become a name: 7 merely switches the hands to their plain property names, while a bind aimed
  // at the colour leaves the generated ones.
  const Case cases[] = {
      {"border colour only, no width", R"("border_color":"#FF0000")",
       {hand({24, 24, 76, 76}, kClockRed, 4, 0, 3), hand({14, 14, 86, 86}, kClockRed, 2, 0, 2),
        hand({10, 10, 90, 90}, kClockRed, 1, 0, 5), oval({48, 48, 53, 53}, kClockRed)},
       12,
       {"__obj0_hour_angle", "__obj0_minute_angle", "__obj0_second_angle"}},
      {"the hour colour alone", R"("bg_color":"#FFFFFF","hour_color":"#FF0000")",
       {hand({24, 24, 76, 76}, kClockRed, 4, 0, 3), oval({48, 48, 53, 53}, kClockRed)},
       1,
       {"__obj0_hour_angle"}},
      {"an author's bind names the hands", R"("bg_color":"#FFFFFF","second_color":"#FF0000","bind":7)",
       {hand({10, 10, 90, 90}, kClockRed, 1, 0, 5), oval({48, 48, 53, 53}, kClockRed)},
       1,
       {"second_angle"}},
      {"a colour bind does not", R"("bg_color":"#FFFFFF","second_color":"#FF0000","bind":"c","bind_target":"color")",
       {hand({10, 10, 90, 90}, kClockRed, 1, 0, 5), oval({48, 48, 53, 53}, kClockRed)},
       1,
       {"__obj0_second_angle"}},
      {"thick hands", R"("bg_color":"#FFFFFF","tick_color":"#FF0000","hand_thickness":6)",
       {hand({24, 24, 76, 76}, kClockRed, 8, 0, 3), hand({14, 14, 86, 86}, kClockRed, 6, 0, 2),
        hand({10, 10, 90, 90}, kClockRed, 3, 0, 5), oval({44, 44, 57, 57}, kClockRed)},
       13,
       {"__obj0_hour_angle", "__obj0_minute_angle", "__obj0_second_angle"}},
      {"a face without hands", R"("bg_color":"#FFFFFF")", {}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables tables(R"([{"type":"clock","w":100,"h":100,)" + c.members + "}]");
    ASSERT_TRUE(lower_widget_object(tables.input(0)));
    EXPECT_TRUE(tables.diagnostics.empty());
    // Must stop the test on a mismatch, since the next line steps c.before items into the list and
    // would pass its end if the list were shorter.
    ASSERT_EQ(tables.items.size(), c.before + c.tail.size());
    EXPECT_EQ(std::vector<DrawItem>(tables.items.begin() + static_cast<std::ptrdiff_t>(c.before), tables.items.end()),
              c.tail);
    std::vector<std::string> binds;
    for (const auto& [name, slot] : tables.context.bind_slots) binds.push_back(name);
    std::vector<std::string> wanted = c.binds;
    // The case tables list names in hand order, while the collected names are compared in the
    // order bind_slots yields them. Sorting the copy frees the tables from that order, and
    // comparing whole lists also catches an unexpected bind.
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(binds, wanted);
  }
}

// Shows how opacities multiply. The face is 128 * 128 / 255 = 64 from its colour's alpha and the
// object's opacity; the ring reaches the same 64 from border_opacity and the object's opacity. The
// dots borrow the border's colour but not border_opacity, so they keep 128.
TEST(ClockWidget, FaceBorderAndOpacities) {
  Tables tables(R"([{"type":"clock","w":64,"h":64,"opacity":128,"bg_color":"#FFFFFF80","border_color":"#FF0000","border_width":3,"border_opacity":128}])");
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  ASSERT_GE(tables.items.size(), 3u);
  EXPECT_EQ(tables.items[0], oval({0, 0, 64, 64}, kClockFace, 0, 64));
  EXPECT_EQ(tables.items[1], oval({0, 0, 64, 64}, kClockRed, 3, 64));
  // The dots, the hands and the cap fall back to the border colour.
  EXPECT_EQ(tables.items[2], oval({31, 4, 34, 7}, kClockRed, 0, 128));
  EXPECT_EQ(tables.items.size(), 2u + 12u + 3u + 1u);
}

// A refused clock must leave no items behind, whereas a fault in one hand's colour costs only that
// hand.
TEST(ClockWidget, BadInput) {
  struct Case {
    std::string name;
    std::string members;
    std::size_t items;
    std::vector<std::string> codes;
  };
  // Sixteen pixels is the smallest size accepted. A bad face colour gives two findings: the colour
  // reader reports it and treats it as absent, then the clock finds neither face nor border. The
  // bad hour colour has no other colour to fall back on, so only the face remains. The last box
  // would end at 32800, past 32767.
  const Case cases[] = {
      {"not square", R"("w":100,"h":80,"bg_color":"#FFFFFF")", 0, {"KAVC-RS-CLOCK-SIZE"}},
      {"fifteen pixels", R"("w":15,"h":15,"bg_color":"#FFFFFF")", 0, {"KAVC-RS-CLOCK-SIZE"}},
      {"one pixel", R"("w":1,"h":1,"bg_color":"#FFFFFF","fg_color":"#000000")", 0, {"KAVC-RS-CLOCK-SIZE"}},
      {"sixteen pixels", R"("w":16,"h":16,"bg_color":"#FFFFFF")", 1, {}},
      {"no face colour", R"("w":100,"h":100,"fg_color":"#000000")", 0, {"KAVC-RS-CLOCK-COLOR"}},
      {"a bad face colour", R"("w":100,"h":100,"bg_color":"white")", 0,
       {"KAVC-RS-COLOR-FORMAT", "KAVC-RS-CLOCK-COLOR"}},
      {"a bad hand colour is skipped", R"("w":100,"h":100,"bg_color":"#FFFFFF","hour_color":"#12345")", 1,
       {"KAVC-RS-COLOR-FORMAT"}},
      {"a box past sixteen bits", R"("x":32700,"w":100,"h":100,"bg_color":"#FFFFFF")", 0, {"KAVC-RS-OBJECT-BOUNDS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables tables(R"([{"type":"clock",)" + c.members + "}]");
    ASSERT_TRUE(lower_widget_object(tables.input(0)));
    EXPECT_EQ(tables.items.size(), c.items);
    EXPECT_EQ(tables.codes(), c.codes);
  }
  // The table above compares codes only, so this repeats one refusal to pin the message text and
  // the path, which points at the whole object rather than at a member.
  Tables one(R"([{"type":"clock","w":1,"h":1,"bg_color":"#FFFFFF"}])");
  ASSERT_TRUE(lower_widget_object(one.input(0)));
  ASSERT_EQ(one.diagnostics.size(), 1u);
  EXPECT_EQ(one.diagnostics[0].message, "clock requires a square bounding box of at least 16 px");
  EXPECT_EQ(one.diagnostics[0].path, "$.objects[0]");
}

// A clock of the wrong size is told with the side to change: the height when it alone is too
// small, else the width, which a square box must then match.
TEST(ClockWidget, ASizeFindingNamesTheSideToChange) {
  // The height is named only when it is below 16 while the width is not, as with 60 by 8. When
  // both are too small, or both are large enough but unequal, the width is named.
  const struct {
    std::string members;
    std::string side;
  } cases[] = {
      {R"("w":8,"h":60)", "w"}, {R"("w":60,"h":8)", "h"}, {R"("w":8,"h":8)", "w"},
      {R"("w":60,"h":80)", "w"}, {R"("w":80,"h":60)", "w"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    Tables tables(R"([{"type":"clock","bg_color":"#FFFFFF",)" + c.members + "}]");
    ASSERT_TRUE(lower_widget_object(tables.input(0)));
    // Asserted because the next lines read the first entry. It also pins that a box both too small
    // and not square, such as 8 by 60, gets a single finding.
    ASSERT_EQ(tables.diagnostics.size(), 1u);
    EXPECT_EQ(tables.diagnostics[0].path, "$.objects[0]");
    EXPECT_EQ(tables.diagnostics[0].property, c.side);
  }
}

TEST(ClockWidget, AFaceEndingAtTheSixteenBitLimitLowersWhole) {
  // The hands and the cap stay inside the face, so they fit whenever the face does.
  Tables tables(R"([{"type":"clock","x":32667,"y":0,"w":100,"h":100,"bg_color":"#FFFFFF","fg_color":"#000000"}])");
  // The right edge is 32667 + 100 = 32767, the largest 16-bit value. The longest hand reaches 40
  // pixels from the centre and the face 50. A hand box out of range would end the lowering early
  // with a finding, so the full count of 17 items shows that none was refused.
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_TRUE(tables.diagnostics.empty());
  EXPECT_EQ(tables.items.size(), 1u + 12u + 3u + 1u);
}

}  // namespace
}  // namespace kav
