/*
 * Checks pruning from the inside out: first the name test on hand-made sets, then the list of
 * removable names, then how the sets are gathered from a context, and last the effect on a real
 * context. The first two tests need no context at all, so a failure there points at the name rules
 * and not at the registration of binds.
 */
#include "compiler/scene/context/scene_context.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/scene/context/context_test_util.h"

namespace kav {
namespace {

using namespace testing_context;

TEST(PruneBinds, GeneratedNamesStayOnlyWhenSomethingAddressesThem) {
  PruneSets sets;
  // Object numbers, not names: 3 protects __obj3_enabled and also __obj03_x, while 12 protects
  // __track12.
  sets.named_or_targeted = {3, 12};
  // These match whole names, so __obj5_value is kept without protecting other binds of object 5.
  sets.action_binds = {"__obj5_value", "__track7"};
  sets.reported_values = {"__obj4_value"};
  struct Case {
    std::string name;
    bool pruned;
  };
  const Case cases[] = {
      {"speed", false},                         // not generated
      {"__obj", false},                         // no object number
      {"__objx", false},
      {"__object_count", false},                // "ect_count" is not a number
      {"__obj" + std::string(20, '9') + "_value", false},  // beyond 64 bits
      {"__obj18446744073709551615_value", true},          // exactly 64 bits
      {"__obj3_enabled", false},                // named object
      {"__obj6_enabled", true},
      {"__obj5_value", false},                  // an action drives it
      {"__obj4_value", false},                  // reported by a list
      {"__obj4_opacity", true},
      {"__track12", false},
      {"__track7", false},
      {"__track8", true},
      {"__obj08_x", true},                      // leading zero, object 8
      {"__obj03_x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(match_synthetic_object_name(sets, c.name), c.pruned);
  }
}

TEST(PruneBinds, TheFilterListsRemovableNamesInNameOrder) {
  PruneSets sets;
  sets.named_or_targeted = {3};
  sets.reported_values = {"__obj4_value"};
  const std::map<std::string, std::uint16_t, std::less<>> ids{
      {"__track2", 1},       {"__obj9_visible", 2}, {"__obj3_enabled", 3}, {"__obj4_value", 4},
      {"__theme_accent", 5}, {"__objective", 6},    {"__track", 7},        {"__obj10_enabled", 8}};
  // Name order is text order: "__obj10" comes before "__obj9" because '1' sorts before '9'.
  // __objective and __track have no number and are left out.
  EXPECT_EQ(collect_obj_track_keys(ids, sets),
            (std::vector<std::string>{"__obj10_enabled", "__obj9_visible", "__track2"}));
  EXPECT_TRUE(collect_obj_track_keys({}, sets).empty());
}

TEST(PruneBinds, SetsComeFromNamesTargetsActionsAndListTypes) {
  SceneContext context = make_context();
  const auto objects = nlohmann::json::parse(R"([
    {"type": "slider"},
    {"type": "label", "name": ""},
    {"type": "slider", "name": 5},
    {"type": "wheel"},
    "not an object",
    {"type": "Grid"}
  ])");
  const auto& list = objects.get_ref<const nlohmann::json::array_t&>();
  BehaviorTarget target;
  // Points at the entry that is a plain string: targets are taken by index, without a look at the
  // object.
  target.object = 4;
  context.behavior_targets.push_back(target);
  Behavior action;
  action.bind_name = "__obj0_value";
  context.behaviors.push_back(action);
  const PruneSets sets = collect_prune_sets(context, list);
  // Index 1 is in by its empty name; index 2 is not, since its name is a number.
  EXPECT_EQ(sets.named_or_targeted, (std::set<std::uint64_t>{1, 4}));
  EXPECT_EQ(sets.action_binds, (std::set<std::string, std::less<>>{"__obj0_value"}));
  // Only the wheel at index 3 reports a value. Types are compared case-sensitively, so "Grid" does
  // not count as a grid.
  EXPECT_EQ(sets.reported_values, (std::set<std::string, std::less<>>{"__obj3_value"}));
}

TEST(PruneBinds, PrunedBindLeavesItsSlotAnonymous) {
  SceneContext context = make_context();
  const auto objects = nlohmann::json::parse(R"([{"type": "button"}, {"type": "button", "name": "ok"}])");
  const auto& list = objects.get_ref<const nlohmann::json::array_t&>();
  const std::uint16_t gone = ok(context_enabled_bind(context, 0, true));
  ok(context_enabled_bind(context, 1, true));
  ok(context_bind_value(context, "user", 0, 0));
  // Gives the doomed bind one more record, so the test also sees that every record of an id is
  // dropped.
  context_push_bind_entry(context, gone, 1, 0, 0, 0, 0, kUnbounded);
  context_prune_unused_binds(context, list);
  // The surviving ids stay 2 and 3; pruning does not renumber them to close the gap.
  EXPECT_EQ(context.bind_ids,
            (std::map<std::string, std::uint16_t, std::less<>>{{"__obj1_enabled", 2}, {"user", 3}}));
  EXPECT_FALSE(context.bind_slots.contains("__obj0_enabled"));
  EXPECT_EQ(context.interned_bind_ids, (std::set<std::uint16_t>{2}));
  ASSERT_EQ(context.binds.size(), 2u);
  EXPECT_EQ(context.binds[0].bind_id, 2);
  // Three binds were made and one pruned, yet all three slots remain.
  EXPECT_EQ(context.slots.size(), 3u);

  const std::vector<DrawItem> items{fill(gone)};
  ok(context_build_bind_index(context, items, 1));
  EXPECT_EQ(context_bind_entries(context)[0].slot, gone);
  // The draw item still reaches the slot, but the entry no longer names a bind.
  EXPECT_EQ(context_bind_entries(context)[0].bind_id, kNone16);
}

}  // namespace
}  // namespace kav
