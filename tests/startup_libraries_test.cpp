// What kavc maps: at start-up only the C library (the rest is linked from static archives),
// and the text shaper and the DEFLATE optimiser only when a command first needs them. The
// dynamic loader says what it loads when LD_DEBUG=files is set.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

// "file=libm.so.6 [0];  needed by /…/kavc [0]": the libraries the program itself needs.
std::set<std::string> libraries_needed_by_kavc(const std::string& loader_log) {
  std::set<std::string> names;
  std::istringstream lines(loader_log);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t file = line.find("file=");
    const std::size_t needed = line.find("needed by ");
    if (file == std::string::npos || needed == std::string::npos) continue;
    if (line.find("/kavc ", needed) == std::string::npos) continue;
    const std::size_t start = file + 5;
    names.insert(line.substr(start, line.find(' ', start) - start));
  }
  return names;
}

RunOptions loader_log() {
  RunOptions options;
  options.set_env = {{"LD_DEBUG", "files"}};
  return options;
}

std::string scene_with(const std::string& objects) {
  return R"({"screen":"probe","w":64,"h":32,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[)" +
         objects + "]}";
}

TEST(StartupLibraries, VersionNeedsOnlyTheCLibrary) {
  if (!KAVC_LINKS_ARCHIVES) GTEST_SKIP() << "this build links kavc with shared libraries";
  const RunResult run = run_kavc({"--version"}, loader_log());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(libraries_needed_by_kavc(run.err), (std::set<std::string>{"libc.so.6", "libm.so.6"})) << run.err;
}

TEST(StartupLibraries, TheShaperIsLoadedOnlyByACommandThatShapesText) {
  const kav::testing::TempDir scratch;
  struct Case {
    const char* name;
    std::string objects;
    bool shapes;
  };
  const Case cases[] = {
      {"rectangle", R"({"type":"rect","x":0,"y":0,"w":8,"h":8,"bg_color":"#FF0000"})", false},
      {"label", R"({"type":"label","x":0,"y":0,"w":60,"h":20,"text":"Hi","fg_color":"#FFFFFF"})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto scene = scratch.root() / (std::string(c.name) + ".json");
    write_file(scene, scene_with(c.objects));
    const RunResult run = run_kavc({"build", scene.string(), "-o", (scratch.root() / c.name).string()}, loader_log());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("file=libharfbuzz.so.0") != std::string::npos, c.shapes) << run.err;
    EXPECT_EQ(run.err.find("libzopfli"), std::string::npos) << "no Zopfli without a target that asks for it";
  }
}

}  // namespace
}  // namespace kav::e2e
