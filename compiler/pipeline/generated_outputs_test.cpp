#include "compiler/pipeline/generated_outputs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/pipeline/pipeline.h"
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
  EXPECT_EQ(in.objects.scene_dynamic_image_slots, 2u);

  Result<std::vector<GeneratedFile>> files =
      plan_compiled_project_headers(std::vector{scene}, "gen", "gen/app.h", BundleApiHeaderInput{});
  ASSERT_TRUE(files.has_value()) << files.error().message;
  EXPECT_EQ((*files)[0].path, std::filesystem::path("gen/scene0/a_b_binds.h"));
  EXPECT_NE(files->back().text.find("#include \"scene0/a_b_binds.h\"\n"), std::string::npos);
  EXPECT_NE(files->back().text.find("    return 2;\n"), std::string::npos);
}

TEST(ProjectDependencyPaths, ScenesProfileAndComponents) {
  TempDir dir;
  dir.write("a.json", "{}");
  dir.write("parts/button.json", "{}");
  dir.write("parts/notes.txt", "");
  const std::vector<std::filesystem::path> scenes = {dir / "a.json", dir / "missing.json"};
  Result<std::vector<std::string>> deps =
      project_dependency_paths(scenes, dir / "parts", std::filesystem::path("no/such/profile.json"));
  ASSERT_TRUE(deps.has_value()) << deps.error().message;
  EXPECT_EQ(*deps, (std::vector<std::string>{"no/such/profile.json", (dir / "a.json").string(),
                                             (dir / "missing.json").string(), (dir / "parts").string(),
                                             (dir / "parts/button.json").string()}));
  EXPECT_FALSE(project_dependency_paths(scenes, dir / "nowhere", std::nullopt).has_value());
}

}  // namespace
}  // namespace kav
