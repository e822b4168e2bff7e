// The built kavc loads a screen once: its text read, its components merged into the document,
// its root checked, and that document compiled, a project's with the shared objects in front,
// never written back to text to be read again. What the reader would refuse of the text the
// merge makes is refused as before, on every road.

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

// A definition of the components folder nests arrays `depth` deep inside its file's root; merged
// under the scene's "components", it stands two levels deeper. The reader takes 127 levels: a
// file at 126 makes a screen the reader refuses, and the screen is refused as its merged text
// was, where the reader stopped in it; a level less compiles.
TEST(ScreenLoadRoads, AMergedScreenTheReaderWouldRefuseIsRefusedOnEveryRoad) {
  struct Road {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> refused_files;
  };
  const std::vector<Road> roads = {
      {"pack", {"pack", "one.json", "two.json", "-o", "out/app.kavb"}, {"one.json", "two.json"}},
      {"compile", {"compile", "one.json", "-o", "out/one.kavb"}, {"one.json"}},
  };
  for (const int depth : {124, 125}) {
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(road.name) + " at depth " + std::to_string(depth));
      TempDir dir;
      write_file(dir / "components" / "deep.json",
                 R"({"objects":[],"x":)" + std::string(depth, '[') + std::string(depth, ']') + "}");
      write_file(dir / "one.json", screen("one"));
      write_file(dir / "two.json", screen("two"));
      std::vector<std::string> args = road.args;
      args.insert(args.end(), {"--components-dir", "components"});
      const RunResult run = run_in(dir, args);
      if (depth == 124) {
        EXPECT_EQ(run.status, 0) << run.err;
        continue;
      }
      EXPECT_EQ(run.status, 2) << run.err;
      const json found = printed_findings(run.err);
      ASSERT_EQ(found.size(), road.refused_files.size()) << run.err;
      for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i]["code"], "KAVC-RS-JSON-SYNTAX");
        EXPECT_EQ(found[i]["message"], "JSON syntax error: recursion limit exceeded at line 1 column 165");
        EXPECT_EQ(found[i]["file"], road.refused_files[i]);
        EXPECT_EQ(found[i]["range"], json::parse(R"({"start":{"line":0,"character":164},"end":{"line":0,"character":165}})"));
      }
    }
  }
}

}  // namespace
}  // namespace kav::e2e
