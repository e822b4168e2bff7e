/*
 * Checks how files beside an application header are named and that a recorded compile context
 * survives being read back. The naming test runs a table of headers through header_sidecar_path.
 * The other makes the context text from plan inputs, parses it, compares the fields with what went
 * in, then validates the result and resolves its profile. It works from a temporary current
 * directory, because the relative paths it passes are resolved against that.
 */
#include "compiler/output_plan/plan_internal.h"

#include <gtest/gtest.h>

#include "compiler/pipeline/pipeline_test_support.h"

#include <nlohmann/json.hpp>

#include "compiler/binary/compatibility.h"
#include "compiler/context/context.h"
#include "compiler/i18n/localization.h"
#include "compiler/project/profile.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

TEST(CompileContextFile, SidecarsAreNamedAfterTheHeader) {
  const struct {
    const char* header;
    const char* extension;
    const char* sidecar;
  } cases[] = {
      {"include/app.h", "api.json", "include/app.api.json"},
      {"include/app.h", "context.json", "include/app.context.json"},
      {"app", "context.json", "app.context.json"},
      {"out/my.app.hpp", "api.json", "out/my.app.api.json"},
  };
  // Only the last extension is replaced, so out/my.app.hpp keeps "my.app", and a header without an
  // extension gets one appended. The trace names the header of a failing case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(header_sidecar_path(c.header, c.extension), std::filesystem::path(c.sidecar));
  }
}

// What pack records must load and validate as a context of this same compiler:
// that is what diagnose --context starts from.
TEST(CompileContextFile, TheWrittenContextLoadsAndValidates) {
  const kav::testing::TempDir scratch;
  const kav::testing::WorkingDirectory cwd(scratch.root());
  // No file is created under these names, since the test needs the paths only as text to be made
  // absolute.
  const std::vector<std::filesystem::path> scenes{"screens/home.json", "screens/menu.json"};
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  // Each group of settings gets one value that is looked for after parsing. The limits differ, 3
  // and 4, so a mix-up between the two groups would show.
  SlotLimits limits;
  limits.max_dynamic_image_targets = 3;
  ProjectRequirementLimits project;
  project.scene_count = 4;
  PassOptions passes;
  passes.rect_merge = false;
  const ProjectPlanInputs inputs =
      plan_inputs(scenes, profile,
                  BuildOptions{.components_dir = std::filesystem::path("components"),
                               .passes = passes,
                               .slot_limits = limits,
                               .project_limits = project,
                               .deployable = true},
                  BuildRunner{.images = pipeline_test::production_images(), .build_commit = "unknown"},
                  NoFilesLayout{});
  auto text = pack_compile_context_text(inputs, profile, "out/app.kavb", "include/app.h");
  ASSERT_TRUE(text.has_value()) << text.error().message;
  // Calling back() on an empty string is undefined, so an empty text has to end the test here.
  ASSERT_FALSE(text->empty());
  EXPECT_EQ(text->back(), '\n');

  auto context = parse_compile_context(*text);
  ASSERT_TRUE(context.has_value()) << context.error().message();
  // Asked of the system rather than taken from scratch.root(), which may spell the same folder
  // differently, for instance through a symlink.
  const std::filesystem::path root = std::filesystem::current_path();
  ASSERT_EQ(context->scenes.size(), 2u);
  EXPECT_EQ(context->scenes[0], root / "screens/home.json");
  EXPECT_EQ(context->scenes[1], root / "screens/menu.json");
  EXPECT_EQ(context->components_dir, root / "components");
  EXPECT_TRUE(context->deployable);
  EXPECT_EQ(context->slot_limits.max_dynamic_image_targets, 3u);
  EXPECT_EQ(context->project_limits.scene_count, 4u);
  EXPECT_FALSE(context->passes.rect_merge);
  EXPECT_EQ(context->artifacts.bundle, root / "out/app.kavb");
  // This path was never passed in; it comes from the header's.
  EXPECT_EQ(context->artifacts.api_json, root / "include/app.api.json");
  EXPECT_EQ(context->artifacts.api_header, root / "include/app.h");
  ASSERT_TRUE(context->compiler.has_value());
  // The version is a literal, so it has to be updated whenever the reported one changes.
  EXPECT_EQ((*context->compiler)["kavc_version"], "0.13.0");

  auto valid = validate_compile_context(
      *context, [](std::string_view id) { return build_compatibility_report(id); });
  EXPECT_TRUE(valid.has_value()) << valid.error().message();
  auto resolved = context_profile_builder(*context);
  ASSERT_TRUE(resolved.has_value()) << resolved.error().message();
  EXPECT_EQ(resolved->profile_id, profile.profile_id);
}

}  // namespace
}  // namespace kav
