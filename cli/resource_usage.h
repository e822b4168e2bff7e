#pragma once
// Size texts of the resource-usage summaries printed after a compile.

#include <cstdint>
#include <string>

#include "compiler/output_plan/output_plan.h"

namespace kav {
struct TargetProfile;
struct ProjectRequirements;
}

namespace kav::cli {

/// "0B", "1.0KiB", "1.5MiB": no space before the unit.
std::string format_compact_size(std::uint64_t bytes);

/// "0 B", "1.5 KiB", "1.0 MiB": one space before the unit.
std::string format_spaced_size(std::uint64_t bytes);

/// The spaced size and the exact count: "1.2 MiB (1,234,567 bytes)".
std::string format_byte_count(std::uint64_t bytes);

/// "kavc: resource-usage bundle_bytes=... output=<bundle>", without a line feed.
[[nodiscard]] std::string resource_usage_line(const ProjectUsage& usage, const TargetProfile& profile);

/// The multi-line estimate of a project compile, lines joined by line feeds, no final one.
[[nodiscard]] std::string resource_usage_report(const ProjectUsage& usage, const TargetProfile& profile);

/// "kavc: Derived scene needs: ...": what the project's scenes ask of the runtime.
[[nodiscard]] std::string derived_needs_line(const ProjectRequirements& needs);

/// The whole summary after a project compile, each line ended by a line feed: the derived-needs
/// line and the estimate when `summary_mode` (KAVC_RESOURCE_SUMMARY) is exactly "pretty",
/// otherwise the one line.
[[nodiscard]] std::string project_summary_text(const ProjectUsage& usage, const TargetProfile& profile,
                                               const ProjectRequirements& needs, const char* summary_mode);

/// project_summary_text with the environment's KAVC_RESOURCE_SUMMARY, on standard output.
void print_project_summary(const ProjectUsage& usage, const TargetProfile& profile, const ProjectRequirements& needs);

/// "kavc: resource-usage scene=... reports=<output>", without a line feed.
[[nodiscard]] std::string scene_resource_usage_line(const SceneUsage& usage, const TargetProfile& profile);

}  // namespace kav::cli
