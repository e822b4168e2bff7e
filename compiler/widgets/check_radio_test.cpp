// Checkboxes and radios through the dispatcher: frame, mark, checked bind and click behaviour.

#include <gtest/gtest.h>

#include "compiler/widgets/control_test_support.h"
#include "compiler/widgets/widgets.h"

namespace kav {
namespace {

using control_test::flat;
using control_test::initial_of;
using control_test::rounded;
using widget_test::Tables;

// Colours are packed as 0xRRGGBB, so each of these three equals a "#RRGGBB" string in the cases
// below: "#00FF00" as fg_color gives kCheckMark, "#0000FF" as border_color gives kCheckFrame and
// "#FFFFFF" as bg_color gives kCheckWhite. Change a string and its constant together.
constexpr std::uint32_t kCheckMark = 0x00FF00;
constexpr std::uint32_t kCheckFrame = 0x0000FF;
constexpr std::uint32_t kCheckWhite = 0xFFFFFF;
constexpr std::uint32_t kCheckboxDefault = 0x50B878;  // the registry's fg_color of a checkbox
constexpr std::uint32_t kRadioDefault = 0x55A0E8;     // and of a radio

// Lowers one object per case and compares the whole item list, so an extra, missing or reordered
// item fails as well as a wrong pixel. The same run also checks what makes the control
// interactive: its state slot, its touch box, the click behaviour and the effect tied to the mark.
TEST(CheckboxWidget, FramesMarksAndTouchBoxes) {
  struct Case {
    std::string name;
    std::string object;
    // In draw order: the background and frame, where present, come first and the mark comes last.
    // The effect check at the end of the loop relies on the mark being last.
    std::vector<DrawItem> items;
    // The touch box as left, top, right and bottom edges. It may lie outside the drawn box and
    // have negative coordinates.
    Rect16 hit;
  };
  // The expected marks are inset by a quarter of the shorter side, rounded down but at least 1: 24
  // gives 6, 30 gives 7, 20 gives 5 and 3 gives 1. Touch boxes reach at least 48 pixels on each
  // axis by growing equally on both sides: a height of 20 lacks 28, so it runs from -14 to 34, and
  // a height of 3 lacks 45, which rounds up to 23 a side. In the translucent border case the alpha
  // is 128 * 128 / 255, or 64.
  const Case cases[] = {
      {"a checkbox with fg_color only", R"({"type":"checkbox","w":24,"h":24,"fg_color":"#00FF00"})",
       {rounded({0, 0, 24, 24}, kCheckMark, 2, 255, 0, std::nullopt, 2), rounded({6, 6, 18, 18}, kCheckMark, 1)},
       {-12, -12, 36, 36}},
      {"a radio with fg_color only", R"({"type":"radio","w":24,"h":24,"fg_color":"#00FF00"})",
       {rounded({0, 0, 24, 24}, kCheckMark, 12, 255, 0, std::nullopt, 2), rounded({6, 6, 18, 18}, kCheckMark, 6)},
       {-12, -12, 36, 36}},
      {"an opaque square background",
       R"({"type":"checkbox","w":40,"h":30,"fg_color":"#00FF00","bg_color":"#FFFFFF"})",
       {flat({0, 0, 40, 30}, kCheckWhite, 255, 0, std::nullopt, true), rounded({7, 7, 33, 23}, kCheckMark, 1)},
       {-4, -9, 44, 39}},
      {"a translucent object is never opaque",
       R"({"type":"checkbox","w":40,"h":30,"fg_color":"#00FF00","bg_color":"#FFFFFF","opacity":200})",
       {flat({0, 0, 40, 30}, kCheckWhite, 200), rounded({7, 7, 33, 23}, kCheckMark, 1, 200)},
       {-4, -9, 44, 39}},
      {"a border without width draws no frame",
       R"({"type":"checkbox","w":24,"h":24,"fg_color":"#00FF00","border_color":"#0000FF","border_width":0})",
       {rounded({6, 6, 18, 18}, kCheckMark, 1)},
       {-12, -12, 36, 36}},
      {"a square radio border with a round mark",
       R"({"type":"radio","w":24,"h":24,"fg_color":"#00FF00","border_color":"#0000FF","border_width":2})",
       {rounded({0, 0, 24, 24}, kCheckFrame, 0, 255, 0, std::nullopt, 2), rounded({6, 6, 18, 18}, kCheckMark, 6)},
       {-12, -12, 36, 36}},
      {"background, border and a rounded mark",
       R"({"type":"checkbox","w":24,"h":24,"radius":6,"fg_color":"#00FF00","bg_color":"#FFFFFF","border_color":"#0000FF80","border_width":1,"border_opacity":128})",
       {rounded({0, 0, 24, 24}, kCheckWhite, 6), rounded({0, 0, 24, 24}, kCheckFrame, 6, 64, 0, std::nullopt, 1),
        rounded({6, 6, 18, 18}, kCheckMark, 3)},
       {-12, -12, 36, 36}},
      {"a wide checkbox grows only upwards and downwards",
       R"({"type":"checkbox","w":60,"h":20,"fg_color":"#00FF00"})",
       {rounded({0, 0, 60, 20}, kCheckMark, 2, 255, 0, std::nullopt, 2), rounded({5, 5, 55, 15}, kCheckMark, 1)},
       {0, -14, 60, 34}},
      {"a checkbox without fg_color draws in the registry's colour", R"({"type":"checkbox","w":24,"h":24})",
       {rounded({0, 0, 24, 24}, kCheckboxDefault, 2, 255, 0, std::nullopt, 2),
        rounded({6, 6, 18, 18}, kCheckboxDefault, 1)},
       {-12, -12, 36, 36}},
      {"a radio without fg_color draws in the registry's colour", R"({"type":"radio","w":24,"h":24})",
       {rounded({0, 0, 24, 24}, kRadioDefault, 12, 255, 0, std::nullopt, 2),
        rounded({6, 6, 18, 18}, kRadioDefault, 6)},
       {-12, -12, 36, 36}},
      {"three pixels high still has a mark", R"({"type":"checkbox","w":24,"h":3,"fg_color":"#00FF00"})",
       {rounded({0, 0, 24, 3}, kCheckMark, 2, 255, 0, std::nullopt, 2), rounded({1, 1, 23, 2}, kCheckMark, 1)},
       {-12, -23, 36, 26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The brackets make the object the only element of the scene's list, so its index is 0. The
    // generated name "__obj0_value" below depends on that.
    Tables tables("[" + c.object + "]");
    ASSERT_TRUE(lower_widget_object(tables.input(0)));
    EXPECT_EQ(tables.items, c.items);
    EXPECT_TRUE(tables.diagnostics.empty());
    // With neither "checked" nor "bind" in the object, the state lives in a slot named after the
    // object's index and starts at 0.
    EXPECT_EQ(initial_of(tables, "__obj0_value"), 0);
    EXPECT_EQ(control_test::hit_boxes(tables), std::vector<Rect16>{c.hit});
    // Asserted rather than expected, because the next lines index the first entry and must not run
    // on an empty list.
    ASSERT_EQ(tables.context.behaviors.size(), 1u);
    EXPECT_EQ(tables.context.behaviors[0].action, tables.context.codes.action.toggle_value);
    EXPECT_EQ(tables.context.behaviors[0].event, tables.context.codes.event.click);
    // The mark (the last item) is shown while the state is on.
    ASSERT_EQ(tables.context.effects.size(), 1u);
    // Counting from the end holds with and without a frame: two items give command 1, and the mark
    // alone gives command 0. The count of 1 below keeps the frame visible when the state is off.
    EXPECT_EQ(tables.context.effects[0].first_command, tables.items.size() - 1);
    EXPECT_EQ(tables.context.effects[0].command_count, 1u);
  }
}

// The author's bind replaces the generated name instead of adding a second slot, so the lookup of
// "__obj0_value" has to come back empty.
TEST(CheckboxWidget, CheckedStartsAtOneUnderItsOwnBind) {
  Tables tables(R"([{"type":"checkbox","w":24,"h":24,"fg_color":"#00FF00","checked":true,"bind":"agree"}])");
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_EQ(initial_of(tables, "agree"), 1);
  EXPECT_EQ(initial_of(tables, "__obj0_value"), std::nullopt);
}

// Covers input that yields fewer items than usual. Items and binds are counted separately because
// they can differ: the negative radius case draws nothing and still has its bind.
TEST(CheckboxWidget, RefusalsAndSmallBoxes) {
  struct Case {
    std::string name;
    std::string object;
    std::size_t items;
    std::size_t binds;
    // The diagnostic codes in the order they are reported, duplicates included; an empty list
    // means the object is accepted without a finding.
    std::vector<std::string> codes;
  };
  // At two pixels high, an inset of 1 from top and bottom leaves no rows for a mark, so only the
  // frame is drawn and no bind is made. The box at x 32760 would end at 32784, past the 16-bit
  // maximum of 32767.
  const Case cases[] = {
      {"two pixels high: the frame alone", R"({"type":"checkbox","w":24,"h":2,"fg_color":"#00FF00"})", 1, 0, {}},
      {"a bad fg_color", R"({"type":"radio","w":24,"h":24,"fg_color":"#00FF0"})", 0, 0, {"KAVC-RS-COLOR-FORMAT"}},
      {"a border past sixteen bits",
       R"({"type":"checkbox","w":24,"h":24,"fg_color":"#00FF00","border_width":70000})", 0, 0,
       {"KAVC-RS-OBJECT-BORDER_WIDTH-RANGE"}},
      {"a bad bg_color falls back to the ring",
       R"({"type":"checkbox","w":24,"h":24,"fg_color":"#00FF00","bg_color":false})", 2, 1, {"KAVC-RS-COLOR-TYPE"}},
      {"a box past sixteen bits", R"({"type":"checkbox","x":32760,"w":24,"h":24,"fg_color":"#00FF00"})", 0, 0,
       {"KAVC-RS-OBJECT-BOUNDS"}},
      {"a negative radius refuses the mark but keeps the bind",
       R"({"type":"checkbox","w":24,"h":24,"fg_color":"#00FF00","bg_color":"#FFFFFF","radius":-4})", 0, 1,
       {"KAVC-RS-OBJECT-RADIUS-RANGE", "KAVC-RS-OBJECT-RADIUS-RANGE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables tables("[" + c.object + "]");
    // The result is true for refused objects too, so it doesn't show that anything was drawn.
    // Refusals are visible only in the counts and codes below.
    ASSERT_TRUE(lower_widget_object(tables.input(0)));
    EXPECT_EQ(tables.items.size(), c.items);
    EXPECT_EQ(tables.context.binds.size(), c.binds);
    EXPECT_EQ(tables.codes(), c.codes);
  }
}

}  // namespace
}  // namespace kav
