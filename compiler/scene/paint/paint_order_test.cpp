/*
 * Checks how a draw list is reordered to follow a given object order. A small list is built whose
 * fill colours record the original command positions, then handed to assign_paint_order together
 * with its owners and ranges, which are rewritten in place. Reading the colours back shows the new
 * order, while the returned map gives the new position for an old one. Further cases cover
 * deferred commands, a fixed front part, broken parent links and the positions a scene context
 * holds.
 */
#include "compiler/scene/paint/paint_order.h"

#include <gtest/gtest.h>

#include <numeric>

#include <nlohmann/json.hpp>

#include "compiler/scene/context/context_test_util.h"
#include "compiler/support/json.h"

namespace kav {
namespace {

using nlohmann::json;

// A parse failure is recorded without stopping the test, which then goes on with an empty object
// list.
std::vector<json> objects_of(std::string_view text) {
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed.has_value());
  return parsed ? parsed->get<std::vector<json>>() : std::vector<json>{};
}

/// One fill per command, its colour the command's original position, so the result reads
/// as the old positions in their new order.
struct List {
  std::vector<DrawItem> items;
  std::vector<std::uint64_t> owners;
  std::vector<ObjectCommandRange> ranges;

  explicit List(std::vector<std::uint64_t> command_owners, std::size_t objects) : owners(std::move(command_owners)) {
    ranges.resize(objects);
    for (std::size_t c = 0; c < owners.size(); ++c) {
      items.push_back(DrawItem{DrawBox{0, 0, 1, 1}, FillRect{static_cast<std::uint32_t>(c), 0, false, 255, 0, 0, std::nullopt}});
      ObjectCommandRange& range = ranges[owners[c]];
      // The first command of an object opens its range with the flag, its position and a zero
      // count. The count then grows with later commands even when they are not adjacent: owners
      // {0, 1, 2, 0} give object 0 first 0 and count 2.
      if (range.flag == 0) range = ObjectCommandRange{1, static_cast<std::uint32_t>(c), 0};
      ++range.count;
    }
  }
  std::vector<std::uint32_t> order() const {
    std::vector<std::uint32_t> out;
    for (const DrawItem& item : items) out.push_back(std::get<FillRect>(item.params).color);
    return out;
  }
};

// Uses a throwaway context, so a test that inspects context state has to call assign_paint_order
// itself. An empty map means nothing moved; an error also yields one, but fails the test first.
PaintOrderMap paint(const std::vector<json>& objects, std::vector<std::uint64_t> order, List& list,
                    std::set<std::uint64_t> after = {}, std::uint64_t start = 0) {
  SceneContext context = testing_context::make_context();
  auto result = assign_paint_order(objects, order, start, after, list.items, list.owners, list.ranges, context);
  EXPECT_TRUE(result.has_value());
  return result ? *result : PaintOrderMap{};
}

TEST(PaintOrder, ThePlainOrderChangesNothingEvenWithDeferredCommands) {
  const auto objects = objects_of(R"([{},{"parent":0},{}])");
  List list({0, 1, 2, 0}, 3);
  // Command 0 is deferred and object 0 has a child, yet an order that matches the object indexes
  // leaves the list alone and yields no map. An empty order does the same.
  EXPECT_FALSE(paint(objects, {0, 1, 2}, list, {0}).has_value());
  EXPECT_FALSE(paint(objects, {}, list, {0}).has_value());
  EXPECT_EQ(list.order(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

TEST(PaintOrder, FollowsTheObjectOrderAndRenumbersRanges) {
  const auto objects = objects_of(R"([{},{},{}])");
  List list({0, 0, 1, 2}, 3);
  const PaintOrderMap map = paint(objects, {2, 0, 1}, list);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(list.order(), (std::vector<std::uint32_t>{3, 0, 1, 2}));
  // Indexed by old position: old command 0 is now at 1, and old command 3 is now at 0.
  EXPECT_EQ(*map, (std::vector<std::uint64_t>{1, 2, 3, 0}));
  EXPECT_EQ(list.owners, (std::vector<std::uint64_t>{2, 0, 0, 1}));
  EXPECT_EQ(list.ranges[0], (ObjectCommandRange{1, 1, 2}));
  EXPECT_EQ(list.ranges[2], (ObjectCommandRange{1, 0, 1}));
}

TEST(PaintOrder, DeferredCommandsPaintAfterTheWholeSubtree) {
  // Container 0 with child 1 and grandchild 3, placed last in the order; object 2 sits
  // between. The container's deferred border (command 1) moves behind the grandchild, and
  // behind its plain commands at the same place.
  const auto objects = objects_of(R"([{},{"parent":0},{},{"parent":1}])");
  List list({0, 0, 1, 2, 3}, 4);
  // Object 0's subtree ends at place 3, where grandchild 3 stands, so command 1 sorts there, after
  // command 4.
  ASSERT_TRUE(paint(objects, {0, 2, 1, 3}, list, {1}).has_value());
  EXPECT_EQ(list.order(), (std::vector<std::uint32_t>{0, 3, 2, 4, 1}));
  // Without descendants a deferred command stays behind its object's plain commands and
  // before the next object in the order.
  const auto flat = objects_of(R"([{},{},{}])");
  List leaf({0, 0, 1, 2}, 3);
  ASSERT_TRUE(paint(flat, {1, 0, 2}, leaf, {1}).has_value());
  EXPECT_EQ(leaf.order(), (std::vector<std::uint32_t>{2, 0, 1, 3}));
}

TEST(PaintOrder, UnlistedObjectsShareTheFirstPosition) {
  const auto objects = objects_of(R"([{},{},{}])");
  List list({2, 1, 0}, 3);
  ASSERT_TRUE(paint(objects, {1, 2}, list).has_value());
  // Object 0 is not listed: position 0, with object 1; stable among equals.
  EXPECT_EQ(list.order(), (std::vector<std::uint32_t>{1, 2, 0}));
}

TEST(PaintOrder, StartKeepsTheFrontOfTheList) {
  const auto objects = objects_of(R"([{},{}])");
  List list({1, 0, 0, 1}, 2);
  // With start 2, commands 0 and 1 stay put although their owners are out of order; only 2 and 3
  // swap.
  const PaintOrderMap map = paint(objects, {1, 0}, list, {}, 2);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(list.order(), (std::vector<std::uint32_t>{0, 1, 3, 2}));
  EXPECT_EQ(*map, (std::vector<std::uint64_t>{0, 1, 3, 2}));
  List whole({1, 0, 0, 1}, 2);
  ASSERT_TRUE(paint(objects, {1, 0}, whole).has_value());
  EXPECT_EQ(whole.order(), (std::vector<std::uint32_t>{0, 3, 1, 2}));
}

TEST(PaintOrder, SubtreeEndsSurviveBadParentsCyclesAndDeepChains) {
  // Parents -1, "x" and 9 name no object of the list, so objects 0 to 2 end at their own
  // positions.
  const auto objects = objects_of(R"([{"parent":-1},{"parent":"x"},{"parent":9},{"parent":4},{"parent":3},{"parent":3}])");
  const std::vector<std::uint64_t> positions{0, 1, 2, 3, 4, 5};
  // 3 and 4 form a cycle that 5 hangs under: both see everything that reaches them.
  EXPECT_EQ(subtree_order_ends(objects, positions), (std::vector<std::uint64_t>{0, 1, 2, 5, 5, 5}));

  // Deep enough that one stack frame per level could exhaust the stack.
  constexpr std::size_t kDepth = 100000;
  std::vector<json> chain(kDepth);
  std::vector<std::uint64_t> order(kDepth);
  for (std::size_t i = 0; i < kDepth; ++i) {
    chain[i] = json::object();
    if (i > 0) chain[i]["parent"] = i - 1;
    order[i] = i;
  }
  const std::vector<std::uint64_t> ends = subtree_order_ends(chain, order);
  EXPECT_EQ(ends.front(), kDepth - 1);
  EXPECT_EQ(ends.back(), kDepth - 1);
}

TEST(PaintOrder, ContextCommandPositionsFollow) {
  const auto objects = objects_of(R"([{},{}])");
  List list({0, 1}, 2);
  SceneContext context = testing_context::make_context();
  const auto slot = testing_context::ok(context_bind_color(context, "c", 5, 0));
  // The swap must carry both kinds of stored position: the bind's target becomes 1, the set's
  // entry 1 becomes 0, and the slot number stays as it was.
  context.command_set.insert(1);
  auto map = assign_paint_order(objects, std::vector<std::uint64_t>{1, 0}, 0, {}, list.items, list.owners, list.ranges,
                                context);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(context.binds.back().targets, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(context.binds.back().slot, slot);
  EXPECT_EQ(context.command_set, (std::set<std::uint64_t>{0}));
}

}  // namespace
}  // namespace kav
