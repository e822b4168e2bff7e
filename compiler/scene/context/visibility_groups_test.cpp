/*
 * Runs the visibility group pass on small contexts with hand-written paint orders, where the value
 * at each index is the command's new position. The cases cover a split group, an unchanged order,
 * the padding of command groups and the two ways to fail. The result has two layers: the outer one
 * fails on an internal error, while the inner optional holds a diagnostic when the ids run out.
 * The tests therefore check both layers where it matters.
 */
#include "compiler/scene/context/scene_context.h"

#include <gtest/gtest.h>

#include "compiler/scene/context/context_test_util.h"

namespace kav {
namespace {

using namespace testing_context;

// Gives the order in which no command moves; tests use it as it is or change single positions.
std::vector<std::uint64_t> identity(std::size_t n) {
  std::vector<std::uint64_t> perm(n);
  for (std::size_t i = 0; i < n; ++i) perm[i] = i;
  return perm;
}

TEST(VisibilityGroups, SplitGroupGetsNewIdsAndItsBindSeesEveryPiece) {
  SceneContext context = make_context();
  // The group covers commands 3, 4 and 5, which the order below sends to 10, 11 and 20.
  const VisibilitySpec spec[] = {{3, 3, Rect16{0, 0, 4, 4}}};
  const std::uint16_t slot = ok(context_bind_visible(context, "panel", 1, spec, 2));
  ok(context_bind_value(context, "v", 0, 4));
  context.behavior_targets.push_back(BehaviorTarget{5u, 2, std::nullopt, {}, 0, 0, 0, 0, 0});
  context.command_set = {3};
  context.command_properties[5] = {PropertyBinding{0, 1, 2, 3}};
  std::vector<std::uint64_t> perm = identity(21);
  perm[3] = 10;
  perm[4] = 11;
  perm[5] = 20;
  // Positions 3, 4 and 5 go to the commands displaced from 10, 11 and 20, so perm remains a true
  // permutation.
  perm[10] = 3;
  perm[11] = 4;
  perm[20] = 5;
  auto result = context_visibility_groups(context, perm, 21);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->has_value());
  // Commands at 10 and 11 stay together under id 0, and the one at 20 becomes a group of its own
  // under id 1, with the same slot and rectangle.
  EXPECT_EQ(context.effects,
            (std::vector<RenderEffect>{{std::nullopt, 2, 10, 0, slot, 2, Rect16{0, 0, 4, 4}, 0},
                                       {std::nullopt, 2, 20, 1, slot, 1, Rect16{0, 0, 4, 4}, 0}}));
  const std::uint8_t vis = context.codes.effect_kind.vis_group;
  const std::uint8_t command = context.codes.effect_kind.command;
  EXPECT_EQ(context_target_ref_list(context),
            (std::vector<TargetRef>{{0, vis}, {1, vis}, {11, command}}));
  const auto entries = context_bind_entries(context);
  // The first entry now covers both pieces, so the entry after it has to start at reference 2.
  EXPECT_EQ(entries[0].ref_count, 2u);
  EXPECT_EQ(entries[1].first_ref, 2u);
  EXPECT_EQ(context.behavior_targets[0].command, 20u);
  EXPECT_EQ(context.binds[1].targets, (std::vector<std::uint32_t>{11}));
  EXPECT_EQ(context.command_set, (std::set<std::uint64_t>{10}));
  EXPECT_TRUE(context.command_properties.contains(20));
  EXPECT_FALSE(context.command_properties.contains(5));
}

TEST(VisibilityGroups, IdentitySortsAndDeduplicatesOnly) {
  SceneContext context = make_context();
  // The targets are unsorted and repeat 6, so sorting and the collapse of repeats can be seen
  // although no command moves.
  const std::uint32_t targets[] = {6, 2, 6};
  ok(context_add_state_bind(context, "v", 0, kSlotValue, context.codes.bind_type.i32,
                            context.codes.state_kind.value, kUnbounded, targets));
  const VisibilitySpec none[] = {{0, 0, Rect16{}}};
  ok(context_bind_visible(context, std::nullopt, 1, none, 0));
  const std::vector<RenderEffect> effects = context.effects;
  auto result = context_visibility_groups(context, identity(8), 8);
  ASSERT_TRUE(result.has_value());
  // The bind record keeps both sixes; only the reference list holds 6 once.
  EXPECT_EQ(context.binds[0].targets, (std::vector<std::uint32_t>{2, 6, 6}));
  const std::uint8_t command = context.codes.effect_kind.command;
  const auto refs = context_target_ref_list(context);
  EXPECT_EQ(refs, (std::vector<TargetRef>{{2, command}, {6, command}, {0, context.codes.effect_kind.vis_group}}));
  EXPECT_EQ(context_bind_entries(context)[0].ref_count, 2u);  // two references to 6 collapse
  EXPECT_EQ(context.effects, effects);  // an empty group keeps its id and fields
}

TEST(VisibilityGroups, CommandGroupsArePaddedThenPermuted) {
  SceneContext context = make_context();
  // With no command groups set, the pass must not fill the list with none marks.
  auto result = context_visibility_groups(context, std::vector<std::uint64_t>{2, 0, 1}, 3);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(context.command_groups.empty());
  context.command_groups = {7, 8};
  result = context_visibility_groups(context, std::vector<std::uint64_t>{2, 0, 1}, 3);
  ASSERT_TRUE(result.has_value());
  // The list is padded to 7, 8, none; the order then moves 7 to position 2, 8 to position 0 and
  // the none mark to position 1.
  EXPECT_EQ(context.command_groups, (std::vector<std::uint16_t>{8, kNone16, 7}));
}

TEST(VisibilityGroups, RunningOutOfGroupIdsFails) {
  SceneContext context = make_context();
  RenderEffect last;
  // This is the highest id a group can hold, so the next free id is already out of range.
  last.group = 0xFFFF;
  last.first_command = 0;
  last.command_count = 2;
  context.effects.push_back(last);
  // Commands 0 and 1 go to positions 0 and 2, which splits the group and asks for one more id.
  auto result = context_visibility_groups(context, std::vector<std::uint64_t>{0, 2, 1}, 3);
  ASSERT_TRUE(result.has_value());
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ(**result, diagnostic_error("KAVC-RS-VIS-GROUPS",
                                       "composite paint order exceeds the visibility group id range"));
}

TEST(VisibilityGroups, CommandOutsideTheListIsAnInternalError) {
  SceneContext context = make_context();
  // Command 5 is the first one outside a list of five, so this tests the exact edge of the limit.
  ok(context_bind_value(context, "v", 0, 5));
  const SceneContext before = context;
  auto result = context_visibility_groups(context, identity(5), 5);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ErrorKind::Internal);
  EXPECT_EQ(result.error().message,
            "internal error: draw command 5 is outside the 5 commands of the paint order");
  // The check runs before any renumbering, so the binds must be as they were.
  EXPECT_EQ(context.binds, before.binds);

  // Command 5 would fit a count of 6, but the order is too short to look it up, and the size test
  // reports that first.
  auto short_order = context_visibility_groups(context, identity(3), 6);
  ASSERT_FALSE(short_order.has_value());
  EXPECT_EQ(short_order.error().message,
            "internal error: the paint order has 3 positions for 6 draw commands");
}

}  // namespace
}  // namespace kav
