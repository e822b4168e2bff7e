/*
 * Pins the wording, order and spacing of the resource summaries. Where the figures are fixed,
 * whole strings are compared; where one line varies by case, the tests search the report for that
 * line. The report tests start from a profile built by usage_report_profile, while the tests of
 * the one-line forms use the default host profile and read back the budgets that they do not set.
 * A renamed key or a moved line in the summaries has to be changed here too.
 */
#include "cli/resource_usage.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/project/profile.h"

namespace kav::cli {
namespace {

TEST(ResourceUsage, ProjectLineNamesTheBudgetOnlyWhenThereIsOne) {
  // The first expectation has no bundle_max_bytes key, so it relies on the default host profile
  // leaving that limit at zero.
  TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  profile.image_cache_enabled = false;
  profile.image_cache_budget_bytes = 4096;
  // The braces fill the bundle path and reports folder, then bundle bytes, scene count and
  // animation peak. 1536 / 1024 is exactly 1.5, so no rounding is involved.
  ProjectUsage usage{{"out/app.kavb", "out"}, {1536, 2, 2048}};
  EXPECT_EQ(resource_usage_line(usage, profile),
            "kavc: resource-usage bundle_bytes=1536 bundle=1.5KiB scenes=2 animation_frame_peak_bytes=2048 "
            "animation_frame_peak=2.0KiB animation_frame_budget_bytes=" +
                std::to_string(profile.animation_frame_budget_bytes) +
                " image_cache_default=disabled image_cache_budget_bytes=4096 reports=out output=out/app.kavb");
  profile.bundle_max_bytes = 65536;
  usage.places.reports.clear();
  // The searched text runs from reports to output, which also proves that the limit sits between
  // them.
  const std::string line = resource_usage_line(usage, profile);
  // A bundle named without a folder puts its reports in the working folder.
  EXPECT_NE(line.find(" reports=. bundle_max_bytes=65536 output=out/app.kavb"), std::string::npos) << line;
}

TEST(ResourceUsage, SceneLineAddsTheBundleWhenOneWasWritten) {
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  SceneUsage usage;
  usage.stem = "main_menu";
  // Neither part reaches 1 KiB, but 1000 + 24 = 1024 is the first count printed in KiB, so the
  // expected "1.0KiB" shows that the parts were added before formatting.
  usage.ksb_bytes = 1000;
  usage.image_bytes = 24;
  usage.output = "out";
  // The expected line is held in two pieces because the reports folder and the optional bundle
  // keys follow this tail, and each check below appends its own ending.
  const std::string tail = " animation_frame_budget_bytes=" + std::to_string(profile.animation_frame_budget_bytes) +
                           " image_cache_budget_bytes=" + std::to_string(profile.image_cache_budget_bytes);
  const std::string head =
      "kavc: resource-usage scene=main_menu output_bytes=1024 output=1.0KiB ksb_bytes=1000 image_bytes=24 "
      "font_bytes=0 kmd_bytes=0 other_resource_bytes=0 animation_frame_bytes=0 animation_frame=0B";
  EXPECT_EQ(scene_resource_usage_line(usage, profile), head + tail + " reports=out");
  // The head still says output_bytes=1024 afterwards: the bundle's size does not enter the scene's
  // total.
  usage.bundle_bytes = 2048;
  EXPECT_EQ(scene_resource_usage_line(usage, profile), head + tail + " bundle_bytes=2048 bundle=2.0KiB reports=out");
  usage.output.clear();
  EXPECT_EQ(scene_resource_usage_line(usage, profile), head + tail + " bundle_bytes=2048 bundle=2.0KiB reports=.");
}

// Sets each profile field that the report prints, so the expected texts do not shift when the
// defaults of the host profile change. The tests then alter only the fields they are about.
TargetProfile usage_report_profile() {
  TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  profile.name = "board";
  profile.pixel_format_name = "rgb565";
  profile.animation_frame_budget_bytes = 2048;
  profile.image_cache_budget_bytes = 0;
  profile.image_cache_enabled = true;
  profile.bundle_max_bytes = 0;
  profile.capability = OptionalJson();
  return profile;
}

TEST(ResourceUsage, ReportWithoutCapabilityOrBudget) {
  // 1234567 / 1048576 is about 1.18 and rounds to 1.2 MiB. The peak of 2048 equals the profile's
  // budget, the edge case that must read as 100.0% used with 0 B headroom. With a bundle limit of
  // zero, no limit line is expected.
  const ProjectUsage usage{{"out/app.kavb", "gen"}, {1234567, 3, 2048}};
  EXPECT_EQ(resource_usage_report(usage, usage_report_profile()),
            "kavc: Resource usage estimate\n"
            "kavc:   Target profile      : board (rgb565)\n"
            "kavc:   Scenes              : 3\n"
            "kavc:   Bundle flash        : 1.2 MiB (1,234,567 bytes)\n"
            "kavc:   Animation RAM       : 2.0 KiB peak / 2.0 KiB limit (100.0% used, 0 B headroom)\n"
            "kavc:   Image cache RAM     : enabled by default; automatic runtime budget, allocated on demand\n"
            "kavc:   Output              : out/app.kavb\n"
            "kavc:   Detailed reports    : gen\n"
            "kavc:   Internal RAM        : control/task/DMA needs still require the application and display "
            "configuration\n"
            "kavc:   PSRAM               : not specified by target profile\n"
            "kavc:   Dynamic workload    : runtime data/objects are allowed; undeclared peaks are checked at runtime\n"
            "kavc:   Estimate scope      : compiler-known resources only\n"
            "kavc:   Not included        : framebuffers, task stacks, and application allocations");
}

TEST(ResourceUsage, ReportLinesFollowMemoryBudgetAndLimit) {
  // Each row pairs a memory kind and cache setting with the three report lines they affect. The
  // last two rows, "PSRAM" in capitals and the number 1, must both read as unspecified: one fails
  // the exact comparison, the other is not a string.
  const struct {
    const char* memory_json;  // the capability object, or nullptr for none
    bool cache_enabled;
    std::uint32_t cache_budget;
    const char* image_line;
    const char* internal_line;
    const char* psram_line;
  } cases[] = {
      {R"({"acceleration":{"memory":"internal"}})", true, 1536,
       "internal RAM, enabled by default; 1.5 KiB profile limit, allocated on demand",
       "shared by KAV, display and application; total peak not yet determined", "not selected by this target profile"},
      {R"({"acceleration":{"memory":"psram"}})", false, 0, "PSRAM, disabled by default; automatic runtime budget if enabled",
       "control/task/DMA needs still require the application and display configuration",
       "selected by target profile; preferred buffers may fall back to internal RAM"},
      {R"({"acceleration":{"memory":"PSRAM"}})", false, 1024, "disabled by default; 1.0 KiB profile limit if enabled",
       "control/task/DMA needs still require the application and display configuration",
       "not specified by target profile"},
      {R"({"acceleration":{"memory":1}})", true, 0, "enabled by default; automatic runtime budget, allocated on demand",
       "control/task/DMA needs still require the application and display configuration",
       "not specified by target profile"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.memory_json);
    TargetProfile profile = usage_report_profile();
    profile.capability = OptionalJson(nlohmann::json::parse(item.memory_json));
    profile.image_cache_enabled = item.cache_enabled;
    profile.image_cache_budget_bytes = item.cache_budget;
    const std::string report = resource_usage_report(ProjectUsage{{"a.kavb", "."}, {10, 1, 0}}, profile);
    // The searched text includes the line feeds on both sides, so the whole line has to match. An
    // unexpected "PSRAM, " label or extra words at the end would fail the check.
    EXPECT_NE(report.find(std::string("\nkavc:   Image cache RAM     : ") + item.image_line + "\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find(std::string("\nkavc:   Internal RAM        : ") + item.internal_line + "\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find(std::string("\nkavc:   PSRAM               : ") + item.psram_line + "\n"), std::string::npos)
        << report;
  }
  TargetProfile limited = usage_report_profile();
  limited.bundle_max_bytes = 1000;
  // The peak of 3072 is 1.5 times the budget of 2048 and 1024 bytes above it, which takes the
  // "over limit" branch.
  const std::string report = resource_usage_report(ProjectUsage{{"a.kavb", "gen"}, {10, 1, 3072}}, limited);
  EXPECT_NE(report.find("kavc:   Animation RAM       : 3.0 KiB peak / 2.0 KiB limit (150.0% used, 1.0 KiB over limit)\n"),
            std::string::npos)
      << report;
  // Three neighbouring lines are searched as one text to fix the place of the limit line between
  // the output and the reports. 1000 is below 1024, so it stays in bytes.
  EXPECT_NE(report.find("kavc:   Output              : a.kavb\nkavc:   Bundle flash limit  : 1000 B (1,000 bytes)\n"
                        "kavc:   Detailed reports    : gen\n"),
            std::string::npos)
      << report;
}

TEST(ResourceUsage, SummaryModeIsExactlyPretty) {
  const TargetProfile profile = usage_report_profile();
  const ProjectUsage usage{{"a.kavb", "gen"}, {10, 1, 0}};
  ProjectRequirements needs;
  // The counts all differ, so two fields swapped in the sentence would show up.
  needs.scene_count = 2;
  needs.list_count = 3;
  needs.text_slots = 4;
  needs.component_instances = 5;
  needs.dynamic_image_slots = 6;
  const std::string derived = derived_needs_line(needs);
  // The glyph-run total is taken from required_glyph_runs, which keeps this test about the wording
  // and not about how the total is worked out.
  EXPECT_EQ(derived, "kavc: Derived scene needs: 2 scenes, 3 lists/wheels, 4 text slots outside lists, " +
                         std::to_string(required_glyph_runs(needs)) +
                         " total glyph-run slots, 5 template instances, 6 runtime image targets");
  EXPECT_EQ(project_summary_text(usage, profile, needs, "pretty"),
            derived + "\n" + resource_usage_report(usage, profile) + "\n");
  // Another case, a trailing space, an empty value and an unknown word all fall back to the one
  // line.
  for (const char* mode : {"Pretty", "pretty ", "", "compact"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(project_summary_text(usage, profile, needs, mode), resource_usage_line(usage, profile) + "\n");
  }
  // Null is what an unset variable gives, and it must behave like an unknown mode.
  EXPECT_EQ(project_summary_text(usage, profile, needs, nullptr), resource_usage_line(usage, profile) + "\n");
}

}  // namespace
}  // namespace kav::cli
