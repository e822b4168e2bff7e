// The built kavc loads a screen once: its text read, its components merged into the document,
// its root checked, and that document compiled, a project's with the shared objects in front,
// never written back to text to be read again. A definition of the components folder that no
// screen can hold is told at its own file, on every road.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

using json = nlohmann::json;
using kav::testing::TempDir;

RunResult run_in(const TempDir& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = dir.root().string();
  return run_kavc(args, options);
}

/// A screen with one rectangle.
std::string screen(const std::string& name) {
  return R"({"screen":")" + name + R"(","w":320,"h":240,"objects":[{"type":"rect","x":0,"y":0,"w":50,"h":20,"bg_color":"#000000"}]})";
}

/// The finding every road tells of `deep.json` (the components folder's, `levels` deep in all).
json deep_finding(const std::string& file, int levels) {
  // `{"objects":[],"x":` opens the file: the 126th level opens at column 143.
  if (levels == 128)
    return {{"code", "KAVC-RS-COMPONENTS-JSON"},
            {"file", file},
            {"message", file + ": recursion limit exceeded at line 1 column 145"},
            {"range", json::parse(R"({"start":{"line":0,"character":144},"end":{"line":0,"character":145}})")}};
  return {{"code", "KAVC-RS-COMPONENTS-JSON"},
          {"file", file},
          {"message", file + ": a component nests at most 125 arrays and objects deep, which this one passes at line 1 "
                             "column 143"},
          {"range", json::parse(R"({"start":{"line":0,"character":142},"end":{"line":0,"character":143}})")}};
}

json essentials(const json& finding) {
  json kept = json::object();
  for (const char* key : {"code", "file", "message", "range"})
    if (finding.contains(key)) kept[key] = finding[key];
  return kept;
}

// A definition of the components folder nests `levels` arrays and objects in its own file;
// merged under a scene's "components" it stands two levels deeper. The reader takes 127
// levels: at 125 the screens build; at 126 and 127 the file reads on its own but no screen can
// hold it, and at 128 the reader refuses the file itself. Every road tells both at the
// component's file, on a place the file has, once however many screens take it.
TEST(ScreenLoadRoads, ADefinitionNoScreenCanHoldIsToldAtItsFileOnEveryRoad) {
  struct Road {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Road> roads = {
      {"pack", {"pack", "one.json", "two.json", "-o", "out/app.kavb"}},
      {"compile", {"compile", "one.json", "-o", "out/one.kavb"}},
      {"diagnose", {"diagnose", "one.json"}},
  };
  TempDir dir;
  // No screen uses the deep definition (its arrays stand where a definition takes nothing): it
  // is merged into every screen all the same.
  write_file(dir / "one.json", screen("one"));
  write_file(dir / "two.json", screen("two"));
  // The daemon is given the folder by the context a pack writes while the folder still loads.
  write_file(dir / "components" / "deep.json", R"({"objects":[]})");
  const RunResult packed = run_in(dir, {"pack", "two.json", "-o", "ctx/app.kavb", "--api-header", "ctx/app.h",
                                        "--components-dir", (dir / "components").string()});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::string context = (dir / "ctx/app.context.json").string();
  const std::string one = (dir / "one.json").string();
  for (const int levels : {125, 126, 127, 128}) {
    write_file(dir / "components" / "deep.json",
               R"({"objects":[],"x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}");
    const json want = levels == 125 ? json::array() : json::array({deep_finding("components/deep.json", levels)});
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(road.name) + " at " + std::to_string(levels) + " levels");
      std::vector<std::string> args = road.args;
      args.insert(args.end(), {"--components-dir", "components"});
      const RunResult run = run_in(dir, args);
      const bool diagnose = std::string(road.name) == "diagnose";
      EXPECT_EQ(run.status, levels == 125 ? 0 : diagnose ? 1 : 2) << run.err;
      const json found = diagnose ? json::parse(run.out) : printed_findings(run.err);
      json told = json::array();
      for (const json& finding : found) told.push_back(essentials(finding));
      EXPECT_EQ(told, want) << run.out << run.err;
    }
    // The daemon's preview and both levels of its pull, the folder named by the context.
    const json daemon_want =
        levels == 125 ? json::array()
                      : json::array({deep_finding((dir / "components" / "deep.json").string(), levels)});
    const auto replies = daemon_replies(
        {daemon_request("compile/preview", {{"path", one}, {"context", context}}),
         daemon_request("diagnostics/pull", {{"path", one}, {"level", "schema"}, {"context", context}}),
         daemon_request("diagnostics/pull", {{"path", one}, {"level", "compile"}, {"context", context}})},
        run_in_folder(dir.root()));
    const json told[] = {replies.at(1)["result"]["diagnostics"], replies.at(2)["result"], replies.at(3)["result"]};
    const char* names[] = {"compile/preview", "diagnostics/pull at level schema", "diagnostics/pull at level compile"};
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(std::string(names[i]) + " at " + std::to_string(levels) + " levels");
      json kept = json::array();
      for (const json& finding : told[i]) kept.push_back(essentials(finding));
      EXPECT_EQ(kept, daemon_want) << told[i].dump();
    }
  }
}

}  // namespace
}  // namespace kav::e2e
