/*
 * Runs small JSON scenes through the whole of scene lowering and compares the resulting tables and
 * findings with exact values. A scene text passes through scene_of into a Harness; lowered()
 * unwraps the scenes that must succeed, while tests of refused scenes call harness.lower
 * themselves and read the error list through findings(). fill() and round_fill() build the
 * expected draw items, so a case spells out only what differs from a plain box. Several tests pass
 * an object order, and commands, visibility runs and hit sort keys are then checked against
 * positions in it.
 */
#include "compiler/scene/lower/lower.h"

#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

#include "compiler/scene/lower/lower_test_support.h"

namespace kav {
namespace {

using lower_test::findings;
using lower_test::Harness;
using lower_test::scene_of;

// The 24-bit value that "#FF0000" in the scene texts lowers to; alpha is not part of it, as
// opacity is a separate field of the draw item.
constexpr std::uint32_t kRed = 0xFF0000;

// The expected item for a square box without a gradient. The opaque flag follows from the opacity,
// so 255 sets it and 128 clears it; a fill whose flag and opacity disagree, such as one bound to a
// plain state, cannot be built with this helper.
DrawItem fill(DrawBox box, std::uint32_t color, std::uint8_t opacity = 255, std::optional<std::uint16_t> slot = {}) {
  return DrawItem{box, FillRect{color, 0, opacity == 255, opacity, 0, 0, slot}};
}

// The expected item for a rounded box. It has no opaque flag, unlike fill(); the stroke and mode
// defaults describe a filled shape, and the outline case below passes stroke 1 with mode 2.
DrawItem round_fill(DrawBox box, std::uint32_t color, std::uint16_t radius, std::uint16_t stroke = 0,
                    std::uint8_t opacity = 255, std::uint8_t mode = 0) {
  return DrawItem{box, FillRoundRect{color, radius, stroke, opacity, 0, mode, std::nullopt}};
}

// Lowers a scene that must succeed. The function returns a value, so it cannot use ASSERT_TRUE,
// which needs a void function: a failure is recorded with its findings and an empty SceneIr comes
// back. Callers must therefore assert a table's size before they index into it.
SceneIr lowered(Harness& harness, std::string_view scene, std::vector<std::uint32_t> order = {}) {
  auto result = harness.lower(scene, std::move(order));
  EXPECT_TRUE(result.has_value()) << (result ? "" : ::testing::PrintToString(findings(result.error())));
  return result ? std::move(*result) : SceneIr{};
}

TEST(LowerScene, AnEmptySceneHasEmptyTables) {
  Harness harness;
  const SceneIr ir = lowered(harness, scene_of("[]"));
  EXPECT_TRUE(ir.commands.empty());
  EXPECT_TRUE(ir.state_defaults.empty());
  EXPECT_TRUE(ir.bind_index.empty());
  EXPECT_TRUE(ir.action_table.empty());
  EXPECT_TRUE(ir.hit_index.empty());
  EXPECT_TRUE(ir.vis_groups.empty());
  EXPECT_TRUE(ir.transform_groups.empty());
  EXPECT_TRUE(ir.command_groups.empty());
  EXPECT_TRUE(ir.hit_groups.empty());
  EXPECT_TRUE(ir.inspection_nodes.empty());
  EXPECT_TRUE(ir.diagnostics.empty());
  EXPECT_FALSE(ir.static_bake.has_value());
  // A scene without objects must produce no warning and count nothing as hidden; the harness is
  // passed by reference, so its own call counter can be read after lowering too.
  EXPECT_EQ(ir.hidden_object_count, 0u);
  EXPECT_EQ(harness.scripted.calls, 0);
}

TEST(LowerScene, RectanglesFillTheirBoxes) {
  struct Case {
    std::string name;
    // One object, or several separated by commas, without the array brackets; the loop adds them.
    std::string object;
    std::vector<DrawItem> items;
  };
  // Expected boxes are left, top, right, bottom. Alpha 0x80 is 128, and with bg_opacity 128 the
  // result is 128 * 128 / 255, about 64.25, stored as 64. The child at 5,6 inside a parent at
  // 100,50 starts at 105,56, and its size of 2 by 3 ends it at 107,59. Its container has no visual
  // style and adds no command.
  const Case cases[] = {
      {"an opaque rect", R"({"type":"rect","x":10,"y":20,"w":30,"h":40,"bg_color":"#FF0000"})",
       {fill({10, 20, 40, 60}, kRed)}},
      {"opacity clears the opaque flag", R"({"type":"rect","w":30,"h":40,"bg_color":"#FF0000","opacity":128})",
       {fill({0, 0, 30, 40}, kRed, 128)}},
      {"bg_opacity and colour alpha multiply", R"({"type":"rect","w":30,"h":40,"bg_color":"#FF000080","bg_opacity":128})",
       {fill({0, 0, 30, 40}, kRed, 64)}},
      {"color stands in for bg_color", R"({"type":"rectangle","w":5,"h":5,"color":"#00FF00"})",
       {fill({0, 0, 5, 5}, 0x00FF00)}},
      {"a round_rect of radius 0 is still rounded", R"({"type":"round_rect","w":5,"h":5,"fill":"#0000FF"})",
       {round_fill({0, 0, 5, 5}, 0x0000FF, 0)}},
      {"a radius rounds a rect", R"({"type":"rect","w":5,"h":5,"bg_color":"#0000FF","radius":2})",
       {round_fill({0, 0, 5, 5}, 0x0000FF, 2)}},
      {"a gradient on square corners",
       R"({"type":"rect","w":5,"h":5,"bg_color":"#0000FF","bg_gradient":"#00FF00","gradient_dir":"vertical"})",
       {DrawItem{{0, 0, 5, 5}, FillRect{0x0000FF, 0x00FF00, true, 255, 0, 1, std::nullopt}}}},
      {"a child sits at its parent's origin",
       R"({"type":"container","x":100,"y":50,"w":50,"h":50}, {"type":"rect","parent":0,"x":5,"y":6,"w":2,"h":3,"bg_color":"#FF0000"})",
       {fill({105, 56, 107, 59}, kRed)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case keeps anything one scene leaves in it away from the next.
    Harness harness;
    EXPECT_EQ(lowered(harness, scene_of("[" + c.object + "]")).commands, c.items);
  }
}

// Commands paint in table order, so the shadow has to come first to lie under the fill, and border
// and outline last to stay on top of it.
TEST(LowerScene, BoxVisualOrderIsShadowFillBorderOutline) {
  Harness harness;
  const SceneIr ir = lowered(harness, scene_of(R"([{"type":"container","x":10,"y":10,"w":40,"h":20,
      "bg_color":"#FF0000","border_color":"#00FF00","border_width":2,"border_side":"left",
      "outline_color":"#0000FF","outline_width":1,"outline_pad":1,"shadow_offset_x":3,"shadow_offset_y":3}])"));
  // The box is 10,10 to 50,30. The shadow is the same size moved by 3, with radius 0 and opacity
  // 96 although the scene names neither. The left border is a plain strip 2 wide, from 10 to 12.
  // The outline lies outside by pad 1 plus width 1, so 10 - 2 = 8 and 50 + 2 = 52.
  EXPECT_EQ(ir.commands, (std::vector<DrawItem>{
                             round_fill({13, 13, 53, 33}, 0, 0, 0, 96),
                             fill({10, 10, 50, 30}, kRed),
                             fill({10, 10, 12, 30}, 0x00FF00),
                             round_fill({8, 8, 52, 32}, 0x0000FF, 1, 1, 255, 2),
                         }));
  EXPECT_TRUE(ir.diagnostics.empty());
}

// Object 1 looks just like object 0, but object 2 names it as parent, so only object 0 is
// reported. These findings are warnings: lowering still succeeds and hands them over in the
// scene's own diagnostics.
TEST(LowerScene, EmptyBoxesWarnOnlyWithoutChildren) {
  Harness harness;
  const SceneIr ir = lowered(harness, scene_of(R"([{"type":"container","w":10,"h":10},
      {"type":"container","w":10,"h":10},{"type":"rect","parent":1,"w":1,"h":1,"bg_color":"#FF0000"},
      {"type":"container","w":10,"h":10,"border_color":"#FF0000"}])"));
  EXPECT_EQ(findings(ir.diagnostics),
            (std::vector<std::string>{
                "KAVC-RS-EMPTY-VISUAL container has no visual style and no children; it will not be rendered @$.objects[0]",
                // A border colour without a width is no visual either.
                "KAVC-RS-EMPTY-VISUAL container has no visual style and no children; it will not be rendered @$.objects[3]",
                "KAVC-RS-BORDER-WIDTH container has border_color but border_width is zero; the border will not be "
                "rendered @$.objects[3].border_width",
            }));
  // Only the child rect draws; none of the three containers adds a command, not even the one with
  // a border colour.
  EXPECT_EQ(ir.commands.size(), 1u);
}

TEST(LowerScene, HiddenObjectsAreCountedAndDropWithTheirSubtree) {
  Harness harness;
  const SceneIr ir = lowered(harness, scene_of(R"([{"type":"container","hidden":true,"w":10,"h":10,"bg_color":"#FF0000"},
      {"type":"rect","parent":0,"w":1,"h":1,"bg_color":"#FF0000"},{"type":"rect","w":2,"h":2,"bg_color":"#FF0000"}])"));
  EXPECT_EQ(ir.commands, (std::vector<DrawItem>{fill({0, 0, 2, 2}, kRed)}));
  // The container and its child are both counted, although only the container says hidden. The
  // third object keeps its place in the scene and becomes the only command.
  EXPECT_EQ(ir.hidden_object_count, 2u);
}

TEST(LowerScene, RuntimeObjectsGetVisibilityGroupsOverTheirSubtrees) {
  // A layer and a bound container are runtime objects; the container's commands are split
  // by a sibling painted between its children, so its group has two runs.
  Harness harness;
  const SceneIr ir = lowered(harness, scene_of(R"([
      {"type":"container","name":"panel","bind":"show_panel","x":0,"y":0,"w":100,"h":100},
      {"type":"rect","parent":0,"w":10,"h":10,"bg_color":"#FF0000"},
      {"type":"rect","x":200,"w":10,"h":10,"bg_color":"#00FF00"},
      {"type":"rect","parent":0,"x":20,"w":10,"h":10,"bg_color":"#0000FF"},
      {"type":"layer","x":50,"y":50,"w":20,"h":20}])"),
                                 {0, 1, 2, 3, 4});
  // In paint order these are the red child, the green sibling and the blue child, which puts the
  // container's own commands at 0 and 2 with a foreign one between them.
  ASSERT_EQ(ir.commands.size(), 3u);
  ASSERT_EQ(ir.vis_groups.size(), 3u);
  // The container: runs (0, 1) and (2, 1); the layer has no command: one empty run at its box.
  EXPECT_EQ(ir.vis_groups[0].first_command, 0u);
  EXPECT_EQ(ir.vis_groups[0].command_count, 1u);
  // A run's bounds cover its commands, not the container: the red rect is 10 by 10 while the
  // container is 100 by 100.
  EXPECT_EQ(ir.vis_groups[0].bounds, (Rect16{0, 0, 10, 10}));
  EXPECT_EQ(ir.vis_groups[1].first_command, 2u);
  EXPECT_EQ(ir.vis_groups[1].bounds, (Rect16{20, 0, 30, 10}));
  // Both runs must read one slot, or changing show_panel would hide only part of the container.
  EXPECT_EQ(ir.vis_groups[0].slot, ir.vis_groups[1].slot);
  EXPECT_EQ(ir.vis_groups[2].command_count, 0u);
  // With no command to measure, the bounds fall back to the layer's own box, 50 + 20 = 70 on both
  // axes.
  EXPECT_EQ(ir.vis_groups[2].bounds, (Rect16{50, 50, 70, 70}));
  EXPECT_NE(ir.vis_groups[2].slot, ir.vis_groups[0].slot);
  EXPECT_EQ(ir.state_defaults[ir.vis_groups[0].slot].kind, kSlotVisible);
  EXPECT_EQ(ir.state_defaults[ir.vis_groups[0].slot].visible, 1);
  EXPECT_TRUE(ir.bind_ids.contains("show_panel"));
  EXPECT_EQ(ir.bind_ids.size(), 1u);  // the layer's group is anonymous
}

TEST(LowerScene, NestedRuntimeObjectsEachGetTheRunsOfTheirOwnSubtree) {
  // The inner container's group holds its rect; the outer one's holds both rects, the inner
  // container's included, whichever of the two is grouped first.
  Harness harness;
  const SceneIr ir = lowered(harness, scene_of(R"([
      {"type":"container","name":"outer","bind":"show_outer","w":100,"h":100},
      {"type":"container","name":"inner","bind":"show_inner","parent":0,"w":50,"h":50},
      {"type":"rect","parent":1,"w":10,"h":10,"bg_color":"#FF0000"},
      {"type":"rect","parent":0,"x":60,"w":10,"h":10,"bg_color":"#00FF00"},
      {"type":"rect","x":200,"w":10,"h":10,"bg_color":"#0000FF"}])"),
                                 {0, 1, 2, 3, 4});
  ASSERT_EQ(ir.commands.size(), 3u);
  ASSERT_EQ(ir.vis_groups.size(), 2u);
  // Start command, command count and bounds of each run; the slots are compared separately, as
  // their numbers are not fixed by this test.
  std::vector<std::tuple<std::uint32_t, std::uint16_t, Rect16>> runs;
  for (const auto& group : ir.vis_groups) runs.emplace_back(group.first_command, group.command_count, group.bounds);
  // The order of the groups in the table is left open, so the runs are sorted by falling command
  // count. The counts 2 and 1 differ, which makes the result definite: the outer run comes first.
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return std::get<1>(a) > std::get<1>(b); });
  // Both runs start at command 0, since the inner rect is the first command of either subtree. The
  // outer bounds join 0..10 and 60..70 into 0..70; the rect at x 200 belongs to neither.
  EXPECT_EQ(runs, (std::vector<std::tuple<std::uint32_t, std::uint16_t, Rect16>>{{0, 2, Rect16{0, 0, 70, 10}},
                                                                                {0, 1, Rect16{0, 0, 10, 10}}}));
  EXPECT_NE(ir.vis_groups[0].slot, ir.vis_groups[1].slot);
}

// A hidden object normally drops out of the scene, but one that an action can show has to exist at
// run time. It is kept with a visibility group that starts at 0, so its fill is present and merely
// not shown yet.
TEST(LowerScene, ActionTargetsAndHiddenRuntimeObjectsAreNamedByTheirVisibilityBind) {
  Harness harness;
  const SceneIr ir = lowered(harness, scene_of(R"([
      {"type":"container","name":"menu","hidden":true,"w":50,"h":50,"bg_color":"#FF0000"},
      {"type":"rect","w":10,"h":10,"bg_color":"#00FF00","events":[{"event":"click","action":"show","target_name":"menu"}]}])"));
  EXPECT_TRUE(ir.bind_ids.contains("__obj0_visible"));
  // The menu is hidden at the start but not dropped, so it does not count here; the untargeted
  // container of the earlier hidden test does.
  EXPECT_EQ(ir.hidden_object_count, 0u);
  ASSERT_EQ(ir.vis_groups.size(), 1u);
  EXPECT_EQ(ir.state_defaults[ir.vis_groups[0].slot].visible, 0);
  ASSERT_EQ(ir.action_table.size(), 1u);
  // The scene gives the menu a name but no bind, so its bind is made from its object index 0, and
  // the action's target_name must lead to that same id.
  EXPECT_EQ(ir.action_table[0].bind_id, ir.bind_ids.at("__obj0_visible"));
}

// The first entry is the one painted last, so a lookup that takes the first match finds the object
// on top.
TEST(LowerScene, HitEntriesFrontToBackAndGatedByVisibility) {
  Harness harness;
  const SceneIr ir = lowered(harness, scene_of(R"([
      {"type":"rect","w":10,"h":10,"bg_color":"#FF0000","callback":"a"},
      {"type":"container","bind":"overlay_on","w":100,"h":100},
      {"type":"rect","parent":1,"x":5,"y":5,"w":10,"h":10,"bg_color":"#00FF00","callback":"b"},
      {"type":"rect","x":50,"w":10,"h":10,"bg_color":"#0000FF","callback":"c"}])"),
                                 {0, 1, 2, 3});
  // The bound container has no callback and gets no entry; only the three rects do. Their sort
  // keys fall from 3, the last position in the object order.
  ASSERT_EQ(ir.hit_index.size(), 3u);
  EXPECT_EQ(ir.hit_index[0].object, 3u);
  EXPECT_EQ(ir.hit_index[0].sort_key, 3u);
  EXPECT_EQ(ir.hit_index[1].object, 2u);
  EXPECT_EQ(ir.hit_index[2].object, 0u);
  EXPECT_EQ(ir.hit_index[0].hit_box, (Rect16{50, 0, 60, 10}));
  EXPECT_FALSE(ir.hit_index[0].slot.has_value());
  ASSERT_TRUE(ir.hit_index[1].slot.has_value());  // behind the bound container
  ASSERT_EQ(ir.vis_groups.size(), 1u);
  // The rect has no bind of its own: its slot is the container's, so hiding the container also
  // stops the hits on what it holds. The assertion on has_value must come first, because reading
  // an empty optional is undefined.
  EXPECT_EQ(*ir.hit_index[1].slot, ir.vis_groups[0].slot);
  // Each hit owns its actions, in hit order.
  EXPECT_EQ(ir.hit_index[0].first_behavior, 0u);
  EXPECT_EQ(ir.hit_index[1].first_behavior, 1u);
  EXPECT_EQ(ir.hit_index[2].first_behavior, 2u);
  // One group per hit entry, in the same order. Nothing here clips or moves, so each entry holds
  // kNone16.
  EXPECT_EQ(ir.hit_groups, (std::vector<std::uint16_t>{kNone16, kNone16, kNone16}));
  // The three callbacks a, b and c each bring one name.
  EXPECT_EQ(ir.context_names.size(), 3u);
}

TEST(LowerScene, EnabledOwnersGuardTheirControls) {
  Harness harness;
  const SceneIr ir = lowered(harness, scene_of(R"([
      {"type":"container","enabled":false,"w":100,"h":100,"bg_color":"#FFFFFF","disabled_opacity":0},
      {"type":"rect","parent":0,"w":10,"h":10,"bg_color":"#FF0000","callback":"go"}])"));
  ASSERT_EQ(ir.hit_index.size(), 1u);
  // The rect declares one callback, yet two actions are recorded: one bound to the container's
  // enabled state stands at index 0, ahead of the callback.
  EXPECT_EQ(ir.hit_index[0].behavior_count, 2u);
  ASSERT_EQ(ir.action_table.size(), 2u);
  EXPECT_EQ(ir.action_table[0].bind_name, "__obj0_enabled");
  EXPECT_TRUE(ir.bind_ids.contains("__obj0_enabled"));
}

// A clipping container cuts off its children but not its own fill, so the fill stays outside the
// group that the container opens. Viewports are in scene coordinates: 10 + 100 = 110 for the outer
// one, 10 + 20 = 30 and 30 + 50 = 80 for the inner one.
TEST(LowerScene, ClippingContainersOpenTransformGroups) {
  Harness harness;
  const SceneIr ir = lowered(harness, scene_of(R"([
      {"type":"container","clip_children":true,"x":10,"y":10,"w":100,"h":100,"bg_color":"#FFFFFF"},
      {"type":"rect","parent":0,"w":10,"h":10,"bg_color":"#FF0000","shadow_offset_x":200},
      {"type":"layer","parent":0,"clip_children":true,"x":20,"y":20,"w":50,"h":50},
      {"type":"rect","parent":2,"w":5,"h":5,"bg_color":"#00FF00","callback":"tap"},
      {"type":"rect","x":300,"w":5,"h":5,"bg_color":"#0000FF"}])"));
  ASSERT_EQ(ir.transform_groups.size(), 2u);
  EXPECT_EQ(ir.transform_groups[0].viewport, (Rect16{10, 10, 110, 110}));
  // The shadow of a member widens the group's extent, never its viewport.
  EXPECT_EQ(ir.transform_groups[0].box, (Rect16{10, 10, 220, 110}));
  // The outer group has no parent; the layer lies inside the outer container, so its group names
  // group 0 as its own.
  EXPECT_EQ(ir.transform_groups[0].parent, kNone16);
  EXPECT_EQ(ir.transform_groups[1].viewport, (Rect16{30, 30, 80, 80}));
  EXPECT_EQ(ir.transform_groups[1].parent, 0u);
  // A group that only clips has no position state, unlike the groups of moving objects.
  EXPECT_EQ(ir.transform_groups[1].state_x, kNone16);
  // The container's own fill is outside its group; the grandchild joins the inner group.
  EXPECT_EQ(ir.command_groups, (std::vector<std::uint16_t>{kNone16, 0, 0, 1, kNone16}));
  // The tappable rect is a child of the layer, so its hit is clipped by the inner group, as its
  // fill is.
  EXPECT_EQ(ir.hit_groups, (std::vector<std::uint16_t>{1}));
}

// The object order lists array indexes from back to front. With 2, 3, 1, 0 the container and its
// child paint first and the first declared object paints last, on top.
TEST(LowerScene, PaintOrderFollowsTheFrontEndsObjectOrder) {
  Harness harness;
  const SceneIr ir = lowered(harness, scene_of(R"([
      {"type":"rect","w":10,"h":10,"bg_color":"#FF0000"},
      {"type":"rect","w":10,"h":10,"bg_color":"#00FF00","callback":"x"},
      {"type":"container","clip_children":true,"w":10,"h":10,"bg_color":"#0000FF"},
      {"type":"rect","parent":2,"w":10,"h":10,"bg_color":"#FFFFFF"}])"),
                                 {2, 3, 1, 0});
  EXPECT_EQ(ir.commands, (std::vector<DrawItem>{fill({0, 0, 10, 10}, 0x0000FF), fill({0, 0, 10, 10}, 0xFFFFFF),
                                                fill({0, 0, 10, 10}, 0x00FF00), fill({0, 0, 10, 10}, kRed)}));
  // Groups are stored per command, so the index 0 follows the container's child to position 1; the
  // container's own fill before it has none.
  EXPECT_EQ(ir.command_groups, (std::vector<std::uint16_t>{kNone16, 0, kNone16, kNone16}));
  ASSERT_EQ(ir.hit_index.size(), 1u);
  // Object 1 stands at position 2 of the order, and the sort key is that position, not the object
  // index.
  EXPECT_EQ(ir.hit_index[0].sort_key, 2u);
}

TEST(LowerScene, AnOverlayPaintsLastOverAClipGroupAndIsHitFirst) {
  // The front end moves the overlay to the end of the object order; its bound container
  // keeps its visibility group over the overlay's commands wherever they land.
  Harness harness;
  const SceneIr ir = lowered(harness, scene_of(R"([
      {"type":"container","clip_children":true,"w":100,"h":100,"bg_color":"#0000FF"},
      {"type":"rect","parent":0,"w":10,"h":10,"bg_color":"#FFFFFF","callback":"a"},
      {"type":"container","bind":"menu","x":50,"w":40,"h":40,"__kav_overlay":true},
      {"type":"rect","parent":2,"w":10,"h":10,"bg_color":"#FF0000","callback":"b"},
      {"type":"rect","parent":0,"x":20,"w":10,"h":10,"bg_color":"#00FF00"}])"),
                                 {0, 1, 4, 2, 3});
  // Object 4 is declared after the overlay but painted before it, because the order 0, 1, 4, 2, 3
  // moves the overlay's subtree to the end. The overlay container itself has no visual, so four
  // commands come from five objects.
  EXPECT_EQ(ir.commands, (std::vector<DrawItem>{fill({0, 0, 100, 100}, 0x0000FF), fill({0, 0, 10, 10}, 0xFFFFFF),
                                                fill({20, 0, 30, 10}, 0x00FF00), fill({50, 0, 60, 10}, kRed)}));
  // The clip group holds the container's children, not its own fill, and not the overlay.
  ASSERT_EQ(ir.transform_groups.size(), 1u);
  EXPECT_EQ(ir.transform_groups[0].viewport, (Rect16{0, 0, 100, 100}));
  EXPECT_EQ(ir.command_groups, (std::vector<std::uint16_t>{kNone16, 0, 0, kNone16}));
  ASSERT_EQ(ir.vis_groups.size(), 1u);
  // The run covers only the overlay's button at command 3; the run count of 1 shows that moving
  // the subtree has not split it.
  EXPECT_EQ(ir.vis_groups[0].first_command, 3u);
  EXPECT_EQ(ir.vis_groups[0].command_count, 1u);
  EXPECT_EQ(ir.vis_groups[0].bounds, (Rect16{50, 0, 60, 10}));
  EXPECT_TRUE(ir.bind_ids.contains("menu"));
  // Front to back: the overlay's button first, gated by the menu's visibility.
  ASSERT_EQ(ir.hit_index.size(), 2u);
  EXPECT_EQ(ir.hit_index[0].object, 3u);
  // The key is the position in the object order, 4 here, and not the command index, which is 3
  // because the overlay container draws nothing.
  EXPECT_EQ(ir.hit_index[0].sort_key, 4u);
  ASSERT_TRUE(ir.hit_index[0].slot.has_value());
  EXPECT_EQ(*ir.hit_index[0].slot, ir.vis_groups[0].slot);
  EXPECT_EQ(ir.hit_index[1].object, 1u);
  EXPECT_EQ(ir.hit_index[1].sort_key, 1u);
  EXPECT_FALSE(ir.hit_index[1].slot.has_value());
  // These follow hit order, not object order: the overlay's button comes first and is unclipped,
  // then the clip container's child in group 0.
  EXPECT_EQ(ir.hit_groups, (std::vector<std::uint16_t>{kNone16, 0}));
}

TEST(LowerScene, ThemeAndColourBindsDriveTheFill) {
  Harness harness;
  const SceneIr ir = lowered(harness, scene_of(R"([
      {"type":"rect","w":10,"h":10,"bg_color":"#FF0000","__kav_theme_bg_color":"accent","border_color":"#00FF00","border_width":1},
      {"type":"rect","w":10,"h":10,"bg_color":"#0000FF","bind":"tint"}])"));
  ASSERT_EQ(ir.commands.size(), 3u);
  // Commands 0 and 1 are the fill and border of the first rect, command 2 is the fill of the
  // second. Only the two fills may read a state slot.
  const auto theme_slot = draw_item_state_slot(ir.commands[0]);
  ASSERT_TRUE(theme_slot.has_value());
  // The literal colour of the scene becomes the slot's default, so the rect shows its declared red
  // until the theme value is changed.
  EXPECT_EQ(ir.state_defaults[*theme_slot].value, 0xFF0000);
  EXPECT_FALSE(draw_item_state_slot(ir.commands[1]).has_value());  // the ring keeps its own colour
  const auto tint_slot = draw_item_state_slot(ir.commands[2]);
  ASSERT_TRUE(tint_slot.has_value());
  EXPECT_EQ(ir.state_defaults[*tint_slot].value, 0x0000FF);
  EXPECT_EQ(ir.state_defaults[*tint_slot].kind, kSlotColor);
  EXPECT_TRUE(ir.bind_ids.contains("tint"));
  EXPECT_TRUE(ir.bind_ids.contains("__theme_accent"));
  // A fill bound to a theme colour stays opaque; bound to anything else it does not.
  EXPECT_TRUE(std::get<FillRect>(ir.commands[0].params).opaque);
  // The opaque flag is cleared although the default colour has no transparency, so the flag
  // depends on what the fill is bound to and not on its starting value.
  EXPECT_FALSE(std::get<FillRect>(ir.commands[2].params).opaque);
}

TEST(LowerScene, ObjectFindings) {
  struct Case {
    std::string name;
    // A complete JSON array here, unlike the object texts of the rectangle cases.
    std::string objects;
    std::vector<std::string> findings;
  };
  // Each list is the whole error result in its order, so a second finding that merely follows from
  // the first fails the case. At x 32760 a width of 10 ends at 32770, past the signed limit 32767,
  // while a radius is unsigned and fails at 70000, past 65535. Both members of a parent cycle are
  // reported. The page_flow case shows that warnings gathered before a stop are returned along
  // with the error.
  const Case cases[] = {
      {"a box past the 16-bit range", R"([{"type":"rect","x":32760,"w":10,"h":10,"bg_color":"#FF0000"}])",
       {"KAVC-RS-OBJECT-BOUNDS $.objects[0] rectangle exceeds KSB i16 coordinate range @$.objects[0]"}},
      {"an absurd size", R"([{"type":"rect","w":65535,"h":65535,"bg_color":"#FF0000"}])",
       {"KAVC-RS-OBJECT-BOUNDS $.objects[0] rectangle exceeds KSB i16 coordinate range @$.objects[0]"}},
      {"an unknown type", R"([{"type":"sprite","w":10,"h":10}])",
       {"KAVC-RS-UNSUPPORTED-OBJECT $.objects[0] type sprite cannot be compiled; select a type from the KAVC widget "
        "inventory @$.objects[0].type"}},
      {"a parent outside the objects", R"([{"type":"rect","parent":5,"w":1,"h":1,"bg_color":"#FF0000"}])",
       {"KAVC-RS-PARENT-RANGE $.objects[0].parent points outside $.objects @$.objects[0].parent"}},
      {"a parent cycle", R"([{"type":"rect","parent":1,"w":1,"h":1},{"type":"rect","parent":0,"w":1,"h":1}])",
       {"KAVC-RS-PARENT-CYCLE $.objects[0] participates in a parent cycle @$.objects[0].parent",
        "KAVC-RS-PARENT-CYCLE $.objects[1] participates in a parent cycle @$.objects[1].parent"}},
      {"a radius past 16 bits", R"([{"type":"rect","w":1,"h":1,"bg_color":"#FF0000","radius":70000}])",
       {"KAVC-RS-OBJECT-RADIUS-RANGE $.objects[0].radius is out of range @$.objects[0].radius"}},
      {"a negative radius", R"([{"type":"round_rect","w":1,"h":1,"bg_color":"#FF0000","radius":-1}])",
       {"KAVC-RS-OBJECT-RADIUS-RANGE $.objects[0].radius is out of range @$.objects[0].radius"}},
      {"a bad colour", R"([{"type":"rect","w":1,"h":1,"color":"red"}])",
       {"KAVC-RS-COLOR-FORMAT invalid color \"red\"; expected #RRGGBB or #RRGGBBAA @$.objects[0].bg_color"}},
      {"a bind that drives nothing", R"([{"type":"rect","w":1,"h":1,"bind":"b","bind_target":"text"}])",
       {"KAVC-RS-UNSUPPORTED-DYNAMIC $.objects[0] has no matching dynamic property; check this widget's supported "
        "bindings and properties @$.objects[0]"}},
      {"a clip whose size moves",
       R"([{"type":"container","clip_children":true,"w":10,"h":10,"bg_color":"#FF0000","__kav_dynamic":{"w":{"min":1,"max":20,"default":10}}}])",
       // The refusal alone: the unused declaration only follows from it.
       {"KAVC-RS-CLIP-SIZE clip_children requires fixed w and h; move the container with x/y or resize its content "
        "@$.objects[0].clip_children"}},
      {"a template text in a build without fonts", R"([{"type":"container","template":"row","w":10,"h":10,"text":"hi"}])",
       {"KAVC-RS-FEATURE-UNAVAILABLE $.objects[0].text: template text is not available in this build "
        "@$.objects[0].text"}},
      {"a page flow without its pages", R"([{"type":"page_flow","w":10,"h":10,"page_count":1,"pages":["p"]}])",
       {"KAVC-RS-EMPTY-VISUAL page_flow has no visual style and no children; it will not be rendered @$.objects[0]",
        "KAVC-RS-PAGE-FLOW-PAGES $.objects[0].pages[0]: \"p\" must name a unique direct child and may appear only "
        "once @$.objects[0].pages[0]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness;
    auto result = harness.lower(scene_of(c.objects));
    // error() may be read only when there is no value. A failed assertion leaves the whole test,
    // so the cases after it do not run; the trace names the one that failed.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(findings(result.error()), c.findings);
  }
}

TEST(LowerScene, FindingsCarryTheSceneFile) {
  Harness harness;
  // The path has to be set before lowering, as the findings receive their file while the scene is
  // processed.
  harness.path = std::filesystem::path("ui/main.json");
  auto result = harness.lower(scene_of(R"([{"type":"sprite"}])"));
  ASSERT_FALSE(result.has_value());
  ASSERT_EQ(result.error().size(), 1u);
  EXPECT_EQ(result.error()[0].file, "ui/main.json");
  // Object index and property are stored as separate fields, so a caller can place the finding
  // without taking its path text apart.
  EXPECT_EQ(result.error()[0].object_index, 0u);
  EXPECT_EQ(result.error()[0].property, "type");
}

// The JSON stays flat, as the depth is only in the parent indexes. A walk that used one stack
// frame per level would need 100000 of them here, so steps over parents and subtrees have to work
// without such recursion.
TEST(LowerScene, AHundredThousandDeepTreeLowers) {
  constexpr std::size_t kDepth = 100000;
  std::string objects = R"([{"type":"container","w":10,"h":10})";
  for (std::size_t i = 1; i < kDepth; ++i)
    objects += R"(,{"type":"container","w":10,"h":10,"parent":)" + std::to_string(i - 1) + "}";
  objects += R"(,{"type":"rect","w":1,"h":1,"bg_color":"#FF0000","parent":)" + std::to_string(kDepth - 1) + "}]";
  std::vector<std::uint32_t> order(kDepth + 1);
  // The order is reversed: entry 0 is the rect at index 100000 and the last entry is the root
  // container 0. Children thus come before their parents, so no step may rely on meeting a parent
  // first in this order.
  for (std::size_t i = 0; i <= kDepth; ++i) order[i] = static_cast<std::uint32_t>(kDepth - i);
  Harness harness;
  const SceneIr ir = lowered(harness, scene_of(objects), order);
  // Each container has a child and no style, so none draws, and with all offsets at 0 the rect
  // ends up at the scene's origin.
  EXPECT_EQ(ir.commands, (std::vector<DrawItem>{fill({0, 0, 1, 1}, kRed)}));
}

TEST(LowerScene, PreChecks) {
  struct Case {
    std::string name;
    std::string objects;
    std::vector<std::string> findings;
  };
  // An error in the pre-checks stops lowering before fonts and the object walk, so each case
  // expects one finding and nothing from later stages. In the template case clip_children set to
  // false passes, and only object 2, which sets it to true, is refused.
  const Case cases[] = {
      {"a partial border with a radius",
       R"([{"type":"rect","w":10,"h":10,"border_side":"left","radius":8,"border_color":"#FF0000","border_width":1}])",
       {"KAVC-RS-BORDER-SIDE partial borders require radius: 0; use border_side: all for rounded borders "
        "@$.objects[0].radius"}},
      {"a dynamic width under a partial border",
       R"([{"type":"rect","w":10,"h":10,"bg_color":"#FF0000","border_side":"top","__kav_dynamic":{"w":{"min":1,"max":20,"default":10}}}])",
       {"KAVC-RS-BORDER-SIDE partial borders require literal w; move the scene group or whole template instance "
        "instead @$.objects[0].w"}},
      {"a moving decoration", R"([{"type":"rect","w":10,"h":10,"bg_color":"#FF0000","shadow_offset_y":2,
           "__kav_dynamic":{"h":{"min":1,"max":20,"default":10}}}])",
       {"KAVC-RS-DECORATION-GEOMETRY static outline/shadow requires literal h; move a scene parent or the whole "
        "template instance instead @$.objects[0].h"}},
      {"a background opacity with a moving opacity", R"([{"type":"rect","w":10,"h":10,"bg_color":"#FF0000","bg_opacity":100,
           "__kav_dynamic":{"opacity":{"min":0,"max":255,"default":10}}}])",
       {"KAVC-RS-BACKGROUND-OPACITY bg_opacity below 255 requires literal opacity; animate a separate background "
        "instead @$.objects[0].bg_opacity"}},
      {"scene controls in a template",
       R"([{"type":"container","template":"row","w":10,"h":10},
           {"type":"container","parent":0,"clip_children":false,"w":1,"h":1},
           {"type":"container","parent":0,"clip_children":true,"w":1,"h":1}])",
       {"KAVC-RS-TEMPLATE-CONTROL clip_children requires a scene control outside a recycled row template "
        "@$.objects[2].clip_children"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness;
    auto result = harness.lower(scene_of(c.objects));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(findings(result.error()), c.findings);
  }
  // The same partial border on a hidden object is not checked at all, and a dynamic x is
  // fine outside a template.
  Harness harness;
  // The border and radius clash just as in the first case, so success here can only come from the
  // hidden flag.
  EXPECT_TRUE(harness
                  .lower(scene_of(R"([{"type":"rect","hidden":true,"w":10,"h":10,"border_side":"left","radius":8}])"))
                  .has_value());
}

}  // namespace
}  // namespace kav
