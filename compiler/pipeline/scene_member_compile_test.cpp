// The scene compile's last passes: the screen values of the root, the scene member and the
// scene's requirement counters (counted in requirements_test.cpp).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/pipeline_test_support.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "format/catalog.h"
#include "format/ksb.h"

namespace kav {
namespace {

// `root_members` is pasted in front of "objects", so it must be empty or end with a comma. The
// lone rectangle gives the scene something to draw.
std::optional<CompiledScene> compile(const std::string& root_members, std::vector<Diagnostic>& diagnostics) {
  const std::string text = R"({"screen":"Main Menu","w":320,"h":240,)" + root_members +
                           R"("objects":[{"type":"rect","x":0,"y":0,"w":10,"h":10,"bg_color":"#FF0000"}]})";
  // The settings are scene id 2, content seed 0xABCD and debug off. The first two are distinctive
  // values that the member test finds again in the compiled bytes.
  return compile_scene(SceneSource{text, std::nullopt, std::nullopt}, SceneCompileSettings{2, 0xABCD, false},
                       pipeline_test::services_without_passes(PixelFormat::Rgb565), diagnostics);
}

TEST(SceneMemberCompile, ScreenValuesFromTheRoot) {
  struct Case {
    std::string members;
    std::uint32_t background;
    // Empty when the colour was written without alpha digits, which is kept apart from an explicit
    // alpha.
    std::optional<std::uint8_t> alpha;
    bool swipe;
    bool swipe_target;
  };
  // The services compile for RGB565, where full green fills the six middle bits: 0x3F << 5 =
  // 0x07E0. With eight digits the last two are the alpha, so 00FF0080 gives the same green and
  // alpha 0x80; the leading # may be left out. Swipe and swipe target are on unless the root turns
  // them off.
  const Case cases[] = {
      {"", 0, std::nullopt, true, true},
      {R"("screen_bg":"#00FF00",)", 0x07E0, std::nullopt, true, true},
      {R"("screen_bg":"#00FF0080",)", 0x07E0, std::uint8_t{0x80}, true, true},
      {R"("screen_bg":"00FF0080",)", 0x07E0, std::uint8_t{0x80}, true, true},
      {R"("swipe":false,"swipe_target":false,)", 0, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    std::vector<Diagnostic> diagnostics;
    const std::optional<CompiledScene> scene = compile(c.members, diagnostics);
    // Fatal because the lines below dereference the scene; the first finding is printed to tell
    // why the compile failed.
    ASSERT_TRUE(scene.has_value()) << (diagnostics.empty() ? "" : diagnostics.front().message);
    EXPECT_EQ(scene->screen.screen, "Main Menu");
    // The identifier is the screen name in lower case with the space turned into an underscore.
    EXPECT_EQ(scene->screen.screen_identifier, "main_menu");
    EXPECT_EQ(scene->screen.width, 320);
    EXPECT_EQ(scene->screen.height, 240);
    EXPECT_EQ(scene->screen.background, c.background);
    EXPECT_EQ(scene->screen.background_alpha, c.alpha);
    EXPECT_EQ(scene->screen.swipe, c.swipe);
    EXPECT_EQ(scene->screen.swipe_target, c.swipe_target);
  }
}

TEST(SceneMemberCompile, TheMemberCarriesSceneIdContentIdAndScreen) {
  std::vector<Diagnostic> diagnostics;
  const std::optional<CompiledScene> scene = compile(R"("swipe_target":false,)", diagnostics);
  ASSERT_TRUE(scene.has_value());
  // The fixed offsets used below mean something only in a well-formed container, so the header and
  // the section directory are parsed first.
  ASSERT_TRUE(parse_container_header(format_catalog().ksb, scene->ksb).has_value());
  auto sections = parse_section_directory(format_catalog().ksb, scene->ksb);
  ASSERT_TRUE(sections.has_value());
  const auto meta = sections->at(ksb::section::scene_meta.type_code).bytes;
  EXPECT_EQ(meta[0], 2);        // scene id
  // Two bytes, low one first: 0x40 | 0x01 << 8 = 320.
  EXPECT_EQ(meta[2] | meta[3] << 8, 320);
  // Compared as a whole byte, so the test also fails if some other flag is set for this scene,
  // such as the tile index one.
  EXPECT_EQ(meta[7], ksb::scene_flag::swipe_target_excluded);
  EXPECT_EQ(scene->ksb[24] | scene->ksb[25] << 8, 0xABCD);  // content id
  // Leaving the swipe target out uses a format feature, and the container's minor must be the one
  // declared for that feature.
  EXPECT_EQ(scene->ksb[6], ksb::feature::swipe_target.minor);
  EXPECT_EQ(scene->requirements.scene_count, 1u);
  // The scene has one rectangle and no text, yet it still asks for two glyph run slots.
  EXPECT_EQ(scene->requirements.glyph_run_slots, 2u);
}

// "#12" has too few digits for a colour. The error must be the last finding and point at the root
// member, and no scene may come back.
TEST(SceneMemberCompile, BadBackgroundStopsBeforeLowering) {
  std::vector<Diagnostic> diagnostics;
  EXPECT_FALSE(compile(R"("screen_bg":"#12",)", diagnostics).has_value());
  ASSERT_FALSE(diagnostics.empty());
  EXPECT_EQ(diagnostics.back().severity, Severity::Error);
  EXPECT_EQ(diagnostics.back().path, std::optional<std::string>("$.screen_bg"));
}

}  // namespace
}  // namespace kav

namespace kav {
namespace {

TEST(SceneMemberCompile, ScreensWithEnoughCommandsGetATileIndex) {
  // The host profile bins at 64 x 64 pixels from 16 commands on.
  struct Case {
    int rectangles;
    bool indexed;
  };
  // The two counts sit on either side of the threshold, so an off-by-one in the comparison fails
  // one of them.
  for (const Case c : {Case{15, false}, Case{16, true}}) {
    SCOPED_TRACE(c.rectangles);
    std::string objects;
    // Rectangles start 20 pixels apart and are 10 wide, so the sixteenth covers 300 to 310 and
    // still fits the 320 pixel screen.
    for (int i = 0; i < c.rectangles; ++i)
      objects += std::string(i ? "," : "") + R"({"type":"rect","x":)" + std::to_string(i * 20) +
                 R"(,"y":0,"w":10,"h":10,"bg_color":"#FF0000"})";
    std::vector<Diagnostic> diagnostics;
    const std::optional<CompiledScene> scene =
        compile_scene(SceneSource{R"({"screen":"s","w":320,"h":240,"objects":[)" + objects + "]}", std::nullopt,
                                  std::nullopt},
                      SceneCompileSettings{}, pipeline_test::services_without_passes(PixelFormat::Rgb565), diagnostics);
    ASSERT_TRUE(scene.has_value());
    auto sections = parse_section_directory(format_catalog().ksb, scene->ksb);
    ASSERT_TRUE(sections.has_value());
    const auto meta = sections->at(ksb::section::scene_meta.type_code).bytes;
    // Masked, because the same byte holds other scene flags. The flag, the section and the summary
    // must agree with each other.
    EXPECT_EQ((meta[7] & ksb::scene_flag::tile_index) != 0, c.indexed);
    EXPECT_EQ(sections->contains(ksb::section::tile_index.type_code), c.indexed);
    if (!c.indexed) {
      EXPECT_FALSE(scene->tile_summary.has_value());
      continue;
    }
    // 5 x 4 tiles; the rectangles at x 60 and 120 span two columns, the others one.
    EXPECT_EQ(scene->tile_summary, (TileSummary{18, 64, 64, 5, 4}));
    // The section counts one entry per tile, empty ones included: 5 x 4 = 20. The 18 in the
    // summary counts rectangles per tile instead: 16, plus one more for each of the two that cross
    // a column edge at 64 or 128.
    EXPECT_EQ(sections->at(ksb::section::tile_index.type_code).count, 20u);
  }
}

}  // namespace
}  // namespace kav
