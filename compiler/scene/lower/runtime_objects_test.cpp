#include "compiler/scene/lower/runtime_objects.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/support/json.h"

namespace kav {
namespace {

using nlohmann::json;

std::vector<json> objects_of(std::string_view text) {
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed.has_value());
  return parsed ? parsed->get<std::vector<json>>() : std::vector<json>{};
}

TEST(ActionTargets, ShowHideToggleAndGotoLayers) {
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
  const auto nested = objects_of(R"([{"type":"container"},{"type":"layer","parent":0},{"type":"layer","parent":0},
      {"type":"layer"},{"type":"rect","events":[{"action":"goto","target_idx":1}]}])");
  EXPECT_EQ(collect_action_target_objects(nested), (std::set<std::uint64_t>{1, 2}));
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
  const ObjectFlags flags = mark_runtime_objects(objects, {6});
  EXPECT_EQ(flags.hidden, (std::vector<bool>{true, true, false, false, true, false, false, false}));
  EXPECT_EQ(flags.in_template, (std::vector<bool>{false, false, false, true, true, false, false, true}));
}

TEST(RuntimeObjects, ParentsComeFirstAndCyclesEnd) {
  // The child is listed before its hidden parent; a cycle is visited once.
  const auto objects = objects_of(R"([{"parent":1},{"hidden":true},{"parent":3},{"parent":2,"template":"t"}])");
  const ObjectFlags flags = mark_runtime_objects(objects, {});
  EXPECT_EQ(flags.hidden, (std::vector<bool>{true, true, false, false}));
  EXPECT_TRUE(flags.in_template[3]);
}

TEST(RuntimeObjects, Depth) {
  const auto objects = objects_of(R"([{},{"parent":0},{"parent":1},{"parent":2.0},{"parent":5},{"parent":4}])");
  EXPECT_EQ(object_depth(objects, 0), 0u);
  EXPECT_EQ(object_depth(objects, 2), 2u);
  EXPECT_EQ(object_depth(objects, 3), 0u);
  EXPECT_EQ(object_depth(objects, 4), objects.size());  // a cycle stops at the bound
}

}  // namespace
}  // namespace kav
