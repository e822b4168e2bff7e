/*
 * Pins the order and numbering rules that scene lowering relies on, using small hand-made inputs
 * whose results can be worked out on paper. The first tests cover hit sorting, depth sorting of
 * groups, group membership, chart bind names and small lookups. The next ones cover linking
 * component records to draw items, where a pending fill turns into an instance marker. The last
 * ones cut draw items into command runs with bounds. Ties are placed in the sorting inputs on
 * purpose, because equal keys have to keep their input order for the output to be reproducible.
 */
#include "compiler/scene/lower/lowering_orderings.h"

#include <array>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/scene/context/text_resources.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using nlohmann::json;

using testing::objects_of;

// Sets the two fields the sorts work with and leaves the rest at their defaults, so a target built
// again from the same arguments can stand as the expected value.
BehaviorTarget hit(std::uint64_t object, std::uint16_t z) {
  BehaviorTarget target;
  target.object = object;
  target.sort_key = z;
  return target;
}

TEST(LoweringOrderings, HitsByZFrontFirstAndStable) {
  // The keys 3, 5, 3, 9 sort downwards to 9, 5, 3, 3, which gives indices 3, 1, 0, 2. Hits 0 and 2
  // share key 3, and 0 stays ahead because it came first.
  const std::vector<BehaviorTarget> hits{hit(0, 3), hit(1, 5), hit(2, 3), hit(3, 9)};
  std::vector<std::uint64_t> indices{0, 1, 2, 3};
  sort_hit_indices_by_z(hits, indices);
  EXPECT_EQ(indices, (std::vector<std::uint64_t>{3, 1, 0, 2}));
  EXPECT_EQ(gather_hit_entries(hits, indices).front(), hit(3, 9));
  // Groups are picked through the same sorted indices as the entries, so position k in both lists
  // still speaks of the same hit.
  EXPECT_EQ(gather_hit_groups(std::vector<std::uint16_t>{10, 11, 12, 13}, indices),
            (std::vector<std::uint16_t>{13, 11, 10, 12}));

  // The pair form must agree with the index form: each group number travels with its target, so
  // key 5 brings group 2 to the front and the tied groups 1 and 3 keep their order.
  std::vector<std::pair<BehaviorTarget, std::uint16_t>> pairs{{hit(0, 3), 1}, {hit(1, 5), 2}, {hit(2, 3), 3}};
  sort_hit_pairs_by_z(pairs);
  const auto [entries, groups] = unzip_hit_pairs(pairs);
  EXPECT_EQ(groups, (std::vector<std::uint16_t>{2, 1, 3}));
  EXPECT_EQ(entries[0].object, 1u);
}

TEST(LoweringOrderings, TemplateHitsByAuthoredPositionLastFirst) {
  std::vector<BehaviorTarget> hits{hit(9, 0), hit(4, 0), hit(5, 0), hit(7, 0), hit(1, 0)};
  // Authored order: 5, 4, 7; object 1 is not in it and is its own key.
  const std::vector<std::uint64_t> order{5, 4, 7};
  // Positions in the authored order are 5 at 0, 4 at 1 and 7 at 2, sorted downwards. Object 1 has
  // key 1 and so ties with object 4, which stays ahead because it stands earlier in the input.
  // That yields 7, 4, 1, 5 after object 9.
  sort_template_hits(hits, 1, order);
  std::vector<std::uint64_t> objects;
  for (const BehaviorTarget& h : hits) objects.push_back(h.object);
  EXPECT_EQ(objects, (std::vector<std::uint64_t>{9, 7, 4, 1, 5}));
}

TEST(LoweringOrderings, ConfigurationsDeepestFirstOtherEntriesShallowestFirst) {
  // Following parents, the depths are 0, 1, 2 for objects 0 to 2.
  const auto objects = objects_of(R"([{},{"parent":0},{"parent":1},{"parent":1.0}])");
  std::map<std::uint64_t, GroupConfig> groups;
  groups[0].group = 4;
  groups[2].group = 6;
  groups[3].group = 7;
  std::vector<GroupEntry> entries = list_group_configurations(groups);
  // The listing follows the map's ascending object keys, which fixes the order that later ties
  // fall back on.
  EXPECT_EQ(entries, (std::vector<GroupEntry>{{0, 4, 0}, {2, 6, 0}, {3, 7, 0}}));
  sort_configurations_deepest_first(objects, entries);
  // A floating-point parent counts as none: object 3 has depth 0 like the root.
  EXPECT_EQ(entries, (std::vector<GroupEntry>{{2, 6, 0}, {0, 4, 0}, {3, 7, 0}}));
  // The second sort starts from the result of the first. Objects 0 and 3 both have depth 0 and
  // keep their order, and object 2 at depth 2 moves to the end.
  sort_by_object_depth(objects, entries);
  EXPECT_EQ(entries, (std::vector<GroupEntry>{{0, 4, 0}, {3, 7, 0}, {2, 6, 0}}));
}

TEST(LoweringOrderings, GroupMembersFollowPagesOrTheSubtree) {
  const auto objects = objects_of(R"([{"type":"page_flow"},{"parent":0,"name":"p0"},{"parent":1},{"parent":0},
      {"type":"container"},{"parent":4}])");
  std::map<std::uint64_t, GroupConfig> groups;
  groups[0].kind = GroupKind::PageFlow;
  groups[4].kind = GroupKind::Clip;
  // The page flow at object 0 has one page, object 1. Object 3 is also a child of the flow but is
  // no page, so it must not show up among the members.
  const std::map<std::uint64_t, std::vector<PageFlowPage>> pages{{0, {{0, 1}}}};
  const auto children = object_children(objects);
  const auto members = [&](GroupEntry entry) {
    std::vector<std::uint64_t> out;
    const std::vector<bool> flags = group_member_objects(entry, pages, groups, children);
    // The flags are indexed by object, so collecting the set positions gives the members in
    // ascending order.
    for (std::uint64_t k = 0; k < flags.size(); ++k)
      if (flags[k]) out.push_back(k);
    return out;
  };
  EXPECT_EQ(members(GroupEntry{0, 0, 0}), (std::vector<std::uint64_t>{1, 2}));
  // For a clip group the members are the subtree below the owner. The last field of the entry
  // decides whether the owner counts too: 0 gives object 5 alone, 1 gives 4 and 5.
  EXPECT_EQ(members(GroupEntry{4, 1, 0}), (std::vector<std::uint64_t>{5}));
  EXPECT_EQ(members(GroupEntry{4, 1, 1}), (std::vector<std::uint64_t>{4, 5}));
}

TEST(LoweringOrderings, ChartPointBindNames) {
  // With a second argument of 1 the names are "B.<point>". With more, a middle part is added,
  // either the given name as in "B.a.0" or, without one, the index as in "B.2.0".
  const std::map<std::string, std::uint16_t, std::less<>> ids{
      {"B.0", 1}, {"B.1", 2}, {"B.a.0", 3}, {"B.a.1", 4}, {"B.b.0", 5}, {"B.2.0", 6}};
  EXPECT_EQ(chart_point_binds("B", 1, std::nullopt, 0, 2, ids), (ChartPointBinds{{1, 2}, false}));
  // Three points are asked for but "B.2" has no id. The ids that were found are kept and the flag
  // turns true to report the gap.
  EXPECT_EQ(chart_point_binds("B", 1, std::nullopt, 0, 3, ids), (ChartPointBinds{{1, 2}, true}));
  EXPECT_EQ(chart_point_binds("B", 2, "a", 0, 2, ids), (ChartPointBinds{{3, 4}, false}));
  EXPECT_EQ(chart_point_binds("B", 2, "b", 1, 2, ids), (ChartPointBinds{{5}, true}));
  EXPECT_EQ(chart_point_binds("B", 3, std::nullopt, 2, 1, ids), (ChartPointBinds{{6}, false}));
}

TEST(LoweringOrderings, SmallRecords) {
  TemplateRecord record;
  record.slots = {TemplateSlot{"title"}, TemplateSlot{"bubble_x"}};
  // Slot names match without regard to case but have to match whole: "bubble" is a prefix of a
  // slot and still gives -1.
  EXPECT_EQ(template_slot_by_name(record, "BUBBLE_X"), 1);
  EXPECT_EQ(template_slot_by_name(record, "bubble"), -1);
  // Numbers follow the sorted names, not the order given, so "a" gets 0 although it comes second.
  EXPECT_EQ(number_callback_names({"b", "a"}), (std::vector<std::pair<std::string, std::uint16_t>>{{"a", 0}, {"b", 1}}));
  // Characters outside the set are dropped, and so is the line feed even though the set holds it.
  // Repeats stay, which is why "b" appears twice.
  EXPECT_EQ(text_char_filter(std::vector<std::string>{"ab\r\n", "\u00e9b"}, {U'b', U'\u00e9', U'\n'}), U"b\u00e9b");
  // A name given by the caller wins. Otherwise a name is generated from the index, and just for an
  // index in the target set: 3 gets one, 4 gets none.
  EXPECT_EQ(generated_visible_name_if_target(std::nullopt, 3, {3}), "__obj3_visible");
  EXPECT_EQ(generated_visible_name_if_target(std::string("shown"), 3, {3}), "shown");
  EXPECT_EQ(generated_visible_name_if_target(std::nullopt, 4, {3}), std::nullopt);
  const json container = json::parse(R"({"type":"container","bind":"panel"})");
  EXPECT_EQ(bind_name_or_property_target(std::nullopt, container, "container"), "panel");
  EXPECT_EQ(bind_name_or_property_target(std::string("x"), container, "container"), "x");
}

// The box has four different values so that the tests can see it carried over unchanged into the
// instance marker.
DrawItem pending_fill() { return DrawItem{DrawBox{1, 2, 3, 4}, FillRect{0, 0, false, 255, 0, 0, kNone16}}; }
DrawItem pending_round() {
  return DrawItem{DrawBox{1, 2, 3, 4}, FillRoundRect{0, 4, 0, 255, 0, 0, kNone16}};
}

TEST(ComponentPlaceholders, FillsBecomeInstanceMarkersOfTheirComponent) {
  const auto objects = objects_of(R"([{"name":"panel"},{"name":""},{"name":7}])");
  // The filler items belong to object 9, past the end of the three objects, so linking has to
  // leave them alone and cope with such an owner.
  std::vector<DrawItem> items(13, DrawItem{DrawBox{}, FillRect{}});
  std::vector<std::uint64_t> owners(13, 9);
  items[10] = pending_fill();
  owners[10] = 0;
  items[12] = pending_round();
  owners[12] = 0;
  items[3] = pending_fill();
  owners[3] = 1;
  items[4] = pending_fill();
  owners[4] = 2;
  // Object 0 answers to its own name. Objects 1 and 2 have an empty name and a number for a name,
  // so they answer to "__hit_1" and "__hit_2". "__hit_0" and "nobody" add no marker.
  const std::vector<std::string> records{"panel", "__hit_1", "__hit_0", "nobody", "__hit_2"};
  link_component_placeholders(records, objects, owners, items);
  // The marker's first number is the index just after the replaced item, here 10 + 1, and the
  // second is the hash of the record's name.
  EXPECT_EQ(items[10], (DrawItem{DrawBox{1, 2, 3, 4}, DrawInstances{11, fnv1a32("panel")}}));
  EXPECT_EQ(items[12], pending_round());
  EXPECT_EQ(items[3], (DrawItem{DrawBox{1, 2, 3, 4}, DrawInstances{4, fnv1a32("__hit_1")}}));
  EXPECT_EQ(items[4], (DrawItem{DrawBox{1, 2, 3, 4}, DrawInstances{5, fnv1a32("__hit_2")}}));
}

TEST(ComponentPlaceholders, ARecordTakesTheFirstObjectItNames) {
  // Object 0 is named like the generated name of object 2, and objects 1 and 3 share a name:
  // each record takes the first object that answers to it.
  const auto objects = objects_of(R"([{"name":"__hit_2"},{"name":"twin"},{},{"name":"twin"},{}])");
  std::vector<DrawItem> items(5, pending_fill());
  const std::vector<std::uint64_t> owners{0, 1, 2, 3, 4};
  // "__hit_04" is not the canonical spelling for object 4 and "__hit_" carries no index, so item 4
  // stays pending.
  link_component_placeholders(std::vector<std::string>{"__hit_2", "twin", "__hit_04", "__hit_"}, objects, owners,
                              items);
  EXPECT_EQ(items[0], (DrawItem{DrawBox{1, 2, 3, 4}, DrawInstances{1, fnv1a32("__hit_2")}}));
  EXPECT_EQ(items[1], (DrawItem{DrawBox{1, 2, 3, 4}, DrawInstances{2, fnv1a32("twin")}}));
  EXPECT_EQ(items[2], pending_fill());
  EXPECT_EQ(items[3], pending_fill());
  EXPECT_EQ(items[4], pending_fill());
}

TEST(ComponentPlaceholders, HitNamesAreReadOnlyInTheirCanonicalSpelling) {
  struct Case {
    std::string_view name;
    std::optional<std::uint64_t> want;
  };
  // Refusing leading zeros gives each index exactly one spelling, while a lone "0" is still valid.
  // The largest accepted index is the 64-bit maximum.
  const Case cases[] = {
      {"__hit_0", 0},
      {"__hit_12", 12},
      {"__hit_18446744073709551615", 18446744073709551615ull},
      {"__hit_18446744073709551616", std::nullopt},  // past 64 bits
      {"__hit_012", std::nullopt},
      {"__hit_", std::nullopt},
      {"__hit_1a", std::nullopt},
      {"__hit_-1", std::nullopt},
      {"hit_1", std::nullopt},
      {"__HIT_1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hit_name_index(c.name), c.want);
  }
}

TEST(ComponentPlaceholders, ARecordWithoutPlaceholdersChangesNothing) {
  const auto objects = objects_of(R"([{"name":"panel"}])");
  // The owner's name matches the record, but a default fill is not a pending one, so a matching
  // name alone must not replace an item.
  std::vector<DrawItem> items{DrawItem{DrawBox{}, FillRect{}}};
  const std::vector<DrawItem> before = items;
  link_component_placeholders(std::vector<std::string>{"panel"}, objects, std::vector<std::uint64_t>{0}, items);
  EXPECT_EQ(items, before);
}

}  // namespace
}  // namespace kav

namespace kav {
namespace {

/// (first, count, x0, y0, x1, y1) of each run, for whole-list comparisons.
std::vector<std::array<std::int64_t, 6>> command_run_fields(const std::vector<VisibilitySpec>& runs) {
  std::vector<std::array<std::int64_t, 6>> out;
  for (const VisibilitySpec& run : runs)
    out.push_back({run.first_command, run.command_count, run.bounds.x0, run.bounds.y0, run.bounds.x1, run.bounds.y1});
  return out;
}

DrawItem run_fill(DrawBox box) { return DrawItem{box, FillRect{0xFF0000, 0, true, 255, 0, 0, std::nullopt}}; }

TEST(CommandRuns, ARunCarriesItsItemsBoundsOrTheFallbackWhenEmpty) {
  const std::vector<DrawItem> items = {run_fill({0, 0, 10, 10}), run_fill({5, 5, 20, 30}), run_fill({40, 40, 50, 50})};
  std::vector<VisibilitySpec> runs;
  // The two numbers are a start and an exclusive end. Items 0 and 1 unite to 0, 0, 20, 30, and
  // item 2 stays outside. The range 3 to 3 is empty, so its run has count 0 and takes the fallback
  // box.
  push_command_run(runs, items, 0, 2, DrawBox{1, 2, 3, 4});
  push_command_run(runs, items, 3, 3, DrawBox{1, 2, 3, 4});
  EXPECT_EQ(command_run_fields(runs),
            (std::vector<std::array<std::int64_t, 6>>{{0, 2, 0, 0, 20, 30}, {3, 0, 1, 2, 3, 4}}));
}

TEST(CommandRuns, GroupCommandsSplitIntoConsecutiveRuns) {
  const std::vector<DrawItem> items = {run_fill({0, 0, 10, 10}), run_fill({10, 0, 20, 10}), run_fill({0, 50, 5, 55}),
                                       run_fill({30, 0, 40, 10}), run_fill({60, 60, 70, 70})};
  // The ungrouped item 2 splits group 0 into a run of two commands from 0 and a run of one from 3.
  // Its box must not leak into the bounds of either.
  const std::vector<std::uint16_t> groups = {0, 0, kNone16, 0, 7};  // 7 lies past the group count
  const std::vector<std::vector<VisibilitySpec>> runs = group_command_runs(groups, items, 2);
  ASSERT_EQ(runs.size(), 2U);
  EXPECT_EQ(command_run_fields(runs[0]),
            (std::vector<std::array<std::int64_t, 6>>{{0, 2, 0, 0, 20, 10}, {3, 1, 30, 0, 40, 10}}));
  // A group without commands still has its slot, so the outer list can be indexed by group number.
  EXPECT_TRUE(runs[1].empty());
}

}  // namespace
}  // namespace kav
