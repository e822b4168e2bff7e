/*
 * Pins the layout code to exact integers and exact diagnostics. Most tests build a small JSON
 * objects array, pass it to apply_scene_layout without an inspection sink, and read x, y, w and h
 * back from the same array, which is changed in place. A child names its container by array index
 * through "parent", so the order of objects in a scene is part of the test. Three functions are
 * also called directly: flow_children_extent for the sharing arithmetic, and
 * check_layout_size_bounds and check_compile_time_layout for reports that need no geometry.
 */
#include "compiler/frontend/flow_layout/flow_layout.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {
namespace {

using nlohmann::json;

// Expected box of one child; the rows that use it are filled by position, so the member order x,
// y, w, h must not change.
struct Geometry {
  std::int64_t x, y, w, h;
};

// Joining code and message into one string lets a single comparison cover the number, order and
// text of the reports. Path, property and object index are left out, so tests that care about them
// check the records themselves.
std::vector<std::string> messages(const std::vector<Diagnostic>& diagnostics) {
  std::vector<std::string> out;
  for (const auto& d : diagnostics) out.push_back(d.code + " " + d.message);
  return out;
}

// The inner width is 300 - 2 * 10 = 280. Three children of 50 and two gaps of 10 take 170, which
// leaves 110 for the alignment to place.
json row_with_align(std::string_view align) {
  json container = {{"layout", "row"}, {"w", 300}, {"h", 40}, {"padding", 10}, {"gap", 10}};
  // An empty name leaves the member out altogether, so the case covers an absent alignment and not
  // an unknown keyword.
  if (!align.empty()) container["align_main"] = std::string(align);
  json objects = json::array({container});
  for (int i = 0; i < 3; ++i) objects.push_back({{"parent", 0}, {"w", 50}, {"h", 20}});
  return objects;
}

// Center starts at 10 + 110 / 2 = 65 and end at 10 + 110 = 120. Space_between adds 55 to each gap
// of 10, so the second child starts at 10 + 50 + 65 = 125. An absent alignment must give the same
// positions as start.
TEST(RowLayout, MainAlignmentPlacesThreeChildren) {
  struct Case {
    std::string_view align;
    std::vector<std::int64_t> x;
  };
  const Case cases[] = {{"center", {65, 125, 185}}, {"end", {120, 180, 240}}, {"", {10, 70, 130}},
                        {"start", {10, 70, 130}}, {"space_between", {10, 125, 240}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.align));
    json objects = row_with_align(c.align);
    std::vector<Diagnostic> diagnostics;
    apply_scene_layout(objects, diagnostics, nullptr);
    EXPECT_TRUE(diagnostics.empty()) << ::testing::PrintToString(messages(diagnostics));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(objects[i + 1]["x"], c.x[i]);
      EXPECT_FALSE(objects[i + 1].contains("y"));  // no cross alignment: cross axis as authored
      EXPECT_EQ(objects[i + 1]["w"], 50);
    }
  }
}

TEST(RowLayout, SpaceBetweenRemainderGoesToFirstGaps) {
  // inner 161 - 150 = leftover 11 over two gaps: 6 then 5.
  json objects = json::parse(R"([
      {"layout": "row", "w": 161, "align_main": "space_between"},
      {"parent": 0, "w": 50},
      {"parent": 0, "w": 50},
      {"parent": 0, "w": 50}
    ])");
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_EQ(objects[1]["x"], 0);
  // 50 + 6 = 56, and then 56 + 50 + 5 = 111 for the last child, which ends exactly at 161.
  EXPECT_EQ(objects[2]["x"], 56);
  EXPECT_EQ(objects[3]["x"], 111);

  // One child has no gap to widen. The leftover of 100 - 14 - 20 = 66 stays unused and the child
  // sits at the padding, as with start; this case also guards the division by the number of gaps.
  json single = json::parse(R"([
      {"layout": "row", "w": 100, "padding": 7, "align_main": "space_between"},
      {"parent": 0, "w": 20}
    ])");
  // The diagnostics vector is shared with the first scene, so the emptiness check below covers
  // both runs.
  apply_scene_layout(single, diagnostics, nullptr);
  EXPECT_EQ(single[1]["x"], 7);
  EXPECT_TRUE(diagnostics.empty());
}

// Weights 1 and 2 share 100. Without alignment the shares are rounded down to 33 and 66 and one
// unit stays unused; with alignment that unit goes to the first child, which becomes 34. The
// authored w of 5 is replaced and is not deducted from the space: all 100 units are shared.
TEST(RowLayout, GrowSharesWithAndWithoutAlignment) {
  for (const bool aligned : {false, true}) {
    SCOPED_TRACE(aligned);
    json container = {{"layout", "row"}, {"w", 100}};
    if (aligned) container["align_main"] = "center";
    json objects = json::array({container, {{"parent", 0}, {"grow", 1}, {"w", 5}}, {{"parent", 0}, {"grow", 2}}});
    std::vector<Diagnostic> diagnostics;
    apply_scene_layout(objects, diagnostics, nullptr);
    EXPECT_TRUE(diagnostics.empty());
    EXPECT_EQ(objects[1]["w"], aligned ? 34 : 33);
    EXPECT_EQ(objects[2]["w"], 66);
    EXPECT_EQ(objects[1]["x"], 0);
    EXPECT_EQ(objects[2]["x"], aligned ? 34 : 33);
  }
}

// An even split would give 50 each. The first child stops at its maximum of 15 and the 35 it
// cannot take go to the second, 50 + 35 = 85. Since nothing is left over, "end" moves nothing and
// the second child starts at 15.
TEST(RowLayout, GrowWithBoundsUsesTheSharedDistribution) {
  // free 100: the bounded child stops at 15, the other takes the rest; leftover 0.
  json objects = json::parse(R"([
      {"layout": "row", "w": 100, "align_main": "end"},
      {"parent": 0, "grow": 1, "min_width": 10, "max_width": 15},
      {"parent": 0, "grow": 1}
    ])");
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_TRUE(diagnostics.empty());
  EXPECT_EQ(objects[1]["w"], 15);
  EXPECT_EQ(objects[2]["w"], 85);
  EXPECT_EQ(objects[2]["x"], 15);
}

// A bounded child without a width is written out with w 0, since its absent minimum reads 0. Its
// margins and the gap still count, so the next child starts at 3 + 0 + 3 + 5 = 11.
TEST(RowLayout, BoundedChildWithoutWidthGetsZeroWidth) {
  json objects = json::parse(R"([
      {"layout": "row", "w": 100, "gap": 5},
      {"parent": 0, "max_width": 80, "margin": 3},
      {"parent": 0, "w": 10}
    ])");
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_EQ(objects[1]["w"], 0);
  EXPECT_EQ(objects[1]["x"], 3);
  EXPECT_EQ(objects[2]["x"], 11);
  // Without a cross alignment the row adds no cross size to a child that has none.
  EXPECT_FALSE(objects[2].contains("h"));
}

TEST(RowLayout, CrossAlignment) {
  struct Case {
    std::string_view align;
    json child;
    std::int64_t y;
    std::int64_t h;
  };
  // The room is 120 - 2 * 10 = 100, starting at 10. A child of 500 aligned to the end would start
  // at 10 + 100 - 500 = -390, but the expected y is 0. Stretch replaces the authored 7 with 100 -
  // 5 - 5 = 90, or with the maximum of 50, and starts after padding and margin at 15. End with a
  // height of 30 gives 110 - 30 = 80.
  const Case cases[] = {
      {"center", {{"h", 120}}, 10 - 10, 120},  // room 100, excess 20: 10 before the padding
      {"center", {{"h", 121}}, 10 - 10, 121},  // -21 / 2 truncates to -10
      {"end", {{"h", 500}}, 0, 500},
      {"end", {{"h", 30}}, 80, 30},
      {"stretch", {{"h", 7}, {"margin", 5}, {"max_height", 50}}, 15, 50},
      {"stretch", {{"h", 7}, {"margin", 5}}, 15, 90},
      {"start", {{"h", 7}, {"margin_top", 4}}, 14, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.align) + " " + c.child.dump());
    // Each case lists only its cross-axis members; the parent and width that all cases share are
    // added to a copy.
    json child = c.child;
    child["parent"] = 0;
    child["w"] = 10;
    json objects = json::array({{{"layout", "row"}, {"w", 100}, {"h", 120}, {"padding", 10}, {"align_cross", std::string(c.align)}}, child});
    std::vector<Diagnostic> diagnostics;
    apply_scene_layout(objects, diagnostics, nullptr);
    EXPECT_TRUE(diagnostics.empty());
    EXPECT_EQ(objects[1]["h"], c.h);
    EXPECT_EQ(objects[1]["y"], c.y);
  }
}

// The main axis is y here: 4 for the top padding, then 4 + 10 + 2 = 16. The cross axis is x,
// centered in 50 without padding: (50 - 20) / 2 = 15 and (50 - 30) / 2 = 10.
TEST(ColumnLayout, UsesTheVerticalAxis) {
  json objects = json::parse(R"([
      {"layout": "column", "h": 100, "w": 50, "padding_top": 4, "gap": 2, "align_cross": "center"},
      {"parent": 0, "h": 10, "w": 20},
      {"parent": 0, "h": 10, "w": 30}
    ])");
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_EQ(objects[1]["y"], 4);
  EXPECT_EQ(objects[2]["y"], 16);
  EXPECT_EQ(objects[1]["x"], 15);
  EXPECT_EQ(objects[2]["x"], 10);
}

// One child whose x is dynamic makes the whole row keep its authored geometry. The sibling has an
// x of 99 that centering would replace, so a row that was only partly laid out would show up in
// the comparison.
TEST(RowLayout, BoundedDynamicPositionLeavesTheRowUntouched) {
  json objects = json::parse(R"([
      {"layout": "row", "w": 300, "align_main": "center"},
      {"parent": 0, "w": 10, "x": 3, "__kav_dynamic": {"x": {"default": 3}}},
      {"parent": 0, "w": 10, "x": 99}
    ])");
  const json before = objects;
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_EQ(objects, before);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].code, "KAVC-RS-LAYOUT-DYNAMIC");
  EXPECT_EQ(diagnostics[0].message,
            "$.objects[1].x: explicit layout alignment conflicts with bounded dynamic geometry");
  EXPECT_EQ(diagnostics[0].path, "$.objects[1].x");
  EXPECT_EQ(diagnostics[0].object_index, 1u);
  EXPECT_EQ(diagnostics[0].property, "x");
}

// With dynamic_reflow each position is also recorded under __kav_dynamic, with the signed 16-bit
// range as its limits and the computed value as default.
TEST(RowLayout, DynamicReflowRecordsPositions) {
  json objects = json::parse(R"([
      {"type": "container", "name": "list", "layout": "row", "w": 50000, "dynamic_reflow": true},
      {"type": "container", "name": "a", "parent": 0, "w": 40000},
      {"type": "container", "name": "b", "parent": 0, "w": 10}
    ])");
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_EQ(objects[1]["__kav_dynamic"]["x"],
            json({{"default", 0}, {"min", -32768}, {"max", 32767}, {"property", "x"}}));
  // The second child starts at 0 + 40000, past 32767. The literal x is written all the same and
  // the error is reported, but the dynamic record stays an empty object without an x entry. No
  // grid or wrapping container is present, so the error does not undo the scene.
  EXPECT_EQ(objects[2]["x"], 40000);
  EXPECT_EQ(objects[2]["__kav_dynamic"], json::object());
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].code, "KAVC-RS-LAYOUT-FLOW");
  EXPECT_EQ(diagnostics[0].message, "dynamic_reflow x position exceeds the signed 16-bit range");
  EXPECT_EQ(diagnostics[0].path, "$.objects[2].x");
}

// The child's dynamic w already exposes a property called "y", the name the reflow needs for its
// own coordinate. The clash is reported and no dynamic y is added, while the literal y is still
// written.
TEST(RowLayout, DynamicReflowRefusesAConflictingProperty) {
  json objects = json::parse(R"([
      {"type": "container", "name": "list", "layout": "column", "h": 100, "dynamic_reflow": true},
      {"type": "container", "name": "a", "parent": 0, "h": 10, "__kav_dynamic": {"w": {"property": "y"}}}
    ])");
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].message, "dynamic_reflow needs the y property; rename the conflicting property");
  EXPECT_EQ(objects[1]["y"], 0);
  EXPECT_FALSE(objects[1]["__kav_dynamic"].contains("y"));
}

TEST(FlowChildrenExtent, SharesUnitsAndRespectsBounds) {
  // Bounds left out have present = false, and then their max of 0 is not a cap: such a child can
  // take any share.
  auto grow_child = [](std::int64_t grow, AxisBounds bounds = {}) {
    FlowChild child;
    child.grow = grow;
    child.main_bounds = bounds;
    return child;
  };
  {
    std::vector<FlowChild> children{grow_child(1), grow_child(1), grow_child(1)};
    // 10 / 3 gives 3 each, and the one unit left goes to the first child.
    EXPECT_EQ(flow_children_extent(children, 10), 10);
    EXPECT_EQ(children[0].main_size, 4);
    EXPECT_EQ(children[1].main_size, 3);
    EXPECT_EQ(children[2].main_size, 3);
  }
  {
    std::vector<FlowChild> children{grow_child(1, {true, 10, 15}), grow_child(1), grow_child(0)};
    // A child with grow 0 keeps its size, and its 77 is neither taken from the free space nor
    // counted in the returned sum of 100.
    children[2].main_size = 77;
    EXPECT_EQ(flow_children_extent(children, 100), 100);
    EXPECT_EQ(children[0].main_size, 15);
    EXPECT_EQ(children[1].main_size, 85);
    EXPECT_EQ(children[2].main_size, 77);
  }
  {
    // free below the minimums: the children keep their minimums.
    std::vector<FlowChild> children{grow_child(1, {true, 30, 40}), grow_child(2, {true, 30, 40})};
    // The result can exceed the space passed in: two minimums of 30 make 60 although only 50 is
    // free. Callers cannot assume that the sum fits.
    EXPECT_EQ(flow_children_extent(children, 50), 60);
    EXPECT_EQ(children[0].main_size, 30);
  }
  {
    // Every child capped: what cannot be placed is left over.
    std::vector<FlowChild> children{grow_child(1, {true, 0, 5}), grow_child(3, {true, 0, 5})};
    // Only 5 + 5 of the 100 can be placed, so the result can also fall short of the free space.
    EXPECT_EQ(flow_children_extent(children, 100), 10);
  }
  {
    // Huge weights and space need 128-bit products and never overflow.
    const std::int64_t big = INT64_MAX;
    std::vector<FlowChild> children{grow_child(big), grow_child(big)};
    EXPECT_EQ(flow_children_extent(children, big), big);
    // INT64_MAX is odd, so halving it leaves one unit, which goes to the first child as in the
    // small case above.
    EXPECT_EQ(children[0].main_size, big / 2 + 1);
    EXPECT_EQ(children[1].main_size, big / 2);
  }
}

// There is no gap and no alignment. The middle child is the tallest, which shows whether the
// others keep their own heights in a row of 20.
json grid_scene() {
  return json::parse(R"([
      {"type": "container", "layout": "grid", "grid_columns": 3, "w": 100, "h": 100},
      {"type": "container", "parent": 0, "h": 10},
      {"type": "container", "parent": 0, "h": 20},
      {"type": "container", "parent": 0, "h": 10}
    ])");
}

// 100 / 3 leaves a remainder of 1, which goes to the first track: widths 34, 33 and 33, starting
// at 0, 34 and 67. Each child fills the width of its cell but keeps its authored height.
TEST(GridLayout, ThreeColumnsShareTheRemainder) {
  json objects = grid_scene();
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_TRUE(diagnostics.empty()) << ::testing::PrintToString(messages(diagnostics));
  const Geometry expected[] = {{0, 0, 34, 10}, {34, 0, 33, 20}, {67, 0, 33, 10}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(objects[i + 1]["x"], expected[i].x);
    EXPECT_EQ(objects[i + 1]["y"], expected[i].y);
    EXPECT_EQ(objects[i + 1]["w"], expected[i].w);
    EXPECT_EQ(objects[i + 1]["h"], expected[i].h);
  }
}

// The first child covers tracks 34 + 33 = 67 and leaves one column free. The second needs two, so
// it opens a new row at y 10, the height of the first row. The third child then fits beside it in
// the last column, at x 67.
TEST(GridLayout, SpansWrapIntoRows) {
  json objects = grid_scene();
  objects[0]["gap"] = 0;
  objects[1]["grid_column_span"] = 2;
  objects[2]["grid_column_span"] = 2;
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_TRUE(diagnostics.empty()) << ::testing::PrintToString(messages(diagnostics));
  EXPECT_EQ(objects[1]["x"], 0);
  EXPECT_EQ(objects[1]["w"], 67);
  EXPECT_EQ(objects[2]["x"], 0);
  EXPECT_EQ(objects[2]["y"], 10);
  EXPECT_EQ(objects[3]["x"], 67);
  EXPECT_EQ(objects[3]["y"], 10);
  EXPECT_EQ(objects[3]["w"], 33);

  // A span of 2 from column 1 is 66 wide.
  json second = grid_scene();
  // Both tracks under this span are 33 wide; only the first track holds the spare unit, so the
  // width depends on where a span starts.
  second[2]["grid_column_span"] = 2;
  apply_scene_layout(second, diagnostics, nullptr);
  EXPECT_EQ(second[2]["x"], 34);
  EXPECT_EQ(second[2]["w"], 66);
}

// Each cell is 50 wide. The first child is capped at 20 and centered: (50 - 20) / 2 = 15. The row
// is as high as its tallest child, 30, so aligning the height of 10 to the end gives y 20. The
// second child has no width bounds and fills its cell, even though the container centers.
TEST(GridLayout, CellAlignmentWithWidthBounds) {
  json objects = json::parse(R"([
      {"layout": "grid", "grid_columns": 2, "w": 100, "align_main": "center", "align_cross": "end"},
      {"parent": 0, "w": 999, "max_width": 20, "h": 10},
      {"parent": 0, "h": 30}
    ])");
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_TRUE(diagnostics.empty());
  EXPECT_EQ(objects[1]["w"], 20);
  EXPECT_EQ(objects[1]["x"], 15);
  EXPECT_EQ(objects[1]["y"], 20);
  EXPECT_EQ(objects[2]["x"], 50);
  EXPECT_EQ(objects[2]["w"], 50);
}

// Two children and a gap need 45 + 10 + 45 = 100, which fits exactly; a line breaks only when the
// width is exceeded. The third child starts a new line below the tallest child of the first, at 8
// + 10 = 18, so the gap applies between lines too.
TEST(WrapLayout, LinesAndGrow) {
  json objects = json::parse(R"([
      {"layout": "row", "layout_wrap": true, "w": 100, "gap": 10},
      {"parent": 0, "w": 45, "h": 5},
      {"parent": 0, "w": 45, "h": 8},
      {"parent": 0, "w": 45, "h": 5}
    ])");
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_EQ(objects[1]["x"], 0);
  EXPECT_EQ(objects[2]["x"], 55);
  EXPECT_EQ(objects[3]["x"], 0);
  EXPECT_EQ(objects[3]["y"], 18);

  // In a wrapping row the authored width is the base that grow adds to. The line uses 20 of 100,
  // and the 80 left are shared 1 to 3 as 20 and 60, giving 30 and 70. A single-line row shares the
  // full width instead, as GrowSharesWithAndWithoutAlignment shows.
  json grow = json::parse(R"([
      {"layout": "row", "layout_wrap": true, "w": 100},
      {"parent": 0, "w": 10, "grow": 1},
      {"parent": 0, "w": 10, "grow": 3}
    ])");
  apply_scene_layout(grow, diagnostics, nullptr);
  EXPECT_EQ(grow[1]["w"], 30);
  EXPECT_EQ(grow[2]["w"], 70);
  EXPECT_EQ(grow[2]["x"], 30);
  EXPECT_TRUE(diagnostics.empty());
}

// The container is a column, so the size that is missing on its main axis is h. Each child then
// forms a line of its own, and lines advance along x: the first is 4 wide, so the second starts at
// 4 + 1 = 5 with y back at 0. The overlay must come through without a single member added or
// changed.
TEST(WrapLayout, WithoutWidthEveryChildGetsItsOwnLineAndOverlaysStay) {
  json objects = json::parse(R"([
      {"layout": "column", "layout_wrap": true, "gap": 1},
      {"parent": 0, "h": 5, "w": 4},
      {"parent": 0, "h": 5, "w": 6},
      {"parent": 0, "x": 3, "__kav_overlay": true}
    ])");
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_EQ(objects[1]["x"], 0);
  EXPECT_EQ(objects[2]["x"], 5);
  EXPECT_EQ(objects[2]["y"], 0);
  EXPECT_EQ(objects[3], json({{"parent", 0}, {"x", 3}, {"__kav_overlay", true}}));
}

// The three skipped children sit between the two that are laid out. If one of them took room, or
// only a gap, the last child would not start at 40 + 10 = 50. Their own x values differ so that
// any move would show.
TEST(RowColumnLayout, ACompositesPartsOverlaysAndPlaceholdersTakeNoRoom) {
  json objects = json::parse(R"([
      {"layout": "row", "w": 300, "h": 50, "gap": 10},
      {"parent": 0, "w": 40, "h": 20},
      {"parent": 0, "x": 7, "w": 40, "h": 20, "__kav_composite_owner": 1},
      {"parent": 0, "x": 8, "w": 300, "h": 300, "__kav_overlay": true},
      {"parent": 0, "x": 9, "w": 0, "h": 0, "__kav_placeholder": true},
      {"parent": 0, "w": 40, "h": 20}
    ])");
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_TRUE(diagnostics.empty());
  EXPECT_EQ(objects[1]["x"], 0);
  EXPECT_EQ(objects[5]["x"], 50);
  EXPECT_EQ(objects[2]["x"], 7);
  EXPECT_EQ(objects[3]["x"], 8);
  EXPECT_EQ(objects[4]["x"], 9);
}

// All three children share one line, at x 0, 30000 and 35000. The second still starts in range but
// ends at 35000, so only its edge is reported. The third fails on x, on h and on its edges. Every
// problem is listed, not just the first, and the scene, the valid first child included, stays as
// it was.
TEST(FlowLayout, RangeChecksCommitNothing) {
  json objects = json::parse(R"([
      {"layout": "row", "layout_wrap": true, "w": 70000},
      {"parent": 0, "w": 30000},
      {"parent": 0, "w": 5000},
      {"parent": 0, "w": 5000, "h": 70000}
    ])");
  const json before = objects;
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_EQ(objects, before);
  EXPECT_EQ(messages(diagnostics),
            (std::vector<std::string>{
                "KAVC-RS-LAYOUT-FLOW $.objects[2].layout: computed right/bottom edge exceeds the supported geometry range",
                "KAVC-RS-LAYOUT-FLOW $.objects[3].x: computed layout exceeds the supported geometry range",
                "KAVC-RS-LAYOUT-FLOW $.objects[3].h: computed layout exceeds the supported geometry range",
                "KAVC-RS-LAYOUT-FLOW $.objects[3].layout: computed right/bottom edge exceeds the supported geometry range"}));
  EXPECT_EQ(diagnostics[1].path, "$.objects[3].x");
  EXPECT_EQ(diagnostics[1].property, "x");
  EXPECT_EQ(diagnostics[1].object_index, 3u);
}

// Object 1 is the composite and object 2 a generated sibling under the same parent. Object 3 has
// the same owner but parent 7, an index this scene does not have, so it shows that the parent must
// match as well as the owner. The padding of 30 moves the composite away from 0, 0.
json composite_scene(std::int64_t composite_width) {
  return json::array({{{"layout", "row"}, {"layout_wrap", true}, {"w", 300}, {"padding", 30}},
                      {{"parent", 0}, {"w", composite_width}, {"h", 40}, {"__kav_composite_geometry", {0, 0, 120, 40}},
                       {"__kav_composite_id", 1}},
                      {{"parent", 0}, {"x", 5}, {"y", 6}, {"__kav_composite_owner", 1}},
                      {{"parent", 7}, {"x", 5}, {"y", 6}, {"__kav_composite_owner", 1}}});
}

// The composite moves by 30 on both axes and its sibling moves by the same amount: 5 + 30 = 35 and
// 6 + 30 = 36.
TEST(FlowLayout, CompositesMoveTheirGeneratedSiblings) {
  json objects = composite_scene(120);
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_TRUE(diagnostics.empty()) << ::testing::PrintToString(messages(diagnostics));
  EXPECT_EQ(objects[1]["x"], 30);
  EXPECT_EQ(objects[1]["y"], 30);
  EXPECT_EQ(objects[2]["x"], 35);
  EXPECT_EQ(objects[2]["y"], 36);
  EXPECT_EQ(objects[3]["x"], 5);  // another parent: not moved

  // Another size is no refusal: the front end expands the composite again at the box it gets
  // (fit_composites_to_layout); layout only places it and moves its siblings.
  json resized = composite_scene(100);
  apply_scene_layout(resized, diagnostics, nullptr);
  EXPECT_TRUE(diagnostics.empty()) << ::testing::PrintToString(messages(diagnostics));
  EXPECT_EQ(resized[1]["w"], 100);
  EXPECT_EQ(resized[2]["x"], 35);
}

// Moving the sibling by 30 would put it at 32790, past 32767. The error names the composite,
// object 1, because its move is what cannot be carried out, and the sibling keeps its x.
TEST(FlowLayout, CompositeMoveOutOfRangeIsReportedOnTheComposite) {
  json objects = composite_scene(120);
  objects[2]["x"] = 32760;
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_EQ(messages(diagnostics),
            (std::vector<std::string>{
                "KAVC-RS-LAYOUT-FLOW $.objects[1].layout: moving the composite exceeds the supported geometry range"}));
  EXPECT_EQ(objects[2]["x"], 32760);
}

TEST(SizeBounds, Reports) {
  struct Case {
    json object;
    std::vector<std::string> expected;
  };
  // Only integer bounds count, so a fraction or a string is passed over without a report. A
  // dynamic size is recognised either by its __kav_dynamic entry or by an object in place of the
  // number. The conflict is reported on the minimum when there is one, else on the maximum, and it
  // can follow a min/max error on the same axis. Objects with "use" are skipped.
  const Case cases[] = {
      {{{"min_width", 200}, {"max_width", 100}},
       {"KAVC-RS-LAYOUT-BOUNDS $.objects[1].min_width: min_width (200) must be <= max_width (100)"}},
      {{{"min_width", -5}, {"max_width", -10}},
       {"KAVC-RS-LAYOUT-BOUNDS $.objects[1].min_width: min_width (-5) must be <= max_width (-10)"}},
      {{{"min_height", 5}, {"max_height", 5}}, {}},
      {{{"min_width", 10.5}, {"max_width", "1"}, {"w", {{"min", 1}}}}, {}},
      {{{"use", "card"}, {"min_width", 200}, {"max_width", 100}}, {}},
      {{{"max_width", 300}, {"__kav_dynamic", {{"w", json::object()}}}},
       {"KAVC-RS-LAYOUT-DYNAMIC $.objects[1].max_width: bounded layout dimensions cannot be paired with bounded "
        "dynamic w; use a literal w"}},
      {{{"min_width", 3}, {"max_width", 300}, {"__kav_dynamic", {{"w", json::object()}}}},
       {"KAVC-RS-LAYOUT-DYNAMIC $.objects[1].min_width: bounded layout dimensions cannot be paired with bounded "
        "dynamic w; use a literal w"}},
      {{{"min_height", 300}, {"max_height", 100}, {"h", {{"default", 4}}}},
       {"KAVC-RS-LAYOUT-BOUNDS $.objects[1].min_height: min_height (300) must be <= max_height (100)",
        "KAVC-RS-LAYOUT-DYNAMIC $.objects[1].min_height: bounded layout dimensions cannot be paired with bounded "
        "dynamic h; use a literal h"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object.dump());
    std::vector<Diagnostic> diagnostics;
    // The leading 7 is not an object. It must be passed over and still count as an index, so the
    // reports name object 1.
    const json objects = json::array({7, c.object});
    EXPECT_EQ(check_layout_size_bounds(objects, diagnostics), c.expected.empty());
    EXPECT_EQ(messages(diagnostics), c.expected);
    if (!diagnostics.empty()) {
      EXPECT_EQ(diagnostics[0].object_index, 1u);
      // These messages begin with the path followed by a colon, so the path and the property can
      // be derived from the text instead of being listed for each case.
      EXPECT_EQ(diagnostics[0].path, diagnostics[0].message.substr(0, diagnostics[0].message.find(':')));
      EXPECT_EQ(diagnostics[0].property, diagnostics[0].path->substr(std::string("$.objects[1].").size()));
    }
  }
  std::vector<Diagnostic> none;
  EXPECT_TRUE(check_layout_size_bounds(json::array(), none));
  // The return value reads the other way round here: false means no conflict. Only w is dynamic,
  // so asking about x finds nothing and adds no diagnostic.
  EXPECT_FALSE(check_layout_dynamic_alignment({{"x", 4}, {"__kav_dynamic", {{"w", 1}}}}, 0, "x", none));
  EXPECT_TRUE(none.empty());
}

// No object is a container, so any change comes from clamping alone. A missing w counts as 0 and
// is raised to 40, but a minimum of 0 adds no member. The fractional 12.5 is not read as an
// integer and ends up as the minimum of 10, although it is larger. The object with "use" keeps 500
// despite its maximum.
TEST(LayoutDriver, SizeBoundsPrePass) {
  json objects = json::parse(R"([
      {"w": 500, "max_width": 300},
      {"min_width": 40},
      {"min_width": 0},
      {"w": 12.5, "min_width": 10},
      {"min_height": 50, "max_height": 20, "h": 1},
      {"use": "c", "__kav_dynamic": {"w": 1}, "w": 500, "max_width": 100}
    ])");
  // The bounds in the text, 50 and 20, contradict each other and would stop the layout with an
  // error; they are replaced before the run so that h 1 is raised to 20.
  objects[4]["min_height"] = 20;
  objects[4]["max_height"] = 50;
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_TRUE(diagnostics.empty());
  EXPECT_EQ(objects[0]["w"], 300);
  EXPECT_EQ(objects[1]["w"], 40);
  EXPECT_FALSE(objects[2].contains("w"));
  EXPECT_EQ(objects[3]["w"], 10);
  EXPECT_EQ(objects[4]["h"], 20);
  EXPECT_EQ(objects[5]["w"], 500);
}

// Taken in index order, the row would place its child within a width of 10. Laid out after its
// parent it is 80 wide, and the child ends up at 80 - 20 = 60.
TEST(LayoutDriver, ParentsAreLaidOutFirst) {
  // The nested row (index 1) comes before its parent column (index 2) in the array; the column
  // stretches it to 80 before its own children are spaced out.
  json objects = json::parse(R"([
      {"name": "root"},
      {"layout": "row", "parent": 2, "w": 10, "h": 10, "align_main": "end"},
      {"layout": "column", "w": 80, "h": 80, "align_cross": "stretch"},
      {"parent": 1, "w": 20}
    ])");
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_TRUE(diagnostics.empty());
  EXPECT_EQ(objects[1]["w"], 80);
  EXPECT_EQ(objects[3]["x"], 60);
}

// The first row is refused because its child's x is dynamic, while the column beside it is valid.
// Only the presence of a grid decides whether the column's result survives that error.
TEST(LayoutDriver, AllOrNothingOnlyWithGridOrWrap) {
  auto scene = [](bool with_grid) {
    json objects = json::parse(R"([
        {"layout": "row", "w": 100, "align_main": "center"},
        {"parent": 0, "w": 10, "__kav_dynamic": {"x": 1}},
        {"layout": "column", "h": 100, "align_main": "end"},
        {"parent": 2, "h": 10}
      ])");
    if (with_grid) {
      // The grid becomes object 4, which the child added next relies on for its parent index.
      objects.push_back({{"layout", "grid"}, {"grid_columns", 2}, {"w", 10}});
      objects.push_back({{"parent", 4}});
    }
    return objects;
  };
  json with_grid = scene(true);
  const json before = with_grid;
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(with_grid, diagnostics, nullptr);
  EXPECT_EQ(with_grid, before);
  EXPECT_EQ(diagnostics.size(), 1u);

  json without = scene(false);
  // Without clearing, the error of the first run would be counted again below.
  diagnostics.clear();
  apply_scene_layout(without, diagnostics, nullptr);
  EXPECT_EQ(diagnostics.size(), 1u);
  // The column is laid out in spite of the row's error: 100 - 10 = 90. The row itself is left
  // alone, so its child gets no x.
  EXPECT_EQ(without[3]["y"], 90);
  EXPECT_FALSE(without[1].contains("x"));
}

TEST(LayoutFieldChecks, Reports) {
  struct Case {
    std::string_view what;
    json objects;
    std::vector<std::string> expected;
  };
  // Reports come in a fixed member order, not in the alphabetical order of the JSON keys: layout
  // comes before gap. A member the type does not support is reported once, and its range is not
  // checked as well. Without a type, only the value checks apply. A padding of 4.0 is refused
  // because the number must be stored as an integer. The reflow scenes with a wrong alignment or a
  // grid have no name either, yet only the structural error is expected. A name starting with "__"
  // counts as no name.
  const Case cases[] = {
      {"unsupported member", json::array({{{"type", "tabview"}, {"grow", 1}, {"gap", 99999}}}),
       {"KAVC-RS-UNSUPPORTED-FIELD tabview does not support layout field gap",
        "KAVC-RS-UNSUPPORTED-FIELD tabview does not support layout field grow"}},
      {"unknown type", json::array({{{"type", "nope"}, {"margin", 1}}}),
       {"KAVC-RS-UNSUPPORTED-FIELD nope does not support layout field margin"}},
      {"rect alias", json::array({{{"type", "round_rect"}, {"gap", 5000}}}),
       {"KAVC-RS-LAYOUT-FLOW $.objects[0].gap: invalid compile-time layout value; check its declared type and range"}},
      {"no type", json::array({{{"gap", 5000}, {"padding", 4.0}, {"layout", "stack"}}}),
       {"KAVC-RS-LAYOUT-FLOW $.objects[0].layout: invalid compile-time layout value; check its declared type and range",
        "KAVC-RS-LAYOUT-FLOW $.objects[0].gap: invalid compile-time layout value; check its declared type and range",
        "KAVC-RS-LAYOUT-FLOW $.objects[0].padding: invalid compile-time layout value; check its declared type and range"}},
      {"padding integer", json::array({{{"padding", 4}}}), {}},
      {"grid without columns", json::array({{{"layout", "grid"}, {"align_main", "space_between"}}}),
       {"KAVC-RS-LAYOUT-FLOW $.objects[0].grid_columns: grid layout requires an integer column count in 1..65535",
        "KAVC-RS-LAYOUT-FLOW $.objects[0].align_main: grid cells use start, center or end alignment"}},
      {"grid with zero columns", json::array({{{"layout", "grid"}, {"grid_columns", 0}}}),
       {"KAVC-RS-LAYOUT-FLOW $.objects[0].grid_columns: invalid compile-time layout value; check its declared type and range"}},
      {"columns without grid", json::array({{{"layout", "column"}, {"grid_columns", 2}}}),
       {"KAVC-RS-LAYOUT-FLOW $.objects[0].grid_columns: requires layout grid"}},
      {"wrapping grid", json::array({{{"layout", "grid"}, {"grid_columns", 2}, {"layout_wrap", true}}}),
       {"KAVC-RS-LAYOUT-FLOW $.objects[0].layout_wrap: requires layout row or column"}},
      {"composite grid", json::array({{{"layout", "row"}, {"layout_wrap", true}, {"__kav_composite_geometry", json::array()}}}),
       {"KAVC-RS-LAYOUT-FLOW $.objects[0].layout: an expanded composite owns its generated children; apply layout to "
        "an enclosing container"}},
      {"reflow alignment", json::array({{{"layout", "row"}, {"dynamic_reflow", true}, {"align_main", "center"}}}),
       {"KAVC-RS-LAYOUT-FLOW $.objects[0].dynamic_reflow: dynamic_reflow packs from the start; use align_main: start"}},
      {"reflow grid", json::array({{{"layout", "grid"}, {"grid_columns", 1}, {"dynamic_reflow", true}}}),
       {"KAVC-RS-LAYOUT-FLOW $.objects[0].dynamic_reflow: dynamic_reflow requires a single unwrapped row or column"}},
      {"reflow name", json::array({{{"layout", "row"}, {"dynamic_reflow", true}, {"name", "__x"}}}),
       {"KAVC-RS-LAYOUT-FLOW $.objects[0].dynamic_reflow: name the layout so its reflow helper can be generated"}},
      {"reflow child",
       json::parse(R"([
           {"layout": "column", "dynamic_reflow": true, "name": "list"},
           {"type": "container", "parent": 0, "name": "__a", "grow": 1, "__kav_dynamic": {"y": 1}}
         ])"),
       {"KAVC-RS-LAYOUT-FLOW $.objects[1].name: name each direct child of a dynamic_reflow layout",
        "KAVC-RS-LAYOUT-FLOW $.objects[1].grow: dynamic_reflow requires fixed or bounded child sizes; remove grow",
        "KAVC-RS-LAYOUT-FLOW $.objects[1].y: dynamic_reflow owns this coordinate; use a literal or omit it"}},
      {"span beyond columns",
       json::parse(R"([
           {"layout": "grid", "grid_columns": 2},
           {"parent": 0, "grid_column_span": 3, "grow": 0},
           {"layout": "row"},
           {"parent": 2, "grid_column_span": 1}
         ])"),
       {"KAVC-RS-LAYOUT-FLOW $.objects[1].grid_column_span: requires a grid parent and a span within its column count",
        "KAVC-RS-LAYOUT-FLOW $.objects[3].grid_column_span: requires a grid parent and a span within its column count"}},
      {"grid child grow", json::parse(R"([{"layout": "grid", "grid_columns": 2}, {"parent": 0, "grow": 1}])"),
       {"KAVC-RS-LAYOUT-FLOW $.objects[1].grow: grid width comes from its column tracks; use a column span or width bounds"}},
      {"dynamic grid child",
       json::parse(R"([
           {"layout": "row", "layout_wrap": true},
           {"parent": 0, "w": {"min": 1}, "__kav_dynamic": {"x": 1}}
         ])"),
       {"KAVC-RS-LAYOUT-DYNAMIC $.objects[1].x: explicit layout alignment conflicts with bounded dynamic geometry",
        "KAVC-RS-LAYOUT-DYNAMIC $.objects[1].w: explicit layout alignment conflicts with bounded dynamic geometry"}},
      {"uses and overlays",
       json::parse(R"([{"use": "c", "gap": -1}, {"__kav_overlay": true, "grid_columns": 2}])"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    std::vector<Diagnostic> diagnostics;
    EXPECT_EQ(check_compile_time_layout(c.objects, diagnostics), c.expected.empty());
    EXPECT_EQ(messages(diagnostics), c.expected);
  }
}

// The text of this report carries no path, unlike the layout ones, so the record's own members are
// the only link to the object. The leading 1 again shows that entries that are not objects still
// count in the index.
TEST(LayoutFieldChecks, UnsupportedFieldRecord) {
  std::vector<Diagnostic> diagnostics;
  check_compile_time_layout(json::array({1, {{"type", "tabview"}, {"grow", 1}}}), diagnostics);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].path, "$.objects[1].grow");
  EXPECT_EQ(diagnostics[0].object_index, 1u);
  EXPECT_EQ(diagnostics[0].property, "grow");
  EXPECT_EQ(diagnostics[0].severity, Severity::Error);
}

// The width of 500 would be clamped to 300 if the pre-pass ran. It stays, although the error
// belongs to another object and the scene has no grid or wrapping container to make it all or
// nothing.
TEST(LayoutDriver, ChecksStopLayoutBeforeThePrePass) {
  json objects = json::parse(R"([{"w": 500, "max_width": 300}, {"layout": "row", "gap": -3}])");
  const json before = objects;
  std::vector<Diagnostic> diagnostics;
  apply_scene_layout(objects, diagnostics, nullptr);
  EXPECT_EQ(objects, before);
  EXPECT_EQ(diagnostics.size(), 1u);
}

}  // namespace
}  // namespace kav
