/*
 * Tests the finishing passes on small contexts built by hand or through the context's own bind
 * functions. Each test runs one pass and compares the rewritten slots, entries, refs or ids with
 * literal numbers, so the expected values depend on the order in which the setup creates slots and
 * binds. Bind ids start at 1 before finishing and become positions from 0 afterwards.
 */
#include "compiler/scene/context/scene_context.h"

#include <gtest/gtest.h>

#include "compiler/scene/context/context_test_util.h"

namespace kav {
namespace {

using namespace testing_context;

TEST(SortStateSlots, OrdersByClassAndRewritesEveryStoredSlot) {
  SceneContext context = make_context();
  const auto& c = context.codes;
  // The value repeats the class so that a moved slot can be recognised; old slots 0 and 3 share
  // class 0, and the sort must keep them in that order.
  for (std::uint8_t cls : {0, 2, 1, 0}) ok(context_push_state_slot(context, StateSlot{cls}, cls));
  // From here on, one user of a slot number goes into each place the pass has to rewrite.
  context.binds.push_back(BindRecord{{}, 0, 1, 1, 0, 0});
  context.effects.push_back(RenderEffect{std::nullopt, kNoObject, 0, 0, 2, 1, {}, 0});
  context.transform_groups.push_back(TransformGroup{{}, {}, 0, 0, kNone16, 1, 3, 0});
  context.bind_slots["b"] = 3;
  context.visibility_slots[0] = 2;
  // kNone16 is no slot number here, being past the four slots, and must come back unchanged.
  context.theme_slots["t"] = kNone16;
  context.enabled_slots[0] = 1;
  context.behavior_links.push_back(BehaviorLink{3, 0});
  context.behavior_targets.push_back(BehaviorTarget{std::nullopt, 0, 1u, {}, 0, 0, 0, 0, 0});
  context_push_bind_entry(context, 1, 1, 0, 0, 0, 0, kUnbounded);
  context.command_properties[0] = {PropertyBinding{1, 0, 0, 0}};
  context.command_properties[5] = {PropertyBinding{1, 0, 0, 0}};  // a template command
  Behavior toggle;
  toggle.action = c.action.animate_toggle;
  // The first field is the track's bind id and the last its slot; old slot 3 becomes 1 while the 9
  // stays.
  toggle.params = ToggleParams{9, 0, 0, 3};
  context.behaviors.push_back(toggle);

  // Commands 0 to 4 are scene commands, so command 5 keeps its slot 1.
  EXPECT_EQ(context_sort_state_slots(context, 5), (std::vector<std::uint16_t>{0, 3, 2, 1}));
  EXPECT_EQ(context.slot_order_classes, (std::vector<std::uint8_t>{0, 0, 1, 2}));
  EXPECT_EQ(context.slots[1].value, 0);  // old slot 3
  EXPECT_EQ(context.slots[3].value, 2);  // old slot 1
  EXPECT_EQ(context.binds[0].slot, 3);
  EXPECT_EQ(context.effects[0].slot, 2);
  EXPECT_EQ(context.transform_groups[0].state_x, 3);
  EXPECT_EQ(context.transform_groups[0].state_y, 1);
  EXPECT_EQ(context.bind_slots.at("b"), 1);
  EXPECT_EQ(context.theme_slots.at("t"), kNone16);
  EXPECT_EQ(context.enabled_slots.at(0), 3);
  EXPECT_EQ(context.behavior_links[0].slot, 1);
  EXPECT_EQ(context.behavior_targets[0].slot, 3u);
  EXPECT_EQ(context_bind_entries(context)[0].slot, 3);
  EXPECT_EQ(context.command_properties.at(0)[0].slot, 3);
  EXPECT_EQ(context.command_properties.at(5)[0].slot, 1);
  // The colour slot follows the slots; the bind id is not a slot.
  EXPECT_EQ(context.behaviors[0].params, ActionParams(ToggleParams{9, 0, 0, 1}));
}

// Both slots share one class, so the sort leaves them in place and the pass returns before it
// writes anything.
TEST(SortStateSlots, OneClassIsTheIdentityAndTouchesNothing) {
  SceneContext context = make_context();
  ok(context_bind_value(context, "a", 0, 0));
  ok(context_bind_value(context, "b", 0, 1));
  const SceneContext before = context;
  EXPECT_EQ(context_sort_state_slots(context, 2), (std::vector<std::uint16_t>{0, 1}));
  EXPECT_EQ(context.slots, before.slots);
  EXPECT_EQ(context.bind_index, before.bind_index);
  context.slot_order_classes.pop_back();  // classes not parallel: identity, no change
  EXPECT_EQ(context_sort_state_slots(context, 2), (std::vector<std::uint16_t>{0, 1}));
}

// Without any binding the table is wholly empty; with one, each command below the count has a
// span, so command 1 gets {3, 0}.
TEST(PropertyTable, OneEntryPerCommandOrNothingAtAll) {
  SceneContext context = make_context();
  EXPECT_EQ(context_build_object_property_table(context, 3), PropertyTable{});
  context.command_properties[0] = {PropertyBinding{1, 2, 3, 4}, PropertyBinding{5, 6, 7, 8},
                                   PropertyBinding{9, 0x1234, 0xFFFF, 10}};
  context.command_properties[7] = {PropertyBinding{1, 1, 1, 1}};  // beyond the count
  const PropertyTable table = context_build_object_property_table(context, 2);
  EXPECT_EQ(table.spans, (std::vector<PropertySpan>{{0, 3}, {3, 0}}));
  EXPECT_EQ(table.records, (std::vector<PropertyBinding>{{1, 2, 3, 4}, {5, 6, 7, 8},
                                                         {9, 0x1234, 0xFFFF, 10}}));
}

// `accent` is used by items 0 and 2 and by a property of command 4; `unused` has a slot and a bind
// but no user, so its entry starts at ref 3 with a count of 0.
TEST(ThemeLinks, EntryPerTokenEvenWithoutCommands) {
  SceneContext context = make_context();
  const std::uint16_t accent = ok(context_theme_color_prop(context, "accent", 1, 4));
  const std::uint16_t unused = ok(context_theme_bind(context, "unused", 2));
  const std::vector<DrawItem> items{fill(accent), fill(), fill(accent)};
  ok(context_link_theme_commands(context, items, 3));
  const auto color = static_cast<std::uint8_t>(context.codes.state_kind.color);
  EXPECT_EQ(context_bind_entries(context),
            (std::vector<BindIndexEntry>{{accent, 1, color, 0, 3, 0, kUnbounded},
                                         {unused, 2, color, 3, 0, 0, kUnbounded}}));
  // Command 4 lies past the three items and still counts, since property bindings are not held to
  // the item count.
  const std::uint8_t command = context.codes.effect_kind.command;
  EXPECT_EQ(context_target_ref_list(context),
            (std::vector<TargetRef>{{0, command}, {2, command}, {4, command}}));

  // With the bind gone but the slot left, the pass must stop with an error instead of writing an
  // entry without an id.
  context.theme_binds.erase("unused");
  auto broken = context_link_theme_commands(context, items, 3);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message, "internal error: theme token unused has a slot but no bind");
}

TEST(EnabledLinks, EntryPerEnabledObjectOverItsMatchedGroups) {
  SceneContext context = make_context();
  const std::uint16_t slot = ok(context_enabled_bind(context, 4, true));
  // Objects are visited by number, so object 1 comes before object 4 although its bind was made
  // second.
  ok(context_enabled_bind(context, 1, true));
  const EffectSpec specs[] = {{Rect16{}, 0, 1, 1}, {Rect16{}, 1, 1, 0}};
  ok(context_add_render_effects(context, 9, slot, specs));
  const VisibilitySpec plain[] = {{2, 1, Rect16{}}};
  ok(context_bind_visible(context, std::nullopt, 1, plain, 4));
  context.effects.back().slot = slot;  // a plain group on the same slot is not gated
  context_register_enabled_binds(context);
  const auto entries = context_bind_entries(context);
  ASSERT_EQ(entries.size(), 4u);
  const auto value = static_cast<std::uint8_t>(context.codes.state_kind.value);
  // Object 1 has no matched group: its entry holds first 3, count 0, and object 4's entry starts
  // at the same ref.
  EXPECT_EQ(entries[2], (BindIndexEntry{1, 2, value, 3, 0, 0, kUnbounded}));  // object 1 first
  EXPECT_EQ(entries[3], (BindIndexEntry{slot, 1, value, 3, 2, 0, kUnbounded}));
  const std::uint8_t vis = context.codes.effect_kind.vis_group;
  const auto refs = context_target_ref_list(context);
  EXPECT_EQ(std::vector<TargetRef>(refs.begin() + 3, refs.end()),
            (std::vector<TargetRef>{{0, vis}, {1, vis}}));
}

// `value` is drawn by items 0, 2 and 4, but of 5 commands the last 2 are outside the scene part,
// which leaves 0 and 2.
TEST(SlotCommands, BindsListTheSceneCommandsOfTheirSlot) {
  SceneContext context = make_context();
  const std::uint16_t value = ok(context_bind_value(context, "v", 0, 9));
  const VisibilitySpec spec[] = {{0, 1, Rect16{}}};
  const std::uint16_t shown = ok(context_bind_visible(context, "shown", 1, spec, 0));
  ok(context_bind_value_plain(context, "idle", 0));
  const std::vector<DrawItem> items{fill(value), fill(shown), fill(value), fill(), fill(value)};
  context_collect_slot_commands(context, items, 5, 2);  // the last two are template commands
  EXPECT_EQ(context.binds[0].targets, (std::vector<std::uint32_t>{0, 2}));
  // Item 1 draws with the slot of `shown`, yet a visible bind lists no commands.
  EXPECT_TRUE(context.binds[1].targets.empty());
  EXPECT_TRUE(context.binds[2].targets.empty());
}

// Ids were handed out as "b" 1, "a" 2, "B" 3; upper case sorts before lower case by byte, so "B"
// ends up first.
TEST(Finish, BindIdsFollowNameOrder) {
  SceneContext context = make_context();
  const auto& c = context.codes;
  const std::uint32_t one[] = {3};
  const std::uint32_t two[] = {1, 2};
  ok(context_add_state_bind(context, "b", 0, kSlotValue, c.bind_type.i32, c.state_kind.value,
                            kUnbounded, one));
  ok(context_add_state_bind(context, "a", 0, kSlotValue, c.bind_type.i32, c.state_kind.value,
                            kUnbounded, two));
  ok(context_bind_value_plain(context, "B", 0));
  Behavior toggle;
  toggle.action = c.action.animate_toggle;
  toggle.bind_name = "a";
  toggle.params = ToggleParams{3, 0, 0, 0};
  context.behaviors.push_back(toggle);
  // This behavior names a bind that does not exist, so its id must survive.
  Behavior stray;
  stray.bind_name = "gone";
  stray.bind_id = 77;
  context.behaviors.push_back(stray);

  auto renumbering = context_finish(context);
  ASSERT_TRUE(renumbering.has_value());
  EXPECT_EQ(*renumbering, (std::map<std::uint16_t, std::uint16_t>{{1, 2}, {2, 1}, {3, 0}}));
  EXPECT_EQ(context.bind_ids,
            (std::map<std::string, std::uint16_t, std::less<>>{{"B", 0}, {"a", 1}, {"b", 2}}));
  ASSERT_EQ(context.binds.size(), 3u);
  EXPECT_EQ(context.binds[0].bind_id, 0);
  EXPECT_EQ(context.binds[1].targets, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(context.binds[1].pool_offset, 0u);
  // The two targets of "a" take 8 bytes, so the target of "b" starts at 8; "B" has none and takes
  // no room.
  EXPECT_EQ(context.binds[2].pool_offset, 8u);
  EXPECT_EQ(context.target_pool, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(context.behaviors[0].bind_id, 1);
  EXPECT_EQ(std::get<ToggleParams>(context.behaviors[0].params).track_bind, 0);  // old id 3
  EXPECT_EQ(context.behaviors[1].bind_id, 77);
}

TEST(Finish, RecordWithoutNameIsAnInternalError) {
  SceneContext context = make_context();
  // Id 5 has no entry in `bind_ids`, so the record cannot be renumbered.
  context.binds.push_back(BindRecord{{}, 0, 5, 0, 0, 0});
  auto result = context_finish(context);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "internal error: bind record with id 5 belongs to no bind name");
}

}  // namespace
}  // namespace kav
