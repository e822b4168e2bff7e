/*
 * Checks the group reordering and the widening of references to copies on small hand-built
 * contexts. The reordering tests tag groups through a spare field, since a group's number changes
 * when it moves, and read the tags or parents back in table order. They cover the places that hold
 * a group number, the effect of seeds and cycles, and the case where nothing moves. The last test
 * compares the whole reference list and the count in the bind entry that covers it.
 */
#include "compiler/scene/context/scene_context.h"

#include <gtest/gtest.h>

#include "compiler/scene/context/context_test_util.h"

namespace kav {
namespace {

using namespace testing_context;

TransformGroup with_parent(std::uint16_t parent) {
  TransformGroup group;
  group.parent = parent;
  return group;
}

// Collects the parent fields in table order, so one comparison checks both the order and the
// renumbered parents.
std::vector<std::uint16_t> parents(const SceneContext& context) {
  std::vector<std::uint16_t> out;
  for (const TransformGroup& g : context.transform_groups) out.push_back(g.parent);
  return out;
}

TEST(OrderTransformGroups, ParentsComeFirstAndEveryPlaceIsRenumbered) {
  SceneContext context = make_context();
  const auto& c = context.codes;
  // Only group 0 has a parent, and that parent comes later in the table, which forces a reorder.
  context.transform_groups = {with_parent(2), with_parent(kNone16), with_parent(kNone16)};
  context.transform_groups[0].state_x = 40;  // marks old group 0
  context.navigation_containers[9] = NavigationContainer{"page_flow", 2};
  context.dynamic_positions.push_back(DynamicPosition{3, 0});
  context.group_pairs[1] = {{0, 1}, {2, kNone16}};
  Behavior page;
  page.action = c.action.set_page;
  page.mode = 0x00020005;
  Behavior show;
  // This behavior has the same mode as the page one but an action that carries no group number, so
  // its mode must come through untouched.
  show.action = c.action.show;
  show.mode = 0x00020005;
  context.behaviors = {page, show};
  context_push_target_ref(context, 1, c.effect_kind.transform_group);
  // The low 16 bits of 0x10001 equal group 1, so this shows that a wide target is not cut down and
  // renumbered.
  context_push_target_ref(context, 0x10001, c.effect_kind.transform_group);
  context_push_target_ref(context, 1, c.effect_kind.command);
  // The last two entries have no group in a table of three: the none mark stays, and 7 becomes the
  // none mark because the order changes.
  std::vector<std::uint16_t> commands{0, 1, 2, kNone16, 7};
  std::vector<std::uint16_t> targets{2};
  std::vector<std::uint16_t> objects{1, 0};

  context_order_transform_groups(context, commands, targets, objects, {});
  // Order 2, 0, 1: renumbering 0 -> 1, 1 -> 2, 2 -> 0.
  EXPECT_EQ(parents(context), (std::vector<std::uint16_t>{kNone16, 0, kNone16}));
  // The marked group has moved from position 0 to 1, behind its parent.
  EXPECT_EQ(context.transform_groups[1].state_x, 40);
  EXPECT_EQ(commands, (std::vector<std::uint16_t>{1, 2, 0, kNone16, kNone16}));
  EXPECT_EQ(targets, (std::vector<std::uint16_t>{0}));
  EXPECT_EQ(objects, (std::vector<std::uint16_t>{2, 1}));
  EXPECT_EQ(context.navigation_containers.at(9).id, 0);
  EXPECT_EQ(context.dynamic_positions[0].group, 1);
  EXPECT_EQ(context.group_pairs.at(1),
            (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{1, 2}, {0, kNone16}}));
  // The upper half of the mode goes from 2 to 0 and the lower half keeps its 5.
  EXPECT_EQ(context.behaviors[0].mode, 0x00000005u);
  EXPECT_EQ(context.behaviors[1].mode, 0x00020005u);
  EXPECT_EQ(context_target_ref_list(context),
            (std::vector<TargetRef>{{2, c.effect_kind.transform_group},
                                    {0x10001, c.effect_kind.transform_group},
                                    {1, c.effect_kind.command}}));
}

TEST(OrderTransformGroups, SeedsAndCyclesDecideTheOrder) {
  struct Case {
    std::string name;
    std::vector<std::uint16_t> parents;
    std::vector<std::uint16_t> seeds;
    std::vector<std::uint16_t> old_of_position;  // which old group each position holds
  };
  // With seed 1, group 1 is placed first, then the walk from 0 climbs to 2 and gives 2, 0. In the
  // two-group cycle the walk enters at 0, reaches 1, meets 0 again and unwinds as 1, 0. A parent
  // of 5 in a table of two ends the climb like a root.
  const Case cases[] = {
      {"no seeds", {2, kNone16, kNone16}, {}, {2, 0, 1}},
      {"seed 1", {2, kNone16, kNone16}, {1}, {1, 2, 0}},
      {"seeds out of range or repeated", {2, kNone16, kNone16}, {9, 1, 1}, {1, 2, 0}},
      {"two-group cycle", {1, 0}, {}, {1, 0}},
      {"already ordered", {kNone16, 0, 1}, {}, {0, 1, 2}},
      {"parent outside the table", {5, kNone16}, {}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneContext context = make_context();
    for (std::size_t i = 0; i < c.parents.size(); ++i) {
      TransformGroup group = with_parent(c.parents[i]);
      // The old index travels with the group in its flags, so the sorted table tells where each
      // one came from.
      group.flags = static_cast<std::uint16_t>(i);
      context.transform_groups.push_back(group);
    }
    // One vector can stand for all three lists here because it is empty and nothing in it is
    // mapped twice.
    std::vector<std::uint16_t> none;
    context_order_transform_groups(context, none, none, none, c.seeds);
    std::vector<std::uint16_t> got;
    for (const TransformGroup& g : context.transform_groups) got.push_back(g.flags);
    EXPECT_EQ(got, c.old_of_position);
  }
}

TEST(OrderTransformGroups, UnchangedOrderLeavesOutOfRangeNumbers) {
  SceneContext context = make_context();
  context.transform_groups = {with_parent(kNone16), with_parent(0)};
  // The parent already comes first, so the pass returns before mapping and 7 survives, unlike in
  // the reordering test above.
  std::vector<std::uint16_t> commands{7};
  std::vector<std::uint16_t> none;
  context_order_transform_groups(context, commands, none, none, {});
  EXPECT_EQ(commands, (std::vector<std::uint16_t>{7}));
}

TEST(CopyReferences, SourcesAndCopiesAppearOnceInOrder) {
  SceneContext context = make_context();
  const auto& c = context.codes;
  context_push_target_ref(context, 4, c.effect_kind.command);
  context_push_target_ref(context, 2, c.effect_kind.vis_group);
  // This shares the number 4 with the command reference but is of another kind, so it must not
  // pick up the command's copies.
  context_push_target_ref(context, 4, c.effect_kind.transform_group);
  context_push_bind_entry(context, 0, 1, 0, 0, 3, 0, kUnbounded);
  // With no copies at all, both the references and the bind index must equal this snapshot.
  const SceneContext before = context;
  context_add_copy_references(context, {}, {});
  EXPECT_EQ(context.target_refs, before.target_refs);
  EXPECT_EQ(context.bind_index, before.bind_index);

  // Copies 12 and 9 are given out of order, and the third source matches command 4 only in its low
  // 32 bits.
  const std::pair<std::uint64_t, std::uint32_t> commands[] = {{4, 12}, {4, 9}, {0x100000004, 30}};
  const std::pair<std::uint16_t, std::uint16_t> groups[] = {{2, 5}};
  context_add_copy_references(context, commands, groups);
  EXPECT_EQ(context_target_ref_list(context),
            (std::vector<TargetRef>{{4, c.effect_kind.command},
                                    {9, c.effect_kind.command},
                                    {12, c.effect_kind.command},
                                    {30, c.effect_kind.command},
                                    {2, c.effect_kind.vis_group},
                                    {5, c.effect_kind.vis_group},
                                    {4, c.effect_kind.transform_group}}));
  // The three references become seven: command 4 gains 9, 12 and 30, and visibility group 2 gains
  // 5.
  EXPECT_EQ(context_bind_entries(context)[0].ref_count, 7u);
}

}  // namespace
}  // namespace kav
