// What a bundle tells the runtime to reserve, through the built kavc: the requirements member
// counts the recycled lists its screens hold, the capacity checks refuse a build whose limits
// are below them, every header and check reads one figure of runtime image targets, and verify
// charges each screen with the fonts it draws with. The example project's counters are tested
// with the example project.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using kav::testing::TempDir;

const std::string kCountersFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// A one-screen project written as `name`.json in `dir`, in DejaVu Sans.
fs::path counters_scene(const fs::path& dir, const std::string& name, const std::string& objects) {
  const fs::path path = dir / (name + ".json");
  write_file(path, R"({"screen":")" + name + R"(","w":320,"h":240,"font":")" + kCountersFont +
                       R"(","objects":)" + objects + "}");
  return path;
}

// Two recycled lists whose rows show one title each: six rows and four.
const std::string kTwoLists = R"([
    {"type":"list","name":"songs","x":0,"y":0,"w":150,"h":160,"item_height":40,"row_template":"song_row",
     "item_count":12},
    {"type":"rect","template":"song_row","name":"song","x":0,"y":0,"w":150,"h":40,"bg_color":"#202020",
     "max_instances":6},
    {"type":"label","parent":1,"name":"title","x":8,"y":8,"w":130,"h":24,"text":"Song","fg_color":"#FFFFFF",
     "font_charset":"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz "},
    {"type":"list","name":"albums","x":160,"y":0,"w":150,"h":160,"item_height":40,"row_template":"album_row",
     "item_count":3},
    {"type":"rect","template":"album_row","name":"album","x":0,"y":0,"w":150,"h":40,"bg_color":"#202020",
     "max_instances":4},
    {"type":"label","parent":4,"name":"name","x":8,"y":8,"w":130,"h":24,"text":"Album","fg_color":"#FFFFFF",
     "font_charset":"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz "}])";

TEST(RequirementCounters, RecycledRowsCountInTheListPoolsAndTheLimitsJudgeThem) {
  TempDir dir;
  const fs::path scene = counters_scene(dir.root(), "lists", kTwoLists);
  const fs::path bundle = dir / "out/app.kavb";
  const RunResult packed = run_kavc({"pack", scene.string(), "-o", bundle.string()});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const nlohmann::json counters = bundle_requirement_counters(bundle);
  ASSERT_TRUE(counters.is_object());
  EXPECT_EQ(counters["scene_count"], 1u);
  EXPECT_EQ(counters["list_count"], 2u);
  EXPECT_EQ(counters["list_max_slots"], 6u);
  EXPECT_EQ(counters["list_text_slots"], 1u);
  // The rows' titles live in the lists' own pools: no text slot outside them.
  EXPECT_EQ(counters["text_slots"], 0u);
  EXPECT_EQ(counters["component_instances"], 10u);

  struct Case {
    std::vector<std::string> limits;
    int status;
    std::string refusal;  // the capacity lines; empty when the build fits
  };
  const Case cases[] = {
      {{"--project-text-slots", "1", "--project-max-lists", "2", "--project-list-max-slots", "6",
        "--project-list-text-slots", "1"},
       0, ""},
      {{"--project-max-lists", "1"}, 1, "  Lists and wheels: scene needs 2, build limit is 1 (CONFIG_MUB_KAV_MAX_LISTS)"},
      {{"--project-list-max-slots", "5"},
       1,
       "  Visible rows per list: scene needs 6, build limit is 5 (CONFIG_MUB_KAV_LIST_MAX_SLOTS)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits.front());
    const fs::path out = dir / ("limited" + std::to_string(&c - cases)) / "app.kavb";
    std::vector<std::string> args{"pack", scene.string(), "-o", out.string()};
    args.insert(args.end(), c.limits.begin(), c.limits.end());
    const RunResult r = run_kavc(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.refusal.empty()) continue;
    EXPECT_TRUE(r.err.starts_with("Error: Scene capacity check failed:\n" + c.refusal + "\n")) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST(RequirementCounters, ThePrettySummaryCountsTheLists) {
  TempDir dir;
  const fs::path scene = counters_scene(dir.root(), "lists", kTwoLists);
  RunOptions pretty;
  pretty.set_env["KAVC_RESOURCE_SUMMARY"] = "pretty";
  const RunResult r = run_kavc({"pack", scene.string(), "-o", (dir / "app.kavb").string()}, pretty);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("kavc: Derived scene needs: 1 scenes, 2 lists/wheels, 0 text slots outside lists, "))
      << r.out;
}

// ---- One figure of runtime image targets ------------------------------------------------------

// A grid of three columns whose cells show a picture (rows of 60 + 6 in a 200 high viewport:
// four visible and three more, so 21 targets), beside one picture the application swaps.
const std::string kPictureGrid = R"([
    {"type":"grid","name":"apps","x":0,"y":0,"w":300,"h":200,"cell_template":"app","column_count":3,
     "row_gap":6,"item_count":9},
    {"type":"container","template":"app","w":96,"h":60,"bg_color":"#303030"},
    {"type":"image","parent":1,"name":"ICON","x":8,"y":8,"w":24,"h":24,"image":"art/icon.png"},
    {"type":"image","name":"photo","x":0,"y":210,"w":24,"h":24,"image":"art/icon.png","bind":"photo",
     "bind_target":"resource"}])";

TEST(RuntimeImageTargets, TheHeadersTheBundleAndTheChecksReadOneFigure) {
  TempDir dir;
  write_opaque_png(dir / "art/icon.png", 24, 24, 200, 40);
  const fs::path scene = counters_scene(dir.root(), "cells", kPictureGrid);
  const auto pack = [&](const std::string& folder, std::vector<std::string> more) {
    std::vector<std::string> args{"pack", scene.string(), "--symbol", "app", "-o", (dir / folder / "app.kavb").string(),
                                  "--api-header", (dir / folder / "app.h").string()};
    args.insert(args.end(), more.begin(), more.end());
    return run_kavc(args);
  };
  const RunResult packed = pack("out", {});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_NE(read_file(dir / "out/app.h").find("kav_app_dynamic_image_slots(void)\n{\n    return 22;\n}\n"),
            std::string::npos);
  EXPECT_NE(read_file(dir / "out/scene0/cells_objects.h")
                .find("#define KAV_CELLS_GRID_IMAGE_SLOTS 21\n#define KAV_CELLS_DYNAMIC_IMAGE_SLOTS 22\n"),
            std::string::npos);
  EXPECT_EQ(bundle_requirement_counters(dir / "out/app.kavb")["dynamic_image_slots"], 22u);

  // The runtime's capacity is judged on the same figure, by the compile, and so is the image
  // cache warning.
  const RunResult tight = pack("tight", {"--max-dynamic-image-targets", "21"});
  EXPECT_EQ(tight.status, 2);
  const nlohmann::json refused = nlohmann::json::parse(tight.err);
  ASSERT_FALSE(refused.empty()) << tight.err;
  EXPECT_EQ(refused.back()["code"], "KAVC-RS-DYNAMIC-IMAGE-CAPACITY");
  EXPECT_EQ(refused.back()["message"], "dynamic image targets exceed runtime capacity: required=22 max=21");
  EXPECT_TRUE(pack("roomy", {"--max-dynamic-image-targets", "22"}).status == 0);
  const RunResult uncached = pack("uncached", {"--default-disable-image-cache"});
  ASSERT_EQ(uncached.status, 0) << uncached.err;
  EXPECT_NE(uncached.err.find("\"22 runtime image target(s) but the decoded image cache is disabled"), std::string::npos)
      << uncached.err;
}

// ---- Fonts per screen --------------------------------------------------------------------------

TEST(VerifyFontFigures, EachScreenIsChargedWithTheFontsItDrawsWith) {
  TempDir dir;
  const fs::path small = counters_scene(dir.root(), "small", R"([
      {"type":"label","x":10,"y":10,"w":100,"h":30,"text":"Hi","font_size":16,"fg_color":"#FFFFFF"}])");
  const fs::path big = counters_scene(dir.root(), "big", R"([
      {"type":"label","x":0,"y":0,"w":320,"h":240,"text":"Big","font_size":48,"fg_color":"#FFFFFF",
       "font_charset":"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"}])");
  const fs::path report = dir / "verify.json";
  const RunResult r = run_kavc({"verify", small.string(), big.string(), "-o", report.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json verdict = read_json(report);
  const nlohmann::json& screens = verdict["per_scene"];
  ASSERT_EQ(screens.size(), 2u);
  const std::uint64_t small_fonts = screens[0]["scene_font_bytes"];
  const std::uint64_t big_fonts = screens[1]["scene_font_bytes"];
  // Each screen has its own pack, and the two make up the bundle's fonts.
  EXPECT_GT(small_fonts, 0u);
  EXPECT_LT(small_fonts, big_fonts);
  EXPECT_EQ(small_fonts + big_fonts, verdict["storage"]["kfb_bytes"].get<std::uint64_t>());
  ASSERT_GT(big_fonts, 65536u) << "the large pack must be large enough for the advice";
  EXPECT_EQ(screens[0]["advice"], nlohmann::json::array());
  EXPECT_EQ(screens[1]["advice"],
            nlohmann::json::array({"font packs use " + std::to_string(big_fonts) +
                                   " bytes; narrow font_charset or evaluate FONT_CODEC a8_rle for large static fonts"}));
}

}  // namespace
}  // namespace kav::e2e
