/*
 * Turns the figures of a compile into text, either as one line of key=value pairs or as a labelled
 * report of several lines. project_summary_text chooses between the two forms by a mode string,
 * and print_project_summary takes that mode from the environment and writes the result to standard
 * output. Both forms build on the same size and folder helpers, so a figure is rounded alike in
 * each and differs only in the space before its unit. The functions read their arguments and keep
 * no state between calls.
 */
#include "cli/resource_usage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/project/profile.h"
#include "compiler/support/number.h"
#include "compiler/support/path.h"

namespace kav::cli {
namespace {

// format_fixed rounds the exact binary value half to even, as the summaries need.
std::string format_size(std::uint64_t bytes, const char* space) {
  const double value = static_cast<double>(bytes);
  // The unit is chosen from the exact count before rounding, so a size just below a threshold
  // keeps the smaller unit: 1048575 bytes prints as 1024.0 KiB, not 1.0 MiB. Below 1024 the count
  // is exact and has no decimals. MiB is the largest unit, so 2 GiB prints as 2048.0 MiB.
  if (bytes < 1024) return format_fixed(value, 0) + space + "B";
  if (bytes < 1048576) return format_fixed(value / 1024.0, 1) + space + "KiB";
  return format_fixed(value / 1048576.0, 1) + space + "MiB";
}

// A folder for the summary: the empty path of an output named without a folder is the
// working folder, printed as ".".
std::string folder_text(const std::filesystem::path& folder) {
  return folder.empty() ? std::string(".") : display_path(folder);
}

}  // namespace

std::string format_compact_size(std::uint64_t bytes) { return format_size(bytes, ""); }

std::string format_spaced_size(std::uint64_t bytes) { return format_size(bytes, " "); }

// The rounded size alone can hide a difference of many bytes, so the exact count follows it: 1536
// gives "1.5 KiB (1,536 bytes)".
std::string format_byte_count(std::uint64_t bytes) {
  return format_spaced_size(bytes) + " (" + group_thousands(bytes) + " bytes)";
}

}  // namespace kav::cli

namespace kav::cli {

std::string resource_usage_line(const ProjectUsage& usage, const TargetProfile& profile) {
  const ProjectFigures& figures = usage.figures;
  // Sizes appear twice, as an exact count and as a rounded text. The rounded one uses the compact
  // form because spaces separate the pairs on this line, and "1.5 KiB" would break in two.
  std::string line = "kavc: resource-usage bundle_bytes=" + std::to_string(figures.bundle_bytes) +
                     " bundle=" + format_compact_size(figures.bundle_bytes) + " scenes=" + std::to_string(figures.scenes);
  line += " animation_frame_peak_bytes=" + std::to_string(figures.animation_frame_peak) +
          " animation_frame_peak=" + format_compact_size(figures.animation_frame_peak);
  line += " animation_frame_budget_bytes=" + std::to_string(profile.animation_frame_budget_bytes);
  line += std::string(" image_cache_default=") + (profile.image_cache_enabled ? "enabled" : "disabled");
  line += " image_cache_budget_bytes=" + std::to_string(profile.image_cache_budget_bytes);
  line += " reports=" + folder_text(usage.places.reports);
  // Zero means that the profile sets no bundle limit; the key is then left out rather than printed
  // as 0.
  if (profile.bundle_max_bytes != 0) line += " bundle_max_bytes=" + std::to_string(profile.bundle_max_bytes);
  line += " output=" + display_path(usage.places.bundle);
  return line;
}

namespace {

// "/acceleration/memory" of the profile's capability object: "internal", "psram", or empty
// when there is no such string.
std::string profile_memory_kind(const TargetProfile& profile) {
  // Walks down one level at a time and gives up with an empty string as soon as a level is absent
  // or has the wrong type, so a profile with no capability object is an ordinary case here.
  const nlohmann::json* capability = profile.capability.get();
  if (capability == nullptr || !capability->is_object()) return {};
  const auto acceleration = capability->find("acceleration");
  if (acceleration == capability->end() || !acceleration->is_object()) return {};
  const auto memory = acceleration->find("memory");
  // get<std::string> throws on a JSON value of another type, so {"memory":1} has to be turned away
  // before it.
  if (memory == acceleration->end() || !memory->is_string()) return {};
  // The string is returned as it stands, without a check against the known kinds. Callers compare
  // it exactly, so "PSRAM" in capitals ends up treated like a missing value.
  return memory->get<std::string>();
}

// Compares the peak with the limit both as a percentage and as a distance. A peak of 3072 against
// a limit of 2048 gives "150.0% used, 1.0 KiB over limit".
std::string animation_ram_text(std::uint32_t peak, std::uint32_t limit) {
  const double percent = 100.0 * static_cast<double>(peak) / static_cast<double>(limit);
  std::string text = format_spaced_size(peak) + " peak / " + format_spaced_size(limit) + " limit (" +
                     format_fixed(percent, 1) + "% used, ";
  // The values are unsigned, so the larger one must be known before subtracting, or the difference
  // would wrap to a huge size. A peak equal to the limit is not over it and reports 0 B headroom.
  if (limit < peak) return text + format_spaced_size(peak - limit) + " over limit)";
  return text + format_spaced_size(limit - peak) + " headroom)";
}

std::string image_cache_text(const TargetProfile& profile, std::string_view memory) {
  // The label brings its own comma and space, so an unknown memory kind drops out of the sentence
  // without leaving punctuation behind.
  const std::string label = memory == "internal" ? "internal RAM, " : memory == "psram" ? "PSRAM, " : "";
  // A budget of zero means that the runtime picks the size, not that the cache has no room.
  const std::string budget = profile.image_cache_budget_bytes != 0
                                 ? format_spaced_size(profile.image_cache_budget_bytes) + " profile limit"
                                 : "automatic runtime budget";
  if (profile.image_cache_enabled) return label + "enabled by default; " + budget + ", allocated on demand";
  return label + "disabled by default; " + budget + " if enabled";
}

}  // namespace

std::string resource_usage_report(const ProjectUsage& usage, const TargetProfile& profile) {
  // Read once, because the image cache, internal RAM and PSRAM lines must all speak of the same
  // memory kind.
  const std::string memory = profile_memory_kind(profile);
  std::string out = "kavc: Resource usage estimate";
  // Each entry begins with its line feed instead of ending with one, which leaves the report
  // without a final line feed; project_summary_text adds it. Labels are padded by hand to 20
  // characters so that the colons line up, and a new label needs the same width.
  const auto line = [&out](std::string_view label, const std::string& value) {
    out += "\nkavc:   ";
    out += label;
    out += ": ";
    out += value;
  };
  line("Target profile      ", profile.name + " (" + profile.pixel_format_name + ")");
  line("Scenes              ", std::to_string(usage.figures.scenes));
  line("Bundle flash        ", format_byte_count(usage.figures.bundle_bytes));
  line("Animation RAM       ",
       animation_ram_text(usage.figures.animation_frame_peak, profile.animation_frame_budget_bytes));
  line("Image cache RAM     ", image_cache_text(profile, memory));
  line("Output              ", display_path(usage.places.bundle));
  if (profile.bundle_max_bytes != 0) line("Bundle flash limit  ", format_byte_count(profile.bundle_max_bytes));
  line("Detailed reports    ", folder_text(usage.places.reports));
  // Only "internal" changes this line; "psram", an unknown kind and a missing one share the other
  // text.
  line("Internal RAM        ", memory == "internal"
                                 ? "shared by KAV, display and application; total peak not yet determined"
                                 : "control/task/DMA needs still require the application and display configuration");
  // Three outcomes: "internal" means that PSRAM was passed over, while an unknown or missing kind
  // says only that the profile does not tell.
  line("PSRAM               ", memory == "psram"      ? "selected by target profile; preferred buffers may fall back to internal RAM"
                             : memory == "internal" ? "not selected by this target profile"
                                                    : "not specified by target profile");
  line("Dynamic workload    ", "runtime data/objects are allowed; undeclared peaks are checked at runtime");
  line("Estimate scope      ", "compiler-known resources only");
  line("Not included        ", "framebuffers, task stacks, and application allocations");
  return out;
}

// The counts come straight from the fields, except the glyph-run total, which required_glyph_runs
// works out from the same requirements.
std::string derived_needs_line(const ProjectRequirements& needs) {
  return "kavc: Derived scene needs: " + std::to_string(needs.scene_count) + " scenes, " +
         std::to_string(needs.list_count) + " lists/wheels, " + std::to_string(needs.text_slots) +
         " text slots outside lists, " + std::to_string(required_glyph_runs(needs)) + " total glyph-run slots, " +
         std::to_string(needs.component_instances) + " template instances, " +
         std::to_string(needs.dynamic_image_slots) + " runtime image targets";
}

std::string project_summary_text(const ProjectUsage& usage, const TargetProfile& profile,
                                 const ProjectRequirements& needs, const char* summary_mode) {
  // The null test must come first: building a string_view from a null pointer is undefined
  // behaviour, and getenv returns null when the variable is not set.
  if (summary_mode != nullptr && std::string_view(summary_mode) == "pretty")
    return derived_needs_line(needs) + "\n" + resource_usage_report(usage, profile) + "\n";
  return resource_usage_line(usage, profile) + "\n";
}

void print_project_summary(const ProjectUsage& usage, const TargetProfile& profile, const ProjectRequirements& needs) {
  // The text is built in full and then written with one call and an explicit length.
  const std::string text = project_summary_text(usage, profile, needs, std::getenv("KAVC_RESOURCE_SUMMARY"));
  std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string scene_resource_usage_line(const SceneUsage& usage, const TargetProfile& profile) {
  // The bundle is not part of this sum; it gets its own keys below. 1000 bytes of ksb and 24 of
  // images give output_bytes=1024 and output=1.0KiB.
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
  // Tests whether a size is present, not whether it is above zero, so a recorded size of 0 would
  // still be printed.
  if (usage.bundle_bytes)
    line += " bundle_bytes=" + std::to_string(*usage.bundle_bytes) + " bundle=" + format_compact_size(*usage.bundle_bytes);
  line += " reports=" + folder_text(usage.output);
  return line;
}

}  // namespace kav::cli
