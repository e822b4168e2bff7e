// The runtime configurations of recycled lists, grids, message lists and navigation
// containers: carried out of lowering into the component table, then into the component
// member's configuration records.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/pipeline/component_table.h"
#include "compiler/pipeline/kmd_member.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/pipeline_test_support.h"
#include "compiler/support/hash.h"
#include "format/catalog.h"
#include "format/kmd.h"

namespace kav {
namespace {

// An absolute path, so finding the font doesn't depend on the directory the tests run in.
const std::string kConfigFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The scene is empty when the compile was refused. The diagnostics are kept either way.
struct ConfigCompile {
  std::optional<CompiledScene> scene;
  std::vector<Diagnostic> diagnostics;
  // Passes over diagnostics of lower severity, so a failed assertion prints the error that
  // matters. Gives an empty string when there is none.
  [[nodiscard]] std::string first_error() const {
    for (const Diagnostic& d : diagnostics)
      if (d.severity == Severity::Error) return d.code + " " + d.message;
    return "";
  }
};

// The objects text goes into the scene unescaped and must be a complete JSON array. Object 0 of
// that array is object 0 of the scene, which is what the parent numbers in the tests refer to.
ConfigCompile config_compile(const std::string& objects) {
  const std::string text =
      R"({"screen":"c","w":320,"h":240,"font":")" + kConfigFont + R"(","objects":)" + objects + "}";
  ConfigCompile out;
  out.scene = compile_scene(SceneSource{text, std::nullopt, std::nullopt}, SceneCompileSettings{0, crc32(text), false},
                            pipeline_test::production_services(), out.diagnostics);
  return out;
}

// Returns the first component of that name, or null. The pointer leads into the scene's own
// vector, so it is good only while the compile result it came from is alive.
const RetainedComponent* config_component(const CompiledScene& scene, std::string_view name) {
  for (const RetainedComponent& c : scene.components)
    if (c.name == name) return &c;
  return nullptr;
}

/// One section of the scene's component member.
std::vector<std::uint8_t> config_section(const CompiledScene& scene, std::uint16_t type) {
  // Builds the whole member each time and cuts one section out, so the tests compare the bytes as
  // they are really written.
  auto bytes = build_kmd(0, scene.components, scene.lowered.context_names, 0, scene.content_id_seed, false,
                         scene.lowered.image_object_count);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
  if (!bytes) return {};
  auto sections = parse_section_directory(format_catalog().kmd, *bytes);
  EXPECT_TRUE(sections.has_value());
  if (!sections) return {};
  const auto at = sections->find(type);
  // A section that isn't there gives the same empty result as a failed build, but a failed build
  // has already failed the test. An empty result in a passing test therefore means the section was
  // absent or had no bytes.
  if (at == sections->end()) return {};
  // Returned as a copy, so the result doesn't depend on the member built here, which is gone after
  // the return.
  return std::vector<std::uint8_t>(at->second.bytes.begin(), at->second.bytes.end());
}

TEST(ComponentConfigs, RecycledListCarriesItsGeometryTemplateAndItems) {
  // A height of 60 shows three rows of 20, so the five items outnumber the rows in view.
  ConfigCompile c = config_compile(
      R"([{"type":"list","name":"menu","x":10,"y":20,"w":100,"h":60,"item_height":20,
           "items":["a","b","c","d","e"]}])");
  ASSERT_TRUE(c.scene.has_value()) << c.first_error();
  const RetainedComponent* menu = config_component(*c.scene, "menu");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->list.has_value());
  EXPECT_FALSE(menu->grid.has_value());
  EXPECT_FALSE(menu->message_list.has_value());
  EXPECT_EQ(menu->list->items, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(menu->list->item_count, 5u);
  EXPECT_EQ(menu->list->row_height, 20);
  // No slot is an empty optional here and 0xFFFF in the written record, because slot 0 is a real
  // slot.
  EXPECT_EQ(menu->list->vis_slot, std::nullopt);
  EXPECT_EQ(menu->list->transform_group_ref, 0);
  ASSERT_EQ(c.scene->lowered.templates.size(), 1u);
  EXPECT_EQ(c.scene->lowered.templates[0].name, "menu");

  // template 0, x 10, y 20, 100 x 60, rows of 20, no visibility slot, no group, 5 rows,
  // texts 0..4, no flags.
  const std::vector<std::uint8_t> expected{0, 0, 10, 0, 20, 0, 100, 0, 60, 0, 20, 0, 0xFF, 0xFF, 0, 0,
                                           5, 0, 0, 0,  0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
  // Values are little-endian. Eight 16-bit fields fill bytes 0 to 15, the row count 5 starts at
  // byte 16, the first text at 20, the number of texts at 24, and the flags sit in byte 28.
  EXPECT_EQ(config_section(*c.scene, kmd::section::list_configs.type_code), expected);
  const std::vector<std::uint8_t> strings = config_section(*c.scene, kmd::section::string_data.type_code);
  // Each text ends in a NUL, so five one-letter texts take 10 bytes. The length is spelled out
  // because the string would otherwise stop after the first letter.
  EXPECT_EQ(std::string(strings.begin(), strings.end()), std::string("a\0b\0c\0d\0e\0", 10));
}

// The flags add up: 1 for a scroll snapshot, 2 for a list that doesn't snap to an item, 4 for a
// cyclic one. A cyclic wheel with snapping turned off gives 4 + 2 = 6, and stating snap_to_item
// true gives the same 4 as leaving it out.
TEST(ComponentConfigs, ListFlagsFollowCyclicSnapAndSnapshot) {
  struct Case {
    std::string type;
    std::string extra;
    std::uint8_t flags;
  };
  const Case cases[] = {
      {"wheel", R"("cyclic":true)", 4},
      {"wheel", R"("cyclic":true,"snap_to_item":false)", 6},
      {"wheel", R"("cyclic":true,"snap_to_item":true)", 4},
      {"list", R"("scroll_snapshot":true)", 1},
      {"list", R"("scroll_snapshot":false)", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type + " " + k.extra);
    // The extra text is pasted in as the last JSON member, so it must be written without a
    // trailing comma.
    ConfigCompile c = config_compile(R"([{"type":")" + k.type + R"(","name":"w","w":80,"h":40,"item_height":20,
                                          "items":["1","2","3"],)" + k.extra + "}]");
    ASSERT_TRUE(c.scene.has_value()) << c.first_error();
    const std::vector<std::uint8_t> lists = config_section(*c.scene, kmd::section::list_configs.type_code);
    // One list makes one record of 32 bytes. The size is asserted first because byte 28 is read
    // next.
    ASSERT_EQ(lists.size(), 32u);
    EXPECT_EQ(lists[28], k.flags);
  }
}

TEST(ComponentConfigs, ListTakesTheNearestVisibilitySlotAndItsMovingGroup) {
  ConfigCompile c = config_compile(
      R"([{"type":"container","name":"panel","bind":"panel_on","x":0,"y":0,"w":200,"h":100},
          {"type":"list","name":"menu","parent":0,"x":5,"y":5,"w":100,"h":40,"item_height":20,
           "items":["a","b","c"]}])");
  ASSERT_TRUE(c.scene.has_value()) << c.first_error();
  const auto& visibility = c.scene->lowered.component_sources.visibility_slots;
  // Visibility slots are keyed by object index, and 0 is the panel. The menu has no bind of its
  // own, so it can get a slot only from its parent.
  ASSERT_TRUE(visibility.contains(0));
  const RetainedComponent* menu = config_component(*c.scene, "menu");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->list.has_value());
  EXPECT_EQ(menu->list->vis_slot, visibility.at(0));
  EXPECT_EQ(menu->list->x, 5);
  EXPECT_EQ(menu->list->y, 5);

  // Inside the first page of a page flow the list moves with the flow's group.
  ConfigCompile paged = config_compile(
      R"([{"type":"page_flow","name":"flow","w":320,"h":240,"page_count":1},
          {"type":"container","parent":0,"name":"flow_tab0","w":320,"h":240},
          {"type":"list","name":"menu","parent":1,"w":100,"h":40,"item_height":20,"items":["a","b","c"]}])");
  ASSERT_TRUE(paged.scene.has_value()) << paged.first_error();
  const RetainedComponent* inner = config_component(*paged.scene, "menu");
  ASSERT_NE(inner, nullptr);
  ASSERT_TRUE(inner->list.has_value());
  const RetainedComponent* flow = config_component(*paged.scene, "flow");
  ASSERT_NE(flow, nullptr);
  ASSERT_TRUE(flow->page_flow.has_value());
  // The reference is the group id plus one, which leaves 0 free to mean no group, as in the plain
  // list above. The list sits two levels below the flow, so the group is found through the
  // container between them.
  EXPECT_EQ(inner->list->transform_group_ref, flow->page_flow->group_id + 1);
}

TEST(ComponentConfigs, GridTakesItsCellTemplate) {
  // The grid gives no cell size itself. The 30 by 30 comes from the rect marked as the template
  // "cell", and it also becomes the row height of the embedded list.
  ConfigCompile c = config_compile(
      R"([{"type":"grid","name":"tiles","x":4,"y":8,"w":100,"h":100,"cell_template":"cell","column_count":3,
           "column_gap":5,"row_gap":4,"item_count":12},
          {"type":"rect","template":"cell","w":30,"h":30,"bg_color":"#FF0000"}])");
  ASSERT_TRUE(c.scene.has_value()) << c.first_error();
  const RetainedComponent* tiles = config_component(*c.scene, "tiles");
  ASSERT_NE(tiles, nullptr);
  ASSERT_TRUE(tiles->grid.has_value());
  // A grid sets both configurations, since its cells are recycled through a list. A test for a
  // plain list therefore has to check that grid is empty too.
  ASSERT_TRUE(tiles->list.has_value());
  // The embedded list: template 0 at (4, 8), 100 x 100, rows of one cell, 12 cells, no texts;
  // then 3 columns of 30 x 30 cells, gaps 5 and 4, no resource or text slot.
  const std::vector<std::uint8_t> expected{0,   0,   4,  0, 8,  0, 100, 0, 100, 0, 30, 0, 0xFF, 0xFF, 0, 0,
                                           12,  0,   0,  0, 0,  0, 0,   0, 0,   0, 0,  0, 0,    0,    0, 0,
                                           3,   0,   30, 0, 30, 0, 5,   0, 4,   0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
  // The record is a full 32-byte list record followed by 16 bytes for the grid's own fields. The
  // row height stays 30, without the row gap of 4, which is written separately.
  EXPECT_EQ(config_section(*c.scene, kmd::section::grid_configs.type_code), expected);
  // The grid is written once, as a grid.
  EXPECT_TRUE(config_section(*c.scene, kmd::section::list_configs.type_code).empty());
}

/// A lowered scene holding one recycled message list (object 1, inside object 0, whose
/// visibility slot is 7) and its row template with the bubble and text slots.
SceneIr config_message_scene() {
  SceneIr scene;
  // Takes index 0, so the row template lands at 1 and a lookup that just fell back to the first
  // template would be noticed.
  TemplateRecord other;
  other.name = "other";
  TemplateRecord row;
  row.name = "bubble_row";
  row.size = DrawBox{0, 0, 300, 40};
  // A slot's number is its position in this list: the text is 0, the colour 1, then x, w and h are
  // 2 to 4, and the text colour is 5.
  for (const char* name : {"MESSAGE_TEXT_TEXT", "BUBBLE_COLOR", "BUBBLE_X", "BUBBLE_W", "BUBBLE_H",
                           "MESSAGE_TEXT_FG_COLOR"})
    row.slots.push_back(TemplateSlot{name, 0, 0, 0});
  scene.templates = {other, row};
  ListRecord list;
  list.object = 1;
  list.row_template = "bubble_row";
  RepeaterFields& r = list.repeater;
  r.is_message_list = true;
  r.x = 10;
  // Negative, to show that the sign survives: -20 is written as the bytes EC FF.
  r.y = -20;
  r.width = 300;
  r.height = 200;
  r.row_height = 40;
  r.item_count = 3;
  r.scroll_snapshot = true;
  r.message_metrics = {14, 10, 8, 12, 228, 320};
  r.incoming_color = 0x11223344;
  r.outgoing_color = 0x55667788;
  r.incoming_text_color = 0x99AABBCC;
  r.outgoing_text_color = 0xDDEEFF00;
  scene.component_sources.lists.push_back(list);
  scene.component_sources.list_objects.push_back(1);
  // Keys and positions here are object indexes, so they hold only for JSON with the panel first
  // and the chat second. The slot belongs to the panel alone, and the chat must inherit it.
  scene.component_sources.visibility_slots[0] = 7;
  // One entry per object: the panel moves with no group, the chat with group 2.
  scene.component_sources.object_groups = {kNone16, 2};
  // The named panel and message list as lowering lists them, without properties.
  scene.addressable = {AddressableObject{"panel", "container", false, {}, 0, std::nullopt},
                       AddressableObject{"chat", "message_list", false, {}, 1, std::nullopt}};
  return scene;
}

TEST(ComponentConfigs, MessageListFindsItsBubbleSlots) {
  const nlohmann::json objects = nlohmann::json::parse(
      R"([{"type":"container","name":"panel"},{"type":"message_list","name":"chat","parent":0}])");
  // Lowers the properties straight from the hand-built scene, without compiling. The JSON supplies
  // the types, names and parents, while the geometry and colours come from the scene.
  auto table = lower_object_properties(objects, config_message_scene());
  ASSERT_TRUE(table.has_value()) << table.error().message;
  const RetainedComponent* chat = nullptr;
  for (const RetainedComponent& c : *table)
    if (c.name == "chat") chat = &c;
  ASSERT_NE(chat, nullptr);
  ASSERT_TRUE(chat->message_list.has_value());
  ASSERT_TRUE(chat->list.has_value());
  const MessageListConfig& m = *chat->message_list;
  EXPECT_EQ(m.list.template_id, 1);
  // Taken from the panel, through the parent number in the JSON.
  EXPECT_EQ(m.list.vis_slot, 7);
  // Group 2 plus one, as 0 stands for no group.
  EXPECT_EQ(m.list.transform_group_ref, 3);
  EXPECT_EQ(m.bubble_x_slot, 2);
  EXPECT_EQ(m.bubble_w_slot, 3);
  EXPECT_EQ(m.bubble_h_slot, 4);
  EXPECT_EQ(m.bubble_color_slot, 1);
  EXPECT_EQ(m.text_slot, 0);
  EXPECT_EQ(m.text_color_slot, 5);

  // Built here directly, because config_section() needs a compiled scene and this test has only a
  // component table.
  auto bytes = build_kmd(0, *table, {}, 0, 0, false, 0);
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
  auto sections = parse_section_directory(format_catalog().kmd, *bytes);
  ASSERT_TRUE(sections.has_value());
  const auto records = sections->at(kmd::section::message_list_configs.type_code).bytes;
  // The list: template 1 at (10, -20), 300 x 200, rows of 40, visibility slot 7, group 2 + 1,
  // 3 rows, no texts, the snapshot flag; then the six slots, the metrics and the colours.
  const std::vector<std::uint8_t> expected{
      1,    0,    10,   0,    0xEC, 0xFF, 44,   1,    200,  0,    40,   0,    7,    0,    3,    0,
      3,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    1,    0,    0,    0,
      2,    0,    3,    0,    4,    0,    1,    0,    0,    0,    5,    0,    14,   0,    10,   0,
      8,    0,    12,   0,    228,  0,    64,   1,    0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55,
      0xCC, 0xBB, 0xAA, 0x99, 0x00, 0xFF, 0xEE, 0xDD};
  // The record has 72 bytes: 32 for the list, 12 for the six slots, 12 for the six metrics and 16
  // for four colours. The slots go out as x, w, h, colour, text and text colour, so they read 2,
  // 3, 4, 1, 0, 5. Each colour has its lowest byte first, so 0x11223344 becomes 44 33 22 11.
  EXPECT_EQ(std::vector<std::uint8_t>(records.begin(), records.end()), expected);
  // A message list is written once, as a message list.
  EXPECT_FALSE(sections->contains(kmd::section::list_configs.type_code));
}

TEST(ComponentConfigs, GeneratedMessageRowSlotsMatchWhateverTheirCase) {
  // The generated message row names its slots after its "bubble" and "message_text" members.
  SceneIr scene = config_message_scene();
  // Replaces the upper-case names with mixed-case ones in a new order, so the expected numbers
  // change too: the colour moves from 1 to 0 and the text from 0 to 5.
  scene.templates[1].slots.clear();
  for (const char* name : {"bubble_COLOR", "bubble_X", "bubble_W", "bubble_H", "message_text_FG_COLOR",
                           "message_text_TEXT"})
    scene.templates[1].slots.push_back(TemplateSlot{name, 0, 0, 0});
  const nlohmann::json objects = nlohmann::json::parse(
      R"([{"type":"container","name":"panel"},{"type":"message_list","name":"chat","parent":0}])");
  auto table = lower_object_properties(objects, scene);
  ASSERT_TRUE(table.has_value()) << table.error().message;
  const RetainedComponent* chat = nullptr;
  for (const RetainedComponent& c : *table)
    if (c.name == "chat") chat = &c;
  ASSERT_NE(chat, nullptr);
  ASSERT_TRUE(chat->message_list.has_value());
  const MessageListConfig& m = *chat->message_list;
  EXPECT_EQ(m.bubble_color_slot, 0);
  EXPECT_EQ(m.bubble_x_slot, 1);
  EXPECT_EQ(m.bubble_w_slot, 2);
  EXPECT_EQ(m.bubble_h_slot, 3);
  EXPECT_EQ(m.text_color_slot, 4);
  EXPECT_EQ(m.text_slot, 5);
}

TEST(ComponentConfigs, MissingTemplateSlotsAreNone) {
  SceneIr scene = config_message_scene();
  // The template itself stays and is still found by name. Only its slots are gone.
  scene.templates[1].slots.clear();
  const nlohmann::json objects = nlohmann::json::parse(
      R"([{"type":"container","name":"panel"},{"type":"message_list","name":"chat","parent":0}])");
  auto table = lower_object_properties(objects, scene);
  ASSERT_TRUE(table.has_value()) << table.error().message;
  ASSERT_EQ(table->size(), 2u);
  // The table follows the order of the scene's addressable objects, so the chat is entry 1. The
  // size check above keeps this index in range.
  ASSERT_TRUE((*table)[1].message_list.has_value());
  // A missing slot must be 0xFFFF and not 0, because 0 is the number of the first real slot.
  const MessageListConfig& m = *(*table)[1].message_list;
  for (std::uint16_t slot : {m.bubble_x_slot, m.bubble_w_slot, m.bubble_h_slot, m.bubble_color_slot, m.text_slot,
                             m.text_color_slot})
    EXPECT_EQ(slot, 0xFFFF);
}

TEST(ComponentConfigs, VisibilityWalkEndsOnAParentCycle) {
  SceneIr scene = config_message_scene();
  // Removes the panel's slot 7, which would otherwise end the walk at its first step and never
  // test the cycle.
  scene.component_sources.visibility_slots.clear();
  scene.component_sources.visibility_slots[2] = 9;  // outside the cycle: never reached
  scene.addressable.push_back(AddressableObject{"other", "container", false, {}, 2, std::nullopt});
  // The chat's parent is the panel and the panel's parent is the chat, so following parents goes
  // 1, 0, 1 and so on. The walk has to notice this and give up, or lowering would never return.
  const nlohmann::json objects = nlohmann::json::parse(
      R"([{"type":"container","name":"panel","parent":1},{"type":"message_list","name":"chat","parent":0},
          {"type":"container","name":"other"}])");
  auto table = lower_object_properties(objects, scene);
  ASSERT_TRUE(table.has_value()) << table.error().message;
  const RetainedComponent* chat = nullptr;
  for (const RetainedComponent& c : *table)
    if (c.name == "chat") chat = &c;
  ASSERT_NE(chat, nullptr);
  ASSERT_TRUE(chat->list.has_value());
  // Not 9: object 2 has a slot but is nobody's parent, so the walk ends with nothing.
  EXPECT_EQ(chat->list->vis_slot, std::nullopt);
}

TEST(ComponentConfigs, PageFlowCarriesItsGroupPagesAndVisibility) {
  ConfigCompile c = config_compile(
      R"([{"type":"container","name":"panel","bind":"panel_on","x":0,"y":0,"w":320,"h":240},
          {"type":"page_flow","name":"flow","parent":0,"x":10,"y":20,"w":100,"h":120,"page_count":2,
           "selected":1,"axis":"vertical","stop_anywhere":true},
          {"type":"rect","parent":1,"name":"flow_tab0","w":100,"h":120,"bg_color":"#FF0000"},
          {"type":"rect","parent":1,"name":"flow_tab1","y":120,"w":100,"h":120,"bg_color":"#00FF00"}])");
  ASSERT_TRUE(c.scene.has_value()) << c.first_error();
  const RetainedComponent* flow = config_component(*c.scene, "flow");
  ASSERT_NE(flow, nullptr);
  ASSERT_TRUE(flow->page_flow.has_value());
  const auto& visibility = c.scene->lowered.component_sources.visibility_slots;
  ASSERT_TRUE(visibility.contains(0));
  const PageFlowConfig& p = *flow->page_flow;
  EXPECT_EQ(p.axis, "vertical");
  EXPECT_EQ(p.selected, 1);
  EXPECT_EQ(p.vis_slot, visibility.at(0));
  EXPECT_EQ(p.page_count, 2);
  // Asserted before the id is used as an index, since a bad id would read past the end of the
  // groups.
  ASSERT_LT(p.group_id, c.scene->lowered.transform_groups.size());
  // The viewport holds corners and not a size: 10 + 100 = 110 on the right and 20 + 120 = 140 at
  // the bottom.
  EXPECT_EQ(c.scene->lowered.transform_groups[p.group_id].viewport, (Rect16{10, 20, 110, 140}));

  // The configuration keeps the plain slot number, but the record stores it plus one. This differs
  // from list records, which store the slot itself and use 0xFFFF for none.
  const std::uint16_t slot_ref = static_cast<std::uint16_t>(visibility.at(0) + 1);
  // group, x 10, y 20, 100 x 120, 2 pages, page 1, vertical, settles anywhere, visibility
  // slot + 1, no page extent.
  const std::vector<std::uint8_t> expected{static_cast<std::uint8_t>(p.group_id), 0, 10, 0, 20, 0, 100, 0, 120, 0,
                                           2, 0, 1, 0, 1, 2, static_cast<std::uint8_t>(slot_ref),
                                           static_cast<std::uint8_t>(slot_ref >> 8), 0, 0};
  // The expected bytes give the group id one byte and a zero above it, so they hold for ids below
  // 256.
  EXPECT_EQ(config_section(*c.scene, kmd::section::page_flow_configs.type_code), expected);
}

TEST(ComponentConfigs, StackViewAndDrawerCarryTheirGroups) {
  ConfigCompile c = config_compile(
      R"([{"type":"stackview","name":"stack","x":0,"y":0,"w":160,"h":120,"page_count":2,"capacity":4,
           "transition_ms":250,"transition_easing":"ease_out"},
          {"type":"drawer","name":"side","x":0,"y":0,"w":80,"h":240,"edge":"left","open":true,
           "bg_color":"#202020"}])");
  ASSERT_TRUE(c.scene.has_value()) << c.first_error();
  const RetainedComponent* stack = config_component(*c.scene, "stack");
  ASSERT_NE(stack, nullptr);
  ASSERT_TRUE(stack->stack_view.has_value());
  EXPECT_EQ(stack->stack_view->capacity, 4);
  EXPECT_EQ(stack->stack_view->transition_ms, 250);
  EXPECT_EQ(stack->stack_view->easing, "ease_out");
  EXPECT_EQ(stack->stack_view->width, 160);
  EXPECT_EQ(stack->stack_view->height, 120);
  EXPECT_EQ(stack->stack_view->page_count, 2);
  const RetainedComponent* side = config_component(*c.scene, "side");
  ASSERT_NE(side, nullptr);
  ASSERT_TRUE(side->drawer.has_value());
  EXPECT_EQ(side->drawer->edge, "left");
  EXPECT_TRUE(side->drawer->initially_open);
  // Each container moves on its own, so the two must not share a group.
  EXPECT_NE(side->drawer->group_id, stack->stack_view->group_id);

  const std::vector<std::uint8_t> stacks = config_section(*c.scene, kmd::section::stack_view_configs.type_code);
  const std::vector<std::uint8_t> expected_stack{static_cast<std::uint8_t>(stack->stack_view->group_id), 0, 0, 0, 0,
                                                 0, 160, 0, 120, 0, 2, 0, 0, 0, 0, 4, 250, 0, 1, 0};
  // The record has 20 bytes. Position, size and page count follow the group as 16-bit values, the
  // capacity 4 is the single byte 15, and the 250 ms start at byte 16.
  EXPECT_EQ(stacks, expected_stack);
  const std::vector<std::uint8_t> drawers = config_section(*c.scene, kmd::section::drawer_configs.type_code);
  const std::vector<std::uint8_t> expected_drawer{static_cast<std::uint8_t>(side->drawer->group_id), 0, 0, 0, 0, 0,
                                                  80, 0, 240, 0, 2, 1, 0, 0, 0, 0};
  // A drawer record is shorter, at 16 bytes, but starts the same way with its group, position and
  // size.
  EXPECT_EQ(drawers, expected_drawer);
}

TEST(ComponentConfigs, MovingObjectNamesItsTransformGroup) {
  // Only the knob is given a range for x, so only it needs a group to move with.
  ConfigCompile c = config_compile(
      R"([{"type":"rect","name":"knob","x":0,"y":0,"w":10,"h":10,"bg_color":"#FF0000",
           "__kav_dynamic":{"x":{"min":0,"max":100,"default":0}}},
          {"type":"rect","name":"still","x":20,"y":0,"w":10,"h":10,"bg_color":"#00FF00"}])");
  ASSERT_TRUE(c.scene.has_value()) << c.first_error();
  const auto& moving = c.scene->lowered.component_sources.dynamic_positions;
  ASSERT_EQ(moving.size(), 1u);
  EXPECT_EQ(moving[0].object, 0u);
  // Rules out the "no group" value first; otherwise the comparison below could pass without the
  // knob having a real group.
  ASSERT_NE(moving[0].group, kNone16);
  const RetainedComponent* knob = config_component(*c.scene, "knob");
  ASSERT_NE(knob, nullptr);
  // This is the group id itself, without the plus one that lists use, because an empty optional
  // already says there is no group.
  EXPECT_EQ(knob->transform_ref, moving[0].group);
  const RetainedComponent* still = config_component(*c.scene, "still");
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->transform_ref, std::nullopt);
}

TEST(ComponentConfigs, UnnamedRecycledListIsStillAComponent) {
  // The list has no name, but its configuration still needs a component to travel in, so one is
  // made under a generated name.
  ConfigCompile c = config_compile(
      R"([{"type":"list","w":100,"h":40,"item_height":20,"items":["a","b","c"]}])");
  ASSERT_TRUE(c.scene.has_value()) << c.first_error();
  const RetainedComponent* list = config_component(*c.scene, "__hit_0");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->list.has_value());
}

}  // namespace
}  // namespace kav
