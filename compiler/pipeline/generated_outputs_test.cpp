#include "compiler/pipeline/generated_outputs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/codegen/scene_headers.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/pipeline/pipeline_test_support.h"
#include "compiler/support/hash.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using kav::testing::TempDir;

TEST(SceneHeaderInputOf, ReadsTheCompiledScene) {
  CompiledScene scene;
  scene.scene_index = 3;
  scene.screen.screen = "a  b";
  scene.screen.screen_identifier = "a_b";
  scene.lowered.bind_ids = {{"__obj0_enabled", 1}, {"speed", 2}};
  scene.lowered.context_names = {{"go_back", 1}};
  ClipSummary clip;
  clip.name = "slide";
  clip.name_hash = 0xABCD;
  clip.duration_ms = 400;
  scene.lowered.motion.clips.push_back(clip);
  TemplateRecord row;
  row.name = "Row";
  row.size = DrawBox{0, 0, 120, 30};
  row.max_instances = 6;
  row.slots = {{"title", 0, 0, 0}, {"tint", 1, 0, 0}, {"level", 3, 0, 0}, {"icon", 4, 0, 0}};
  scene.lowered.templates.push_back(row);
  scene.requirements.dynamic_image_slots = 2;

  const SceneHeaderInput in = scene_header_input(scene);
  EXPECT_EQ(in.stem, "a_b");
  EXPECT_EQ(in.scene_id, 3);
  EXPECT_EQ(in.binds, (std::map<std::string, std::uint16_t>{{"speed", 2}}));
  EXPECT_EQ(in.actions, (std::map<std::string, std::uint16_t>{{"go_back", 1}}));
  ASSERT_EQ(in.timelines.size(), 1u);
  EXPECT_EQ(in.timelines[0].key, 0xABCDu);
  EXPECT_EQ(in.timelines[0].duration_ms, 400u);
  ASSERT_EQ(in.templates.size(), 1u);
  EXPECT_EQ(in.templates[0].width, 120);
  EXPECT_EQ(in.templates[0].height, 30);
  EXPECT_EQ(in.templates[0].max_instances, 6);
  ASSERT_EQ(in.templates[0].slots.size(), 4u);
  EXPECT_EQ(in.templates[0].slots[1].kind, TemplateSlotKind::Color);
  EXPECT_EQ(in.templates[0].slots[2].kind, TemplateSlotKind::Value);
  EXPECT_EQ(in.templates[0].slots[3].kind, TemplateSlotKind::Image);
  EXPECT_EQ(in.templates[0].slots[3].slot, 3);
  EXPECT_EQ(in.objects.symbol, "a_b");
  EXPECT_EQ(in.objects.scene_name, "a  b");
  EXPECT_EQ(in.objects.dynamic_image_slots, 2u);

  const std::vector scenes{scene};
  BundleApiHeaderInput api;
  api.dynamic_image_slots = merged_requirements(scenes).dynamic_image_slots;
  Result<std::vector<GeneratedFile>> files = plan_compiled_project_headers(scenes, "gen", "gen/app.h", std::move(api));
  ASSERT_TRUE(files.has_value()) << files.error().message;
  EXPECT_EQ((*files)[0].path, std::filesystem::path("gen/scene0/a_b_binds.h"));
  EXPECT_NE(files->back().text.find("#include \"scene0/a_b_binds.h\"\n"), std::string::npos);
  EXPECT_NE(files->back().text.find("    return 2;\n"), std::string::npos);
}

TEST(SceneHeaderInputOf, ARecycledRowTakesItsListsViewportRowsAndText) {
  CompiledScene scene;
  scene.screen.screen = "main";
  scene.screen.screen_identifier = "main";
  scene.lowered.commands.push_back(DrawItem{{0, 0, 10, 10}, FillRect{}});
  scene.lowered.commands.push_back(DrawItem{{10, 40, 110, 70}, FillRect{}});
  scene.lowered.commands.push_back(DrawItem{{14, 44, 94, 64}, DrawGlyphRun{0, 0, 0, 255, std::uint16_t{1}}});
  TemplateRecord row;
  row.name = "Row";
  row.size = DrawBox{10, 40, 110, 70};
  row.cmd_first = 1;
  row.cmd_count = 2;
  row.slots = {{"Row_COLOR", 1, 1, 0}, {"title_TEXT", 0, 2, 0}};
  scene.lowered.templates.push_back(row);
  TemplateRecord cell = row;
  cell.name = "Cell";
  scene.lowered.templates.push_back(cell);
  ListRecord list{7, "Row", {}};
  list.repeater.x = 10;
  list.repeater.y = 40;
  list.repeater.width = 100;
  list.repeater.height = 150;
  list.repeater.row_height = 30;
  list.repeater.item_count = 12;
  ListRecord grid{8, "Cell", {}};
  grid.repeater.is_grid = true;
  grid.repeater.row_height = 30;
  scene.lowered.component_sources.lists = {grid, list};

  const SceneHeaderInput in = scene_header_input(scene);
  ASSERT_EQ(in.templates.size(), 2u);
  const TemplateHeaderInfo& t = in.templates[0];
  EXPECT_EQ(t.viewport_x, 10);
  EXPECT_EQ(t.viewport_y, 40);
  EXPECT_EQ(t.viewport_w, 100);
  EXPECT_EQ(t.viewport_h, 150);
  EXPECT_EQ(t.row_height, 30);
  EXPECT_EQ(t.item_count, 12);
  EXPECT_EQ(t.text_slot, std::optional<std::uint16_t>(1));
  ASSERT_EQ(t.slots.size(), 2u);
  // The text's box is its glyph run's; the colour keeps the template's size.
  EXPECT_EQ(t.slots[1].box_w, 80);
  EXPECT_EQ(t.slots[1].box_h, 20);
  EXPECT_EQ(t.slots[0].box_w, 100);
  // A grid's cells are no rows.
  EXPECT_EQ(in.templates[1].row_height, 0);
  EXPECT_EQ(in.templates[1].text_slot, std::nullopt);
  EXPECT_EQ(in.templates[1].viewport_w, 100);

  Result<std::string> text = templates_header_text("main", in.templates);
  ASSERT_TRUE(text.has_value()) << text.error().message;
  EXPECT_NE(text->find("#define KAV_TEMPLATE_ROW_VIEWPORT_X 10\n"
                       "#define KAV_TEMPLATE_ROW_VIEWPORT_Y 40\n"
                       "#define KAV_TEMPLATE_ROW_VIEWPORT_W 100\n"
                       "#define KAV_TEMPLATE_ROW_VIEWPORT_H 150\n"
                       "#define KAV_TEMPLATE_ROW_MAX_INSTANCES 1\n"
                       "#define KAV_TEMPLATE_ROW_TEXT_SLOT 1\n"
                       "#define KAV_TEMPLATE_ROW_ROW_HEIGHT 30\n"
                       "#define KAV_TEMPLATE_ROW_ITEM_COUNT 12\n"
                       "#define KAV_TEMPLATE_ROW_ROW_COLOR_SLOT 0\n"
                       "#define KAV_TEMPLATE_ROW_TITLE_TEXT_SLOT 1\n"
                       "#define KAV_TEMPLATE_ROW_TITLE_TEXT_BOX_W 80\n"
                       "#define KAV_TEMPLATE_ROW_TITLE_TEXT_BOX_H 20\n"),
            std::string::npos)
      << *text;
  EXPECT_EQ(text->find("KAV_TEMPLATE_CELL_ROW_HEIGHT"), std::string::npos);
}

TEST(SceneManifestInputOf, ReadsTheFiguresOfACompiledScene) {
  const std::string text =
      R"({"screen":"Main Menu","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
          "objects":[
            {"type":"rect","name":"panel","x":0,"y":0,"w":100,"h":50,"bg_color":"#FF0000","callback":"tap"},
            {"type":"label","name":"temp","bind":"t","text":"0","y":60,"w":100,"h":20,"fg_color":"#FFFFFF",
             "dynamic":["text"]}]})";
  std::vector<Diagnostic> diagnostics;
  const std::optional<CompiledScene> scene =
      compile_scene(SceneSource{text, std::nullopt, std::nullopt}, SceneCompileSettings{2, crc32(text), false},
                    pipeline_test::production_services(), diagnostics);
  ASSERT_TRUE(scene.has_value()) << diagnostics_to_pretty_json(diagnostics);
  const TargetProfile& profile = pipeline_test::production_services().profile;
  const SceneIr& ir = scene->lowered;

  const SceneManifest m = scene_manifest_input(*scene, profile, "scenes/main.json", "9.9.9");
  EXPECT_EQ(m.screen_name, "Main Menu");
  EXPECT_EQ(m.source, "scenes/main.json");
  EXPECT_EQ(m.compiler_version, "9.9.9");
  EXPECT_EQ(m.profile.name, profile.name);
  EXPECT_EQ(m.profile.pixel_format, 0);
  EXPECT_EQ(m.profile.resource_alignment, profile.resource_alignment);
  EXPECT_EQ(m.profile.profile_id, profile.profile_id);
  EXPECT_EQ(m.content_id, crc32(text));
  EXPECT_EQ(m.width, 320);
  EXPECT_EQ(m.height, 240);
  EXPECT_EQ(m.scene_id, 2);
  EXPECT_TRUE(m.outputs.empty());
  EXPECT_GE(m.commands, 2u);
  EXPECT_EQ(m.commands, ir.commands.size());
  EXPECT_EQ(m.state_slots, ir.state_defaults.size());
  EXPECT_EQ(m.binds, ir.bind_index.size());
  EXPECT_EQ(m.actions, ir.action_table.size());
  EXPECT_EQ(m.hits, 1u);
  EXPECT_EQ(m.visibility_groups, ir.vis_groups.size());
  EXPECT_EQ(m.resource_refs, ir.res_refs.size());
  EXPECT_GT(m.glyph_run_pool_bytes, 0u);
  EXPECT_EQ(m.glyph_run_pool_bytes, ir.glyph_runs.size());
  EXPECT_EQ(m.text_defaults_pool_bytes, ir.text_defaults.size());
  EXPECT_EQ(m.public_binds, (std::map<std::string, std::uint16_t>{{"t", ir.bind_ids.at("t")}}));
  EXPECT_EQ(m.callbacks, (std::map<std::string, std::uint16_t>{{"tap", ir.context_names.at("tap")}}));
  EXPECT_TRUE(m.templates.empty());
  EXPECT_EQ(m.static_bake, ir.static_bake);
  EXPECT_EQ(m.animation_players, 0u);
  EXPECT_EQ(m.animation_frame_bytes, ir.animation_workspace_bytes);
  // The bound label's warning, and nothing below warning severity.
  EXPECT_EQ(m.warnings, std::vector<std::string>{
                            "$.objects[1]: /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf @16px: runtime-bound text "
                            "has no font_charset; using printable ASCII"});
  // The label's font is the scene's one resource member.
  ASSERT_EQ(ir.font_members.size(), 1u);
  ASSERT_EQ(m.resources.size(), 1u);
  EXPECT_EQ(m.resources[0].name, ir.font_members[0].name);
  EXPECT_EQ(m.resources[0].font_kind, ManifestFontKind::Glyphs);
  EXPECT_EQ(m.resources[0].resource_id, ir.font_members[0].identity);
  EXPECT_EQ(m.resources[0].font_source, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  EXPECT_EQ(m.resources[0].pixel_size, ir.font_members[0].pixel_size);
  EXPECT_GT(m.resources[0].pixel_size, 0);
  EXPECT_TRUE(scene_report_markdown(m).starts_with("# Main Menu build manifest\n\n- source: `scenes/main.json`\n"
                                                   "- kavc version: 9.9.9\n"));
}

TEST(SceneManifestInputOf, TemplatesTakeTheirViewportFromTheRecyclingList) {
  CompiledScene scene;
  scene.screen.screen = "s";
  scene.screen.screen_identifier = "s";
  TemplateRecord row;
  row.name = "Row";
  row.size = DrawBox{0, 0, 120, 30};
  row.max_instances = 6;
  scene.lowered.templates = {row, row};
  scene.lowered.templates[1].name = "Cell";
  RetainedComponent grid;
  grid.grid = GridConfig{};
  grid.grid->list.template_id = 1;
  grid.grid->list.x = -4;
  grid.grid->list.y = 8;
  grid.grid->list.width = 200;
  grid.grid->list.height = 90;
  grid.grid->list.row_height = 30;
  grid.grid->list.item_count = 70000;
  grid.grid->text_slot = 2;
  scene.components.push_back(grid);
  scene.lowered.diagnostics.push_back(Diagnostic{});
  scene.lowered.diagnostics.back().severity = Severity::Warning;
  scene.lowered.diagnostics.back().message = "text clipped";
  scene.lowered.diagnostics.push_back(Diagnostic{});
  scene.lowered.diagnostics.back().severity = Severity::Hint;
  scene.lowered.diagnostics.back().message = "a hint";

  const SceneManifest m = scene_manifest_input(scene, TargetProfile{}, "s.json", "0.13.0");
  ASSERT_EQ(m.templates.size(), 2u);
  const auto fields = [](const ManifestTemplate& t) {
    return std::tuple(t.name, t.id, t.width, t.height, t.viewport_x, t.viewport_y, t.viewport_width,
                      t.viewport_height, t.max_instances, t.row_height, t.item_count, t.text_slot);
  };
  // A template no list recycles spans its own size.
  EXPECT_EQ(fields(m.templates[0]), std::tuple(std::string("Row"), std::uint16_t{0}, std::uint16_t{120},
                                               std::uint16_t{30}, std::int16_t{0}, std::int16_t{0},
                                               std::uint16_t{120}, std::uint16_t{30}, std::uint16_t{6},
                                               std::uint16_t{0}, std::uint16_t{0}, std::optional<std::uint16_t>()));
  EXPECT_EQ(fields(m.templates[1]), std::tuple(std::string("Cell"), std::uint16_t{1}, std::uint16_t{120},
                                               std::uint16_t{30}, std::int16_t{-4}, std::int16_t{8},
                                               std::uint16_t{200}, std::uint16_t{90}, std::uint16_t{6},
                                               std::uint16_t{30}, std::uint16_t{0xFFFF},
                                               std::optional<std::uint16_t>(2)));
  EXPECT_EQ(m.warnings, std::vector<std::string>{"text clipped"});
  EXPECT_TRUE(m.resources.empty());
  EXPECT_FALSE(m.tile_index.has_value());
}

// A build depends on what it was named and on what its record says it read: a file of the
// components folder it never read is no dependency; what does not resolve is named as given.
TEST(ProjectDependencyPaths, TheNamedInputsThenWhatTheRecordHolds) {
  TempDir dir;
  dir.write("a.json", "{}");
  dir.write("parts/button.json", "{}");
  dir.write("parts/notes.txt", "");
  const std::vector<std::filesystem::path> scenes = {dir / "a.json", dir / "missing.json"};
  const FileReads reads = FileReads().recorded();
  ASSERT_TRUE(fs_read_to_string(reads, dir / "parts/./button.json").has_value());
  const std::vector<std::filesystem::path> named =
      compile_input_paths(scenes, dir / "parts", std::filesystem::path("no/such/profile.json"), nullptr);
  EXPECT_EQ(named, (std::vector<std::filesystem::path>{dir / "a.json", dir / "missing.json", dir / "parts",
                                                       "no/such/profile.json"}));
  EXPECT_EQ(project_dependency_paths(reads, named),
            (std::vector<std::string>{(dir / "a.json").string(), (dir / "missing.json").string(),
                                      (dir / "parts").string(), "no/such/profile.json",
                                      (dir / "parts/button.json").string()}));
}

}  // namespace
}  // namespace kav
