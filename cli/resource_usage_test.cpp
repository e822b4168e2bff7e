#include "cli/resource_usage.h"

#include <gtest/gtest.h>

#include "compiler/project/profile.h"

namespace kav::cli {
namespace {

TEST(ResourceUsage, ProjectLineNamesTheBudgetOnlyWhenThereIsOne) {
  TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  profile.image_cache_enabled = false;
  profile.image_cache_budget_bytes = 4096;
  ProjectUsage usage{"out/app.kavb", 1536, 2, 2048, "out"};
  EXPECT_EQ(resource_usage_line(usage, profile),
            "kavc: resource-usage bundle_bytes=1536 bundle=1.5KiB scenes=2 animation_frame_peak_bytes=2048 "
            "animation_frame_peak=2.0KiB animation_frame_budget_bytes=" +
                std::to_string(profile.animation_frame_budget_bytes) +
                " image_cache_default=disabled image_cache_budget_bytes=4096 reports=out output=out/app.kavb");
  profile.bundle_max_bytes = 65536;
  usage.reports.clear();
  const std::string line = resource_usage_line(usage, profile);
  EXPECT_NE(line.find(" reports= bundle_max_bytes=65536 output=out/app.kavb"), std::string::npos) << line;
}

TEST(ResourceUsage, SceneLineAddsTheBundleWhenOneWasWritten) {
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  SceneUsage usage;
  usage.stem = "main_menu";
  usage.ksb_bytes = 1000;
  usage.image_bytes = 24;
  usage.output = "out";
  const std::string tail = " animation_frame_budget_bytes=" + std::to_string(profile.animation_frame_budget_bytes) +
                           " image_cache_budget_bytes=" + std::to_string(profile.image_cache_budget_bytes);
  const std::string head =
      "kavc: resource-usage scene=main_menu output_bytes=1024 output=1.0KiB ksb_bytes=1000 image_bytes=24 "
      "font_bytes=0 kmd_bytes=0 other_resource_bytes=0 animation_frame_bytes=0 animation_frame=0B";
  EXPECT_EQ(scene_resource_usage_line(usage, profile), head + tail + " reports=out");
  usage.bundle_bytes = 2048;
  EXPECT_EQ(scene_resource_usage_line(usage, profile), head + tail + " bundle_bytes=2048 bundle=2.0KiB reports=out");
}

}  // namespace
}  // namespace kav::cli
