#pragma once
// Private to compiler/output_plan/: the planners of each layout's files and the records they write.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/output_plan/output_plan.h"
#include "compiler/codegen/scene_headers.h"

namespace kav {

/// A text file of a plan.
[[nodiscard]] PlannedFile text_file(std::filesystem::path path, std::string_view text);

/// A planner's failure, with its causes nearest first.
struct PlanError {
  std::string message;
  std::vector<std::string> causes;
};
using PlanResult = std::expected<void, PlanError>;

/// A file name for an output named after a screen: the screen name itself when it is a plain
/// file name, otherwise its identifier form, so that no screen name reaches outside the
/// output folder ("../../x" and "a/b" cannot).
[[nodiscard]] std::string screen_output_name(std::string_view screen, std::string_view screen_identifier,
                                             std::string_view extension);

/// The scene's own fonts and images as files beside its scene member, named after `stem`
/// ("<stem>_font<n>.kfb", "<stem>.krb") so several scenes can share one folder.
void add_scene_member_files(std::vector<PlannedFile>& files, const CompiledScene& scene,
                            const std::filesystem::path& directory, const std::string& stem);

/// The reports beside a scene member `member`: its resource budget report, whose requirements
/// `kavc bundle` reads back, and its artifact manifest.
void add_scene_reports(std::vector<PlannedFile>& files, const CompiledScene& scene, const TargetProfile& profile,
                       const std::filesystem::path& member, const std::filesystem::path& scene_path,
                       std::uint16_t scene_id);

/// The scene's build manifest "<stem>.manifest.md" beside its member `member` of
/// `member_bytes` bytes.
void add_scene_manifest(std::vector<PlannedFile>& files, const CompiledScene& scene, const TargetProfile& profile,
                        const std::filesystem::path& directory, const std::string& stem,
                        const std::filesystem::path& member, std::uint64_t member_bytes,
                        const std::filesystem::path& scene_path, std::string_view compiler_version);

/// The bytes of the member named `name` among the linked members; null when there is none.
[[nodiscard]] const ByteBuffer* linked_member_bytes(std::span<const BundleMember> members, std::string_view name);

/// The api document of a bundle ("bundle.api.json", "<header>.api.json"): its cost report, or
/// with inspection the scene inspection report (the same report with each scene's inspection).
[[nodiscard]] std::string bundle_api_document(std::span<const CompiledScene> scenes,
                                              std::span<const std::uint8_t> bundle, bool inspect);

/// The compile context that pack writes beside an application header: the record of the run's
/// inputs and settings that later commands compile the same project from. Paths are made
/// absolute from the working folder.
[[nodiscard]] std::expected<std::string, PlanError> pack_compile_context_text(const ProjectPlanInputs& inputs,
                                                                              const TargetProfile& profile,
                                                                              const std::filesystem::path& bundle,
                                                                              const std::filesystem::path& api_header);

/// What the layouts plan from the checked project.
struct LayoutPlanning {
  const ProjectPlanInputs& in;
  const FileReads& reads;  ///< what the build read through, for the files the layouts list
  ProjectPlan& build;
  std::vector<GeneratedFile> headers;  ///< every header the checks planned for the layout
};

/// pack's files in their order; the figures of its summary.
[[nodiscard]] PlanResult plan_scene_folder_files(LayoutPlanning& plan, const SceneFoldersLayout& layout);
/// The single scene's files in their order; the figures of its summary.
[[nodiscard]] PlanResult plan_flat_scene_files(LayoutPlanning& plan, const FlatSceneLayout& layout);
/// The daemon build's files in their order.
void plan_bundle_folder_files(LayoutPlanning& plan, const BundleFolderLayout& layout);

}  // namespace kav
