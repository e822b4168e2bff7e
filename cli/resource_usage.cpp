#include "cli/resource_usage.h"

#include "compiler/project/profile.h"
#include "compiler/support/number.h"
#include "compiler/support/path.h"

namespace kav::cli {
namespace {

// format_fixed rounds the exact binary value half to even, as the summaries need.
std::string format_size(std::uint64_t bytes, const char* space) {
  const double value = static_cast<double>(bytes);
  if (bytes < 1024) return format_fixed(value, 0) + space + "B";
  if (bytes < 1048576) return format_fixed(value / 1024.0, 1) + space + "KiB";
  return format_fixed(value / 1048576.0, 1) + space + "MiB";
}

}  // namespace

std::string format_compact_size(std::uint64_t bytes) { return format_size(bytes, ""); }

std::string format_spaced_size(std::uint64_t bytes) { return format_size(bytes, " "); }

std::string format_byte_count(std::uint64_t bytes) {
  return format_spaced_size(bytes) + " (" + group_thousands(bytes) + " bytes)";
}

}  // namespace kav::cli

namespace kav::cli {

std::string resource_usage_line(const ProjectUsage& usage, const TargetProfile& profile) {
  std::string line = "kavc: resource-usage bundle_bytes=" + std::to_string(usage.bundle_bytes) +
                     " bundle=" + format_compact_size(usage.bundle_bytes) + " scenes=" + std::to_string(usage.scenes);
  line += " animation_frame_peak_bytes=" + std::to_string(usage.animation_frame_peak) +
          " animation_frame_peak=" + format_compact_size(usage.animation_frame_peak);
  line += " animation_frame_budget_bytes=" + std::to_string(profile.animation_frame_budget_bytes);
  line += std::string(" image_cache_default=") + (profile.image_cache_enabled ? "enabled" : "disabled");
  line += " image_cache_budget_bytes=" + std::to_string(profile.image_cache_budget_bytes);
  line += " reports=" + (usage.reports.empty() ? std::string() : display_path(usage.reports));
  if (profile.bundle_max_bytes != 0) line += " bundle_max_bytes=" + std::to_string(profile.bundle_max_bytes);
  line += " output=" + display_path(usage.bundle);
  return line;
}

std::string scene_resource_usage_line(const SceneUsage& usage, const TargetProfile& profile) {
  const std::uint64_t output =
      usage.ksb_bytes + usage.image_bytes + usage.font_bytes + usage.kmd_bytes + usage.other_bytes;
  std::string line = "kavc: resource-usage scene=" + usage.stem + " output_bytes=" + std::to_string(output) +
                     " output=" + format_compact_size(output) + " ksb_bytes=" + std::to_string(usage.ksb_bytes) +
                     " image_bytes=" + std::to_string(usage.image_bytes) +
                     " font_bytes=" + std::to_string(usage.font_bytes) + " kmd_bytes=" + std::to_string(usage.kmd_bytes) +
                     " other_resource_bytes=" + std::to_string(usage.other_bytes) +
                     " animation_frame_bytes=" + std::to_string(usage.animation_frame_peak) +
                     " animation_frame=" + format_compact_size(usage.animation_frame_peak) +
                     " animation_frame_budget_bytes=" + std::to_string(profile.animation_frame_budget_bytes) +
                     " image_cache_budget_bytes=" + std::to_string(profile.image_cache_budget_bytes);
  if (usage.bundle_bytes)
    line += " bundle_bytes=" + std::to_string(*usage.bundle_bytes) + " bundle=" + format_compact_size(*usage.bundle_bytes);
  line += " reports=" + display_path(usage.output);
  return line;
}

}  // namespace kav::cli
