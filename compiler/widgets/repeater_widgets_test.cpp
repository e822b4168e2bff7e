// Lists, wheels, grids and message lists through the dispatcher: previews, the recycled
// forms handed on to scene lowering, and the refusals of lists without rows.

#include <gtest/gtest.h>

#include "compiler/scene/context/scene_context.h"
#include "compiler/widgets/widget_test_support.h"
#include "compiler/widgets/widgets.h"

namespace kav {
namespace {

using widget_test::fill;
using widget_test::Tables;

// Each test builds a Tables from a JSON array, hands the input of an object to lower_widget_object
// and compares what gathered in the Tables: draw items for previews, list records for recycled
// forms, diagnostics for refusals. Where several objects are lowered they share one Tables, so
// their records and findings add up in call order. The call is expected to return true for refused
// objects too, so a refusal shows in the diagnostics and not in the result. The expected records
// start from repeater_at, and each test then sets the fields its JSON should change.
constexpr std::uint32_t kDefaultCell = 0x2A4160;

/// The record of a recycled widget at (0, 0).
RepeaterFields repeater_at(std::int64_t w, std::int64_t h, std::int64_t row_height) {
  // Fields not set here keep the defaults of RepeaterFields. Records are compared whole, so a test
  // must also set every other field that the lowering changes.
  RepeaterFields fields;
  fields.width = w;
  fields.height = h;
  fields.row_height = row_height;
  return fields;
}

// Keeps the order of the boxes, which counts because the item vectors are compared element by
// element: cells come row by row, left to right.
std::vector<DrawItem> grid_cells(std::initializer_list<DrawBox> boxes, std::uint32_t color = kDefaultCell) {
  std::vector<DrawItem> out;
  for (const DrawBox& box : boxes) out.push_back(fill(box, color));
  return out;
}

TEST(GridWidget, PreviewLayout) {
  struct Case {
    std::string name;
    std::string members;
    std::vector<DrawItem> items;
  };
  // With three columns, 100 pixels less two gaps of 5 leave 90, so a cell is 30 wide and the
  // columns start at 0, 35 and 70. Without item_height a cell is as high as it is wide, and
  // without item_count nine cells are drawn here. At height 50 the second row is cut from 60 to
  // 50, and the third, which would start at 60, is dropped. In the one-column case the second cell
  // starts at 10 + 2 = 12.
  const Case cases[] = {
      {"three columns with gaps", R"("w":100,"h":200,"column_count":3,"column_gap":5)",
       grid_cells({{0, 0, 30, 30}, {35, 0, 65, 30}, {70, 0, 100, 30}, {0, 30, 30, 60}, {35, 30, 65, 60},
                   {70, 30, 100, 60}, {0, 60, 30, 90}, {35, 60, 65, 90}, {70, 60, 100, 90}})},
      {"rows cut by the height", R"("w":100,"h":50,"column_count":3,"column_gap":5)",
       grid_cells({{0, 0, 30, 30}, {35, 0, 65, 30}, {70, 0, 100, 30}, {0, 30, 30, 50}, {35, 30, 65, 50},
                   {70, 30, 100, 50}})},
      {"no column count is one column", R"("w":40,"h":100,"column_count":0,"item_count":2,"item_height":10,"row_gap":2)",
       grid_cells({{0, 0, 40, 10}, {0, 12, 40, 22}})},
      {"negative count draws nothing", R"("w":40,"h":100,"item_count":-1)", {}},
      {"own cell colour", R"("w":40,"h":100,"item_count":1,"bg_color":"#FF0000")",
       {fill({0, 0, 40, 100}, 0xFF0000, 255, true), fill({0, 0, 40, 40}, 0xFF0000)}},
      {"a bad colour falls back", R"("w":40,"h":100,"item_count":1,"bg_color":"red")", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables t(R"([{"type":"grid",)" + c.members + "}]");
    EXPECT_TRUE(lower_widget_object(t.input(0)));
    // This case leaves the loop early: its empty item list is not compared, and its finding would
    // fail the check for empty diagnostics below.
    if (c.name == "a bad colour falls back") {
      // The box visual reports the colour; the preview keeps its own default.
      ASSERT_FALSE(t.items.empty());
      // The cell is read from the back because the box visual may have pushed items before it.
      EXPECT_EQ(std::get<FillRect>(t.items.back().params).color, kDefaultCell);
      continue;
    }
    EXPECT_TRUE(t.diagnostics.empty());
    EXPECT_EQ(t.items, c.items);
  }
}

TEST(GridWidget, ColumnCountIsClamped) {
  // 40 columns are held to 32, so a cell is 3200 / 32 = 100 wide and the last one starts at 31 x
  // 100 = 3100. The remaining 8 of the 40 items belong to a row at y = 5, which is already the
  // grid's height.
  Tables t(R"([{"type":"grid","w":3200,"h":5,"column_count":40,"item_height":5,"item_count":40}])");
  EXPECT_TRUE(lower_widget_object(t.input(0)));
  EXPECT_EQ(t.items.size(), 32u);  // 32 columns in the first row; the second starts below the grid
  EXPECT_EQ(t.items[31].box, (DrawBox{3100, 0, 3200, 5}));
}

TEST(GridWidget, HugeCountsStayBounded) {
  // Cells are one pixel high, so row r spans r to r + 1, and 32766 is the last row whose lower
  // edge still fits at 32767. Neither the height nor the item count, both far larger, may decide
  // how many items are made.
  Tables t(R"([{"type":"grid","w":10,"h":9000000000,"item_count":9000000000000,"item_height":1}])");
  EXPECT_TRUE(lower_widget_object(t.input(0)));
  EXPECT_EQ(t.items.size(), 32767u);  // rows 0 .. 32766; every later row leaves the 16-bit range
}

TEST(GridWidget, TemplateFormIsHandedOn) {
  // A zero width does not stop the template form: the record is still made, with width 0, and no
  // preview cells are drawn. Without item_height its row height stays 0.
  Tables t(R"([{"type":"grid","w":0,"h":100,"cell_template":"cell","column_count":2}])");
  EXPECT_TRUE(lower_widget_object(t.input(0)));
  EXPECT_TRUE(t.items.empty());
  RepeaterFields grid = repeater_at(0, 100, 0);
  grid.is_grid = true;
  grid.columns = 2;
  EXPECT_EQ(t.context.lists, (std::vector<ListRecord>{{0, "cell", grid}}));

  // Values out of range are pulled in and not refused: 99 columns become 32 and a gap of 70000
  // becomes 65535. The negative row_gap and item_count leave their fields at the record's
  // defaults, so they are not set below.
  Tables wide(R"([{"type":"grid","x":5,"y":6,"w":90,"h":100,"cell_template":"cell","column_count":99,
                   "column_gap":70000,"row_gap":-3,"item_count":-2,"callback":"","scroll_snapshot":true}])");
  EXPECT_TRUE(lower_widget_object(wide.input(0)));
  RepeaterFields fields = repeater_at(90, 100, 0);
  fields.x = 5;
  fields.y = 6;
  fields.is_grid = true;
  fields.columns = 32;
  fields.column_gap = 0xFFFF;
  // The empty name is a value of its own; a record without a callback would not compare equal.
  fields.callback = "";
  fields.scroll_snapshot = true;
  EXPECT_EQ(wide.context.lists, (std::vector<ListRecord>{{0, "cell", fields}}));
}

TEST(MessageListWidget, PreviewBubbles) {
  // The left bubbles start at the margin of 12 and the right ones end at 200 - 12 = 188. Each is
  // 152 wide, which is 76 percent of 200. A height of 48 and a gap of 8 put the tops 56 apart: 0,
  // 56, 112, 168. The fourth would end at 216 and is cut at 200, and a fifth would start at 224,
  // below the list.
  Tables t(R"([{"type":"message_list","w":200,"h":200}])");
  EXPECT_TRUE(lower_widget_object(t.input(0)));
  EXPECT_TRUE(t.diagnostics.empty());
  const std::vector<DrawItem> expected{fill({12, 0, 164, 48}, 0xE9EDF3), fill({36, 56, 188, 104}, 0x246BFD),
                                       fill({12, 112, 164, 160}, 0xE9EDF3), fill({36, 168, 188, 200}, 0x246BFD)};
  EXPECT_EQ(t.items, expected);

  // A written count of 0 is kept and draws nothing, unlike a missing count.
  Tables none(R"([{"type":"message_list","w":200,"h":200,"item_count":0}])");
  EXPECT_TRUE(lower_widget_object(none.input(0)));
  EXPECT_TRUE(none.items.empty());
}

TEST(MessageListWidget, PreviewMetricsAndColours) {
  // The list takes its origin (10, 10) from the container, which is not lowered itself here. The
  // margin of -4 counts as 0, so bubbles touch both edges, 10 and 110. Tops are 10 + 2 = 12 apart;
  // the fifth, at 58, is cut at 10 + 50 = 60, so only five of the nine items appear. The bad
  // outgoing colour falls back without a finding.
  Tables t(R"([{"type":"container","x":10,"y":10,"w":400,"h":400},
               {"type":"message_list","parent":0,"w":100,"h":50,"side_margin":-4,"message_gap":2,"item_height":10,
                "max_bubble_width":30,"incoming_color":"#FF0000","outgoing_color":"bad","item_count":9}])");
  EXPECT_TRUE(lower_widget_object(t.input(1)));
  EXPECT_TRUE(t.diagnostics.empty());
  const std::vector<DrawItem> expected{fill({10, 10, 40, 20}, 0xFF0000), fill({80, 22, 110, 32}, 0x246BFD),
                                       fill({10, 34, 40, 44}, 0xFF0000), fill({80, 46, 110, 56}, 0x246BFD),
                                       fill({10, 58, 40, 60}, 0xFF0000)};
  EXPECT_EQ(t.items, expected);
}

TEST(MessageListWidget, TemplateFormMakesTheValueBind) {
  // Without a bind the value slot is named after the object's index, "__obj0_value"; with one it
  // takes the authored name.
  Tables t(R"([{"type":"message_list","w":300,"h":200,"row_template":"msg"},
               {"type":"message_list","w":300,"h":200,"row_template":"msg","bind":"chat"}])");
  EXPECT_TRUE(lower_widget_object(t.input(0)));
  EXPECT_TRUE(lower_widget_object(t.input(1)));
  EXPECT_TRUE(t.diagnostics.empty());
  EXPECT_TRUE(t.items.empty());
  EXPECT_TRUE(t.context.bind_slots.contains("__obj0_value"));
  EXPECT_TRUE(t.context.bind_slots.contains("chat"));
  // One expected record serves both lists, because the bind shows in the slot table and not in the
  // record. With no item_height the row height is 1, and the bubble width of 228 is again 76
  // percent of the list's 300.
  RepeaterFields chat = repeater_at(300, 200, 1);
  chat.is_message_list = true;
  chat.scroll_snapshot = true;
  chat.message_metrics = {14, 10, 8, 12, 228, 320};
  chat.incoming_color = 0xE9EDF3;
  chat.outgoing_color = 0x246BFD;
  chat.incoming_text_color = 0x111827;
  chat.outgoing_text_color = 0xFFFFFF;
  EXPECT_EQ(t.context.lists, (std::vector<ListRecord>{{0, "msg", chat}, {1, "msg", chat}}));

  // Here the members are written out, so only the fields that differ from the record above are set
  // again. The bad outgoing_text_color needs no line of its own: it falls back to the white
  // already there.
  Tables own(R"([{"type":"message_list","w":300,"h":200,"row_template":"msg","max_bubble_width":0,"item_height":40,
                  "item_count":7,"scroll_snapshot":false,"incoming_color":"#FF0000","outgoing_text_color":"bad"}])");
  EXPECT_TRUE(lower_widget_object(own.input(0)));
  chat.message_metrics[4] = 0;  // kept as 0: the runtime's own rule applies
  chat.row_height = 40;
  chat.item_count = 7;
  chat.scroll_snapshot = false;
  chat.incoming_color = 0xFF0000;
  EXPECT_EQ(own.context.lists, (std::vector<ListRecord>{{0, "msg", chat}}));
}

TEST(ListWidget, RowTemplateForm) {
  // The wheel has no item_height, so it is derived from the rows: 130 / 4 gives 32, rounded down.
  // In the third object the written -5 is not replaced by that same division; a bad height is
  // refused even though visible_rows is there.
  Tables t(R"([{"type":"list","w":0,"h":100,"row_template":"row","item_height":20},
               {"type":"wheel","w":100,"h":130,"row_template":"row","visible_rows":4},
               {"type":"list","w":100,"h":130,"row_template":"row","item_height":-5,"visible_rows":4}])");
  for (std::uint64_t i = 0; i < 3; ++i) EXPECT_TRUE(lower_widget_object(t.input(i)));
  EXPECT_EQ(t.context.lists,
            (std::vector<ListRecord>{{0, "row", repeater_at(0, 100, 20)}, {1, "row", repeater_at(100, 130, 32)}}));
  // The first list's zero width is the box visual's finding; the third has no row height.
  ASSERT_EQ(t.diagnostics.size(), 2u);
  // Index 1 is the third object's finding because the objects were lowered in order and the first
  // list reported before it.
  EXPECT_EQ(t.diagnostics[1].code, "KAVC-RS-ROW-TEMPLATE-HEIGHT");
  EXPECT_EQ(t.diagnostics[1].message, "$.objects[2].item_height is required with row_template");
  EXPECT_TRUE(t.context.binds.empty());
}

TEST(ListWidget, ItemsThatCannotBeLowered) {
  struct Case {
    std::string object;
    std::string code;
    std::string message;
    std::string path;
  };
  // Entries that are not strings do not count as items, so [1,2] is as good as empty.
  // dynamic_items does not excuse that, although it does excuse a truly empty array in the test
  // below. In the height cases a negative item_height is not rescued by visible_rows, and two
  // zeros yield no height either.
  const Case cases[] = {
      {R"({"type":"list","w":100,"h":100,"item_height":20,"items":[]})", "KAVC-RS-LIST-ITEMS",
       "$.objects[0] list requires non-empty items", "$.objects[0].items"},
      {R"({"type":"list","w":100,"h":100,"item_height":20,"items":[1,2],"dynamic_items":true})", "KAVC-RS-LIST-ITEMS",
       "$.objects[0] list requires non-empty items", "$.objects[0].items"},
      {R"({"type":"wheel","w":100,"h":100,"items":["a"]})", "KAVC-RS-LIST-ITEM-HEIGHT",
       "$.objects[0] wheel requires item_height (or visible_rows)", "$.objects[0].item_height"},
      {R"({"type":"list","w":100,"h":100,"items":["a"],"item_height":-5,"visible_rows":4})",
       "KAVC-RS-LIST-ITEM-HEIGHT", "$.objects[0] list requires item_height (or visible_rows)",
       "$.objects[0].item_height"},
      {R"({"type":"list","w":100,"h":100,"items":["a"],"item_height":0,"visible_rows":0})",
       "KAVC-RS-LIST-ITEM-HEIGHT", "$.objects[0] list requires item_height (or visible_rows)",
       "$.objects[0].item_height"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    Tables t("[" + c.object + "]");
    EXPECT_TRUE(lower_widget_object(t.input(0)));
    EXPECT_TRUE(t.items.empty());
    EXPECT_TRUE(t.context.lists.empty());
    ASSERT_EQ(t.diagnostics.size(), 1u);
    EXPECT_EQ(t.diagnostics[0].code, c.code);
    EXPECT_EQ(t.diagnostics[0].message, c.message);
    EXPECT_EQ(t.diagnostics[0].path, c.path);
    // The property is the last part of the path, so "$.objects[0].items" must give "items".
    EXPECT_EQ(t.diagnostics[0].property, c.path.substr(c.path.rfind('.') + 1));
  }
}

TEST(ListWidget, ItemsThatDoNotFitAreRecycled) {
  // The number 3 is dropped from the first list, leaving six rows of 20, which is 120 pixels in a
  // height of 100. The second has no rows at build time and is accepted because it is dynamic. The
  // third would need only 40 pixels and is recycled all the same.
  Tables t(R"([{"type":"list","w":100,"h":100,"item_height":20,"items":["a",3,"b","c","d","e","f"],"selected":-1},
               {"type":"wheel","name":"days","w":100,"h":100,"item_height":20,"items":[],"dynamic_items":true},
               {"type":"wheel","w":100,"h":100,"item_height":20,"items":["a","b"],"cyclic":true,"bind":"pick"}])");
  t.document["font"] = "/fonts/rows.ttf";
  for (std::uint64_t i = 0; i < 3; ++i) EXPECT_TRUE(lower_widget_object(t.input(i)));
  EXPECT_TRUE(t.items.empty());
  RepeaterFields first = repeater_at(100, 100, 20);
  first.items = {"a", "b", "c", "d", "e", "f"};
  first.item_count = 6;
  RepeaterFields second = repeater_at(100, 100, 20);
  RepeaterFields third = repeater_at(100, 100, 20);
  third.items = {"a", "b"};
  third.item_count = 2;
  third.cyclic = true;
  // Without a colour of their own the rows take the registry's white.
  for (RepeaterFields* fields : {&first, &second, &third}) fields->row_text_color = 0xFFFFFF;
  // The template name is none in all three: the records carry the item strings instead of naming
  // an authored template.
  EXPECT_EQ(t.context.lists,
            (std::vector<ListRecord>{{0, std::nullopt, first}, {1, std::nullopt, second}, {2, std::nullopt, third}}));
  // The named wheel is reached through its objects-header API: only the two without a name
  // are reported.
  ASSERT_EQ(t.diagnostics.size(), 2u);
  EXPECT_EQ(t.diagnostics[0].code, "KAVC-RS-ROW-TEMPLATE");
  EXPECT_EQ(t.diagnostics[0].severity, Severity::Warning);
  EXPECT_EQ(t.diagnostics[0].message,
            "$.objects[0]: list lowered to a row template (6 items) that the application cannot reach; give it a "
            "\"name\" to bind it through its generated objects-header API (rows are clipped to the viewport by the "
            "runtime).");
  EXPECT_EQ(t.diagnostics[1].message,
            "$.objects[2]: wheel lowered to a row template (2 items) that the application cannot reach; give it a "
            "\"name\" to bind it through its generated objects-header API (rows are clipped to the viewport by the "
            "runtime).");
  // bind_slots gives the index into slots. The authored selection of -1 arrives there unchanged
  // and is not raised to 0.
  EXPECT_EQ(t.context.slots[t.context.bind_slots.at("__obj0_value")].value, -1);
  // The name "days" does not change the slot's name, which still follows the object's index.
  EXPECT_TRUE(t.context.bind_slots.contains("__obj1_value"));
  EXPECT_TRUE(t.context.bind_slots.contains("pick"));
}

TEST(ListWidget, RecycledRowsCarryTheirTextColour) {
  // Three rows of 20 overflow the height of 40, so the wheel is recycled. The alpha of fg_color is
  // taken out of the stored colour and multiplied into the text opacity: 128 x 128 / 255 is 64.
  Tables t(R"([{"type":"wheel","w":100,"h":40,"item_height":20,"items":["a","b","c"],"fg_color":"#FF000080",
                "opacity":128,"scroll_snapshot":true,"callback":"on_pick","selected":1}])");
  t.document["font"] = "/fonts/rows.ttf";
  EXPECT_TRUE(lower_widget_object(t.input(0)));
  RepeaterFields fields = repeater_at(100, 40, 20);
  fields.items = {"a", "b", "c"};
  fields.item_count = 3;
  fields.row_text_color = 0xFF0000;
  fields.text_opacity = 64;  // 128 x 128
  fields.scroll_snapshot = true;
  fields.callback = "on_pick";
  EXPECT_EQ(t.context.lists, (std::vector<ListRecord>{{0, std::nullopt, fields}}));
  // The selection is found in the value slot and not in the record.
  EXPECT_EQ(t.context.slots[t.context.bind_slots.at("__obj0_value")].value, 1);
}

TEST(ListWidget, RecycledRowsWithoutAColourTakeTheRegistrysDefault) {
  // A colour left out, or one that does not parse, is the registry's white, at full alpha.
  for (const std::string colour : {"", R"(,"fg_color":"white")"}) {
    SCOPED_TRACE(colour);
    Tables t(R"([{"type":"list","w":100,"h":40,"item_height":20,"items":["a","b","c"],"opacity":128)" + colour + "}]");
    EXPECT_TRUE(lower_widget_object(t.input(0)));
    // An assertion and not an expectation, since lists[0] is read next.
    ASSERT_EQ(t.context.lists.size(), 1u);
    EXPECT_EQ(t.context.lists[0].repeater.row_text_color, 0xFFFFFFu);
    // The object's opacity passes through as it is, 128 x 255 / 255; with the half-transparent
    // colour of the test above it came to 64.
    EXPECT_EQ(t.context.lists[0].repeater.text_opacity, 128);
  }
}

TEST(ListWidget, StaticRowsNeedTheScenesFonts) {
  // Five rows fit 100 pixels of 20: the rows are drawn at build time, which needs the fonts.
  Tables t(R"([{"type":"list","w":100,"h":100,"item_height":20,"items":["a","b","c","d","e"]}])");
  EXPECT_TRUE(lower_widget_object(t.input(0)));
  // A list that cannot draw its rows does not turn into a recycled one.
  EXPECT_TRUE(t.context.lists.empty());
  // Only the number of findings is checked here, not which code is reported.
  ASSERT_EQ(t.diagnostics.size(), 1u);
}

}  // namespace
}  // namespace kav
