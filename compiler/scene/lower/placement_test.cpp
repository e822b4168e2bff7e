/*
 * Checks props_object_bounds on a three-level parent chain plus one element that is not an object,
 * covering the box, shared visibility slots, size binds, list entries and the cases without a
 * placement.
 */
#include "compiler/scene/lower/placement.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/scene/context/context_test_util.h"
#include "compiler/support/json.h"

namespace kav {
namespace {

using nlohmann::json;

TEST(Placement, BoxBindingsVisibilityAndListEntry) {
  const auto objects = parse_json(R"([{"w":100},{"parent":0,"w":100,"h":"x"},
      {"parent":1,"w":10,"h":20,"__kav_dynamic":{"w":{"min":5,"max":50,"default":10},
                                                  "h":{"min":1,"max":9,"default":2}}},7])")
                           ->get<std::vector<json>>();
  SceneContext context = testing_context::make_context();
  // Objects 0 and 1 share slot 4, so a walk from object 2 meets 6, 4, 4.
  context.visibility_slots = {{0, 4}, {1, 4}, {2, 6}};
  context.bind_slots.emplace("__obj2_w", 3);
  ObjectOrigins origins{ObjectOrigin{10, 20}, ObjectOrigin{10, 20}, ObjectOrigin{15, 25}, std::nullopt};
  const std::vector<std::uint16_t> lists{0, 0, 7};

  const auto top = props_object_bounds(1, objects, origins, context, lists, 42);
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->visibility_slots, (std::vector<std::uint16_t>{4}));  // shared by two ancestors, listed once
  // The height "x" is not a number and counts as 0, so y1 stays at 20, while x1 is 10 + 100.
  EXPECT_EQ((std::array{top->x0, top->y0, top->x1, top->y1}), (std::array<std::int64_t, 4>{10, 20, 110, 20}));
  EXPECT_EQ(top->width_binding, SizeBinding{});
  EXPECT_EQ(top->context_value, 42u);
  // List entry 0 is a real entry and comes back as 1.
  EXPECT_EQ(top->list_entry, 1u);

  const auto inner = props_object_bounds(2, objects, origins, context, lists, 0);
  ASSERT_TRUE(inner.has_value());
  EXPECT_EQ(inner->visibility_slots, (std::vector<std::uint16_t>{6, 4}));
  EXPECT_EQ(inner->width_binding, (SizeBinding{5, 4, 50}));
  EXPECT_EQ(inner->height_binding, SizeBinding{});  // declared but never bound
  EXPECT_EQ(inner->list_entry, 8u);

  EXPECT_FALSE(props_object_bounds(3, objects, origins, context, lists, 0).has_value());
  // Object 0 is valid JSON, so only the missing origin can cause the empty result.
  origins[0].reset();
  EXPECT_FALSE(props_object_bounds(0, objects, origins, context, {}, 0).has_value());
}

}  // namespace
}  // namespace kav
