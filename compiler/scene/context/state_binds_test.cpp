/*
 * Checks the bind functions by the exact contents of the tables they leave behind in a fresh
 * context. Small hand-counted scenes cover new and repeated names, property order, cached theme
 * and enabled binds, and the walk to an enabled ancestor. The last two tests fill the slot and
 * bind tables to their limits. Slot indices start at 0 and bind ids at 1, which explains why the
 * expected numbers of one bind often differ by one.
 */
#include "compiler/scene/context/scene_context.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/scene/context/context_test_util.h"

namespace kav {
namespace {

using namespace testing_context;

TEST(SceneContextNew, StartsEmptyWithCatalogCodes) {
  SceneContext context = make_context(2);
  EXPECT_TRUE(context.slots.empty());
  EXPECT_TRUE(context.binds.empty());
  EXPECT_TRUE(context.behaviors.empty());
  EXPECT_TRUE(context.effects.empty());
  EXPECT_EQ(context.pixel_format, 2);
  EXPECT_EQ(context.codes.action.call, ksb_code("action", "call"));
  EXPECT_EQ(context.codes.action.timeline_seek, ksb_code("action", "timeline_seek"));
  EXPECT_EQ(context.codes.bind_type.color, ksb_code("bind_type", "color"));
  EXPECT_EQ(context.codes.state_kind.color, ksb_code("state_kind", "color"));
  EXPECT_EQ(context.codes.behavior_flag.cancel_reset, ksb_code("behavior_flag", "cancel_reset"));
  EXPECT_EQ(context.codes.action_arg_dropdown_text_index,
            ksb_code("action_arg_flag", "dropdown_text_index"));
  EXPECT_EQ(context.codes.render_effect.arc_sweep, ksb_code("render_effect_kind", "arc_sweep"));
  // The first slot has index 0 while the first bind id is 1.
  EXPECT_EQ(ok(context_bind_value_plain(context, "first", 0)), 0);
  EXPECT_EQ(context.bind_ids.at("first"), 1);
}

// The second "speed" gets a new slot 2 and a third record, yet keeps id 1. An id belongs to the
// name and a slot to the call.
TEST(StateBinds, IdsCountNamesAndRebindingKeepsTheId) {
  SceneContext context = make_context();
  EXPECT_EQ(ok(context_bind_value(context, "speed", 5, 7)), 0);
  EXPECT_EQ(ok(context_bind_color(context, "tint", 0xF800, 8)), 1);
  EXPECT_EQ(ok(context_bind_value(context, "speed", 6, 9)), 2);
  EXPECT_EQ(context.bind_ids.at("speed"), 1);
  EXPECT_EQ(context.bind_ids.at("tint"), 2);
  ASSERT_EQ(context.binds.size(), 3u);
  EXPECT_EQ(context.binds[2].bind_id, 1);
  EXPECT_EQ(context.bind_slots.at("speed"), 2);  // the second slot wins
  // The colour sits in the value field, and the resource and text fields hold kNone16 because a
  // colour slot uses neither.
  EXPECT_EQ(context.slots[1], (StateSlot{0xF800, kNone16, kNone16, 0, kSlotColor, 1, 0, 0}));
}

TEST(StateBinds, StateBindWritesPoolRecordEntryAndReferences) {
  SceneContext context = make_context();
  const std::uint32_t targets[] = {4, 2};
  // This bind comes first so that the offsets of the next one are not zero: its single target
  // fills the first 4 bytes of the pool and reference 0.
  ok(context_bind_value(context, "a", 0, 1));
  const std::uint16_t slot = ok(context_add_state_bind(
      context, "b", -3, kSlotValue, context.codes.bind_type.i32, context.codes.state_kind.value,
      kUnbounded, targets));
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(context.slots[1].value, -3);
  // Read in order: targets 4 and 2, pool offset 4 in bytes, bind id 2 and slot 1. The targets keep
  // the order given and are not sorted.
  EXPECT_EQ(context.binds[1],
            (BindRecord{{4, 2}, 4, 2, 1, context.codes.bind_type.i32, 0}));
  EXPECT_EQ(context.target_pool, (std::vector<std::uint32_t>{1, 4, 2}));
  const auto value = static_cast<std::uint8_t>(context.codes.state_kind.value);
  // The second entry starts at reference 1, behind the one reference of "a", and covers two.
  EXPECT_EQ(context_bind_entries(context),
            (std::vector<BindIndexEntry>{{0, 1, value, 0, 1, 0, kUnbounded},
                                         {1, 2, value, 1, 2, 0, kUnbounded}}));
  const std::uint8_t command = context.codes.effect_kind.command;
  EXPECT_EQ(context_target_ref_list(context),
            (std::vector<TargetRef>{{1, command}, {4, command}, {2, command}}));
}

TEST(StateBinds, TextBindFlagsComeFromTheCatalog) {
  SceneContext context = make_context();
  const std::uint16_t slot = ok(context_bind_text(context, "label", 12, 3, 2, true, true, true));
  const auto& c = context.codes;
  // The shift binds tighter than the or, so this is the three flags joined with 2 << shift, the
  // alignment passed above.
  EXPECT_EQ(context.binds[0].flags,
            static_cast<std::uint8_t>(c.bind_flag.ellipsis | c.bind_flag.text_wrap |
                                      c.bind_flag.input | 2 << c.bind_text_align_shift));
  EXPECT_EQ(context.slots[slot], (StateSlot{0, kNone16, 12, 0, kSlotText, 1, 0, 0}));
  ok(context_bind_text(context, "plain", 0, 4, 0, false, false, false));
  EXPECT_EQ(context.binds[1].flags, 0);
  ok(context_bind_resource(context, "icon", 7, 5));
  EXPECT_EQ(context.slots[2], (StateSlot{0, 7, kNone16, 0, kSlotResource, 1, 0, 0}));
  EXPECT_EQ(context.binds[2].bind_type, c.bind_type.resource);
}

// All three binds act on command 6. The value bind is added first but ends up last, since each
// wrapper puts its own binding at the front: first the colour, then the needle angle.
TEST(StateBinds, PropertyWrappersPutTheirBindingFirst) {
  SceneContext context = make_context();
  const auto& c = context.codes;
  const std::uint32_t commands[] = {6};
  const std::uint16_t value = ok(context_object_value_bind(context, 2, "start", 40,
                                                           c.render_effect.arc_start, 10, 90,
                                                           commands));
  const std::uint16_t color = ok(context_bind_color_prop(context, "shade", 0x1234, 6));
  const std::uint16_t needle = ok(context_bind_value_prop(context, "angle", 30, 6));
  EXPECT_EQ(context.command_properties.at(6),
            (std::vector<PropertyBinding>{{needle, 0, 0, c.render_effect.needle_angle},
                                          {color, 0, 0, c.render_effect.color},
                                          {value, 10, 90, c.render_effect.arc_start}}));
  const auto entries = context_bind_entries(context);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].ref_count, 0u);  // the colour property bind drives no command directly
  // The needle bind lists the command as a target as well as in its properties, so it has one
  // reference.
  EXPECT_EQ(entries[2].ref_count, 1u);
}

TEST(StateBinds, ObjectValueBindTwiceSharesOneSlot) {
  SceneContext context = make_context();
  const std::uint32_t first[] = {1, 2};
  const std::uint32_t second[] = {3};
  const auto effect = context.codes.render_effect.width;
  EXPECT_EQ(ok(context_object_value_bind(context, 4, "value", 50, effect, 0, 200, first)), 0);
  // The 70 is ignored because the slot already exists; the call still adds target 3.
  EXPECT_EQ(ok(context_object_value_bind(context, 4, "value", 70, effect, 0, 200, second)), 0);
  EXPECT_EQ(context.slots.size(), 1u);
  EXPECT_EQ(context.slots[0].value, 50);
  EXPECT_EQ(context.binds.size(), 1u);  // interned once
  EXPECT_EQ(context.bind_ids.at("__obj4_value"), 1);
  const auto value = static_cast<std::uint8_t>(context.codes.state_kind.value);
  // Two entries share slot 0 and id 1. The first covers references 0 and 1, and the second starts
  // at 2 and covers one.
  EXPECT_EQ(context_bind_entries(context),
            (std::vector<BindIndexEntry>{{0, 1, value, 0, 2, 0, 100}, {0, 1, value, 2, 1, 0, 100}}));
}

TEST(StateBinds, PlainAndInternedBindsMakeNoEntries) {
  SceneContext context = make_context();
  ok(context_bind_value_plain(context, "plain", 3));
  // The result is slot 1 and the bind id is 2, as "plain" has taken slot 0 and id 1.
  EXPECT_EQ(ok(context_intern_i32_bind(context, 9, "x", 15)), 1);
  EXPECT_EQ(context.bind_ids.at("__obj9_x"), 2);
  EXPECT_TRUE(context.bind_index.empty());
  EXPECT_TRUE(context.target_refs.empty());
  EXPECT_EQ(context.binds.size(), 2u);
  // Interning the same name again adds no second empty record.
  ok(context_intern_bind(context, "__obj9_x", context.codes.bind_type.i32, 0));
  EXPECT_EQ(context.binds.size(), 2u);
  // Interning again still moves the name to the slot passed last, here from 1 to 0, although no
  // record is added.
  EXPECT_EQ(context.bind_slots.at("__obj9_x"), 0);
}

TEST(StateBinds, ImageScalarReusesTheSlotAndRefusesOtherKinds) {
  SceneContext context = make_context();
  EXPECT_EQ(ok(context_bind_image_scalar(context, "glow", 200, kSlotValue, 3)), 0);
  // The second call shares slot 0 and its record but adds an entry for command 4, so the counts
  // below are one slot, one bind and two entries.
  EXPECT_EQ(ok(context_bind_image_scalar(context, "glow", 100, kSlotValue, 4)), 0);
  EXPECT_EQ(context.slots.size(), 1u);
  EXPECT_EQ(context.binds.size(), 1u);
  // Image scalars put their targets in the references only, so the pool stays empty.
  EXPECT_TRUE(context.target_pool.empty());
  EXPECT_EQ(context_bind_entries(context).size(), 2u);
  auto bad = context_bind_image_scalar(context, "other", 0, kSlotText, 5);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind, ErrorKind::Internal);
  // The 2 in the message is the number of kSlotText, the kind passed above.
  EXPECT_EQ(bad.error().message, "internal error: image scalar slot kind 2");
}

TEST(StateBinds, ThemeAndEnabledBindsAreMadeOnce) {
  SceneContext context = make_context();
  EXPECT_EQ(ok(context_theme_bind(context, "accent", 0x07E0)), 0);
  // The same token with another colour returns the first slot, which still holds 0x07E0.
  EXPECT_EQ(ok(context_theme_bind(context, "accent", 0x001F)), 0);
  EXPECT_EQ(context.bind_ids.size(), 1u);
  EXPECT_EQ(context.theme_binds.at("accent"), context.bind_ids.at("__theme_accent"));
  EXPECT_EQ(context.slots[0].value, 0x07E0);

  EXPECT_EQ(ok(context_enabled_bind(context, 3, false)), 1);
  // Asking again with true does not enable the object: the slot keeps the 0 from the first call.
  EXPECT_EQ(ok(context_enabled_bind(context, 3, true)), 1);
  EXPECT_EQ(context.slots[1].value, 0);
  EXPECT_EQ(ok(context_enabled_bind(context, 4, true)), 2);
  EXPECT_EQ(context.slots[2].value, 100);
  EXPECT_EQ(context.bind_ids.at("__obj3_enabled"), 2);

  const ActionRecord guard = context_enabled_bind_ref(context, 3, 1, 5);
  // The record carries the bind's id 2 and the ordinal 5 passed in, while the slot 1 goes into the
  // separate link.
  EXPECT_EQ(guard.behavior, (Behavior{{}, "__obj3_enabled", 0, 5, 2, context.codes.event.none,
                                      context.codes.action.require_enabled}));
  EXPECT_EQ(guard.link, (BehaviorLink{1, 0}));
  // Object 8 never had an enabled bind, and building the record does not create one.
  EXPECT_EQ(context_enabled_bind_ref(context, 8, 0, 0).behavior.bind_id, kNone16);
}

TEST(StateBinds, EnabledAncestorWalksParentsAndStopsOnBadLinks) {
  SceneContext context = make_context();
  // Only object 0 has an enabled slot, so a walk succeeds only if it reaches object 0.
  ok(context_enabled_bind(context, 0, true));
  const auto objects = nlohmann::json::parse(R"([
    {"type": "container"},
    {"parent": 0},
    {"parent": 1},
    {"parent": 4},
    {"parent": 3},
    {"parent": -1},
    {"parent": 1.0},
    {"parent": 99},
    7
  ])");
  // A reference to the parsed array, which can be passed as a span without copying, so the parsed
  // document must outlive it.
  const auto& list = objects.get_ref<const nlohmann::json::array_t&>();
  struct Case {
    std::uint64_t start;
    std::optional<std::pair<std::uint64_t, std::uint16_t>> want;
  };
  const Case cases[] = {
      {0, std::pair<std::uint64_t, std::uint16_t>{0, 0}},
      {2, std::pair<std::uint64_t, std::uint16_t>{0, 0}},
      {3, std::nullopt},  // 3 -> 4 -> 3
      {5, std::nullopt},  // negative parent
      {6, std::nullopt},  // fractional parent
      {7, std::nullopt},  // parent beyond the list
      {8, std::nullopt},  // not an object
      {9, std::nullopt},  // beyond the list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(context_enabled_ancestor(context, list, c.start), c.want);
  }
}

TEST(StateBinds, ActionBindKinds) {
  SceneContext context = make_context();
  const auto& a = context.codes.action;
  const auto& t = context.codes.bind_type;
  EXPECT_EQ(action_bind_kind(context, a.go_to)->state, "visible");
  EXPECT_EQ(action_bind_kind(context, a.go_to)->bind_type, t.visible);
  EXPECT_EQ(action_bind_kind(context, a.set_text)->state, "text");
  EXPECT_EQ(action_bind_kind(context, a.set_opacity)->bind_type, t.i32);
  EXPECT_EQ(action_bind_kind(context, a.play_glow)->state, "value");
  // These two actions have no bind kind, so the result is tested for being empty and must not be
  // dereferenced.
  EXPECT_FALSE(action_bind_kind(context, a.call).has_value());
  EXPECT_FALSE(action_bind_kind(context, a.set_page).has_value());
}

TEST(StateBinds, FullSlotTableIsRefusedByName) {
  SceneContext context = make_context();
  // Both vectors are resized together because they run in parallel. With 65534 slots in place, one
  // more fits at index 0xFFFE, and the one after that is refused.
  context.slots.resize(0xFFFE);
  context.slot_order_classes.resize(0xFFFE);
  EXPECT_EQ(ok(context_bind_value_plain(context, "last", 0)), 0xFFFE);
  auto full = context_bind_value_plain(context, "more", 0);
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().kind, ErrorKind::OutOfRange);
  EXPECT_EQ(full.error().message,
            "the scene needs more state slots than the 65535 that fit a 16-bit index");
  EXPECT_EQ(context.slots.size(), 0xFFFFu);
  // The slot is taken before the id, so a refused slot leaves no trace of the name.
  EXPECT_FALSE(context.bind_ids.contains("more"));
}

TEST(StateBinds, FullBindTableIsRefusedByName) {
  SceneContext context = make_context();
  // Fills the ids 1 to 65534 directly, which is quicker than making that many binds and leaves the
  // slot and record tables empty.
  for (int i = 0; i < 0xFFFE; ++i) context.bind_ids.emplace("b" + std::to_string(i), i + 1);
  ok(context_intern_bind(context, "b7", context.codes.bind_type.i32, 0));  // known names still work
  // Only a new name needs a new id, so this call fails where the known "b7" passed.
  auto full = context_intern_bind(context, "new", context.codes.bind_type.i32, 0);
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().message,
            "the scene needs more binds than the 65534 that fit a 16-bit index");
}

}  // namespace
}  // namespace kav
