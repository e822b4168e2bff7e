// Buttons through the dispatcher: press styles, pressed looks and their findings.

#include <gtest/gtest.h>

#include "compiler/checks/color.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/widgets/widget_families.h"
#include "compiler/widgets/widget_test_support.h"
#include "compiler/widgets/widgets.h"

namespace kav {
namespace {

using widget_test::fill;
using widget_test::round_fill;
using widget_test::Tables;

// Each row is one button. The finding codes and the drawn items are compared as whole lists, so an
// extra item, a missing one or a changed order fails the row.
TEST(ButtonWidget, ItemsAndFindings) {
  struct Case {
    std::string name;
    // Pasted after a trailing comma, so it must hold at least one member. A key given twice counts
    // with its later value: the last row's "w":0 has to win over the 40 for its size finding to
    // appear.
    std::string members;  ///< besides "type":"button","w":40,"h":20
    // In drawing order, the background before the pressed look. An empty list means that nothing
    // at all may be drawn.
    std::vector<DrawItem> items;
    std::vector<std::string> codes;
  };
  const DrawBox box{0, 0, 40, 20};
  // Automatic dimming takes each channel 200 (0xC8) to (200 x 159 + 127) / 255 = 125, which is
  // 0x7D. The 80 at the end of "#00FF0080" is the alpha, hence the opacity 128.
  const Case cases[] = {
      {"a plain background", R"("bg_color":"#C8C8C8","callback":"tap")", {fill(box, 0xC8C8C8, 255, true)}, {}},
      {"automatic dimming darkens by 96", R"("bg_color":"#C8C8C8","press_feedback":true,"callback":"tap")",
       {fill(box, 0xC8C8C8, 255, true), fill(box, 0x7D7D7D, 255, false)}, {}},
      {"pressed_dim 0 keeps a placeholder", R"("bg_color":"#C8C8C8","pressed_dim":0,"callback":"tap")",
       {fill(box, 0xC8C8C8, 255, true), round_fill(box, 0, 0, 0, 0)}, {}},
      {"pressed_color replaces the dimming", R"("bg_color":"#C8C8C8","pressed_color":"#00FF0080","callback":"tap")",
       {fill(box, 0xC8C8C8, 255, true), fill(box, 0x00FF00, 128, false)}, {}},
      {"a rounded pressed look", R"("bg_color":"#C8C8C8","radius":4,"press_feedback":true,"callback":"tap")",
       {round_fill(box, 0xC8C8C8, 4), round_fill(box, 0x7D7D7D, 4)}, {}},
      {"pressed_color without a background", R"("pressed_color":"#00FF00","callback":"tap")", {},
       {"KAVC-RS-BUTTON-PRESS-STYLE"}},
      {"press_feedback false with pressed_dim", R"("bg_color":"#C8C8C8","press_feedback":false,"pressed_dim":50,"callback":"tap")",
       {}, {"KAVC-RS-BUTTON-PRESS-STYLE"}},
      {"a themed background cannot be dimmed",
       R"("bg_color":"#C8C8C8","__kav_theme_bg_color":"primary","press_feedback":true,"callback":"tap")", {},
       {"KAVC-RS-BUTTON-PRESS-STYLE"}},
      {"nothing happens on it", R"("bg_color":"#C8C8C8")", {fill(box, 0xC8C8C8, 255, true)},
       {"KAVC-RS-BUTTON-INTERACTION"}},
      {"nothing to see", R"("callback":"tap")", {}, {"KAVC-RS-BUTTON-VISUAL"}},
      {"a generated button needs no visual", R"("name":"__row","callback":"tap")", {}, {}},
      {"checkable without a selected image", R"("bg_color":"#C8C8C8","checkable":true)",
       {fill(box, 0xC8C8C8, 255, true)}, {"KAVC-RS-BUTTON-STATE-IMAGE"}},
      {"no size", R"("w":0,"bg_color":"#C8C8C8","callback":"tap")", {}, {"KAVC-RS-INVALID-SIZE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New tables for every row, so that items and findings of one case cannot reach the next.
    Tables tables(R"([{"type":"button","w":40,"h":20,)" + c.members + "}]");
    // True is expected of refused buttons too, so a refusal can be told only from the codes and
    // the items.
    EXPECT_TRUE(lower_widget_object(tables.input(0)));
    EXPECT_EQ(tables.items, c.items);
    EXPECT_EQ(tables.codes(), c.codes);
  }
}

TEST(ButtonWidget, PressedLookIsExemptAndSwitchedByThePressedBind) {
  Tables tables(R"([{"type":"button","w":40,"h":20,"bg_color":"#C8C8C8","pressed_color":"#FF0000","callback":"tap"}])");
  EXPECT_TRUE(lower_widget_object(tables.input(0)));
  // Stops the test here if the pressed look is missing, since the checks below speak of command 1.
  ASSERT_EQ(tables.items.size(), 2u);
  // Command 1 is the pressed look, pushed after the background; the background, command 0, must
  // stay out of the set.
  EXPECT_TRUE(tables.context.command_set.contains(1));
  EXPECT_FALSE(tables.context.command_set.contains(0));
  // The two effects carry opposite match values: 0 goes with the background and 1 with the pressed
  // look, so the one bind value selects between them.
  ASSERT_EQ(tables.context.effects.size(), 2u);
  EXPECT_EQ(tables.context.effects[0].first_command, 0u);
  EXPECT_EQ(tables.context.effects[0].match_value, 0);
  EXPECT_EQ(tables.context.effects[1].first_command, 1u);
  EXPECT_EQ(tables.context.effects[1].match_value, 1);
}

// The object spells its key "color", yet both the path and the property of the finding must say
// bg_color.
TEST(ButtonWidget, ABadColourKeyIsReportedAsBgColor) {
  Tables tables(R"([{"type":"button","w":40,"h":20,"color":"red","callback":"tap"}])");
  EXPECT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_TRUE(tables.items.empty());
  ASSERT_EQ(tables.diagnostics.size(), 1u);
  EXPECT_EQ(tables.diagnostics[0].path, "$.objects[0].bg_color");
  EXPECT_EQ(tables.diagnostics[0].property, "bg_color");
}

// Both objects share one set of tables, so findings pile up in the order of the calls: entry 0
// belongs to object 0 and entry 1 to object 1.
TEST(ButtonWidget, PressStyleMessages) {
  Tables tables(R"([{"type":"button","w":40,"h":20,"pressed_color":"#00FF00","callback":"tap"},
      {"type":"button","w":40,"h":20,"bg_color":"#C8C8C8","press_feedback":false,"pressed_dim":50,"callback":"tap"}])");
  EXPECT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_TRUE(lower_widget_object(tables.input(1)));
  ASSERT_EQ(tables.diagnostics.size(), 2u);
  EXPECT_EQ(tables.diagnostics[0].message, "pressed_color requires bg_color");
  EXPECT_EQ(tables.diagnostics[0].path, "$.objects[0].pressed_color");
  EXPECT_EQ(tables.diagnostics[1].message,
            "press_feedback=false cannot be combined with pressed_color or pressed_dim");
  EXPECT_EQ(tables.diagnostics[1].path, "$.objects[1].press_feedback");
}

TEST(ButtonWidget, DimColourPerPixelFormat) {
  // The weight is 255 - 96 = 159, and adding 127 before dividing by 255 rounds to the nearest
  // value.
  EXPECT_EQ(dim_color(0xC8C8C8, 96, kPixelFormatRgb888), 0x7D7D7Du);
  // The top byte stays 0xFF here: only the three lower channels are darkened.
  EXPECT_EQ(dim_color(0xFFC8C8C8, 96, 2), 0xFF7D7D7Du);
  // rgb565: 31 -> (31 x 159 + 127) / 255 = 19, 63 -> 39.
  EXPECT_EQ(dim_color(0xFFFF, 96, kPixelFormatRgb565), (19u << 11) | (39u << 5) | 19u);
  // With a dim of 0 the weight is 255, and (c x 255 + 127) / 255 gives back c for every channel,
  // so rounding loses nothing.
  EXPECT_EQ(dim_color(0x123456, 0, kPixelFormatRgb888), 0x123456u);
}

}  // namespace
}  // namespace kav
