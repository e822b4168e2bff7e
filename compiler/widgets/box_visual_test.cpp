/*
 * Runs small JSON object lists through lower_box_visual and compares the emitted draw items and
 * diagnostic codes exactly, so the order of shadow, fill, border and outline is tested along with
 * their values. A Tables object owns the parsed objects and the output lists, and its input(i)
 * lowers object i into those lists. Items and diagnostics therefore pile up when one Tables lowers
 * several objects. The last test skips lowering and patches state slots straight into a list of
 * draw items.
 */
#include "compiler/widgets/widgets.h"

#include <gtest/gtest.h>

#include "compiler/widgets/widget_test_support.h"

namespace kav {
namespace {

using widget_test::fill;
using widget_test::round_fill;
using widget_test::Tables;

constexpr std::uint32_t kRed = 0xFF0000;

// Alphas multiply on a 0 to 255 scale: opacity 128 and bg_opacity 128 give about 64, and an opaque
// colour leaves that at 64. The bounds cases sit on the signed 16-bit limit: 32000 + 767 = 32767
// still fits, while a width of 768 gives 32768 and draws nothing. In the bad-fill case the shadow
// survives because it is pushed before the colour is parsed.
TEST(BoxVisual, FillsAndTheirAlphas) {
  struct Case {
    std::string name;
    std::string members;  ///< besides "type":"label"
    // Expected commands in emission order; a swapped border and outline would fail the comparison.
    std::vector<DrawItem> items;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"one opaque fill", R"("w":20,"h":10,"bg_color":"#FF0000")", {fill({0, 0, 20, 10}, kRed, 255, true)}, {}},
      {"an alpha pair", R"("w":20,"h":10,"bg_color":"#FF000080")", {fill({0, 0, 20, 10}, kRed, 128)}, {}},
      {"opacity and bg_opacity", R"("w":20,"h":10,"bg_color":"#FF0000","opacity":128,"bg_opacity":128)",
       {fill({0, 0, 20, 10}, kRed, 64)}, {}},
      {"a transparent fill is still emitted", R"("w":20,"h":10,"bg_color":"#00000000")", {fill({0, 0, 20, 10}, 0, 0)}, {}},
      {"rounded corners drop the gradient",
       R"("w":20,"h":10,"bg_color":"#FF0000","radius":12,"gradient":"#00FF00","gradient_dir":"vertical")",
       {round_fill({0, 0, 20, 10}, kRed, 12)}, {}},
      {"a radius past 16 bits is carried at its largest", R"("w":20,"h":10,"bg_color":"#FF0000","radius":70000)",
       {round_fill({0, 0, 20, 10}, kRed, 65535)}, {}},
      {"no gradient direction", R"("w":20,"h":10,"bg_color":"#FF0000","gradient":"#00FF00","gradient_dir":"up")",
       {fill({0, 0, 20, 10}, kRed, 255, true)}, {}},
      {"no fill: shadow, border and outline only",
       R"("w":20,"h":10,"shadow_offset_x":2,"border_color":"#FF0000","border_width":1,"outline_color":"#FF0000","outline_width":1)",
       {round_fill({2, 0, 22, 10}, 0, 0, 0, 96), round_fill({0, 0, 20, 10}, kRed, 0, 1),
        round_fill({-1, -1, 21, 11}, kRed, 0, 1, 255, 2)}, {}},
      {"a bad fill keeps only the shadow",
       R"("w":20,"h":10,"bg_color":"red","shadow_offset_x":2,"border_color":"#FF0000","border_width":1)",
       {round_fill({2, 0, 22, 10}, 0, 0, 0, 96)}, {"KAVC-RS-COLOR-FORMAT"}},
      {"no size, nothing at all", R"("w":0,"h":10,"bg_color":"#FF0000","shadow_offset_x":2,"border_color":"#FF0000","border_width":1)",
       {}, {"KAVC-RS-INVALID-SIZE"}},
      {"the right edge at 32767", R"("x":32000,"w":767,"h":10,"bg_color":"#FF0000")",
       {fill({32000, 0, 32767, 10}, kRed, 255, true)}, {}},
      {"one pixel past it", R"("x":32000,"w":768,"h":10,"bg_color":"#FF0000")", {}, {"KAVC-RS-OBJECT-BOUNDS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets new tables, so items and codes from an earlier case cannot leak into this
    // one.
    Tables tables(R"([{"type":"label",)" + c.members + "}]");
    lower_box_visual(tables.input(0));
    EXPECT_EQ(tables.items, c.items);
    EXPECT_EQ(tables.codes(), c.codes);
  }
}

// White sets every colour bit, so the expected value shows the width of each format: 16 bits for
// RGB565, 24 for RGB888, and 32 with the alpha byte for ARGB8888. The border must be packed the
// same way as the fill.
TEST(BoxVisual, ColoursArePackedInThePixelFormat) {
  struct Case {
    std::uint8_t format;
    std::uint32_t packed;
  };
  const Case cases[] = {{kPixelFormatRgb565, 0xFFFF}, {kPixelFormatRgb888, 0x00FFFFFF}, {kPixelFormatArgb8888, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    Tables tables(R"([{"type":"label","w":20,"h":10,"bg_color":"#FFFFFF","border_color":"#FFFFFF","border_width":1}])");
    tables.pixel_format = c.format;
    lower_box_visual(tables.input(0));
    EXPECT_EQ(tables.items, (std::vector<DrawItem>{fill({0, 0, 20, 10}, c.packed, 255, true),
                                                   round_fill({0, 0, 20, 10}, c.packed, 0, 1)}));
    EXPECT_TRUE(tables.diagnostics.empty());
  }
}

// Object 1 lands at 100 + 5 = 105 and -20 + 5 = -15, and its shadow one pixel further right at
// 106. Object 2 names itself as parent and object 3 names index 9 in a list of four. Object 2 also
// asks for a shadow, which shows that the parent is checked before anything is drawn.
TEST(BoxVisual, ChildBoxesSitAtTheirParentsOriginAndBadParentsDrawNothing) {
  Tables tables(R"([{"type":"container","x":100,"y":-20},
      {"type":"label","parent":0,"x":5,"y":5,"w":20,"h":10,"bg_color":"#FF0000","shadow_offset_x":1},
      {"type":"label","parent":2,"w":20,"h":10,"bg_color":"#FF0000","shadow_offset_x":1},
      {"type":"label","parent":9,"w":20,"h":10,"bg_color":"#FF0000"}])");
  lower_box_visual(tables.input(1));
  EXPECT_EQ(tables.items, (std::vector<DrawItem>{round_fill({106, -15, 126, -5}, 0, 0, 0, 96),
                                                 fill({105, -15, 125, -5}, kRed, 255, true)}));
  // Items are cleared so that the next check sees just the two bad objects; the diagnostics are
  // kept, and the codes below cover both calls.
  tables.items.clear();
  lower_box_visual(tables.input(2));
  lower_box_visual(tables.input(3));
  EXPECT_TRUE(tables.items.empty());
  EXPECT_EQ(tables.codes(), (std::vector<std::string>{"KAVC-RS-PARENT-CYCLE", "KAVC-RS-PARENT-RANGE"}));
}

TEST(BoxVisual, ABadFillIsReportedAtItsMember) {
  Tables tables(R"([{"type":"label","w":20,"h":10,"bg_color":5}])");
  tables.file = std::filesystem::path("s.json");
  lower_box_visual(tables.input(0));
  ASSERT_EQ(tables.diagnostics.size(), 1u);
  const Diagnostic& d = tables.diagnostics[0];
  EXPECT_EQ(d.code, "KAVC-RS-COLOR-TYPE");
  EXPECT_EQ(d.message, "color must be a string like #RRGGBB or #RRGGBBAA");
  EXPECT_EQ(d.path, "$.objects[0].bg_color");
  EXPECT_EQ(d.property, "bg_color");
  EXPECT_EQ(d.object_index, 0u);
  EXPECT_EQ(d.file, "s.json");
}

// Slot patching must leave a DrawArc unbound and must ignore index 2, which is one past the end,
// without growing the list.
TEST(BoxVisual, PatchingACommandBindsOnlyLateBindableKinds) {
  std::vector<DrawItem> items{fill({0, 0, 1, 1}, kRed), DrawItem{{0, 0, 1, 1}, DrawArc{}}};
  draw_item_set_state_slot(items, 0, 4);
  draw_item_set_state_slot(items, 1, 4);
  draw_item_set_state_slot(items, 2, 4);
  EXPECT_EQ(draw_item_state_slot(items[0]), 4u);
  EXPECT_FALSE(draw_item_state_slot(items[1]).has_value());
  EXPECT_EQ(items.size(), 2u);
}

}  // namespace
}  // namespace kav
