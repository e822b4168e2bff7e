/*
 * Exercises the remap through its public function, as the index parser behind it is local to its
 * source file. The tests build their findings with one helper, run them against a small shared map
 * or an empty one, and compare the outcome with the expected path or with a copy taken beforehand.
 */
#include "compiler/pipeline/action_event_paths.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

// The message quotes the event prefix twice, so a remap that replaced just the first quote would
// be noticed.
Diagnostic copied_action_finding(std::optional<std::uint32_t> object, std::string path) {
  Diagnostic d;
  d.code = "KAVC-RS-ACTION-TARGET";
  d.message = "$.objects[4].events[1] targets object 99; $.objects[4].events[1] needs a target in range";
  d.path = std::move(path);
  d.object_index = object;
  d.property = "target";
  d.file = "scene.json";
  return d;
}

// Event 1 of object 4 maps to action 2, so a remap that carried the event index over unchanged
// would fail; event 0 maps to action 0.
const ActionEventMap kMap{{{4, 1}, 2}, {{4, 0}, 0}};

TEST(ActionEventPaths, AFindingInACopiedActionMovesToTheActionList) {
  std::vector<Diagnostic> found{copied_action_finding(4, "$.objects[4].events[1].target")};
  remap_action_event_paths(kMap, found);
  const Diagnostic& d = found[0];
  EXPECT_EQ(d.path, "$.actions[2].target");
  EXPECT_EQ(d.message, "$.actions[2] targets object 99; $.actions[2] needs a target in range");
  EXPECT_EQ(d.object_index, std::nullopt);
  EXPECT_EQ(d.property, std::nullopt);
  EXPECT_EQ(d.file, "scene.json");
}

// In "another object" the path still says objects[4]: the lookup goes by the finding's object
// index, here 3, and not by the path's text.
TEST(ActionEventPaths, FindingsThatNameNoCopiedActionStayAsTheyAre) {
  struct Case {
    std::string_view name;
    std::optional<std::uint32_t> object;
    std::string path;
  };
  const Case cases[] = {
      {"no object index", std::nullopt, "$.objects[4].events[1].target"},
      {"no map entry for the event", 4, "$.objects[4].events[3].target"},
      {"another object", 3, "$.objects[4].events[1].target"},
      {"negative", 4, "$.objects[4].events[-1].target"},
      {"empty", 4, "$.objects[4].events[].target"},
      {"sign only", 4, "$.objects[4].events[+].target"},
      {"not a number", 4, "$.objects[4].events[1a].target"},
      {"overflow", 4, "$.objects[4].events[1000000000000000000000001].target"},
      {"unclosed", 4, "$.objects[4].events[1"},
      {"no events", 4, "$.objects[4].target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Diagnostic> found{copied_action_finding(c.object, c.path)};
    const std::vector<Diagnostic> before = found;
    remap_action_event_paths(kMap, found);
    EXPECT_EQ(found, before);
  }
}

TEST(ActionEventPaths, EventIndexesWithLeadingZerosOrAPlusSignCount) {
  for (std::string_view index : {"01", "+1", "001"}) {
    SCOPED_TRACE(index);
    std::vector<Diagnostic> found{
        copied_action_finding(4, "$.objects[4].events[" + std::string(index) + "].target")};
    remap_action_event_paths(kMap, found);
    EXPECT_EQ(found[0].path, "$.actions[2].target");
  }
}

// The search stops at the first ".events[", so event 0 gives action 0 and the later "events[3]" is
// carried along as part of the tail.
TEST(ActionEventPaths, OnlyTheFirstEventsSegmentCounts) {
  std::vector<Diagnostic> found{copied_action_finding(4, "$.objects[4].events[0].params.events[3]")};
  remap_action_event_paths(kMap, found);
  EXPECT_EQ(found[0].path, "$.actions[0].params.events[3]");
}

// The path is one that kMap would move, so it stays only because the map is empty.
TEST(ActionEventPaths, AnEmptyMapTouchesNothing) {
  std::vector<Diagnostic> found{copied_action_finding(4, "$.objects[4].events[1].target")};
  found[0].range = SourceRange{{1, 1}, {1, 2}};
  const std::vector<Diagnostic> before = found;
  remap_action_event_paths({}, found);
  EXPECT_EQ(found, before);
}

}  // namespace
}  // namespace kav
