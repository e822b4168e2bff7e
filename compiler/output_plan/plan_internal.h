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

/// A planner's failure: a file or a record could not be made, with its causes nearest first.
[[nodiscard]] std::unexpected<PlanFailure> plan_failed(std::string message, std::vector<std::string> causes = {});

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

/// The compile context that pack writes beside an application header: the record of the run's
/// inputs and settings that later commands compile the same project from. Paths are made
/// absolute from the working folder.
[[nodiscard]] std::expected<std::string, PlanFailure> pack_compile_context_text(const ProjectPlanInputs& inputs,
                                                                              const TargetProfile& profile,
                                                                              const std::filesystem::path& bundle,
                                                                              const std::filesystem::path& api_header);

/// What the layouts plan from: the checked project, seen and never changed (the scenes' files
/// of a pack are planned on several threads at once).
struct LayoutPlanning {
  const ProjectPlanInputs& in;
  const FileReads& reads;  ///< what the build read through, for the files the layouts list
  const ProjectPlan& build;
};

/// The files one layout plans, in the order they are written.
struct LayoutFiles {
  std::vector<PlannedFile> files{};
  std::optional<DependencyFile> depfile{};
  std::optional<SceneUsage> usage{};  ///< a single scene's figures, for its summary
};
using PlannedLayout = std::expected<LayoutFiles, PlanFailure>;

/// pack's files in their order, the bundle and the generated files where `places` says:
/// every scene's folder, the headers, the application's sidecars, the bundle and the
/// dependency file.
[[nodiscard]] PlannedLayout plan_scene_folder_files(const LayoutPlanning& plan, const SceneFoldersLayout& layout,
                                                    const ProjectPlaces& places, std::vector<GeneratedFile> headers);
/// The single scene's files in their order, in the folder `usage` names, and the figures of its
/// summary.
[[nodiscard]] PlannedLayout plan_flat_scene_files(const LayoutPlanning& plan, const FlatSceneLayout& layout,
                                                  const SceneUsage& usage, std::vector<GeneratedFile> headers);
/// The daemon build's files in their order, the bundle where `places` says.
[[nodiscard]] PlannedLayout plan_bundle_folder_files(const LayoutPlanning& plan, const BundleFolderLayout& layout,
                                                     const ProjectPlaces& places, std::vector<GeneratedFile> headers);

}  // namespace kav
