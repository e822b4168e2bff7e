// The drawer-order step answers every object's ancestor walk at once; these tests hold it to
// the walks taken one at a time, on hand-made trees and cycles and on generated scenes.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/frontend/frontend_test_support.h"
#include "compiler/frontend/scene_steps.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using frontend_test::messages;

/// The walks one at a time: each object climbs at most one ancestor more than there are
/// objects and is reported for every drawer at or after its own index.
std::vector<std::string> walked_one_by_one(const nlohmann::json& objects) {
  std::vector<std::string> found;
  const std::size_t count = objects.size();
  const auto parent_of = [&](std::size_t i) -> std::uint64_t {
    const nlohmann::json& p = objects[i].is_object() && objects[i].contains("parent") ? objects[i]["parent"]
                                                                                         : nlohmann::json(-1);
    return p.is_number_integer() ? static_cast<std::uint64_t>(p.get<std::int64_t>()) : ~std::uint64_t{0};
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t p = parent_of(i);
    for (std::size_t steps = 0; p < count && steps <= count; ++steps) {
      const nlohmann::json& ancestor = objects[p];
      if (ancestor.is_object() && ancestor.value("type", "") == "drawer" && p >= i) {
        const std::string label =
            ancestor.contains("name") ? quote_name(ancestor["name"].get<std::string>()) : std::to_string(p);
        found.push_back("KAVC-RS-DRAWER-ORDER $.objects[" + std::to_string(i) + "].parent_name: drawer " + label +
                        " must be authored before all of its descendants so paint and input order agree");
      }
      p = parent_of(p);
    }
  }
  return found;
}

std::vector<std::string> checked(const nlohmann::json& objects) {
  std::vector<Diagnostic> diagnostics;
  frontend::check_drawer_order(objects, diagnostics);
  return messages(diagnostics);
}

TEST(DrawerOrder, EachWalkReportsItsLateDrawersNearestFirst) {
  struct Case {
    std::string label;
    std::string objects;
    std::vector<std::string> want;  // "object<-drawer" in report order
  };
  const std::vector<Case> cases{
      {"a drawer after its child", R"([{"type":"label","parent":1},{"type":"drawer"}])", {"0<-1"}},
      {"a drawer before its child", R"([{"type":"drawer"},{"type":"label","parent":0}])", {}},
      {"two late drawers up one chain", R"([{"type":"label","parent":1},{"type":"drawer","parent":2},{"type":"drawer"}])",
       {"0<-1", "0<-2", "1<-2"}},
      {"a drawer its own parent, walked twice", R"([{"type":"drawer","parent":0}])", {"0<-0", "0<-0"}},
      {"a chain hanging off a cycle goes round it",
       R"([{"type":"label","parent":1},{"type":"drawer","parent":2},{"type":"label","parent":1}])",
       {"0<-1", "0<-1", "1<-1", "1<-1"}},
      {"parents out of range are roots", R"([{"type":"drawer","parent":7},{"type":"label","parent":-3},"x"])", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const nlohmann::json objects = nlohmann::json::parse(c.objects);
    std::vector<std::string> want;
    for (const std::string& pair : c.want) {
      const std::size_t arrow = pair.find("<-");
      want.push_back("KAVC-RS-DRAWER-ORDER $.objects[" + pair.substr(0, arrow) + "].parent_name: drawer " +
                     pair.substr(arrow + 2) +
                     " must be authored before all of its descendants so paint and input order agree");
    }
    EXPECT_EQ(checked(objects), want);
    EXPECT_EQ(checked(objects), walked_one_by_one(objects));
  }
}

// Forests, cycles, self-parents and chains hanging off cycles, many drawers among them.
TEST(DrawerOrder, AgreesWithTheSingleWalksOnGeneratedScenes) {
  std::mt19937 random(42);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const std::size_t count = 1 + random() % 24;
    nlohmann::json objects = nlohmann::json::array();
    for (std::size_t i = 0; i < count; ++i) {
      nlohmann::json object = {{"type", random() % 3 == 0 ? "drawer" : "container"}};
      const unsigned shape = random() % 10;
      if (shape < 6)
        object["parent"] = static_cast<std::int64_t>(random() % count);  // anywhere: cycles happen
      else if (shape == 6)
        object["parent"] = static_cast<std::int64_t>(count + random() % 3);  // out of range
      else if (shape == 7)
        object["parent"] = -1;
      if (random() % 4 == 0) object["name"] = "d" + std::to_string(i);
      objects.push_back(std::move(object));
    }
    ASSERT_EQ(checked(objects), walked_one_by_one(objects)) << objects.dump();
  }
}

}  // namespace
}  // namespace kav
