/*
 * Runs the scene-object analysis on small JSON arrays in which an object's position is its index,
 * the number that `parent`, the event targets and the expected results refer to. Action targets
 * come first, then the marking that drops hidden subtrees but keeps reachable objects, then depth
 * and ordering, and finally the pages of a page flow. Inserting an object into a fixture shifts
 * the indices after it, so parents, targets and expectations have to move along.
 */
#include "compiler/scene/lower/runtime_objects.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using nlohmann::json;

using testing::objects_of;

TEST(ActionTargets, ShowHideToggleAndGotoLayers) {
  // The name "menu" gives 1, target_idx 3 gives 3, and the `target` key gives 4. Index 9 lies past
  // the eight objects and the string "junk" is no event, so both are passed over. Object 5 stays
  // out because set_text does not change visibility and because its parent 6 keeps it from being a
  // sibling of layer 2.
  const auto objects = objects_of(R"([
      {"type":"rect","events":[{"action":"show","target_name":"menu"},{"action":"hide","target_idx":3},
                               {"action":"toggle","target":4},{"action":"show","target_name":"nobody","target_idx":2},
                               {"action":"show","target_idx":9},{"action":"set_text","target_idx":5},"junk"]},
      {"type":"container","name":"menu"},
      {"type":"layer"},
      {"type":"layer"},
      {"type":"container","parent":6},
      {"type":"layer","parent":6},
      {"type":"container"},
      {"type":"rect","events":[{"action":"goto","target_idx":2}]}])");
  // goto layer 2 (no parent) adds the other root-level layer 3 but no container.
  EXPECT_EQ(collect_action_target_objects(objects), (std::set<std::uint64_t>{1, 2, 3, 4}));
  // The reverse of the root-level case: goto layer 1 brings in layer 2, which shares parent 0, but
  // neither the root-level layer 3 nor the parent itself.
  const auto nested = objects_of(R"([{"type":"container"},{"type":"layer","parent":0},{"type":"layer","parent":0},
      {"type":"layer"},{"type":"rect","events":[{"action":"goto","target_idx":1}]}])");
  EXPECT_EQ(collect_action_target_objects(nested), (std::set<std::uint64_t>{1, 2}));
}

TEST(ActionTargets, ANameReachesTheFirstObjectThatCarriesIt) {
  const auto objects = objects_of(R"([
      {"type":"rect","events":[{"action":"show","target_name":"menu"},{"action":"goto","target_name":"page"}]},
      {"type":"container","name":"menu"},
      {"type":"container","name":"menu"},
      {"type":"layer","name":"page"},
      {"type":"layer","name":"page"},
      {"type":"container","name":"page"}])");
  // goto the first "page" adds its sibling layer 4, which shares the name but is not the target.
  EXPECT_EQ(collect_action_target_objects(objects), (std::set<std::uint64_t>{1, 3, 4}));
}

TEST(RuntimeObjects, HiddenDropsSubtreesUnlessReachable) {
  const auto objects = objects_of(R"([
      {"type":"container","hidden":true},
      {"type":"rect","parent":0,"hidden":false},
      {"type":"container","hidden":true,"name":"panel"},
      {"type":"container","template":"row"},
      {"type":"container","parent":3,"hidden":true,"name":"inside"},
      {"type":"container","hidden":"yes"},
      {"type":"container","hidden":true},
      {"type":"rect","parent":3}])");
  // The second argument holds indices reachable by other means, which is what keeps the hidden,
  // unnamed object 6.
  const ObjectFlags flags = mark_runtime_objects(objects, {6});
  // Object 1 falls with its parent although it says hidden false. Object 2 survives through its
  // name, but a name does not save object 4, which sits inside a template. The string "yes" on
  // object 5 does not count as hidden.
  EXPECT_EQ(flags.hidden, (std::vector<bool>{true, true, false, false, true, false, false, false}));
  EXPECT_EQ(flags.in_template, (std::vector<bool>{false, false, false, true, true, false, false, true}));
}

TEST(RuntimeObjects, ParentsComeFirstAndCyclesEnd) {
  // The child is listed before its hidden parent; a cycle is visited once.
  const auto objects = objects_of(R"([{"parent":1},{"hidden":true},{"parent":3},{"parent":2,"template":"t"}])");
  const ObjectFlags flags = mark_runtime_objects(objects, {});
  EXPECT_EQ(flags.hidden, (std::vector<bool>{true, true, false, false}));
  // Only object 3 is checked for the template flag, as it carries the `template` key itself;
  // objects 2 and 3 are each other's parent.
  EXPECT_TRUE(flags.in_template[3]);
}

TEST(RuntimeObjects, AnObjectShownWithAnotherStaysWhenHiddenAndFallsBelowItForVisibility) {
  // A tab view's background (0) beside its page_flow (3); the first object named "tabs" is
  // the one followed, as a show aimed at that name finds it.
  const auto objects = objects_of(R"([
      {"type":"container","hidden":true,"__kav_shown_with":"tabs"},
      {"type":"container","hidden":true},
      {"type":"container","name":"tabs","hidden":true},
      {"type":"page_flow","name":"tabs","hidden":true},
      {"type":"button","parent":2},
      {"type":"button","parent":2},
      {"type":"container","__kav_shown_with":"nobody"},
      {"type":"container","__kav_shown_with":"self","name":"self"}])");
  const ObjectFlags flags = mark_runtime_objects(objects, {});
  // Objects 0 and 1 are both hidden and unnamed; only the `__kav_shown_with` key of object 0 tells
  // them apart, and only object 1 is dropped.
  EXPECT_EQ(flags.hidden, (std::vector<bool>{false, true, false, false, false, false, false, false}));
  const auto children = visibility_children(objects);
  // The followed object 0 is listed with the real children 4 and 5, in index order.
  EXPECT_EQ(children[2], (std::vector<std::uint64_t>{0, 4, 5}));
  EXPECT_EQ(children[3], std::vector<std::uint64_t>{});
  // An object shown with itself must not become its own child, or a walk down these lists would
  // never end.
  EXPECT_EQ(children[7], std::vector<std::uint64_t>{});
  // Through `parent` alone, as everything else sees the tree, the background has no parent.
  EXPECT_EQ(object_children(objects)[2], (std::vector<std::uint64_t>{4, 5}));
}

TEST(RuntimeObjects, Depth) {
  const auto objects = objects_of(R"([{},{"parent":0},{"parent":1},{"parent":2.0},{"parent":5},{"parent":4}])");
  EXPECT_EQ(object_depth(objects, 0), 0u);
  EXPECT_EQ(object_depth(objects, 2), 2u);
  // A parent written as 2.0 is not an integer index, so object 3 counts as a root rather than as
  // depth 3.
  EXPECT_EQ(object_depth(objects, 3), 0u);
  EXPECT_EQ(object_depth(objects, 4), objects.size());  // a cycle stops at the bound
}

TEST(RuntimeObjects, SortByDepthPutsParentsFirstAndKeepsTies) {
  const auto objects = objects_of(R"([{},{"parent":0},{"parent":1},{}])");
  std::vector<std::uint64_t> indices{2, 1, 3, 0};
  sort_by_object_depth(objects, indices);
  // Objects 3 and 0 both have depth 0 and keep their input order, 3 before 0; 1 and 2 follow at
  // depths 1 and 2.
  EXPECT_EQ(indices, (std::vector<std::uint64_t>{3, 0, 1, 2}));
}

struct PageCase {
  std::string_view name;
  std::string_view objects;
  std::uint16_t page_count;
  // Pairs of page number and object index: {0, 2} means page 0 is object 2.
  std::vector<PageFlowPage> pages;
  std::vector<std::string> findings;  // "message @path"
};

TEST(PageFlowPages, ResolvesNamedChildrenAndReportsListedNamesThatDoNot) {
  // In the second case the 7 is skipped and "b" closes up to page 1, leaving two names where three
  // are expected. In the third, the rejected names leave gaps instead: only the first "b"
  // resolves, and it keeps its listed position 1.
  const PageCase cases[] = {
      {"generated names, a missing one skipped quietly",
       R"([{"type":"page_flow"},{"name":"flow_tab1","parent":0},{"name":"flow_tab0","parent":0},{"name":"flow_tab2"}])",
       3, {{0, 2}, {1, 1}}, {}},
      {"listed names of the wrong count",
       R"([{"type":"page_flow","pages":["a",7,"b"]},{"name":"b","parent":0},{"name":"a","parent":0}])", 3,
       {{0, 2}, {1, 1}}, {"$.objects[0].pages: expected 3 page names @$.objects[0].pages"}},
      {"two children of one name, a name used twice, a child of another parent",
       R"([{"type":"page_flow","pages":["a","b","b","c"]},{"name":"a","parent":0},{"name":"a","parent":0},
           {"name":"b","parent":0},{"name":"c","parent":3}])",
       4, {{1, 3}},
       {"$.objects[0].pages[0]: \"a\" must name a unique direct child and may appear only once @$.objects[0].pages[0]",
        "$.objects[0].pages[2]: \"b\" must name a unique direct child and may appear only once @$.objects[0].pages[2]",
        "$.objects[0].pages[3]: \"c\" must name a unique direct child and may appear only once @$.objects[0].pages[3]"}},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto objects = objects_of(c.objects);
    std::vector<Diagnostic> diagnostics;
    const std::vector<PageFlowPage> pages =
        page_flow_pages(objects, 0, PageFlowDescription{"flow", c.page_count}, diagnostics,
                        std::filesystem::path("scene.json"));
    EXPECT_EQ(pages, c.pages);
    std::vector<std::string> findings;
    for (const Diagnostic& d : diagnostics) {
      EXPECT_EQ(d.code, "KAVC-RS-PAGE-FLOW-PAGES");
      EXPECT_EQ(d.severity, Severity::Error);
      EXPECT_EQ(d.file, "scene.json");
      // The place is given by the JSON path alone, so the object index and property stay unset.
      EXPECT_EQ(d.object_index, std::nullopt);
      EXPECT_EQ(d.property, std::nullopt);
      findings.push_back(d.message + " @" + d.path.value_or("-"));
    }
    EXPECT_EQ(findings, c.findings);
  }
}

}  // namespace
}  // namespace kav
