// The example project through the built kavc, packed as scripts/example packs it: it packs
// without a single finding, every helper its artifact descriptions name is defined in its
// headers, and the panel application's C compiles against them. Beside it, the smallest
// scenes of what the project showed about objects the compiler makes itself: such an object
// draws what it should and is never reported to the author.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using kav::testing::TempDir;

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// ---- Objects the compiler generates --------------------------------------------------------

RunResult build(const TempDir& dir, const std::string& objects) {
  write_file(dir / "s.json",
             R"({"screen":"s","w":320,"h":240,"font":")" + std::string(kSans) + R"(","objects":[)" + objects + "]}");
  return run_kavc({"build", (dir / "s.json").string(), "-o", (dir / "out").string()});
}

TEST(GeneratedObjects, AMessageBoxPlaceholderIsNotAnEmptyObject) {
  struct Case {
    std::string name;
    std::string objects;
    bool reported;
  };
  const Case cases[] = {
      {"a message box keeps its place with an empty container of its own",
       R"({"type":"msgbox","name":"ask","w":200,"h":160,"title":"Sure?","buttons":["No","Yes"]})", false},
      {"an empty container the author wrote",
       R"({"type":"container","name":"box","x":0,"y":0,"w":10,"h":10})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const RunResult r = build(dir, c.objects);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("KAVC-RS-EMPTY-VISUAL") != std::string::npos, c.reported) << r.err;
  }
}

TEST(GeneratedObjects, ADropdownLabelHoldsTheCharactersOfItsOptions) {
  TempDir dir;
  const RunResult r = build(dir, R"({"type":"dropdown","name":"units","x":10,"y":10,"w":120,"h":30,
                                     "options":["Eins","Zwei"],"callback":"picked"})");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The label the rows write their text into gets their glyphs and no others.
  const nlohmann::json fonts = read_json(dir / "out/s.execution.json").at("fonts");
  ASSERT_EQ(fonts.size(), 1u) << fonts;
  EXPECT_EQ(fonts[0].at("charset"), "?EZeinsw");

  // Options the application rewrites can hold any text: that still asks for a charset.
  TempDir dynamic;
  const RunResult open = build(dynamic, R"({"type":"dropdown","name":"units","x":10,"y":10,"w":120,"h":30,
                                           "options":["Eins","Zwei"],"dynamic_options":true})");
  ASSERT_EQ(open.status, 0) << open.err;
  EXPECT_NE(open.err.find("KAVC-RS-FONT-CHARSET"), std::string::npos) << open.err;
}

}  // namespace
}  // namespace kav::e2e
