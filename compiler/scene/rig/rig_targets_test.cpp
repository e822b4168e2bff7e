#include "compiler/scene/rig/rig_targets.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/json.h"

namespace kav {
namespace {

nlohmann::json json_of(std::string_view text) { return *parse_json(text); }

TEST(ScanRigTargets, TargetsBecomeMovableBeyondTheScreen) {
  nlohmann::json objects = json_of(R"([
      {"type":"label","name":"arm","w":100,"h":60,"x":10,"y":20},
      {"type":"image","name":"hand","x":{"default":1,"min":0,"max":9}},
      {"type":"image","name":"head","rotation":15,"w":1000},
      {"type":"label","name":"idle","x":5},
      {"type":"label","x":7}])");
  const nlohmann::json rigs = json_of(R"({"body":{"joints":[{"name":"j1","target":"arm"},
      {"name":"j2","target":"hand"},{"name":"j3","target":"head"},{"name":"j4","target":7},"skip"]},
      "broken":{"joints":"x"},"other":5})");
  scan_rig_targets(objects, &rigs, 320, 240);
  EXPECT_EQ(write_json(objects, JsonStyle::Compact),
            write_json(json_of(R"([
      {"type":"label","name":"arm","w":100,"h":60,"x":{"default":10,"min":-320,"max":640},
       "y":{"default":20,"min":-256,"max":496}},
      {"type":"image","name":"hand","x":{"default":1,"min":0,"max":9},
       "y":{"default":0,"min":-256,"max":496},"rotation":0},
      {"type":"image","name":"head","rotation":15,"w":1000,"x":{"default":0,"min":-2000,"max":2320},
       "y":{"default":0,"min":-256,"max":496}},
      {"type":"label","name":"idle","x":5},
      {"type":"label","x":7}])"),
                       JsonStyle::Compact));
}

TEST(ScanRigTargets, NothingWithoutRigObjectsOrTargets) {
  const nlohmann::json before = json_of(R"([{"type":"label","name":"arm","x":1}])");
  for (std::string_view rigs : {"null", "[]", R"({"r":{"joints":[{"name":"j"}]}})"}) {
    SCOPED_TRACE(rigs);
    nlohmann::json objects = before;
    const nlohmann::json value = json_of(rigs);
    scan_rig_targets(objects, &value, 320, 240);
    EXPECT_EQ(objects, before);
  }
  nlohmann::json objects = before;
  scan_rig_targets(objects, nullptr, 320, 240);
  EXPECT_EQ(objects, before);
}

}  // namespace
}  // namespace kav
