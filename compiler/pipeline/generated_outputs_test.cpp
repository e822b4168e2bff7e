/*
 * Checks how a compiled scene becomes header text, manifest figures and dependency paths. Some
 * scenes are filled in by hand, with little more than the fields under test, so that exact numbers
 * can be expected. Another goes through compile_scene with the production services, and its
 * manifest is compared with the lowered scene it was read from. The template tests share one scene
 * and follow its records through both scene_header_input and scene_manifest_input, down to the
 * printed text. The dependency test works on real files in a temporary folder, because canonical
 * paths depend on what exists.
 */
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
  // The index differs from the scene's position in the project, 0 below, so the two cannot be
  // mixed up unnoticed: it becomes scene_id 3, while the output folder is still scene0.
  scene.scene_index = 3;
  scene.screen.screen = "a  b";
  scene.screen.screen_identifier = "a_b";
  // The bind with the leading underscores must not reach the header input. The other one keeps its
  // id 2 and is not renumbered to 1 when its neighbour is left out.
  scene.lowered.bind_ids = {{"__obj0_enabled", 1}, {"speed", 2}};
  scene.lowered.context_names = {{"go_back", 1}};
  ClipSummary clip;
  clip.name = "slide";
  clip.name_hash = 0xABCD;
  clip.duration_ms = 400;
  scene.lowered.motion.clips.push_back(clip);
  TemplateRecord row;
  row.name = "Row";
  // A box holds two corners, so the expected width is 120 - 0 and the expected height 30 - 0.
  row.size = DrawBox{0, 0, 120, 30};
  row.max_instances = 6;
  // The number after each name is the slot's kind code: 1 must come out as Color, 3 as Value and 4
  // as Image. The slot's own number is its position, so "icon" is slot 3.
  row.slots = {{"title", 0, 0, 0}, {"tint", 1, 0, 0}, {"level", 3, 0, 0}, {"icon", 4, 0, 0}};
  scene.lowered.templates.push_back(row);
  scene.requirements.dynamic_image_slots = 2;

  const SceneHeaderInput in = scene_header_input(scene);
  // The file stem and the symbol use the identifier "a_b", while scene_name keeps the screen's own
  // spelling with its two spaces.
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
  // With a single scene the merged requirement is that scene's own 2, which the API header must
  // print as its return value.
  api.dynamic_image_slots = merged_requirements(scenes).dynamic_image_slots;
  Result<std::vector<GeneratedFile>> files = plan_compiled_project_headers(scenes, "gen", "gen/app.h", std::move(api));
  ASSERT_TRUE(files.has_value()) << files.error().message;
  // The folder number is the scene's position in the span, not its scene_index of 3. The binds
  // header is planned first and the API header last, which is why the checks below look at back().
  EXPECT_EQ((*files)[0].path, std::filesystem::path("gen/scene0/a_b_binds.h"));
  EXPECT_NE(files->back().text.find("#include \"scene0/a_b_binds.h\"\n"), std::string::npos);
  EXPECT_NE(files->back().text.find("    return 2;\n"), std::string::npos);
}

/// A scene of four templates of the same shape (a colour slot, then a text slot drawn through
/// a glyph run): "Row" a list recycles, "Cell" a grid, "Bubble" a message list, and "Badge"
/// that no list uses.
CompiledScene scene_of_recycled_templates() {
  CompiledScene scene;
  scene.screen.screen = "main";
  scene.screen.screen_identifier = "main";
  // This command belongs to no template. It makes cmd_first 1, so a slot's command number must be
  // read as a position in the whole command list: 2 is the glyph run, whereas 2 counted from
  // cmd_first would lie past the end.
  scene.lowered.commands.push_back(DrawItem{{0, 0, 10, 10}, FillRect{}});
  scene.lowered.commands.push_back(DrawItem{{10, 40, 110, 70}, FillRect{}});
  // The glyph run's box is 94 - 14 = 80 wide and 64 - 44 = 20 high, smaller than the 100x30
  // template, so a slot that took the wrong box shows up.
  scene.lowered.commands.push_back(DrawItem{{14, 44, 94, 64}, DrawGlyphRun{0, 0, 0, 255, std::uint16_t{1}}});
  TemplateRecord row;
  row.size = DrawBox{10, 40, 110, 70};
  row.cmd_first = 1;
  row.cmd_count = 2;
  row.slots = {{"Row_COLOR", 1, 1, 0}, {"title_TEXT", 0, 2, 0}};
  // The four records differ in name alone and share one command range. Their order here gives the
  // expected ids: Row 0, Cell 1, Bubble 2 and Badge 3.
  for (const char* name : {"Row", "Cell", "Bubble", "Badge"}) {
    scene.lowered.templates.push_back(row);
    scene.lowered.templates.back().name = name;
  }
  // The message row's text is its message text slot, not its first text slot.
  scene.lowered.templates[2].slots.push_back({"MESSAGE_TEXT_TEXT", 0, 0, 0});
  ListRecord list{7, "Row", {}};
  list.repeater.x = 10;
  list.repeater.y = 40;
  list.repeater.width = 100;
  list.repeater.height = 150;
  list.repeater.row_height = 30;
  list.repeater.item_count = 12;
  // No row height is set for the grid, so the expected 30 has to come from the template's own
  // height, 70 - 40.
  ListRecord grid{8, "Cell", {}};
  grid.repeater.is_grid = true;
  grid.repeater.x = -4;
  grid.repeater.y = 8;
  grid.repeater.width = 320;
  grid.repeater.height = 90;
  grid.repeater.columns = 3;
  // More than a 16-bit count can hold; the expected result is 65535, not the wrapped 4464.
  grid.repeater.item_count = 70000;
  ListRecord messages{9, "Bubble", {}};
  messages.repeater.is_message_list = true;
  messages.repeater.width = 240;
  messages.repeater.height = 200;
  messages.repeater.row_height = 48;
  // The lists stand in another order than the templates they recycle, so pairing them by position
  // instead of by template name would fail.
  scene.lowered.component_sources.lists = {grid, list, messages};
  return scene;
}

TEST(SceneTemplateInfos, ARecycledTemplateTakesItsListsViewportRowsAndText) {
  // What one template must come out with. The table below follows template order, as its row
  // number is also the expected id.
  struct Case {
    const char* name;
    std::int32_t x, y;
    std::uint16_t w, h, row_height, item_count;
    std::optional<std::uint16_t> text_slot;
  };
  const Case cases[] = {
      {"Row", 10, 40, 100, 150, 30, 12, 1},
      // A grid's viewport is the grid's; its rows are as high as its cell, whatever row
      // height the object names.
      {"Cell", -4, 8, 320, 90, 30, 0xFFFF, 1},
      {"Bubble", 0, 0, 240, 200, 48, 0, 2},
      // A template no list recycles spans its own size and is no row.
      {"Badge", 0, 0, 100, 30, 0, 0, std::nullopt},
  };
  const std::vector<TemplateHeaderInfo> infos = scene_template_infos(scene_of_recycled_templates());
  // Must stop the test on a mismatch, since the loop indexes cases by the position in infos.
  ASSERT_EQ(infos.size(), std::size(cases));
  for (std::size_t i = 0; i < infos.size(); ++i) {
    const Case& c = cases[i];
    const TemplateHeaderInfo& t = infos[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t.name, c.name);
    EXPECT_EQ(t.id, i);
    // Width and height stay the template's own 100x30 in all four cases; what the list changes is
    // the viewport and the row figures.
    EXPECT_EQ(std::tuple(t.width, t.height), std::tuple(std::uint16_t{100}, std::uint16_t{30}));
    EXPECT_EQ(std::tuple(t.viewport_x, t.viewport_y, t.viewport_w, t.viewport_h), std::tuple(c.x, c.y, c.w, c.h));
    EXPECT_EQ(t.row_height, c.row_height);
    EXPECT_EQ(t.item_count, c.item_count);
    EXPECT_EQ(t.text_slot, c.text_slot);
    // The text's box is its glyph run's; the colour keeps the template's size.
    ASSERT_GE(t.slots.size(), 2u);
    EXPECT_EQ(std::tuple(t.slots[1].box_w, t.slots[1].box_h), std::tuple(std::uint16_t{80}, std::uint16_t{20}));
    EXPECT_EQ(t.slots[0].box_w, 100);
  }
}

// The templates header and the build manifest print the one record of each template.
TEST(SceneTemplateInfos, TheHeaderAndTheManifestTellTheSameTemplates) {
  const CompiledScene scene = scene_of_recycled_templates();
  const SceneHeaderInput in = scene_header_input(scene);
  // A default profile is enough, because none of the template figures compared below is expected
  // to depend on the target.
  const SceneManifest m = scene_manifest_input(scene, TargetProfile{}, "main.json", "0.13.0");
  ASSERT_EQ(in.templates.size(), 4u);
  ASSERT_EQ(m.templates.size(), 4u);
  for (std::size_t i = 0; i < m.templates.size(); ++i) {
    const TemplateHeaderInfo& h = in.templates[i];
    const TemplateHeaderInfo& t = m.templates[i];
    SCOPED_TRACE(t.name);
    // The slots are not part of this comparison; for Row they are covered by the header text
    // below.
    EXPECT_EQ(std::tuple(h.name, h.id, h.width, h.height, h.viewport_x, h.viewport_y, h.viewport_w, h.viewport_h,
                         h.max_instances, h.row_height, h.item_count, h.text_slot),
              std::tuple(t.name, t.id, t.width, t.height, t.viewport_x, t.viewport_y, t.viewport_w, t.viewport_h,
                         t.max_instances, t.row_height, t.item_count, t.text_slot));
  }

  Result<std::string> text = templates_header_text("main", in.templates);
  ASSERT_TRUE(text.has_value()) << text.error().message;
  // One unbroken run of lines, so their order is checked along with the values. Slot names are
  // upper-cased and given a suffix: "Row_COLOR" of template Row becomes ROW_ROW_COLOR_SLOT. The
  // text slot also prints its 80x20 box, while the colour slot prints none.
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
  // The negative origin must be printed with its sign and not as a large unsigned number.
  EXPECT_NE(text->find("#define KAV_TEMPLATE_CELL_VIEWPORT_X -4\n"
                       "#define KAV_TEMPLATE_CELL_VIEWPORT_Y 8\n"
                       "#define KAV_TEMPLATE_CELL_VIEWPORT_W 320\n"
                       "#define KAV_TEMPLATE_CELL_VIEWPORT_H 90\n"),
            std::string::npos)
      << *text;
  // The item count of 70000 must appear in the report as the same limited 65535 that the template
  // record holds.
  EXPECT_NE(scene_report_markdown(m).find("- `Cell` (id=1): 100x30 px, viewport (-4, 8, 320, 90), max_instances=1, "
                                          "row_height=30, item_count=65535, text_slot=1\n"),
            std::string::npos);
}

TEST(SceneManifestInputOf, ReadsTheFiguresOfACompiledScene) {
  // The panel has the only callback and the label the only bind, so the hit, callback and bind
  // figures below each have one source. The font is named by an absolute path, so the test relies
  // on the machine having it there.
  const std::string text =
      R"({"screen":"Main Menu","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
          "objects":[
            {"type":"rect","name":"panel","x":0,"y":0,"w":100,"h":50,"bg_color":"#FF0000","callback":"tap"},
            {"type":"label","name":"temp","bind":"t","text":"0","y":60,"w":100,"h":20,"fg_color":"#FFFFFF",
             "dynamic":["text"]}]})";
  std::vector<Diagnostic> diagnostics;
  // The 2 in the settings returns as scene_id, and the checksum of the text as content_id.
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
  // The outputs are left for the caller to add, so they must still be empty here.
  EXPECT_TRUE(m.outputs.empty());
  EXPECT_GE(m.commands, 2u);
  EXPECT_EQ(m.commands, ir.commands.size());
  EXPECT_EQ(m.state_slots, ir.state_defaults.size());
  EXPECT_EQ(m.binds, ir.bind_index.size());
  EXPECT_EQ(m.actions, ir.action_table.size());
  EXPECT_EQ(m.hits, 1u);
  EXPECT_EQ(m.visibility_groups, ir.vis_groups.size());
  EXPECT_EQ(m.resource_refs, ir.res_refs.size());
  // Without this check the equality below would also hold for two empty pools.
  EXPECT_GT(m.glyph_run_pool_bytes, 0u);
  EXPECT_EQ(m.glyph_run_pool_bytes, ir.glyph_runs.size());
  EXPECT_EQ(m.text_defaults_pool_bytes, ir.text_defaults.size());
  // The expected ids are looked up in the lowered scene instead of being written as numbers, so a
  // change in how ids are handed out does not break the test.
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
  // The line above compares two figures that could both be zero; this one rules that out.
  EXPECT_GT(m.resources[0].pixel_size, 0);
  EXPECT_TRUE(scene_report_markdown(m).starts_with("# Main Menu build manifest\n\n- source: `scenes/main.json`\n"
                                                   "- kavc version: 9.9.9\n"));
}

TEST(SceneManifestInputOf, KeepsTheWarningsAlone) {
  CompiledScene scene;
  scene.screen.screen = "s";
  scene.screen.screen_identifier = "s";
  // One diagnostic on each side of the limit: the warning must be kept and the hint dropped.
  scene.lowered.diagnostics.push_back(Diagnostic{});
  scene.lowered.diagnostics.back().severity = Severity::Warning;
  scene.lowered.diagnostics.back().message = "text clipped";
  scene.lowered.diagnostics.push_back(Diagnostic{});
  scene.lowered.diagnostics.back().severity = Severity::Hint;
  scene.lowered.diagnostics.back().message = "a hint";

  const SceneManifest m = scene_manifest_input(scene, TargetProfile{}, "s.json", "0.13.0");
  // With nothing but a severity and a message set, the warning's text comes out exactly as the
  // message.
  EXPECT_EQ(m.warnings, std::vector<std::string>{"text clipped"});
  EXPECT_TRUE(m.templates.empty());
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
  // The second scene is never written, so it cannot be resolved and has to be listed as given.
  const std::vector<std::filesystem::path> scenes = {dir / "a.json", dir / "missing.json"};
  // Reads must go through a recording object, since its record is what later supplies the unnamed
  // dependencies.
  const FileReads reads = FileReads().recorded();
  // Read through a path with a "." step, so that the expected "parts/button.json" proves the
  // recorded path was made canonical.
  ASSERT_TRUE(fs_read_to_string(reads, dir / "parts/./button.json").has_value());
  // The components folder is named as a folder, not file by file, and the null localisation adds
  // no entry.
  const std::vector<std::filesystem::path> named =
      compile_input_paths(scenes, dir / "parts", std::filesystem::path("no/such/profile.json"), nullptr);
  EXPECT_EQ(named, (std::vector<std::filesystem::path>{dir / "a.json", dir / "missing.json", dir / "parts",
                                                       "no/such/profile.json"}));
  // The named inputs keep their order and the recorded file follows. "parts/notes.txt" is absent
  // because nothing read it. The paths match as long as TempDir itself hands out a resolved path.
  EXPECT_EQ(project_dependency_paths(reads, named),
            (std::vector<std::string>{(dir / "a.json").string(), (dir / "missing.json").string(),
                                      (dir / "parts").string(), "no/such/profile.json",
                                      (dir / "parts/button.json").string()}));
}

}  // namespace
}  // namespace kav
