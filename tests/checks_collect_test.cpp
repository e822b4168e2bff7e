// One run reports every fault a scene has: a finding that stops the compile at one stage does
// not hide what the same stage, or the checks before it, can still see. Through the built
// kavc: `diagnose` prints the whole list, and `build` refuses with the same errors.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

using Finding = std::pair<std::string, std::string>;  // code, path

/// The errors of a printed findings list, as code and path, in the order printed.
std::vector<Finding> errors_of(const std::string& printed) {
  std::vector<Finding> errors;
  for (const nlohmann::json& finding : nlohmann::json::parse(printed))
    if (finding.at("severity") == "error") errors.emplace_back(finding.at("code"), finding.value("path", ""));
  return errors;
}

const std::string kButton =
    R"("type":"button","x":0,"y":40,"w":60,"h":24,"text":"Go","bg_color":"#203040","fg_color":"#FFFFFF")";

TEST(ChecksCollect, OneRunReportsEveryFault) {
  struct Case {
    std::string name;
    std::string objects;
    std::vector<Finding> errors;
  };
  const Case cases[] = {
      {"a parent out of range beside an unknown event and an unknown action",
       R"([{"type":"rect","name":"r","x":0,"y":0,"w":10,"h":10,"bg_color":"#FF0000","parent":7},
           {)" + kButton + R"(,"events":[{"event":"tap","action":"show","target_name":"r"},
                                          {"event":"click","action":"teleport","target_name":"r"}]}])",
       {{"KAVC-RS-PARENT-RANGE", "$.objects[0].parent"},
        {"KAVC-RS-UNKNOWN-EVENT", "$.objects[1].events[0].event"},
        {"KAVC-RS-UNKNOWN-ACTION", "$.objects[1].events[1].action"}}},
      {"one entry naming an unknown event and an unknown action",
       R"([{)" + kButton + R"(,"events":[{"event":"clik","action":"shw"}]}])",
       {{"KAVC-RS-UNKNOWN-EVENT", "$.objects[0].events[0].event"},
        {"KAVC-RS-UNKNOWN-ACTION", "$.objects[0].events[0].action"}}},
      {"a set_page aimed at a rect beside a target out of range",
       R"([{"type":"rect","name":"r","x":0,"y":0,"w":10,"h":10,"bg_color":"#FF0000"},
           {)" + kButton + R"(,"events":[{"action":"set_page","target_name":"r","arg":1},
                                          {"action":"show","target_idx":99}]}])",
       {{"KAVC-RS-ACTION-TARGET", "$.objects[1].events[1].target_idx"},
        {"KAVC-RS-ACTION-TARGET", "$.objects[1].events[0].target_name"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    write_file(temp / "main.json", R"({"screen":"main","w":160,"h":120,)"
                                   R"("font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":)" +
                                       c.objects + "}");
    const RunResult diagnosed = run_kavc({"diagnose", (temp / "main.json").string()});
    EXPECT_EQ(diagnosed.status, 1) << diagnosed.err;
    EXPECT_EQ(errors_of(diagnosed.out), c.errors) << diagnosed.out;
    const RunResult built = run_kavc({"build", (temp / "main.json").string(), "-o", (temp / "out").string()});
    EXPECT_EQ(built.status, 2) << built.err;
    EXPECT_EQ(errors_of(built.err), c.errors) << built.err;
  }
}

}  // namespace
}  // namespace kav::e2e
