// Arcs through the dispatcher: track and value arcs, thickness, angles, the value bind and
// the drag box of a bound arc.

#include <algorithm>

#include <gtest/gtest.h>

#include "compiler/widgets/control_test_support.h"
#include "compiler/widgets/widgets.h"

namespace kav {
namespace {

using control_test::initial_of;
using control_test::slot_of;
using widget_test::Tables;

// Checks what lowering an arc leaves behind. Each test builds `Tables` from a JSON array, lowers
// object 0 through `lower_widget_object`, then compares the draw items, diagnostics, binds and
// behaviors with expected values. The dispatcher returns true even for a refused arc, so failures
// have to be read from the diagnostics and the item count.
constexpr std::uint32_t kArcTrack = 0x333333;
constexpr std::uint32_t kArcValue = 0x00FF00;

// Builds a whole item so that tests can compare complete lists, order included. `box` takes
// corners: left, top, right, bottom.
DrawItem arc_of(DrawBox box, std::uint32_t color, std::uint16_t thickness, std::uint16_t start, std::uint16_t sweep,
                std::uint8_t opacity, std::uint8_t value_mode, std::optional<std::uint16_t> slot) {
  return DrawItem{box, DrawArc{color, thickness, start, sweep, opacity, value_mode, slot}};
}

// Covers the plain route with both colours, where the order of the two items is part of the
// expectation.
TEST(ArcWidget, TrackThenValueArc) {
  // The alpha 80 is hexadecimal, so the value arc is expected at opacity 128 and the track, which
  // has no alpha, at 255.
  Tables tables(R"([{"type":"arc","x":10,"y":5,"w":100,"h":60,"bg_color":"#333333","fg_color":"#00FF0080","value":40}])");
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_TRUE(tables.diagnostics.empty());
  // The slot is looked up by the generated name, so the test does not depend on which number was
  // handed out.
  const std::optional<std::uint16_t> slot = slot_of(tables, "__obj0_value");
  ASSERT_TRUE(slot);
  // No thickness: 60 / 8 = 7; the registry's arc runs from 135 degrees over 270.
  EXPECT_EQ(tables.items, (std::vector<DrawItem>{
                              arc_of({10, 5, 110, 65}, kArcTrack, 7, 135, 270, 255, 0, std::nullopt),
                              arc_of({10, 5, 110, 65}, kArcValue, 7, 135, 270, 128, 1, *slot),
                          }));
  EXPECT_EQ(initial_of(tables, "__obj0_value"), 40);
  EXPECT_TRUE(tables.context.behaviors.empty());  // only an author's bind can be dragged
}

// Each row changes a few members and lists the resulting arc. Members a row leaves out take the
// registry's defaults, such as 135 and 270 for the angles.
TEST(ArcWidget, ThicknessAnglesAndValues) {
  struct Case {
    std::string name;
    std::string members;
    std::uint16_t thickness;
    std::uint16_t start;
    std::uint16_t sweep;
    // The expected initial value of the bind, as a share of the range: 50 in 0 to 200 is 25.
    std::int32_t percent;
  };
  const Case cases[] = {
      {"a small arc is at least 2 thick", R"("w":12,"h":12)", 2, 135, 270, 0},
      {"thickness 0 draws one pixel", R"("w":100,"h":60,"thickness":0)", 1, 135, 270, 0},
      {"a text thickness keeps the default", R"("w":100,"h":60,"thickness":"9")", 7, 135, 270, 0},
      {"a negative thickness keeps the default", R"("w":100,"h":60,"thickness":-3)", 7, 135, 270, 0},
      {"angles clamp", R"("w":100,"h":60,"start_angle":400,"sweep":720)", 7, 359, 360, 0},
      {"negative angles clamp as unsigned", R"("w":100,"h":60,"start_angle":-1,"sweep":-10)", 7, 359, 360, 0},
      {"a value above max", R"("w":100,"h":60,"value":150)", 7, 135, 270, 100},
      {"a value below min", R"("w":100,"h":60,"value":-150)", 7, 135, 270, 0},
      {"a wider range", R"("w":100,"h":60,"max":200,"value":50)", 7, 135, 270, 25},
      {"an empty range shows nothing", R"("w":100,"h":60,"min":5,"max":5,"value":5)", 7, 135, 270, 0},
      {"a text value is min", R"("w":100,"h":60,"min":10,"max":20,"value":"15")", 7, 135, 270, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's text is pasted in after a comma, so `members` must be non-empty and carry no
    // braces of its own.
    Tables tables(R"([{"type":"arc","fg_color":"#00FF00",)" + c.members + "}]");
    ASSERT_TRUE(lower_widget_object(tables.input(0)));
    // Clamped and defaulted input is accepted silently, so even the odd rows must report nothing.
    EXPECT_TRUE(tables.diagnostics.empty());
    ASSERT_EQ(tables.items.size(), 1u);  // no bg_color: the value arc alone
    const auto& arc = std::get<DrawArc>(tables.items[0].params);
    EXPECT_EQ(arc.thickness, c.thickness);
    EXPECT_EQ(arc.start_deg, c.start);
    EXPECT_EQ(arc.sweep_deg, c.sweep);
    EXPECT_EQ(initial_of(tables, "__obj0_value"), c.percent);
  }
}

// With an author's bind the slot goes by that name, `volume`, instead of a generated one.
TEST(ArcWidget, ABoundArcIsDraggedInsideAPaddedBox) {
  Tables tables(R"([{"type":"arc","x":50,"y":50,"w":20,"h":20,"fg_color":"#00FF00","bind":"volume","value":30}])");
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  const std::optional<std::uint16_t> slot = slot_of(tables, "volume");
  ASSERT_TRUE(slot);
  // The drawn box keeps its 20 x 20 size, and 20 / 8 gives the thickness of 2.
  EXPECT_EQ(tables.items, (std::vector<DrawItem>{arc_of({50, 50, 70, 70}, kArcValue, 2, 135, 270, 255, 1, *slot)}));
  EXPECT_EQ(initial_of(tables, "volume"), 30);
  // (41 - 20) / 2 = 10 on every side: a 40 x 40 target.
  EXPECT_EQ(control_test::hit_boxes(tables), (std::vector<Rect16>{{40, 40, 80, 80}}));
  // Asserted, not just expected, because the next line reads the first element.
  ASSERT_EQ(tables.context.behaviors.size(), 1u);
  EXPECT_EQ(tables.context.behaviors[0].action, tables.context.codes.action.set_value);
}

// The strings are pasted into the JSON as they stand, so the last one is a JSON text and the
// second a number. Neither is the literal `false`, so both keep the drag behavior.
TEST(ArcWidget, OnlyFalseSwitchesDraggingOff) {
  for (const std::string interactive : {"false", "0", "\"no\""}) {
    SCOPED_TRACE(interactive);
    Tables tables(R"([{"type":"arc","w":100,"h":100,"fg_color":"#00FF00","bind":"volume","interactive":)" +
                  interactive + "}]");
    ASSERT_TRUE(lower_widget_object(tables.input(0)));
    // Without dragging the arc still follows its bind: the slot exists and the mode stays 1.
    EXPECT_TRUE(slot_of(tables, "volume"));
    EXPECT_EQ(tables.context.behaviors.size(), interactive == "false" ? 0u : 1u);
    EXPECT_EQ(std::get<DrawArc>(tables.items.at(0).params).value_mode, 1);
  }
}

// A theme reference beside `fg_color` sends the arc down the property route: the item has no slot
// and mode 0, yet the value is still bound under the generated name.
TEST(ArcWidget, AThemedColourDrivesTheSweepThroughAValueBind) {
  Tables tables(R"([{"type":"arc","w":100,"h":100,"fg_color":"#00FF00","__kav_theme_fg_color":"accent","value":50}])");
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  ASSERT_EQ(tables.items.size(), 1u);
  const auto& arc = std::get<DrawArc>(tables.items[0].params);
  EXPECT_EQ(arc.state_slot, std::nullopt);
  EXPECT_EQ(arc.value_mode, 0);
  EXPECT_EQ(initial_of(tables, "__obj0_value"), 50);
  EXPECT_TRUE(slot_of(tables, "__theme_accent"));
  const auto& properties = tables.context.command_properties.at(0);
  // The item may carry other properties, such as the themed colour, so the sweep is found by its
  // effect and not by position.
  const auto sweep = std::find_if(properties.begin(), properties.end(), [&](const PropertyBinding& p) {
    return p.effect == tables.context.codes.render_effect.arc_sweep;
  });
  ASSERT_NE(sweep, properties.end());
  // The upper end is the arc's full default sweep, not the part shown for 50 percent.
  EXPECT_EQ(sweep->to, 270);
}

// `items` tells how far lowering got: 0 when it stopped before the track, 1 when the track was
// already in and only the value arc was refused.
TEST(ArcWidget, Refusals) {
  struct Case {
    std::string name;
    std::string members;
    std::size_t items;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"thickness past sixteen bits", R"("w":100,"h":60,"fg_color":"#00FF00","thickness":70000)", 0,
       {"KAVC-RS-OBJECT-THICKNESS-RANGE"}},
      {"no fg_color keeps the track", R"("w":100,"h":60,"bg_color":"#333333")", 1, {"KAVC-RS-MISSING-VISUAL-COLOR"}},
      {"a bad fg_color keeps the track", R"("w":100,"h":60,"bg_color":"#333333","fg_color":"#0F")", 1,
       {"KAVC-RS-COLOR-FORMAT"}},
      {"max below min", R"("w":100,"h":60,"bg_color":"#333333","fg_color":"#00FF00","min":10,"max":0)", 1,
       {"KAVC-RS-ARC-RANGE"}},
      {"a box past sixteen bits", R"("x":32700,"w":100,"h":60,"fg_color":"#00FF00")", 0, {"KAVC-RS-OBJECT-BOUNDS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables tables(R"([{"type":"arc",)" + c.members + "}]");
    ASSERT_TRUE(lower_widget_object(tables.input(0)));
    EXPECT_EQ(tables.items.size(), c.items);
    // The whole list is compared, so a second diagnostic for the same mistake would fail the row.
    EXPECT_EQ(tables.codes(), c.codes);
    // All these refusals come before the first bind is made, so none may be left over.
    EXPECT_TRUE(tables.context.binds.empty());
  }
  // The reversed range once more without a track, to pin the exact wording and the path of the
  // diagnostic.
  Tables reversed(R"([{"type":"arc","w":100,"h":60,"fg_color":"#00FF00","min":10,"max":0}])");
  ASSERT_TRUE(lower_widget_object(reversed.input(0)));
  ASSERT_EQ(reversed.diagnostics.size(), 1u);
  EXPECT_EQ(reversed.diagnostics[0].message, "$.objects[0].max 0 lies below min 10; the arc shows no value");
  EXPECT_EQ(reversed.diagnostics[0].path, "$.objects[0].max");
}

}  // namespace
}  // namespace kav
