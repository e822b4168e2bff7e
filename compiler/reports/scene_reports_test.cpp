#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/pipeline/pipeline.h"
#include "compiler/project/profile.h"
#include "compiler/reports/scene_reports.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using kav::testing::json_of;

CompiledScene reports_compiled_scene() {
  CompiledScene scene;
  scene.content_id_seed = 0xBEEF;
  scene.screen.screen = "Main Menu";
  scene.screen.screen_identifier = "main_menu";
  scene.document = json_of(R"({"objects": [{"type": "rect", "name": "ok"}, {"type": "label", "name": "title"}]})");
  SceneIr& ir = scene.lowered;
  SceneFontMember font;
  font.name = "font0.kfb";
  font.bytes.assign(300, 0);
  font.identity = 0x12345678;
  font.source = "fonts/ui/body.ttf";
  font.pixel_size = 18;
  font.glyph_count = 3;
  font.charset = "abc";
  font.link_policy = "embedded";
  ir.font_members.push_back(font);
  AddressableObject ok{"ok", "rect", false, {}};
  AddressableProperty colour;
  colour.name = "bg_color";
  colour.declared_type = "color";
  colour.slot = 4;
  ok.properties.push_back(colour);
  ir.addressable.push_back(ok);
  ir.addressable.push_back(AddressableObject{"title", "label", false, {}});
  BindRecord bind;
  bind.slot = 4;
  bind.bind_id = 2;
  ir.bind_index.push_back(bind);
  ir.bind_ids.emplace("ok_colour", 2);
  ir.context_names.emplace("press", 1);
  BehaviorTarget hit;
  hit.object = 0;
  ir.hit_index.push_back(BehaviorTarget{});
  ir.hit_index.back().object = 1;
  ir.hit_index.push_back(hit);
  return scene;
}

TEST(SceneReports, RecordsFromACompiledScene) {
  const CompiledScene scene = reports_compiled_scene();
  const std::vector<ResourceReportRecord> records = scene_resource_records(scene);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, "font");
  EXPECT_EQ(records[0].blob_bytes, 300u);
  EXPECT_EQ(records[0].asset_id, 0x12345678u);
  EXPECT_EQ(*font_budget_entry_json(records[0]), json_of(R"({"asset_id": "0x12345678", "charset": "abc",
    "encoded_bytes": 300, "glyph_count": 3, "link": "embedded", "size_px": 18, "source": "body.ttf"})"));

  const SceneApiRecord api = scene_api_record(scene, 4);
  EXPECT_EQ(api.screen, "Main Menu");
  EXPECT_EQ(api.stem, "main_menu");
  EXPECT_EQ(api.scene_id, 4);
  EXPECT_EQ(api.content_id, 0xBEEFu);
  ASSERT_EQ(api.objects.size(), 2u);
  EXPECT_EQ(api.objects[0].properties[0].bind_id, 2);
  EXPECT_EQ(api.objects[0].hit_indices, std::vector<std::uint32_t>{1});
  EXPECT_EQ(api.objects[1].hit_indices, std::vector<std::uint32_t>{0});
  EXPECT_EQ(api.binds, (std::map<std::uint16_t, std::string>{{2, "ok_colour"}}));
  EXPECT_EQ(api.callbacks, (std::map<std::string, std::uint16_t>{{"press", 1}}));
}

TEST(SceneReports, FilesBesideTheMember) {
  const CompiledScene scene = reports_compiled_scene();
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  const std::vector<SceneReportFile> files =
      scene_report_files(scene, profile, "out/main_menu.ksb", "scenes/menu.json", 0);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, std::filesystem::path("out/main_menu.execution.json"));
  EXPECT_EQ(files[1].path, std::filesystem::path("out/main_menu.api.json"));
  const nlohmann::json budget = json_of(files[0].text);
  EXPECT_EQ(budget["scene"], "Main Menu");
  EXPECT_EQ(budget["source"], "menu.json");
  EXPECT_EQ(budget["content_id"], "0x0000beef");
  EXPECT_EQ(budget["fonts"].size(), 1u);
  const nlohmann::json api = json_of(files[1].text);
  EXPECT_EQ(api["scenes"][0]["objects"][0]["helpers"],
            json_of(R"(["kav_main_menu_ok_get_info", "kav_main_menu_ok_get_bg_color", "kav_main_menu_ok_set_bg_color",
                        "kav_main_menu_ok_set_bg_color_rgb888"])"));
}

TEST(SceneReports, SourceNameFallsBackForPathsWithoutAName) {
  EXPECT_EQ(report_source_name("a/b/home.json"), "home.json");
  EXPECT_EQ(report_source_name(""), "scene.json");
  EXPECT_EQ(report_source_name("dir/"), "scene.json");
  EXPECT_EQ(report_source_name(std::string("bad\xff.json")), "scene.json");
  const SceneReportFile cost = bundle_cost_report_file({}, std::vector<std::uint8_t>{}, "inc/app_ui.h");
  EXPECT_EQ(cost.path, std::filesystem::path("inc/app_ui.api.json"));
  EXPECT_EQ(bundle_cost_report_file({}, std::vector<std::uint8_t>{}, "inc/app_ui").path,
            std::filesystem::path("inc/app_ui.api.json"));
}

}  // namespace
}  // namespace kav
