/*
 * Checks the merging, ranking and regrouping passes on small hand-made tables. Most cases set up
 * effects or references, add bind entries that point at them, run one pass and compare both the
 * table and the rebuilt references, since a pass that updated only one of the two would leave
 * entries pointing at the wrong groups. Edge cases cover counts at the 16-bit limit, empty pieces
 * and slices outside the list.
 */
#include "compiler/scene/context/scene_context.h"

#include <gtest/gtest.h>

#include "compiler/scene/context/context_test_util.h"

namespace kav {
namespace {

using namespace testing_context;

// Object 7 and slot 2 are the same for every effect made here, so effects that agree on matched
// share a merge key, and only position and size decide whether they join.
RenderEffect group(std::uint32_t first, std::uint16_t count, std::uint16_t id, Rect16 bounds = {},
                   std::uint8_t matched = 0) {
  return RenderEffect{matched ? std::optional<std::uint32_t>(1) : std::nullopt,
                      7, first, id, 2, count, bounds, matched};
}

// One entry referring to every group by its id.
void refer_to_all_groups(SceneContext& context) {
  // Read before pushing, so that it is the index of the first reference added below.
  const std::uint32_t first = context_target_ref_count(context);
  for (const RenderEffect& effect : context.effects)
    context_push_target_ref(context, effect.group, context.codes.effect_kind.vis_group);
  context_push_bind_entry(context, 2, 1, 0, first, static_cast<std::uint32_t>(context.effects.size()),
                          0, kUnbounded);
}

TEST(SortRenderEffects, AdjacentPiecesOfOneGroupMerge) {
  SceneContext context = make_context();
  // Group 0 ends at 10 + 3 = 13, where group 1 starts, so they join into 5 commands with bounds
  // (-5, 0, 9, 12). That piece ends at 15, one short of group 2 at 16, which stays apart.
  context.effects = {group(16, 1, 2), group(13, 2, 1, Rect16{-5, 4, 9, 9}),
                     group(10, 3, 0, Rect16{0, 0, 4, 12})};
  refer_to_all_groups(context);
  context_sort_render_effects(context);
  EXPECT_EQ(context.effects, (std::vector<RenderEffect>{group(16, 1, 2),
                                                        group(10, 5, 0, Rect16{-5, 0, 9, 12})}));
  const std::uint8_t vis = context.codes.effect_kind.vis_group;
  // References 2, 1, 0 become 2, 0, 0 and then, sorted and without the duplicate, 0 and 2.
  EXPECT_EQ(context_target_ref_list(context), (std::vector<TargetRef>{{0, vis}, {2, vis}}));
}

TEST(SortRenderEffects, OversizedAndEmptyPiecesStaySeparate) {
  SceneContext context = make_context();
  // Counts adding up to 65536; an empty group where the next piece starts.
  context.effects = {group(0, 0xFFFF, 0), group(0xFFFF, 1, 1), group(0x20000, 0, 2),
                     group(0x20000, 2, 3)};
  refer_to_all_groups(context);
  const SceneContext before = context;
  // If the empty group were remembered as a merge candidate, the piece at 0x20000 would start
  // exactly at its end and join it.
  context_sort_render_effects(context);
  EXPECT_EQ(context.effects, before.effects);
  EXPECT_EQ(context.bind_index, before.bind_index);  // no merge: buffers untouched
  EXPECT_EQ(context.target_refs, before.target_refs);
}

TEST(FinishEffects, PlainGroupsRankFirstAndReferencesBecomePositions) {
  SceneContext context = make_context();
  context.effects = {group(0, 1, 5, {}, 1), group(9, 1, 8), group(5, 1, 3), group(5, 3, 4)};
  refer_to_all_groups(context);
  context_finish_effects(context);
  // Table by first command, longer first: (0), (5,3), (5,1), (9).
  ASSERT_EQ(context.effects.size(), 4u);
  EXPECT_EQ(context.effects[0].first_command, 0u);
  EXPECT_EQ(context.effects[1].command_count, 3);
  EXPECT_EQ(context.effects[2].command_count, 1);
  EXPECT_EQ(context.effects[3].first_command, 9u);
  // Ranks: plain groups in table order (9 -> 0, (5,1) -> 1, (5,3) -> 2), then the matched one (3).
  EXPECT_EQ(context.effects[0].group, 3);
  EXPECT_EQ(context.effects[1].group, 2);
  EXPECT_EQ(context.effects[2].group, 1);
  EXPECT_EQ(context.effects[3].group, 0);
  const std::uint8_t vis = context.codes.effect_kind.vis_group;
  // References hold table positions, not ranks: id 5 became position 0 although its rank is 3.
  EXPECT_EQ(context_target_ref_list(context),
            (std::vector<TargetRef>{{0, vis}, {1, vis}, {2, vis}, {3, vis}}));
}

TEST(RebuildTargetRefs, EachRunOfKindsIsCollectedOverTheWholeSlice) {
  SceneContext context = make_context();
  const std::uint8_t command = context.codes.effect_kind.command;
  const std::uint8_t vis = context.codes.effect_kind.vis_group;
  for (auto [target, kind] : std::vector<std::pair<std::uint32_t, std::uint8_t>>{
           {5, command}, {1, command}, {3, vis}, {5, command}})
    context_push_target_ref(context, target, kind);
  // The kinds run command, command, group, command. Each command run gathers 5, 1, 5 from the
  // whole slice and yields 1, 5, so the entry ends with 2 + 1 + 2 = 5 references.
  context_push_bind_entry(context, 0, 1, 0, 0, 4, 0, kUnbounded);
  context_push_bind_entry(context, 0, 1, 0, 3, 9, 0, kUnbounded);  // runs past the end
  context_push_bind_entry(context, 0, 1, 0, 40, 2, 0, kUnbounded);  // starts past the end
  context_rebuild_target_refs(context, [](std::uint8_t, std::uint32_t target,
                                          std::vector<std::uint32_t>& out) { out.push_back(target); });
  EXPECT_EQ(context_target_ref_list(context),
            (std::vector<TargetRef>{{1, command}, {5, command}, {3, vis}, {1, command},
                                    {5, command}, {5, command}}));
  const auto entries = context_bind_entries(context);
  EXPECT_EQ(entries[0].ref_count, 5u);
  EXPECT_EQ(entries[1].first_ref, 5u);
  EXPECT_EQ(entries[1].ref_count, 1u);
  // An emptied slice still gets the current end of the new list as its start.
  EXPECT_EQ(entries[2].first_ref, 6u);
  EXPECT_EQ(entries[2].ref_count, 0u);
}

TEST(BuildBindIndex, OneEntryPerSlotWithNarrowestRange) {
  SceneContext context = make_context();
  const auto& c = context.codes;
  const auto value = static_cast<std::uint8_t>(c.state_kind.value);
  const auto color = static_cast<std::uint8_t>(c.state_kind.color);
  context_push_target_ref(context, 4, c.effect_kind.command);
  context_push_target_ref(context, 2, c.effect_kind.command);
  // Slot 3's three entries narrow to minimum 5 and maximum 255, and their slices together name
  // commands 4 and 2 once each.
  context_push_bind_entry(context, 3, 1, value, 0, 1, 0, kUnbounded);
  context_push_bind_entry(context, 3, 1, value, 1, 1, 0, 255);
  context_push_bind_entry(context, 3, 1, value, 0, 2, 5, 1000);
  context_push_bind_entry(context, 1, kNone16, value, 0, 0, 0, kUnbounded);
  context.binds.push_back(BindRecord{{}, 0, 9, 1, 0, 0});
  context.binds.push_back(BindRecord{{}, 0, 6, 1, 0, 0});  // the later record wins
  context.command_properties[0] = {PropertyBinding{8, 0, 0, c.render_effect.color},
                                   PropertyBinding{6, 0, 0, c.render_effect.needle_angle}};
  context.command_properties[3] = {PropertyBinding{5, 0, 0, c.render_effect.width}};  // template
  // The procedural item reads slot 3 and lowers its maximum from 255 to 100.
  DrawProcedural procedural;
  procedural.state_slot = 3;
  const std::vector<DrawItem> items{fill(), DrawItem{{}, procedural}, fill(1), fill(3)};
  // With three scene commands, the binding on command 3 lies beyond the limit, so slot 5 gets no
  // entry.
  ok(context_build_bind_index(context, items, 3));
  const std::uint8_t command = c.effect_kind.command;
  EXPECT_EQ(context_bind_entries(context),
            (std::vector<BindIndexEntry>{{1, 6, value, 0, 0, 0, kUnbounded},
                                         {3, kNone16, value, 0, 2, 5, 100},
                                         {6, kNone16, value, 2, 1, 0, 359},
                                         {8, kNone16, color, 3, 1, 0, kUnbounded}}));
  // Duplicates are dropped within a slot, not across slots, so command 0 appears for both slot 6
  // and slot 8.
  EXPECT_EQ(context_target_ref_list(context),
            (std::vector<TargetRef>{{2, command}, {4, command}, {0, command}, {0, command}}));
}

TEST(BuildBindIndex, EmptyIndexStaysEmptyAndCountIsChecked) {
  SceneContext context = make_context();
  context.command_properties[0] = {PropertyBinding{1, 0, 0, 0}};
  const std::vector<DrawItem> items{fill()};
  ok(context_build_bind_index(context, items, 1));
  EXPECT_TRUE(context.bind_index.empty());
  // The count is checked before the early return for an empty index, so 2 commands for 1 item fail
  // even with nothing to build.
  auto bad = context_build_bind_index(context, items, 2);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message,
            "internal error: the scene command count is above the number of draw commands");
}

}  // namespace
}  // namespace kav
