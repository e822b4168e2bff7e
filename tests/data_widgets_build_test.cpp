// Charts, lists, effects and glass panels built end to end by the built kavc, their commands
// read back from the scene member.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "compiler/binary/binary.h"
#include "compiler/codec/codec.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/ksb.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

// The chart and list scenes name this font by its absolute path, so those builds depend on the
// file being installed on the machine that runs the tests.
const std::string kDataDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// The opcodes of the member's commands, in order.
std::vector<std::uint8_t> data_member_opcodes(const fs::path& path) {
  const ByteBuffer member = read_bytes(path);
  // The count and bytes of a section come from the member's own directory, parsed against the
  // catalog's ksb description.
  auto sections = parse_section_directory(format_catalog().ksb, member);
  EXPECT_TRUE(sections.has_value());
  // EXPECT lets the function go on, since ASSERT cannot be used where a value is returned. A
  // member that does not parse, or has no commands section, gives an empty list after this guard.
  if (!sections || !sections->contains(ksb::section::commands.type_code)) return {};
  const auto& commands = sections->at(ksb::section::commands.type_code);
  std::vector<std::uint8_t> out;
  // An empty section must leave here, because the stride below divides by the count.
  if (commands.count == 0) return out;
  // The record size is derived, not assumed: 3 commands in 96 bytes give a stride of 32, and the
  // bytes at 0, 32 and 64 are taken as the opcodes.
  const std::size_t stride = commands.bytes.size() / commands.count;
  for (std::size_t i = 0; i < commands.count; ++i) out.push_back(commands.bytes[i * stride]);
  return out;
}

// The opcode constant is narrowed to one byte to match the list's elements.
std::size_t data_count(const std::vector<std::uint8_t>& opcodes, std::uint32_t opcode) {
  return static_cast<std::size_t>(std::count(opcodes.begin(), opcodes.end(), static_cast<std::uint8_t>(opcode)));
}

// Builds the same scene twice. The default build only has to succeed; the commands are counted in
// the second one, where the draw list passes are off and cannot cull, merge or bake what each
// widget lowered to.
TEST(DataWidgetsBuild, ChartListAndEffectInOneScene) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "main.json", R"({"screen":"main","w":320,"h":240,"font":")" + kDataDejaVu + R"(","objects":[
      {"type":"chart","x":10,"y":10,"w":100,"h":40,"points":[0,100,50],"fg_color":"#FF0000"},
      {"type":"list","x":10,"y":60,"w":100,"h":100,"item_height":20,"items":["one","two","three"],
       "fg_color":"#FFFFFF"},
      {"type":"effect","effect":"pulse","x":200,"y":10,"w":64,"h":64}]})");
  RunResult r = run_kavc({"build", (dir / "main.json").string(), "-o", (dir / "out").string()}, {});
  ASSERT_EQ(r.status, 0) << r.err;
  // The lambda joins the fixed arguments with the shared list of pass switches, which a braced
  // list cannot do in place.
  r = run_kavc([&] {
    std::vector<std::string> args{"build", (dir / "main.json").string(), "-o", (dir / "raw").string()};
    args.insert(args.end(), kNoDrawListPasses.begin(), kNoDrawListPasses.end());
    return args;
  }());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::uint8_t> opcodes = data_member_opcodes(dir / "raw" / "main.ksb");
  EXPECT_EQ(data_count(opcodes, ksb::opcode::draw_line), 2u);        // the chart's two segments
  EXPECT_EQ(data_count(opcodes, ksb::opcode::fill_rect), 3u);        // one highlight per row
  EXPECT_EQ(data_count(opcodes, ksb::opcode::draw_glyph_run), 3u);   // one text per row
  EXPECT_EQ(data_count(opcodes, ksb::opcode::draw_procedural), 1u);  // the pulse
}

TEST(DataWidgetsBuild, GlassPanelOverItsBackdrop) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  ByteBuffer rgba;
  // Red follows x and green follows y, so the pixel at (5, 7) is 5, 7, 90 with full alpha. The
  // picture is opaque throughout.
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x)
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90, 255});
  const ByteBuffer png = encode_png_smallest(rgba, 160, 120, 4, false);
  write_file(dir / "back.png", std::string(png.begin(), png.end()));
  write_file(dir / "main.json", R"({"screen":"main","w":320,"h":240,"objects":[
      {"type":"image","name":"bg","image":"back.png","w":160,"h":120},
      {"type":"chart","x":170,"y":10,"w":100,"h":40,"points":[0,100],"fg_color":"#FF0000"},
      {"type":"glass","backdrop":"bg","x":20,"y":20,"w":100,"h":60}]})");
  RunResult r = run_kavc({"build", (dir / "main.json").string(), "-o", (dir / "out").string()});
  // Skips on this one message alone; a build that fails for another reason still reaches the
  // assertion below.
  if (r.err.find("lowering of image widgets is not built yet") != std::string::npos)
    GTEST_SKIP() << "image objects are not lowered by this build";
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> raw{"build", (dir / "main.json").string(), "-o", (dir / "raw").string()};
  raw.insert(raw.end(), kNoDrawListPasses.begin(), kNoDrawListPasses.end());
  r = run_kavc(raw);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::uint8_t> opcodes = data_member_opcodes(dir / "raw" / "main.ksb");
  // The panel's corner bands blend, its middle band is opaque.
  EXPECT_EQ(data_count(opcodes, ksb::opcode::blit_alpha), 2u);
  // A lower bound, so the test does not fix how many opaque blits the picture and the panel make
  // together.
  EXPECT_GE(data_count(opcodes, ksb::opcode::blit_opaque), 1u);
  // Two points make one segment, which shows that the chart between the picture and the glass is
  // still drawn.
  EXPECT_EQ(data_count(opcodes, ksb::opcode::draw_line), 1u);
}

TEST(DataWidgetsBuild, BadDataWidgetsFailWithTheirPaths) {
  struct Case {
    std::string object;
    std::string expected;
  };
  // Each expected text is a fragment searched for in the error output. The flip card's ends after
  // the path, which leaves the wording about the unreadable picture open.
  const Case cases[] = {
      {R"({"type":"chart","w":100,"h":40,"series":[],"fg_color":"#FF0000"})", "chart series must not be empty"},
      {R"({"type":"list","w":100,"h":100,"item_height":20,"items":[]})",
       "$.objects[0] list requires non-empty items"},
      {R"({"type":"flip_card","w":64,"h":64,"front":"missing.png","back":"missing.png"})",
       "$.objects[0].front: "},
      {R"({"type":"glass","backdrop":"none","w":64,"h":64})", "$.objects[0]: backdrop must precede glass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    // A fresh folder for each case, so that the check for a missing output folder cannot see what
    // an earlier case left.
    const kav::testing::TempDir temp;
    const fs::path dir = temp.root();
    // The object under test is the scene's single one, hence the index 0 in the expected paths.
    write_file(dir / "main.json", R"({"screen":"main","w":320,"h":240,"font":")" + kDataDejaVu +
                                      R"(","objects":[)" + c.object + "]}");
    RunResult r = run_kavc({"build", (dir / "main.json").string(), "-o", (dir / "out").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    // A refused scene must not leave even an empty output folder behind.
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

}  // namespace
}  // namespace kav::e2e
