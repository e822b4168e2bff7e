/*
 * Exercises the helpers that bind state to render effects and attach pointer behaviours to
 * objects, comparing the context's flat tables after the calls. Behaviours sit in one list, links
 * run parallel to it, and a target names an object plus the run of behaviours it owns. A helper
 * extends a target only while its run ends at the end of the list, so call order decides how
 * targets are split. The linker tests then move or mark targets and check how run starts,
 * behaviour order and link numbers are rewritten.
 */
#include "compiler/scene/context/scene_context.h"

#include <gtest/gtest.h>

#include "compiler/scene/context/context_test_util.h"

namespace kav {
namespace {

using namespace testing_context;

constexpr Rect16 kHit{0, 0, 20, 20};

// The part of a target that says who owns which behaviours. Other fields, such as the copy mark,
// are left out so that expected lists name only the object and its run.
struct TargetRun {
  std::uint64_t object;
  std::uint16_t first;
  std::uint16_t count;
  friend bool operator==(const TargetRun&, const TargetRun&) = default;
};

std::vector<TargetRun> runs(const SceneContext& context) {
  std::vector<TargetRun> out;
  for (const BehaviorTarget& t : context.behavior_targets)
    out.push_back(TargetRun{t.object, t.first_behavior, t.behavior_count});
  return out;
}

TEST(RenderEffects, BindEffectsMakesMatchedGroupsAndOneEntry) {
  SceneContext context = make_context();
  const EffectSpec specs[] = {{Rect16{0, 0, 5, 5}, 3, 2, 0}, {Rect16{1, 1, 6, 6}, 5, 1, 1}};
  const std::uint16_t slot = ok(context_bind_effects(context, "state", 1, specs));
  EXPECT_EQ(context.slots[slot].value, 1);
  EXPECT_EQ(context.effects,
            (std::vector<RenderEffect>{{0u, kNoObject, 3, 0, slot, 2, Rect16{0, 0, 5, 5}, 1},
                                       {1u, kNoObject, 5, 1, slot, 1, Rect16{1, 1, 6, 6}, 1}}));
  const std::uint8_t vis = context.codes.effect_kind.vis_group;
  // References name groups by id, here 0 and 1, and the single entry covers both with first
  // reference 0 and count 2.
  EXPECT_EQ(context_target_ref_list(context), (std::vector<TargetRef>{{0, vis}, {1, vis}}));
  const auto value = static_cast<std::uint8_t>(context.codes.state_kind.value);
  EXPECT_EQ(context_bind_entries(context),
            (std::vector<BindIndexEntry>{{slot, 1, value, 0, 2, 0, kUnbounded}}));
}

TEST(RenderEffects, EffectListUsesBindIdOrNone) {
  SceneContext context = make_context();
  ok(context_bind_value_plain(context, "row", 0));
  const ListEffectSpec rows[] = {{Rect16{0, 0, 9, 9}, 10, 0}, {Rect16{0, 9, 9, 18}, 11, 1}};
  ok(context_bind_effect_list(context, 0, "row", rows));
  // No bind is called "missing", yet the call succeeds and adds an entry, which carries kNone16 as
  // its bind id.
  ok(context_bind_effect_list(context, 0, "missing", std::span(rows, 1)));
  const auto entries = context_bind_entries(context);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].bind_id, 1);
  EXPECT_EQ(entries[1].bind_id, kNone16);
  EXPECT_EQ(entries[1].first_ref, 2u);
  EXPECT_EQ(context.effects[1].command_count, 1);
  EXPECT_EQ(context.effects[1].match_value, 1u);
  EXPECT_EQ(context.binds.size(), 1u);  // no record for the list's own bind
}

TEST(RenderEffects, CheckedAndVisibleBinds) {
  SceneContext context = make_context();
  const std::uint16_t checked = ok(context_bind_checked(context, "on", 1, 4, 3, Rect16{1, 2, 3, 4}));
  EXPECT_EQ(context.effects[0],
            (RenderEffect{1u, kNoObject, 4, 0, checked, 3, Rect16{1, 2, 3, 4}, 1}));
  EXPECT_EQ(context_bind_entries(context)[0].maximum, 1u);

  const VisibilitySpec specs[] = {{7, 2, Rect16{0, 0, 1, 1}}};
  // The final argument ends up as the effect's object, and the group carries no match value. Its
  // id is 1 because the checked bind took group 0.
  const std::uint16_t named = ok(context_bind_visible(context, "panel", 0, specs, 5));
  const std::uint16_t anonymous = ok(context_bind_visible(context, std::nullopt, 1, specs, 6));
  EXPECT_EQ(context.slots[named], (StateSlot{0, kNone16, kNone16, 0, kSlotVisible, 0, 0, 0}));
  EXPECT_EQ(context.slots[anonymous].visible, 1);
  EXPECT_EQ(context.slot_order_classes, (std::vector<std::uint8_t>{0, 1, 1}));
  EXPECT_EQ(context.effects[1],
            (RenderEffect{std::nullopt, 5, 7, 1, named, 2, Rect16{0, 0, 1, 1}, 0}));
  const auto entries = context_bind_entries(context);
  EXPECT_EQ(entries[1].bind_id, 2);
  EXPECT_EQ(entries[2].bind_id, kNone16);
  EXPECT_EQ(entries[2].state_kind, static_cast<std::uint8_t>(context.codes.state_kind.visible));
  EXPECT_EQ(context.binds.back().bind_type, context.codes.bind_type.visible);
}

TEST(PointerBehaviors, RangeBehavioursOfOneObjectShareATarget) {
  SceneContext context = make_context();
  ok(context_bind_value_plain(context, "level", 0));
  ok(context_bind_color(context, "__track1", 0, 0));
  ok(context_arc_behavior(context, 1, "level", 0, kHit, 30, 300));
  ok(context_arc_behavior(context, 1, "level", 0, kHit, 400, 100));
  ok(context_toggle_behavior(context, 1, "level", 0, kHit, "__track1", 0x10, 0x20, 1));
  ok(context_slider_behavior(context, 1, "level", 0, kHit, true));
  // The second arc joins the first one's target. The toggle opens a new target although the arcs'
  // run ends right before it, and the slider then joins the toggle's, giving runs 0-1 and 2-3.
  EXPECT_EQ(runs(context), (std::vector<TargetRun>{{1, 0, 2}, {1, 2, 2}}));
  // Mode packs three values: 2 in the lowest two bits, the arc's first number from bit 2 and its
  // second from bit 11. For 30 and 300 that is 2 + 120 + 614400 = 614522.
  EXPECT_EQ(context.behaviors[0].mode, 2u + 30u * 4 + 300u * 2048);
  EXPECT_EQ(context.behaviors[1].mode, 2u + (400u & 0x1FF) * 4 + 100u * 2048);
  EXPECT_EQ(context.behaviors[3].mode, 1u);
  EXPECT_EQ(context.behaviors[2].params, ActionParams(ToggleParams{2, 0x10, 0x20, 1}));
  EXPECT_EQ(context.behaviors[2].action, context.codes.action.animate_toggle);
  EXPECT_EQ(context.behavior_links[0], (BehaviorLink{0, context.codes.behavior_route.range}));
  EXPECT_EQ(context.behavior_links[2], (BehaviorLink{0, context.codes.behavior_route.hit}));
  // A new behaviour's link is one above its index, so index 1 holds 2 until the linker numbers it.
  EXPECT_EQ(context.behaviors[1].link, 2);
}

TEST(PointerBehaviors, UnboundNamesRecordNothing) {
  SceneContext context = make_context();
  ok(context_slider_behavior(context, 0, "nobody", 0, kHit, false));
  ok(context_bind_value_plain(context, "v", 0));
  // Here the value is bound but the track is not. Both must resolve before anything is recorded,
  // so no half-made behaviour is left behind.
  ok(context_toggle_behavior(context, 0, "v", 0, kHit, "__track0", 0, 1, 0));
  EXPECT_TRUE(context.behaviors.empty());
  EXPECT_TRUE(context.behavior_targets.empty());
  EXPECT_TRUE(context.behavior_links.empty());
}

TEST(PointerBehaviors, ButtonExtendsItsLastTarget) {
  SceneContext context = make_context();
  ok(context_bind_value_plain(context, "pressed", 0));
  ok(context_bind_value_plain(context, "on", 0));
  // The nameless behaviour opens object 2's target at index 0; the button's three behaviours then
  // join it, for a run of 4.
  ok(context_add_behavior_anon(context, 2, kHit));
  ok(context_button_behavior(context, 2, ButtonBind{"pressed", 0}, ButtonBind{"on", 1}));
  EXPECT_EQ(runs(context), (std::vector<TargetRun>{{2, 0, 4}}));
  const auto& c = context.codes;
  EXPECT_EQ(context.behaviors[0], (Behavior{{}, std::nullopt, 0, 0, kNone16, c.event.click,
                                            c.action.none}));
  EXPECT_EQ(context.behaviors[1],
            (Behavior{{}, "pressed", 1, 2, 1, c.event.press, c.action.set_value}));
  EXPECT_EQ(context.behaviors[2],
            (Behavior{{}, "pressed", 0, 3, 1, c.event.release, c.action.set_value}));
  EXPECT_EQ(context.behaviors[3], (Behavior{{}, "on", 0, 4, 2, c.event.click,
                                            c.action.toggle_value}));
  // Each link pairs a behaviour's slot with its flags, in behaviour order. The nameless one has no
  // slot, and only the release carries cancel_reset.
  EXPECT_EQ(context.behavior_links,
            (std::vector<BehaviorLink>{{kNone16, 0},
                                       {0, 0},
                                       {0, c.behavior_flag.cancel_reset},
                                       {1, 0}}));
  // Another object's button finds no target ending at the last behaviour.
  ok(context_button_behavior(context, 3, ButtonBind{"pressed", 0}, std::nullopt));
  // A button without an open target for its object records nothing, unlike the range helpers,
  // which start a target of their own.
  EXPECT_EQ(context.behaviors.size(), 4u);
}

// Lowering reorders the targets in place (template hits, hit order) and adds some of its own
// (a page flow's wrap copies): an object still joins the target its last behaviours ended.
TEST(PointerBehaviors, AnObjectFindsItsOpenTargetAfterTheTargetsMoved) {
  SceneContext context = make_context();
  ok(context_bind_value_plain(context, "pressed", 0));
  for (std::uint64_t object : {0, 1, 2}) ok(context_add_behavior_anon(context, object, kHit));
  // Table order no longer follows behaviour order: object 2's target moves to the front but still
  // owns index 2, the last one.
  std::swap(context.behavior_targets[0], context.behavior_targets[2]);
  // Only the pressed bind is given, so press and release are added as behaviours 3 and 4, and
  // object 2's run grows from 1 to 3.
  ok(context_button_behavior(context, 2, ButtonBind{"pressed", 0}, std::nullopt));
  EXPECT_EQ(runs(context), (std::vector<TargetRun>{{2, 2, 3}, {1, 1, 1}, {0, 0, 1}}));

  // A target made outside these helpers, as a wrap copy is, is found as well.
  BehaviorTarget made;
  made.object = 7;
  // The count is left at its default, so the run is empty and both starts and ends at index 5, the
  // end of the list. That is enough for the button to join it.
  made.first_behavior = static_cast<std::uint16_t>(context.behaviors.size());
  context.behavior_targets.push_back(made);
  ok(context_button_behavior(context, 7, ButtonBind{"pressed", 0}, std::nullopt));
  EXPECT_EQ(runs(context), (std::vector<TargetRun>{{2, 2, 3}, {1, 1, 1}, {0, 0, 1}, {7, 5, 2}}));
}

// An object whose targets all end before the last behaviour starts a target of its own; one
// whose target ends there joins it, among many other objects' targets.
TEST(PointerBehaviors, RangeBehavioursJoinOnlyATargetEndingAtTheLastBehaviour) {
  SceneContext context = make_context();
  ok(context_bind_value_plain(context, "level", 0));
  for (std::uint64_t object = 0; object < 200; ++object) ok(context_add_behavior_anon(context, object, kHit));
  // Object 5's first target ends at index 6, far from the list's end at 200, so this slider opens
  // a second target there. The next slider extends that one to 202, where object 9 has to start
  // anew.
  ok(context_slider_behavior(context, 5, "level", 0, kHit, false));
  ok(context_slider_behavior(context, 5, "level", 0, kHit, true));
  ok(context_slider_behavior(context, 9, "level", 0, kHit, false));
  const std::vector<TargetRun> all = runs(context);
  ASSERT_EQ(all.size(), 202u);
  EXPECT_EQ(all[5], (TargetRun{5, 5, 1}));
  EXPECT_EQ(all[9], (TargetRun{9, 9, 1}));
  EXPECT_EQ(std::vector<TargetRun>(all.end() - 3, all.end()),
            (std::vector<TargetRun>{{199, 199, 1}, {5, 200, 2}, {9, 202, 1}}));
}

TEST(PointerBehaviors, LinkerRegroupsInTargetOrder) {
  SceneContext context = make_context();
  ok(context_bind_value_plain(context, "v", 0));
  const auto& c = context.codes;
  // The object number is passed as the mode too, so a behaviour can still be recognised after the
  // linker moves it.
  for (std::uint64_t object : {0, 1, 2})
    ok(context_add_behavior(context, object, "v", 0, kHit, c.event.click, c.action.set_value,
                            static_cast<std::uint32_t>(object), 0, {}));
  // Already grouped: only the links change.
  context_link_behaviors(context);
  EXPECT_EQ(context.behaviors[0].link, 0);
  EXPECT_EQ(context.behaviors[2].link, 2);
  EXPECT_EQ(context.behaviors[2].mode, 2u);

  // Targets reordered: behaviours follow; a copied target takes the links of the
  // last uncopied one before it, position by position.
  std::swap(context.behavior_targets[0], context.behavior_targets[2]);
  context.behavior_targets[1].copy = 1;
  context_link_behaviors(context);
  // Run starts are rewritten to match the new table order: object 2's behaviour moves from index 2
  // to 0 and object 0's from 0 to 2.
  EXPECT_EQ(runs(context), (std::vector<TargetRun>{{2, 0, 1}, {1, 1, 1}, {0, 2, 1}}));
  EXPECT_EQ(context.behaviors[0].mode, 2u);
  EXPECT_EQ(context.behaviors[1].mode, 1u);
  EXPECT_EQ(context.behaviors[0].link, 0);
  EXPECT_EQ(context.behaviors[1].link, 0);
  EXPECT_EQ(context.behaviors[2].link, 2);
}

TEST(PointerBehaviors, LinkerKeepsCallLinksAndCopiedFirstTargets) {
  SceneContext context = make_context();
  ok(context_bind_value_plain(context, "v", 0));
  const auto& c = context.codes;
  ok(context_add_behavior(context, 0, "v", 0, kHit, c.event.click, c.action.call, 0, 0, {}));
  ok(context_add_behavior(context, 1, "v", 0, kHit, c.event.click, c.action.show, 0, 0, {}));
  // The linker leaves the link of a call action as it is, so this 42 must survive.
  context.behaviors[0].link = 42;
  // The first target is a copy with no uncopied target before it to take links from. The linker
  // must cope with that, and the next target still gets its own index, 1.
  context.behavior_targets[0].copy = 1;
  context_link_behaviors(context);
  EXPECT_EQ(context.behaviors[0].link, 42);
  EXPECT_EQ(context.behaviors[1].link, 1);
}

TEST(PointerBehaviors, LinkerLeavesInconsistentTargetsAlone) {
  SceneContext context = make_context();
  ok(context_bind_value_plain(context, "v", 0));
  const auto& c = context.codes;
  ok(context_add_behavior(context, 0, "v", 0, kHit, c.event.click, c.action.show, 0, 0, {}));
  ok(context_add_behavior(context, 1, "v", 0, kHit, c.event.click, c.action.show, 0, 0, {}));
  context.behaviors[0].link = 77;
  // The counts still add up to two behaviours, so a check of the total alone would let this pass;
  // the repeated index has to be noticed.
  const SceneContext overlapping = [&] {
    SceneContext copy = context;
    copy.behavior_targets[1].first_behavior = 0;  // behaviour 0 twice, behaviour 1 never
    return copy;
  }();
  SceneContext changed = overlapping;
  context_link_behaviors(changed);
  EXPECT_EQ(changed.behaviors, overlapping.behaviors);
  EXPECT_EQ(changed.behavior_targets, overlapping.behavior_targets);

  SceneContext short_cover = context;
  short_cover.behavior_targets.pop_back();
  // One target now covers one of two behaviours. Regrouping by targets would lose the other, so
  // nothing is changed.
  context_link_behaviors(short_cover);
  EXPECT_EQ(short_cover.behaviors[0].link, 77);
}

TEST(PointerBehaviors, FullActionTableIsRefusedByName) {
  SceneContext context = make_context();
  // With indices 0 to 65534 taken, the next behaviour has to be refused with an error instead of
  // getting an index at the 16-bit limit.
  context.behaviors.resize(0xFFFF);
  context.behavior_links.resize(0xFFFF);
  auto full = context_add_behavior_anon(context, 0, kHit);
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().message,
            "the scene needs more actions than the 65535 that fit a 16-bit index");
}

}  // namespace
}  // namespace kav
