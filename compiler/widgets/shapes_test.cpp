// Shape widgets through the dispatcher, as scene lowering meets them.

#include <gtest/gtest.h>

#include "compiler/widgets/widgets.h"
#include "compiler/widgets/widget_test_support.h"

namespace kav {
namespace {

using widget_test::fill;
using widget_test::round_fill;
using widget_test::Tables;

// Lowers shape objects through lower_widget_object and compares the draw items and the findings
// left in a Tables. A large table of cases covers the kinds, their rounding and their refusals;
// the tests after it look at finding texts, theme tokens and a shape that has only an outline. The
// helpers build the expected items, with a default opacity of 255, so a case names an opacity only
// where it should be lower.
constexpr std::uint32_t kShapeRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;

// A stroke of 0 stands for the filled ellipse, any other value for the stroke's width.
DrawItem ellipse(DrawBox box, std::uint32_t color, std::uint16_t stroke = 0, std::uint8_t opacity = 255) {
  return DrawItem{box, FillEllipse{color, stroke, opacity, std::nullopt}};
}

// The box is the one after narrowing, so for a vertical or horizontal line it is smaller than the
// object.
DrawItem line(DrawBox box, std::uint32_t color, std::uint16_t thickness, std::uint8_t diagonal,
              std::uint8_t opacity = 255) {
  return DrawItem{box, DrawLine{color, thickness, diagonal, opacity, std::nullopt}};
}

TEST(ShapeWidget, KindsAndTheirItems) {
  struct Case {
    std::string name;
    std::string members;  ///< besides "type":"shape"
    // In drawing order: a fill comes before its ring or stroke.
    std::vector<DrawItem> items;
    // Empty when the shape must lower without a finding.
    std::vector<std::string> codes;
  };
  // The vertical line of width 3 lies in a band of 4, centred in 10 to 30, hence 18 to 22; the
  // horizontal one of width 1 has a band of 2 in 0 to 40, hence 19 to 21. The stroke's 64 is
  // border opacity 128 times colour alpha 128, over 255. The two box cases end at 32770 and 65535,
  // both past 32767. The star without a colour reports that it has no visual, because that check
  // runs before the kind is looked at.
  const Case cases[] = {
      {"no shape is a rect", R"("w":20,"h":10,"bg_color":"#FF0000")", {fill({0, 0, 20, 10}, kShapeRed)}, {}},
      {"a numeric shape is a rect", R"("shape":3,"w":20,"h":10,"bg_color":"#FF0000")", {fill({0, 0, 20, 10}, kShapeRed)}, {}},
      {"round_rect of radius 0 is square", R"("shape":"round_rect","w":20,"h":10,"bg_color":"#FF0000")",
       {fill({0, 0, 20, 10}, kShapeRed)}, {}},
      {"a radius rounds a rect", R"("shape":"rect","radius":8,"w":20,"h":10,"bg_color":"#FF0000")",
       {round_fill({0, 0, 20, 10}, kShapeRed, 8)}, {}},
      {"a gradient without a direction is vertical", R"("w":20,"h":10,"bg_color":"#FF0000","bg_gradient":"#00FF00")",
       {fill({0, 0, 20, 10}, kShapeRed, 255, false, kGreen, 1)}, {}},
      {"a gradient on square corners",
       R"("w":20,"h":10,"bg_color":"#FF0000","bg_gradient":"#00FF00","gradient_dir":"horizontal")",
       {fill({0, 0, 20, 10}, kShapeRed, 255, false, kGreen, 2)}, {}},
      {"rounded corners drop the gradient",
       R"("radius":4,"w":20,"h":10,"bg_color":"#FF0000","bg_gradient":"#00FF00","gradient_dir":"vertical")",
       {round_fill({0, 0, 20, 10}, kShapeRed, 4)}, {}},
      {"a rect with its border ring", R"("w":20,"h":10,"bg_color":"#FF0000","border_color":"#00FF00","border_width":2)",
       {fill({0, 0, 20, 10}, kShapeRed), round_fill({0, 0, 20, 10}, kGreen, 0, 2)}, {}},
      {"an oversized radius is refused", R"("radius":70000,"w":20,"h":10,"bg_color":"#FF0000")", {},
       {"KAVC-RS-OBJECT-RADIUS-RANGE"}},
      {"a circle on a wide box is a pill", R"("shape":"circle","w":40,"h":20,"bg_color":"#FF0000")",
       {round_fill({0, 0, 40, 20}, kShapeRed, 20)}, {}},
      {"a one-pixel circle is a plain fill",
       R"("shape":"circle","w":1,"h":1,"bg_color":"#FF0000","bg_gradient":"#00FF00","gradient_dir":"vertical")",
       {fill({0, 0, 1, 1}, kShapeRed)}, {}},
      {"an ellipse with a stroke only", R"("shape":"ellipse","w":20,"h":10,"border_color":"#00FF00","border_width":2)",
       {ellipse({0, 0, 20, 10}, kGreen, 2)}, {}},
      {"an ellipse filled and stroked",
       R"("shape":"ellipse","w":20,"h":10,"bg_color":"#FF0000","border_color":"#00FF0080","border_width":1,"border_opacity":128)",
       {ellipse({0, 0, 20, 10}, kShapeRed), ellipse({0, 0, 20, 10}, kGreen, 1, 64)}, {}},
      {"a stroke past 16 bits", R"("shape":"ellipse","w":20,"h":10,"border_color":"#00FF00","border_width":65536)", {},
       {"KAVC-RS-OBJECT-BORDER_WIDTH-RANGE"}},
      {"a vertical line narrows to its band",
       R"("shape":"line","x":10,"w":20,"h":40,"border_color":"#FF0000","border_width":3,"line_direction":"vertical")",
       {line({18, 0, 22, 40}, kShapeRed, 3, 0)}, {}},
      {"a horizontal line", R"("shape":"line","w":20,"h":40,"border_color":"#FF0000","border_width":1,"line_direction":"horizontal")",
       {line({0, 19, 20, 21}, kShapeRed, 1, 0)}, {}},
      {"the other diagonal", R"("shape":"line","x":10,"w":20,"h":40,"border_color":"#FF0000","border_width":3,"line_direction":"bl_tr")",
       {line({10, 0, 30, 40}, kShapeRed, 3, 1)}, {}},
      {"an unknown direction keeps the box",
       R"("shape":"line","x":10,"w":20,"h":40,"border_color":"#FF0000","border_width":3,"line_direction":"sideways")",
       {line({10, 0, 30, 40}, kShapeRed, 3, 0)}, {}},
      {"a line ignores its fill", R"("shape":"line","w":20,"h":40,"bg_color":"#00FF00","border_color":"#FF0000","border_width":1)",
       {line({0, 0, 20, 40}, kShapeRed, 1, 0)}, {}},
      {"a line without width", R"("shape":"line","w":20,"h":40,"border_color":"#FF0000")", {}, {"KAVC-RS-BORDER-WIDTH"}},
      {"a line without colour", R"("shape":"line","w":20,"h":40)", {}, {"KAVC-RS-MISSING-VISUAL-COLOR"}},
      {"an unknown kind", R"("shape":"star","w":20,"h":10,"bg_color":"#FF0000")", {}, {"KAVC-RS-UNSUPPORTED-SHAPE"}},
      {"an unknown kind with nothing to draw", R"("shape":"star","w":20,"h":10)", {}, {"KAVC-RS-SHAPE-VISUAL"}},
      {"opacity past 255 is 255", R"("w":20,"h":10,"bg_color":"#FF0000","opacity":300)", {fill({0, 0, 20, 10}, kShapeRed)}, {}},
      {"opacity and colour alpha multiply", R"("w":20,"h":10,"bg_color":"#FF000080","opacity":128)",
       {fill({0, 0, 20, 10}, kShapeRed, 64)}, {}},
      {"a box past the 16-bit range", R"("x":32760,"w":10,"h":10,"bg_color":"#FF0000")", {}, {"KAVC-RS-OBJECT-BOUNDS"}},
      {"an absurd size allocates nothing", R"("w":65535,"h":65535,"bg_color":"#FF0000")", {}, {"KAVC-RS-OBJECT-BOUNDS"}},
      {"a bad colour", R"("w":20,"h":10,"bg_color":"red")", {}, {"KAVC-RS-COLOR-FORMAT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The members are spliced in after the type, so each case is a bare member list without
    // braces. Cases without x and y sit at the origin.
    Tables tables(R"([{"type":"shape",)" + c.members + "}]");
    EXPECT_TRUE(lower_widget_object(tables.input(0)));
    // Both results are compared in every case, so a refused shape must also leave no item behind,
    // and a drawn one no finding.
    EXPECT_EQ(tables.items, c.items);
    EXPECT_EQ(tables.codes(), c.codes);
  }
}

TEST(ShapeWidget, FindingsNameTheObjectAndTheShape) {
  // The backslash belongs to the JSON, so the shape's name is st"ar. The message must escape the
  // quote again, or the quoted name would seem to end early.
  Tables tables(R"([{"type":"shape","shape":"st\"ar","w":20,"h":10,"bg_color":"#FF0000"},
      {"type":"shape","shape":"line","w":20,"h":40}])");
  // Set before the inputs are made, because the findings take their file from there.
  tables.file = std::filesystem::path("s.json");
  EXPECT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_TRUE(lower_widget_object(tables.input(1)));
  ASSERT_EQ(tables.diagnostics.size(), 2u);
  EXPECT_EQ(tables.diagnostics[0].message,
            R"($.objects[0].shape "st\"ar" is unsupported; use line, circle, ellipse, rect or round_rect)");
  EXPECT_EQ(tables.diagnostics[0].path, "$.objects[0].shape");
  EXPECT_EQ(tables.diagnostics[0].property, "shape");
  EXPECT_EQ(tables.diagnostics[0].file, "s.json");
  // The second object has neither colour nor width, and only the missing colour is reported.
  EXPECT_EQ(tables.diagnostics[1].message, "shape has no border_color; its visual will not be rendered");
  EXPECT_EQ(tables.diagnostics[1].path, "$.objects[1].border_color");
}

TEST(ShapeWidget, ThemeTokensBindTheColourOfTheirItems) {
  // The extra members name the theme tokens; bg_color and border_color still give the colours that
  // are drawn.
  Tables tables(R"([{"type":"shape","shape":"ellipse","w":20,"h":10,"bg_color":"#FF0000","__kav_theme_bg_color":"accent",
      "border_color":"#00FF00","border_width":1,"__kav_theme_border_color":"edge"}])");
  EXPECT_TRUE(lower_widget_object(tables.input(0)));
  // The fill is item 0 and the stroke item 1; the lookups below depend on that order.
  ASSERT_EQ(tables.items.size(), 2u);
  // A theme colour rides on the item as a colour effect; the item itself carries no slot.
  EXPECT_FALSE(draw_item_state_slot(tables.items[0]).has_value());
  // The effects are keyed by the item's position in the list. A missing key makes at() throw,
  // which fails the test.
  const auto& fill_effects = tables.context.command_properties.at(0);
  const auto& stroke_effects = tables.context.command_properties.at(1);
  // Exactly one effect on each item shows that the fill's token did not spread to the stroke
  // pushed after it.
  ASSERT_EQ(fill_effects.size(), 1u);
  ASSERT_EQ(stroke_effects.size(), 1u);
  EXPECT_EQ(fill_effects[0].slot, tables.context.theme_slots.at("accent"));
  EXPECT_EQ(stroke_effects[0].slot, tables.context.theme_slots.at("edge"));
  // The slot starts with the authored colour, so the token has a value from the beginning.
  EXPECT_EQ(tables.context.slots[fill_effects[0].slot].value, 0xFF0000);
}

TEST(ShapeWidget, OutlineOrShadowAloneAreEnoughToDraw) {
  // With no fill and no border, the outline alone gets the shape past the check for something to
  // draw. An outline width of 1 moves each edge out by one pixel: 0, 0, 20, 10 becomes -1, -1, 21,
  // 11.
  Tables tables(R"([{"type":"shape","w":20,"h":10,"outline_color":"#FF0000","outline_width":1}])");
  EXPECT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_TRUE(tables.diagnostics.empty());
  EXPECT_EQ(tables.items, (std::vector<DrawItem>{round_fill({-1, -1, 21, 11}, kShapeRed, 0, 1, 255, 2)}));
}

}  // namespace
}  // namespace kav
