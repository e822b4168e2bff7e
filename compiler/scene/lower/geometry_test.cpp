/*
 * These tests pin the geometry helpers that scene lowering relies on: absolute origins through
 * parent chains, 16-bit box limits, draw item bounds, parent walks and first-frame visibility.
 * Origin lookups share a cache with one slot per object and append to a caller-owned diagnostics
 * list, so call order matters within a test: later calls see what earlier ones stored or reported.
 * Findings are mostly compared as flattened strings, which checks code, message, path, property,
 * object and file together.
 */
#include "compiler/scene/lower/geometry.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/scene/context/context_test_util.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using nlohmann::json;

using testing::objects_of;

// Absent optional fields print as "-", so a missing file or property shows up in the expected
// text. Severity is left out and has to be checked separately.
std::string describe(const Diagnostic& d) {
  return d.code + " " + d.message + " @" + d.path.value_or("-") + " " + d.property.value_or("-") + " #" +
         (d.object_index ? std::to_string(*d.object_index) : "-") + " " + d.file.value_or("-");
}

// Comparing the whole list at once also pins the number of findings and their order.
std::vector<std::string> describe_all(const std::vector<Diagnostic>& list) {
  std::vector<std::string> out;
  for (const Diagnostic& d : list) out.push_back(describe(d));
  return out;
}

TEST(ObjectOrigin, ResolvesThroughParentsAndCachesEachChain) {
  // Object 1 hangs off object 0. The last three carry a negative, a textual and a floating-point
  // parent, none of which is accepted as an index.
  const auto objects = objects_of(R"([{"x":10,"y":20},{"parent":0,"x":5,"y":5},{"x":1.5,"y":-4},
      {"parent":-1,"x":1},{"parent":"root","x":2},{"parent":2.0,"x":3}])");
  ObjectOrigins origins(objects.size());
  std::vector<Diagnostic> diagnostics;
  // 10 + 5 and 20 + 5: offsets add up along the chain.
  EXPECT_EQ(object_absolute_origin(objects, 1, origins, diagnostics, std::nullopt), (ObjectOrigin{15, 25}));
  EXPECT_EQ(origins[0], (ObjectOrigin{10, 20}));  // the parent is stored on the way
  // The fractional x of 1.5 is not an integer coordinate and reads as 0, while y keeps its -4.
  EXPECT_EQ(object_absolute_origin(objects, 2, origins, diagnostics, std::nullopt), (ObjectOrigin{0, -4}));
  // With the parent ignored, objects 3, 4 and 5 keep their own x of 1, 2 and 3, which is i - 2.
  // Had 2.0 counted as index 2, object 5 would have inherited y = -4.
  for (std::uint64_t i : {3, 4, 5}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(object_absolute_origin(objects, i, origins, diagnostics, std::nullopt),
              (ObjectOrigin{static_cast<std::int64_t>(i) - 2, 0}));
  }
  EXPECT_TRUE(diagnostics.empty());
}

TEST(ObjectOrigin, BadParentsGiveOneFindingEachAndNoOrigin) {
  // Objects 0 and 1 point at each other, 2 at itself, 3 past the end of the five objects, and 4 is
  // a healthy child of a cyclic parent.
  const auto objects = objects_of(R"([{"parent":1},{"parent":0},{"parent":2},{"parent":9},{"parent":0,"x":1}])");
  ObjectOrigins origins(objects.size());
  std::vector<Diagnostic> diagnostics;
  const std::optional<std::filesystem::path> file("ui/main.json");
  for (std::uint64_t i : {0, 1, 2, 3, 4})
    EXPECT_FALSE(object_absolute_origin(objects, i, origins, diagnostics, file).has_value()) << i;
  EXPECT_EQ(describe_all(diagnostics),
            (std::vector<std::string>{
                "KAVC-RS-PARENT-CYCLE $.objects[0] participates in a parent cycle @$.objects[0].parent parent #0 "
                "ui/main.json",
                "KAVC-RS-PARENT-CYCLE $.objects[1] participates in a parent cycle @$.objects[1].parent parent #1 "
                "ui/main.json",
                "KAVC-RS-PARENT-CYCLE $.objects[2].parent cannot point to itself @$.objects[2].parent parent #2 "
                "ui/main.json",
                "KAVC-RS-PARENT-RANGE $.objects[3].parent points outside $.objects @$.objects[3].parent parent #3 "
                "ui/main.json",
                // Object 4 runs into the cycle of object 0, which is reported there.
                "KAVC-RS-PARENT-CYCLE $.objects[0] participates in a parent cycle @$.objects[0].parent parent #0 "
                "ui/main.json",
            }));
  // Failures are not cached. That is why resolving object 4 meets the cycle again and repeats the
  // finding of object 0.
  for (const auto& origin : origins) EXPECT_FALSE(origin.has_value());
}

TEST(ObjectOrigin, AHundredThousandDeepChainResolvesWithoutRecursion) {
  // Each object is the parent of the one before it, so resolving object 0 walks the whole
  // chain at once; offsets near the 64-bit limit saturate instead of wrapping.
  constexpr std::uint64_t kDepth = 100000;
  std::vector<json> objects(kDepth);
  for (std::uint64_t i = 0; i < kDepth; ++i) {
    // The sum of y passes the 64-bit limit after 8192 objects, since 8192 * 2^50 = 2^63, while x
    // simply counts the objects on the chain.
    objects[i] = json::object({{"x", 1}, {"y", std::int64_t{1} << 50}});
    // The last object gets no parent and so ends the chain.
    if (i + 1 < kDepth) objects[i]["parent"] = i + 1;
  }
  ObjectOrigins origins(kDepth);
  std::vector<Diagnostic> diagnostics;
  std::vector<std::uint64_t> walk;
  // This entry point takes the walk buffer from the caller, so one allocation can serve many
  // lookups; it has to come back empty.
  const auto origin = validate_object_parent(objects, 0, origins, diagnostics, std::nullopt, walk);
  ASSERT_TRUE(origin.has_value());
  EXPECT_EQ(origin->x, static_cast<std::int64_t>(kDepth));
  EXPECT_EQ(origin->y, INT64_MAX);
  EXPECT_TRUE(walk.empty());
  EXPECT_TRUE(diagnostics.empty());
  EXPECT_EQ(origins[kDepth - 1], (ObjectOrigin{1, std::int64_t{1} << 50}));
  // A cycle through the whole chain is found just as cheaply.
  objects[kDepth - 1]["parent"] = 0;
  // The old cache still holds origins computed before the chain was closed into a cycle, so this
  // lookup needs an empty one.
  ObjectOrigins fresh(kDepth);
  EXPECT_FALSE(validate_object_parent(objects, 5, fresh, diagnostics, std::nullopt, walk).has_value());
  ASSERT_EQ(diagnostics.size(), 1u);
  // The walk started at object 5, and the finding names that object although the closing link sits
  // on the last one.
  EXPECT_EQ(diagnostics[0].message, "$.objects[5] participates in a parent cycle");
  EXPECT_TRUE(walk.empty());
}

TEST(BoxInI16, AcceptsOnlyBoxesInsideTheSigned16BitRange) {
  // Arguments are position and size, the result is two corners: 32000 + 767 = 32767, the largest
  // value that fits.
  EXPECT_EQ(box_in_i16(32000, 0, 767, 10), (DrawBox{32000, 0, 32767, 10}));
  EXPECT_FALSE(box_in_i16(32000, 0, 768, 10).has_value());
  EXPECT_FALSE(box_in_i16(32760, 0, 10, 10).has_value());
  EXPECT_FALSE(box_in_i16(-32769, 0, 10, 10).has_value());
  EXPECT_FALSE(box_in_i16(INT64_MAX, 0, 1, 1).has_value());  // the sum overflows
  // The full range is accepted: -32768 + 65535 = 32767 on both axes.
  EXPECT_EQ(box_in_i16(-32768, -32768, 65535, 65535), (DrawBox{-32768, -32768, 32767, 32767}));
}

TEST(PositiveSize, WarnsOnceForEmptyBoxes) {
  std::vector<Diagnostic> diagnostics;
  EXPECT_FALSE(check_positive_size("rect", 0, 10, 3, diagnostics, std::nullopt));
  // One by one is the smallest accepted size and adds no finding.
  EXPECT_TRUE(check_positive_size("rect", 1, 1, 3, diagnostics, std::nullopt));
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(describe(diagnostics[0]),
            "KAVC-RS-INVALID-SIZE rect has non-positive width or height; it will not be rendered @$.objects[3].w w #3 -");
  EXPECT_EQ(diagnostics[0].severity, Severity::Warning);
  check_rect_coordinate_range(7, diagnostics, std::nullopt);
  EXPECT_EQ(describe(diagnostics[1]),
            "KAVC-RS-OBJECT-BOUNDS $.objects[7] rectangle exceeds KSB i16 coordinate range @$.objects[7] x #7 -");
  // A missing height (read as 0) is the height's finding.
  EXPECT_FALSE(check_positive_size("label", 40, 0, 2, diagnostics, std::nullopt));
  EXPECT_EQ(describe(diagnostics[2]),
            "KAVC-RS-INVALID-SIZE label has non-positive width or height; it will not be rendered @$.objects[2].h h #2 -");
}

TEST(DrawItemsBounds, TransparentFillsCountOnlyWhenNothingPaints) {
  const DrawItem clear{DrawBox{0, 0, 100, 100}, FillRect{0, 0, false, 0, 0, 0, std::nullopt}};
  const DrawItem line{DrawBox{10, 10, 20, 20}, DrawLine{}};
  const DrawItem clear_line{DrawBox{50, 60, 70, 80}, DrawLine{0, 1, 0, 0, std::nullopt}};
  EXPECT_EQ(draw_items_bounds(std::vector{clear, line}), (DrawBox{10, 10, 20, 20}));
  EXPECT_EQ(draw_items_bounds(std::vector{clear}), (DrawBox{0, 0, 100, 100}));
  // The exception covers fills only: a line that would draw nothing visible still widens the
  // bounds.
  EXPECT_EQ(draw_items_bounds(std::vector{line, clear_line}), (DrawBox{10, 10, 70, 80}));
  EXPECT_FALSE(draw_items_bounds({}).has_value());
  // The union variant makes no such distinction and includes the transparent fill even beside a
  // painted line.
  EXPECT_EQ(draw_items_union_bounds(std::vector{clear, line}), (DrawBox{0, 0, 100, 100}));
  EXPECT_FALSE(draw_items_union_bounds({}).has_value());
}

TEST(ObjectTree, SubtreeAndChildrenAreBoundedWalks) {
  // Objects 0 to 2 form a chain, 3 and 4 a cycle, and entry 5 is not an object at all.
  const auto objects = objects_of(R"([{},{"parent":0},{"parent":1},{"parent":4},{"parent":3},7])");
  // An object belongs to its own subtree.
  EXPECT_TRUE(object_in_subtree(objects, 2, 2));
  EXPECT_TRUE(object_in_subtree(objects, 2, 0));
  EXPECT_FALSE(object_in_subtree(objects, 0, 2));
  EXPECT_FALSE(object_in_subtree(objects, 3, 0));  // a cycle without the ancestor ends
  EXPECT_TRUE(object_has_children(objects, 1));
  EXPECT_FALSE(object_has_children(objects, 2));
  EXPECT_EQ(object_parent(objects, 2), std::optional<std::uint64_t>(1));
  EXPECT_FALSE(object_parent(objects, 5).has_value());
  // An index beyond the six entries gives no parent instead of reading out of bounds.
  EXPECT_FALSE(object_parent(objects, 9).has_value());
}

TEST(InitiallyOnScreen, FollowsGroupsOffsetsViewportsAndTheScreen) {
  SceneContext context = testing_context::make_context();
  const auto hidden_slot = testing_context::ok(context_push_state_slot(context, StateSlot{0, kNone16, kNone16, 0, 3, 0}, 1));
  const auto value_slot = testing_context::ok(context_push_state_slot(context, StateSlot{2}, 0));
  const auto offset_slot = testing_context::ok(context_push_state_slot(context, StateSlot{-50}, 2));
  // Command 1 depends on a slot that starts at 0, command 2 on one that starts at 2 while the
  // effect wants 3.
  context.effects.push_back(RenderEffect{std::nullopt, 0, 1, 0, hidden_slot, 1, {}, 0});
  context.effects.push_back(RenderEffect{3u, 0, 2, 1, value_slot, 1, {}, 1});
  context.transform_groups.push_back(
      TransformGroup{Rect16{0, 0, 40, 40}, Rect16{}, 0, 0, kNone16, offset_slot, kNone16, 0});
  // One entry per command; only command 3 belongs to the transform group.
  const std::vector<std::uint16_t> groups{kNone16, kNone16, kNone16, 0, kNone16, kNone16};
  const DrawItem visible{DrawBox{10, 10, 20, 20}, FillRect{}};
  // The same item is tried as commands 0, 1 and 2, so only the effects can change the answer.
  EXPECT_TRUE(draw_item_initially_on_screen(visible, 0, context, groups, 100, 100, 1));
  EXPECT_FALSE(draw_item_initially_on_screen(visible, 1, context, groups, 100, 100, 1));  // hidden group
  EXPECT_FALSE(draw_item_initially_on_screen(visible, 2, context, groups, 100, 100, 1));  // value 2 != 3
  // Moved 50 to the left: (50, 0, 60, 10) lies outside its group's viewport.
  EXPECT_FALSE(draw_item_initially_on_screen(DrawItem{DrawBox{100, 0, 110, 10}, FillRect{}}, 3, context, groups, 100, 100, 1));
  // Moved by -50 the box spans 10 to 40, inside the 40 wide viewport.
  EXPECT_TRUE(draw_item_initially_on_screen(DrawItem{DrawBox{60, 0, 90, 10}, FillRect{}}, 3, context, groups, 100, 100, 1));
  EXPECT_FALSE(draw_item_initially_on_screen(DrawItem{DrawBox{-20, -20, -1, -1}, FillRect{}}, 4, context, groups, 100, 100, 1));
  // This box does overlap the screen, so the refusal comes from the blit's own parameters.
  EXPECT_FALSE(draw_item_initially_on_screen(DrawItem{DrawBox{0, 0, 5, 5}, BlitAlpha{0, 0, 0, std::nullopt}}, 5, context,
                                             groups, 100, 100, 1));
}

}  // namespace
}  // namespace kav
