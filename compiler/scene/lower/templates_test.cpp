/*
 * Checks how scenes with lists, grids and message lists lower their row and cell templates into
 * draw commands, template records, slots, hits and actions. A small widget lowering records which
 * template an object names, and the harness hands it to the lowering under test. Each test writes
 * a scene as JSON, calls lower() and compares parts of the result or the findings of a refused
 * scene. Objects are known by their position in the JSON array, so parent, $.objects[1] and
 * __obj0_visible all shift when an object is inserted ahead of them. Scenes give x, y, w and h,
 * while expected boxes give two corners.
 */
#include <gtest/gtest.h>

#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/lower_test_support.h"
#include "compiler/support/json_access.h"

namespace kav {
namespace {

using lower_test::findings;
using lower_test::Harness;
using lower_test::scene_of;

/// Lowers lists, grids and message lists as widget lowering does for the template stage:
/// one list record naming the template the object recycles, and no draw item of its own.
class ListWidgets final : public WidgetLowering {
 public:
  // Returns false for other types before touching the context, so rects, containers and progress
  // bars add no list record.
  bool lower_widget_object(const WidgetLoweringInput& input) const override {
    if (input.type != "list" && input.type != "grid" && input.type != "message_list") return false;
    // A grid names its template in cell_template, the other two in row_template. A missing field
    // gives a null pointer, which the record keeps as nullopt: that is the list without a template
    // tested below.
    const std::string* name = json_field_str_ptr(input.object, input.type == "grid" ? "cell_template" : "row_template");
    input.context.lists.push_back(ListRecord{input.index, name ? std::optional<std::string>(*name) : std::nullopt});
    return true;
  }
  // Both remaining hooks are empty on purpose of the contract above: a command that a test finds
  // was put there by code outside this class.
  void lower_box_content(const WidgetLoweringInput&, bool) const override {}
  void lower_registry_object(const WidgetLoweringInput&) const override {}
};

// The base holds a pointer into this object's own member, so a harness has to stay where it was
// built: a copy would still point at the lists member of its source. The member is constructed
// before the constructor body takes its address.
struct ListHarness : Harness {
  ListWidgets lists;
  ListHarness() { widgets = &lists; }
};

// The fill expected for a list's own viewport. The zero in fourth place, where the visible fills
// below have 255, is what tells it from a black rectangle.
DrawItem transparent(DrawBox box) { return DrawItem{box, FillRect{0, 0, false, 0, 0, 0, std::nullopt}}; }

// Pins the whole output for one list and one template. The template root keeps its own place,
// 10,20 to 110,60, and its child is offset from it: 10+2 and 20+3 give 12,23, and adding 4 by 5
// gives 16,28.
TEST(TemplateStage, ARowTemplateLowersOnceAfterTheScenesCommands) {
  ListHarness harness;
  auto result = harness.lower(scene_of(R"([
      {"type":"list","x":10,"y":20,"w":100,"h":200,"item_height":40,"row_template":"row"},
      {"type":"rect","template":"row","name":"ROW","x":10,"y":20,"w":100,"h":40,"bg_color":"#FF0000","dynamic_color":true,"max_instances":9},
      {"type":"rect","parent":1,"name":"MARK","x":2,"y":3,"w":4,"h":5,"bg_color":"#00FF00"}])"));
  // GoogleTest evaluates the streamed text only when the assertion fails, so error() is not read
  // on a scene that lowered. The ASSERT form also leaves the test before result is dereferenced.
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  // The list owns one transparent fill over its viewport; the template's items follow.
  EXPECT_EQ(result->commands, (std::vector<DrawItem>{
                                  transparent({10, 20, 110, 220}),
                                  DrawItem{{10, 20, 110, 60}, FillRect{0xFF0000, 0, true, 255, 0, 0, 0}},
                                  DrawItem{{12, 23, 16, 28}, FillRect{0x00FF00, 0, true, 255, 0, 0, std::nullopt}},
                              }));
  ASSERT_EQ(result->templates.size(), 1u);
  TemplateRecord want;
  want.name = "row";
  // The root is the index of the object that carries the template field, not of the list that uses
  // it.
  want.root = 1;
  want.origin_x = 10;
  want.origin_y = 20;
  want.x = 10;
  want.y = 20;
  // Command 0 is the list's transparent fill, so the template's range starts at 1 and covers the
  // root and its child.
  want.cmd_first = 1;
  want.cmd_count = 2;
  want.size = DrawBox{10, 20, 110, 60};
  want.max_instances = 9;
  want.state_count = 1;
  // Only ROW sets dynamic_color, so it alone yields a slot, named from the object's name plus
  // _COLOR and starting at its bg_color. MARK has none, which is why state_count is 1 and its fill
  // ends in nullopt.
  want.slots = {TemplateSlot{"ROW_COLOR", 1, 1, scene_context_new(1).codes.render_effect.color, 0xFF0000}};
  EXPECT_EQ(result->templates[0], want);
}

// What holds a template (a container, a tab page, the frame a use placed) moves no instance:
// the template's commands and bounds count from its row's corner.
TEST(TemplateStage, ATemplateHeldByAContainerDrawsFromItsRowsCorner) {
  ListHarness harness;
  auto result = harness.lower(scene_of(R"([
      {"type":"container","x":160,"y":120,"w":150,"h":100},
      {"type":"list","parent":0,"w":100,"h":80,"item_height":40,"row_template":"row"},
      {"type":"rect","template":"row","parent":0,"w":100,"h":40,"bg_color":"#FF0000"},
      {"type":"rect","parent":2,"x":2,"y":3,"w":4,"h":5,"bg_color":"#00FF00"}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  ASSERT_EQ(result->templates.size(), 1u);
  const TemplateRecord& row = result->templates[0];
  // The container's 160,120 must not appear here: a result of 160,120 to 260,160 would mean the
  // holder's offset had leaked into the template.
  EXPECT_EQ(row.size, (DrawBox{0, 0, 100, 40}));
  ASSERT_EQ(row.cmd_count, 2u);
  // Indexing from cmd_first keeps the check independent of how many commands the scene's own
  // objects put ahead of the template.
  EXPECT_EQ(result->commands[row.cmd_first].box, (DrawBox{0, 0, 100, 40}));
  EXPECT_EQ(result->commands[row.cmd_first + 1].box, (DrawBox{2, 3, 6, 8}));
}

TEST(TemplateStage, ListsAreCheckedAgainstTheirTemplatesAndTheSlotLimits) {
  struct Case {
    std::string name;
    std::string objects;
    std::vector<std::string> findings;  ///< empty: the scene lowers
    // Cases that leave this out get 32, enough that the capacity check does not hide the finding
    // they are about.
    std::uint32_t max_slots = 32;
  };
  // A 100x40 template appended as the object after the list, so its own path is $.objects[1].
  const std::string row40 = R"({"type":"rect","template":"row","w":100,"h":40,"bg_color":"#FF0000"})";
  // Worked numbers: 200 px holds five rows of 40, and the expected need is 8, three more. In the
  // grid a 30 px cell plus a 5 px gap steps 35 px, so three rows cover 100 px; the expected 6 rows
  // times 3 columns make 18. For the width case, 3 cells of 30 and 2 gaps of 6 make 102, over 100.
  // In expected findings the text after @ is the path, with a dash where there is none.
  const Case cases[] = {
      {"8 recycled rows within a limit of 8",
       R"([{"type":"list","w":100,"h":200,"item_height":40,"row_template":"row"},)" + row40 + "]", {}, 8},
      {"8 recycled rows past a limit of 7",
       R"([{"type":"list","w":100,"h":200,"item_height":40,"row_template":"row"},)" + row40 + "]",
       {"KAVC-RS-TEMPLATE-CAPACITY $.objects[0].item_height: viewport needs 8 recycled rows, runtime limit is 7; "
        "increase item_height or reduce viewport height @$.objects[0].item_height"},
       7},
      {"a list without item_height needs no rows",
       R"([{"type":"list","w":100,"h":20000,"row_template":"row"},)" + row40 + "]", {}, 1},
      {"a grid needs rows times columns",
       R"([{"type":"grid","w":100,"h":100,"cell_template":"cell","column_count":3,"row_gap":5},
           {"type":"rect","template":"cell","w":30,"h":30,"bg_color":"#FF0000"}])",
       {"KAVC-RS-TEMPLATE-CAPACITY $.objects[0].h: viewport needs 18 recycled cells (6 rows of 3), runtime limit is "
        "17; make the cell template taller, use fewer columns or reduce viewport height @$.objects[0].h"},
       17},
      {"grid cells wider than the viewport",
       R"([{"type":"grid","w":100,"h":10,"cell_template":"cell","column_count":3,"column_gap":6},
           {"type":"rect","template":"cell","w":30,"h":30,"bg_color":"#FF0000"}])",
       {"KAVC-RS-GRID-TEMPLATE-SIZE $.objects[0].w: grid cell template cell does not fit viewport: 3 columns of 30 px "
        "with gaps of 6 px need 102 px, the grid is 100 px wide @$.objects[0].w"}},
      {"a row narrower than the viewport",
       R"([{"type":"list","w":120,"h":40,"item_height":40,"row_template":"row"},)" + row40 + "]",
       {"KAVC-RS-ROW-TEMPLATE-SIZE template row size 100x40 does not match viewport row @$.objects[0].w"}},
      {"a row taller than item_height",
       R"([{"type":"list","w":100,"h":40,"item_height":20,"row_template":"row"},)" + row40 + "]",
       {"KAVC-RS-ROW-TEMPLATE-SIZE template row size 100x40 does not match viewport row @$.objects[0].item_height"}},
      {"an unknown template", R"([{"type":"list","w":100,"h":40,"row_template":"nope"}])",
       {"KAVC-RS-TEMPLATE-REF object 0 references unknown template nope @-"}},
      {"a message template without its semantic slots",
       R"([{"type":"message_list","w":100,"h":40,"row_template":"row"},)" + row40 + "]",
       {"KAVC-RS-MESSAGE-TEMPLATE-SLOTS message template row is missing required semantic slots @$.objects[1]"}},
      {"more state slots than an instance holds",
       R"([{"type":"list","w":10,"h":40,"row_template":"row"},
           {"type":"container","template":"row","w":10,"h":10},
           {"type":"rect","parent":1,"name":"a","w":10,"h":10,"bg_color":"#FF0000","dynamic_color":true},
           {"type":"rect","parent":1,"name":"b","w":10,"h":10,"bg_color":"#FF0000","dynamic_color":true},
           {"type":"rect","parent":1,"name":"c","w":10,"h":10,"bg_color":"#FF0000","dynamic_color":true,
            "__kav_dynamic":{"x":{"min":0,"max":9,"default":0}}}])",
       {"KAVC-RS-TEMPLATE-STATE-SLOTS template row has 4 state slots, runtime limit is 3 @$.objects[1]"}},
      {"a nested template past the limit of its outer template",
       R"([{"type":"list","w":10,"h":40,"row_template":"outer"},
           {"type":"container","template":"outer","w":10,"h":10},
           {"type":"container","parent":1,"template":"inner","w":10,"h":10},
           {"type":"rect","parent":2,"name":"a","w":10,"h":10,"bg_color":"#FF0000","dynamic_color":true},
           {"type":"rect","parent":2,"name":"b","w":10,"h":10,"bg_color":"#FF0000","dynamic_color":true},
           {"type":"rect","parent":1,"name":"c","w":10,"h":10,"bg_color":"#FF0000","dynamic_color":true},
           {"type":"rect","parent":1,"name":"d","w":10,"h":10,"bg_color":"#FF0000","dynamic_color":true}])",
       {"KAVC-RS-TEMPLATE-STATE-SLOTS template outer has 4 state slots, runtime limit is 3 @$.objects[1]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListHarness harness;
    harness.limits.list_max_slots = c.max_slots;
    // Three colours alone would just fit; the dynamic x on c makes the fourth state. In the nested
    // case inner holds 2 and passes, while outer counts its own 2 plus those 2 and is the only one
    // reported.
    harness.limits.instance_states_per_slot = 3;
    auto result = harness.lower(scene_of(c.objects));
    if (c.findings.empty()) {
      EXPECT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
    } else {
      // A fatal failure here ends the whole test, so later cases do not run; the scoped trace
      // names the case that stopped it.
      ASSERT_FALSE(result.has_value());
      // Compares the full list, so an extra finding or a changed order fails as well.
      EXPECT_EQ(findings(result.error()), c.findings);
    }
  }
}

// With no template named, the list itself yields a template with one text slot. It takes the
// list's name, songs, or falls back to row when the list has none. A limit of 0 makes that single
// slot one too many and exposes both names in the findings.
TEST(TemplateStage, AListWithoutATemplateShowsOneTextPerRow) {
  ListHarness harness;
  harness.limits.list_text_slots = 0;
  auto result = harness.lower(scene_of(R"([
      {"type":"list","name":"songs","w":100,"h":40,"item_height":20},
      {"type":"list","w":100,"h":40,"item_height":20}])"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(findings(result.error()),
            (std::vector<std::string>{
                "KAVC-RS-TEMPLATE-TEXT-SLOTS template songs has 1 dynamic text slots; runtime limit is 0 @$.objects[0]",
                "KAVC-RS-TEMPLATE-TEXT-SLOTS template row has 1 dynamic text slots; runtime limit is 0 @$.objects[1]"}));

  // Raising the limit on the same harness affects the next lower() call.
  harness.limits.list_text_slots = 4;
  auto lowered = harness.lower(scene_of(R"([{"type":"list","w":100,"h":40,"item_height":20}])"));
  ASSERT_TRUE(lowered.has_value());
  ASSERT_EQ(lowered->templates.size(), 1u);
  EXPECT_EQ(lowered->templates[0].name, "row");
  EXPECT_EQ(lowered->templates[0].slots, (std::vector<TemplateSlot>{TemplateSlot{"TEXT", 0, 0, 0}}));
}

// One action sits in the scene and one inside the template, and both target menu, object 0. They
// must share its one visibility bind rather than the template getting its own.
TEST(TemplateStage, TemplateActionsReachTheScenesBinds) {
  ListHarness harness;
  auto result = harness.lower(scene_of(R"([
      {"type":"container","name":"menu","hidden":true,"w":50,"h":50,"bg_color":"#FF0000"},
      {"type":"rect","x":60,"w":10,"h":10,"bg_color":"#00FF00","events":[{"event":"click","action":"hide","target_name":"menu"}]},
      {"type":"list","x":100,"w":100,"h":40,"row_template":"row"},
      {"type":"rect","template":"row","x":100,"w":100,"h":40,"bg_color":"#FF0000",
       "events":[{"event":"click","action":"show","target_name":"menu"}]}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  ASSERT_EQ(result->action_table.size(), 2u);
  // The map's at() throws when the bind is missing, which fails the test instead of comparing
  // against a default id.
  for (const Behavior& action : result->action_table) EXPECT_EQ(action.bind_id, result->bind_ids.at("__obj0_visible"));
  EXPECT_TRUE(result->diagnostics.empty()) << ::testing::PrintToString(findings(result->diagnostics));
}

// A list with an enabled field guards the hits of its template: the single hit runs two behaviors,
// the require_enabled check on __obj0_enabled and then the one for the tap callback.
TEST(TemplateStage, TemplateHitsRequireTheirListsEnabledOwner) {
  ListHarness harness;
  auto result = harness.lower(scene_of(R"([
      {"type":"list","enabled":true,"w":100,"h":40,"row_template":"row","disabled_opacity":0},
      {"type":"rect","template":"row","w":100,"h":40,"bg_color":"#FF0000","callback":"tap"}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  ASSERT_EQ(result->templates.size(), 1u);
  EXPECT_EQ(result->templates[0].hit_first, 0u);
  EXPECT_EQ(result->templates[0].hit_count, 1u);
  ASSERT_EQ(result->hit_index.size(), 1u);
  EXPECT_EQ(result->hit_index[0].first_behavior, 0u);
  EXPECT_EQ(result->hit_index[0].behavior_count, 2u);
  ASSERT_EQ(result->action_table.size(), 2u);
  // The guard has to come first in the hit's range, ahead of the action it guards.
  EXPECT_EQ(result->action_table[0].bind_name, "__obj0_enabled");
  EXPECT_EQ(result->action_table[0].action, scene_context_new(1).codes.action.require_enabled);

  // The second list has no enabled field, so the shared template would need a guard for one user
  // and none for the other; the scene is refused.
  auto conflict = harness.lower(scene_of(R"([
      {"type":"list","enabled":true,"w":100,"h":40,"row_template":"row","disabled_opacity":0},
      {"type":"list","w":100,"h":40,"row_template":"row"},
      {"type":"rect","template":"row","w":100,"h":40,"bg_color":"#FF0000","callback":"tap"}])"));
  ASSERT_FALSE(conflict.has_value());
  EXPECT_EQ(findings(conflict.error()),
            (std::vector<std::string>{
                "KAVC-RS-TEMPLATE-ENABLED-OWNER template row is shared by controls with different enabled owners @-"}));
}

}  // namespace
}  // namespace kav

namespace kav {
namespace {

// A progress bar in a row: one fill whose length each instance reads from its own slot.
TEST(TemplateStage, TemplateProgressBarsReadTheirValueFromAnInstanceSlot) {
  struct Case {
    const char* name;
    // JSON members spliced in at the end of the progress object. The text before ends in a comma
    // and a closing brace follows, so this must be non-empty and carry no comma at either end.
    const char* bar;
    DrawItem fill;
    std::uint8_t property;
  };
  const SceneContext context = scene_context_new(1);
  const auto& codes = context.codes;
  // Both bars fill the same full box, 10+2 and 20+3 to 62,33. Vertical switches the value mode and
  // slot property from width to height, and a radius turns the FillRect into a FillRoundRect.
  const Case cases[] = {
      {"horizontal", R"("name":"BAR")", DrawItem{{12, 23, 62, 33}, FillRect{0x00FF00, 0, false, 255, codes.value_mode.width, 0, 0}},
       codes.render_effect.width},
      {"vertical and rounded", R"("name":"BAR","vertical":true,"radius":3)",
       DrawItem{{12, 23, 62, 33}, FillRoundRect{0x00FF00, 3, 0, 255, codes.value_mode.height, 0, 0}},
       codes.render_effect.height},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListHarness harness;
    // The std::string wrapper is needed because two character pointers cannot be joined with +.
    auto result = harness.lower(scene_of(std::string(R"([
        {"type":"list","x":10,"y":20,"w":100,"h":200,"item_height":40,"row_template":"row"},
        {"type":"rect","template":"row","name":"ROW","x":10,"y":20,"w":100,"h":40,"bg_color":"#FF0000"},
        {"type":"progress","parent":1,"x":2,"y":3,"w":50,"h":10,"fg_color":"#00FF00",)") + c.bar + "}]"));
    ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
    // The list's fill, the row and the bar: the bar adds one command, at index 2, with no separate
    // track behind it.
    ASSERT_EQ(result->commands.size(), 3u);
    EXPECT_EQ(result->commands[2], c.fill);
    ASSERT_EQ(result->templates.size(), 1u);
    EXPECT_EQ(result->templates[0].slots, (std::vector<TemplateSlot>{TemplateSlot{"BAR_VALUE", 2, 2, c.property}}));
    EXPECT_EQ(result->templates[0].state_count, 1u);
  }
}

// The colour given is the word green rather than the hex form used elsewhere, and the expected
// outcome is a refused scene.
TEST(TemplateStage, ATemplateProgressBarWithoutAForegroundColourDrawsNothing) {
  ListHarness harness;
  auto result = harness.lower(scene_of(R"([
      {"type":"list","x":10,"y":20,"w":100,"h":200,"item_height":40,"row_template":"row"},
      {"type":"rect","template":"row","name":"ROW","x":10,"y":20,"w":100,"h":40,"bg_color":"#FF0000"},
      {"type":"progress","parent":1,"name":"BAR","x":2,"y":3,"w":50,"h":10,"fg_color":"green"}])"));
  ASSERT_FALSE(result.has_value());
  ASSERT_FALSE(result.error().empty());
  // Only the path of the first finding is pinned; its code and message may change without failing
  // this test.
  EXPECT_EQ(result.error()[0].path, std::optional<std::string>("$.objects[2].fg_color"));
}

}  // namespace
}  // namespace kav
