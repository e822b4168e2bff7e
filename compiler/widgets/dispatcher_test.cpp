/*
 * Tests how widget types are dispatched and which draw items, touch boxes and findings the shared
 * steps leave behind. Most tests parse a small JSON scene into Tables, lower objects by index and
 * compare what has gathered in its items, diagnostics and context. Items add up from call to call
 * within one Tables, so a test that looks at a single step clears them first. Expected item lists
 * are in drawing order, which makes the order of the steps part of what is tested.
 */
#include "compiler/widgets/widgets.h"

#include <gtest/gtest.h>

#include "compiler/widget/widget.h"
#include "compiler/widgets/widget_codes.h"
#include "compiler/widgets/widget_test_support.h"

namespace kav {
namespace {

using widget_test::fill;
using widget_test::round_fill;
using widget_test::Tables;

TEST(WidgetDispatcher, EveryRegistryTypeHasARow) {
  const WidgetRegistry& registry = widget_registry();
  // The lowering table also has 34 rows with distinct types. With equal counts and every registry
  // name found, the two match one to one, and no row is left without a registry type.
  ASSERT_EQ(registry.widgets.size(), 34u);
  for (const WidgetSpec& widget : registry.widgets) {
    SCOPED_TRACE(std::string(widget.name));
    EXPECT_TRUE(widget_row_kind(widget.name).has_value());
  }
  EXPECT_FALSE(widget_row_kind("sprite").has_value());
  EXPECT_FALSE(widget_row_kind("round_rect").has_value());  // rect aliases never reach the table
}

// Names each of the 34 types once, so moving a type to another kind of row has to be matched here.
// A type without a row fails as well, since an empty optional never equals a kind.
TEST(WidgetDispatcher, RowKinds) {
  for (std::string_view type : {"container", "rect", "page_flow", "stackview", "drawer", "layer", "tabview", "dropdown",
                                "msgbox", "table", "keyboard"})
    EXPECT_EQ(widget_row_kind(type), WidgetRowKind::SceneLowering) << type;
  EXPECT_EQ(widget_row_kind("shape"), WidgetRowKind::CommonSteps);
  EXPECT_EQ(widget_row_kind("progress"), WidgetRowKind::CommonSteps);
  EXPECT_EQ(widget_row_kind("label"), WidgetRowKind::OwnLowering);
  EXPECT_EQ(widget_row_kind("button"), WidgetRowKind::OwnLowering);
  for (std::string_view type : {"slider", "arc", "needle", "toggle", "checkbox", "radio", "clock"})
    EXPECT_EQ(widget_row_kind(type), WidgetRowKind::CommonSteps) << type;
  EXPECT_EQ(widget_row_kind("spinner"), WidgetRowKind::OwnLowering);
  EXPECT_EQ(widget_row_kind("image"), WidgetRowKind::OwnLowering);
  EXPECT_EQ(widget_row_kind("chart"), WidgetRowKind::CommonSteps);
  for (std::string_view type : {"effect", "charging_orb", "carousel", "flip_card", "glass", "list", "wheel", "grid",
                                "message_list"})
    EXPECT_EQ(widget_row_kind(type), WidgetRowKind::OwnLowering) << type;
}

TEST(WidgetDispatcher, SceneKindsAndUnknownNamesAreLeftToSceneLowering) {
  Tables tables(R"([{"type":"container","w":10,"h":10,"bg_color":"#FF0000"},{"type":"dropdown"},{"type":"sprite"}])");
  // A known scene type and an unknown name both give false; the index is streamed so that a
  // failure shows which object it was.
  for (std::uint64_t i = 0; i < 3; ++i) EXPECT_FALSE(lower_widget_object(tables.input(i))) << i;
  EXPECT_TRUE(tables.items.empty());
  EXPECT_TRUE(tables.diagnostics.empty());
  // The origin is still unset, which shows that the parent chain was not resolved on this path.
  EXPECT_FALSE(tables.origins[0].has_value());
}

TEST(WidgetDispatcher, CommonStepsAroundTheShapeBuilder) {
  // Shadow first, then the shape's fill and border ring, then the outline of the tail.
  Tables tables(R"([{"type":"container","x":100,"y":100,"w":10,"h":10},
      {"type":"shape","parent":0,"x":5,"y":5,"w":20,"h":10,"bg_color":"#FF0000","border_color":"#00FF00",
       "border_width":1,"outline_color":"#0000FF","outline_width":2,"shadow_offset_y":1,"callback":"tap",
       "bind":"shown","bind_target":"visible"}])");
  EXPECT_TRUE(lower_widget_object(tables.input(1)));
  // The origin is 100 + 5 = 105 both ways, so the box runs from 105,105 to 125,115. The shadow is
  // that box moved down by 1, giving 106 to 116, with opacity 96. The outline of width 2 grows the
  // box by 2 on each side, to 103,103 and 127,117.
  EXPECT_EQ(tables.items, (std::vector<DrawItem>{
                              round_fill({105, 106, 125, 116}, 0, 0, 0, 96),
                              fill({105, 105, 125, 115}, 0xFF0000),
                              round_fill({105, 105, 125, 115}, 0x00FF00, 0, 1),
                              round_fill({103, 103, 127, 117}, 0x0000FF, 0, 2, 255, 2),
                          }));
  EXPECT_EQ(tables.origins[1], (ObjectOrigin{105, 105}));
  ASSERT_EQ(tables.context.behavior_targets.size(), 1u);
  // The touch box is the widget's own box, without the 2 pixels of the outline.
  EXPECT_EQ(tables.context.behavior_targets[0].hit_box, (Rect16{105, 105, 125, 115}));
  EXPECT_TRUE(tables.diagnostics.empty());
}

TEST(WidgetDispatcher, ShapeBindsThatDriveNothingAreRefusedAndShapesAnswerTaps) {
  Tables tables(R"([{"type":"shape","w":10,"h":10,"bg_color":"#FF0000","events":[{"action":"call","callback":"tapped"}]},
      {"type":"shape","w":10,"h":10,"bg_color":"#FF0000","bind":"b"},
      {"type":"shape","w":10,"h":10,"bg_color":"#FF0000","bind":"b","bind_target":"color"},
      {"type":"shape","w":10,"h":10,"bg_color":"#FF0000","bind":"b","bind_target":"visible"}])");
  // The refused shape returns true as well, because a finding still counts as handled.
  for (std::uint64_t i = 0; i < 4; ++i) EXPECT_TRUE(lower_widget_object(tables.input(i)));
  // Only the second shape is refused: it has a bind but no target for colour or visibility. The
  // other three draw one fill each, hence three items.
  EXPECT_EQ(tables.codes(), (std::vector<std::string>{"KAVC-RS-UNSUPPORTED-DYNAMIC"}));
  EXPECT_EQ(tables.items.size(), 3u);
  // The shape with events answers a tap on its box.
  ASSERT_EQ(tables.context.behavior_targets.size(), 1u);
  EXPECT_EQ(tables.context.behavior_targets[0].hit_box, (Rect16{0, 0, 10, 10}));
  // The builder never binds: scene lowering binds a colour or visibility bind itself.
  EXPECT_TRUE(tables.context.bind_ids.empty());
}

// The first shape names parent 7 in a scene of two objects, the second has width 0.
TEST(WidgetDispatcher, ABadParentOrSizeLowersNothing) {
  Tables tables(R"([{"type":"shape","parent":7,"w":10,"h":10,"bg_color":"#FF0000","outline_color":"#FF0000","outline_width":1},
      {"type":"shape","w":0,"h":10,"bg_color":"#FF0000","shadow_offset_x":1}])");
  EXPECT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_TRUE(lower_widget_object(tables.input(1)));
  EXPECT_TRUE(tables.items.empty());
  // One finding for each shape. The parent chain of the first is checked again for its outline,
  // but that second report goes into a throwaway list, so the code appears once.
  EXPECT_EQ(tables.codes(), (std::vector<std::string>{"KAVC-RS-PARENT-RANGE", "KAVC-RS-INVALID-SIZE"}));
}

TEST(WidgetCommonGeometry, BorderAndOutlineByType) {
  const std::string decorations =
      R"("w":10,"h":10,"border_color":"#FF0000","border_width":1,"outline_color":"#00FF00","outline_width":1)";
  Tables tables("[{\"type\":\"radio\"," + decorations + "},{\"type\":\"arc\"," + decorations +
                "},{\"type\":\"label\"," + decorations + "},{\"type\":\"checkbox\",\"opacity\":300," + decorations + "}]");
  // The radio gets an outline only: the 10 by 10 box grown by 1 becomes -1,-1 to 11,11. The arc
  // below gets its border on the box itself and then the same outline.
  widget_common_geometry(tables.input(0));
  EXPECT_EQ(tables.items, (std::vector<DrawItem>{round_fill({-1, -1, 11, 11}, 0x00FF00, 0, 1, 255, 2)}));
  tables.items.clear();
  widget_common_geometry(tables.input(1));
  EXPECT_EQ(tables.items, (std::vector<DrawItem>{round_fill({0, 0, 10, 10}, 0xFF0000, 0, 1),
                                                 round_fill({-1, -1, 11, 11}, 0x00FF00, 0, 1, 255, 2)}));
  tables.items.clear();
  // A label has no decoration entry, so its border and outline keys draw nothing in this step.
  widget_common_geometry(tables.input(2));
  EXPECT_TRUE(tables.items.empty());
  widget_common_geometry(tables.input(3));
  ASSERT_EQ(tables.items.size(), 1u);
  // The checkbox asks for opacity 300, and the outline is drawn at 255.
  EXPECT_EQ(std::get<FillRoundRect>(tables.items[0].params).opacity, 255);
}

TEST(WidgetLowering, ContentAndRegistryObjectsReportWhatThisBuildLacks) {
  Tables tables(R"([{"type":"rect","w":10,"h":10,"image":"a.png","text":"hello","fg_color":"#000000"},
      {"type":"image","__kav_registry":true},{"type":"label","__kav_registry":true,"text":"x"}])");
  tables.document["font"] = "font.ttf";  // a scene with fonts lowered without its glyph packs
  const WidgetLowering& lowering = widget_lowering();
  lowering.lower_box_content(tables.input(0), false);
  lowering.lower_registry_object(tables.input(1));
  lowering.lower_registry_object(tables.input(2));
  // The rect gives two findings, one for its image and one for its text, the image object gives
  // one and the label none. ASSERT ends the test on a wrong count, before the indexing below could
  // run past the end.
  ASSERT_EQ(tables.diagnostics.size(), 3u);
  EXPECT_EQ(tables.diagnostics[0].message, "$.objects[0].image: images is not available in this build");
  EXPECT_EQ(tables.diagnostics[1].message, "$.objects[0].text: text and fonts is not available in this build");
  // A registry image is lowered as an image object, which must name its picture.
  EXPECT_EQ(tables.diagnostics[2].message, "$.objects[1] image object requires image");
  EXPECT_EQ(tables.diagnostics[2].code, "KAVC-RS-IMAGE-SOURCE");
  // Stops at 2 because the third finding carries the image source code checked above.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(tables.diagnostics[i].code, "KAVC-RS-FEATURE-UNAVAILABLE");
}

}  // namespace
// Goes through a function because the table sits in the dispatcher's unnamed namespace, out of
// reach from here. Together with the static_assert on distinct types it covers the table's own
// rules.
TEST(WidgetDispatcher, EveryRowHasALoweringExactlyWhereItsKindCallsForOne) {
  EXPECT_TRUE(widget_lowering_rows_consistent());
}

}  // namespace kav
