#pragma once
// One road from a project to its outputs. Every command and daemon request that compiles a
// project reads its options into BuildOptions (a compile context's through
// context_build_options), has plan_inputs make its ProjectPlanInputs of them, and calls
// plan_project, which
//
//   localises the scenes and the components folder's definitions when a localisation is
//     given: their texts stand in for the files
//   refuses inputs that cannot build (no scene, a cache conflict, a symbol that is no C name)
//   compiles the project, or for the layouts of one screen that screen on its own, on the
//     jobs given; every screen through the one screen compile, its content seed by the rule
//     of its road; a project that compiled without an error gets the layout advice asked for
//     (the editor's project preview compiles each screen it previews on its own, into its own
//     bundle; the editor's schema checks compile nothing and check the one screen's root; a
//     member pack compiles nothing and packs the member files as they are)
//   places every finding once: its file, path, object and range in the user's own file (as
//     written, before any localisation); a finding that repeats another is kept once
//   checks the compiled project, on every road alike:
//     screen-name conflicts and the requirement limits (reported together)
//     the generated C names (the headers are planned even when none is written)
//   links it, once its names are apart
//   plans every file of the layout asked for, in the order it is written; a report road
//     (diagnose, verify) plans its report of the outcome, whether the build passed or stopped
//   refuses a planned file that is one of the files the build read
//
// and returns its one outcome (BuildOutcome): its findings in the order it tells them, the
// localisation's warnings first, which no caller orders again; a preview's screens; the files
// it read; and the plan, or why it stopped. The roads differ only in their layout, which answers every question
// the steps ask of it in one place (layout_answers.cpp). Nothing is written until the caller
// commits the plan (commit_plan); a road that only checks asks for no file, and the editor's
// preview keeps its bundle in memory. Every file the build reads, it reads through the inputs' `reads` (the caller's
// workspace, or the disk), remembering each one; a caller that hands in reads with texts of
// its own has them stand in for the scenes. An editor's text (`screen_text`) is localised by
// the build itself.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/output_plan/build_inputs.h"
#include "compiler/output_plan/plan_layout.h"
#include "compiler/output_plan/plan_results.h"

namespace kav {

[[nodiscard]] BuildOutcome plan_project(const ProjectPlanInputs& inputs);

/// A build's outcome as a road that compiles without writing reads it: the project with the
/// build's findings, or the findings that stopped it. A build that stopped for another reason
/// than what the scenes hold (inputs that cannot build, a record that could not be made) keeps
/// the findings it has and ends them with its stop, told as one finding, so its message is
/// never lost.
[[nodiscard]] ProjectCompileResult compile_result_of(BuildOutcome built);

/// The one screen of `inputs` (its file first in `scenes`, its text in `screen_text` when an
/// editor holds it) built through plan_project with a OneScreenLayout, whatever layout the
/// inputs name: the compiled screen, or the findings that stopped it, as compile_result_of
/// tells them.
[[nodiscard]] std::expected<CompiledScene, std::vector<Diagnostic>> plan_one_screen(const ProjectPlanInputs& inputs);

/// Where a commit stopped: the file (or the dependency file), the step, the error.
struct PlanCommitFailure {
  AtomicCommitFailure::Step step = AtomicCommitFailure::Step::Write;
  std::filesystem::path path;
  Error error;
  std::size_t index = 0;  ///< the file's place among those committed
};

/// What a failed commit tells its user: the file and the step that failed, with the error as
/// the cause where the step alone does not say what went wrong.
[[nodiscard]] PlanFailure plan_commit_failure(const PlanCommitFailure& failure);

/// The make-style dependency file as a file of a plan: its rule names the target and every
/// dependency; a path no rule can hold fails as its write would ("failed to write <depfile>").
[[nodiscard]] std::expected<PlannedFile, PlanFailure> plan_dependency_file(const DependencyFile& depfile);

/// The one writer of every file a command writes: the files judged in order before the first
/// byte (a target judged before is taken as it stands), their folders made, every file whole,
/// renamed in order; a header or sidecar that is unchanged stays as it is; a FIFO or device
/// written as it stands. When any of them fails nothing is written and no folder the commit
/// made is left; the failure names the file and the step.
[[nodiscard]] std::expected<void, PlanCommitFailure> commit_files(std::span<const PlannedFile> files,
                                                                   void (*before_renames)() = nullptr);

/// Writes the plan's files through the one atomic commit (their folders first, every file
/// whole, renamed in order; a header or sidecar that is unchanged stays as it is; a FIFO or
/// device written as it stands), the dependency file among them, so that nothing is written
/// when any of them fails and no folder the commit made is left. `before_renames` as
/// write_files_atomic takes it.
[[nodiscard]] std::expected<void, PlanCommitFailure> commit_plan(const ProjectPlan& plan,
                                                                  void (*before_renames)() = nullptr);

/// A file named after the application header: its extension replaced by `extension`
/// ("context.json"; the api document is named by api_document_path); a header without an
/// extension gets it appended.
[[nodiscard]] std::filesystem::path header_sidecar_path(const std::filesystem::path& header,
                                                        std::string_view extension);

// ---- The files of the commands that build no project ---------------------------------------

struct AssetPackage;
struct OxaSourceFile;
struct OxaConversion;

/// Whether `path` names a file of `extension` ("kavb", "krb"), compared byte for byte as pack
/// compares it: "p.KAVB" is another extension, as "p.bin" is.
[[nodiscard]] bool has_output_extension(const std::filesystem::path& path, std::string_view extension);

/// What an external asset package is made of and where it goes: the bundle, and beside it its
/// header and its list of sources; the dependency file when one is asked for.
struct AssetPackageRequest {
  std::filesystem::path manifest;
  std::optional<std::filesystem::path> profile_file{};
  std::filesystem::path bundle;
  std::optional<std::filesystem::path> depfile{};
};

/// Refuses a package whose bundle does not end in ".kavb": "external asset output must end in
/// .kavb", before anything is read.
[[nodiscard]] std::expected<void, PlanFailure> check_asset_package_output(const std::filesystem::path& bundle);

/// The package's files in the order they are committed: the header, the list of sources, the
/// dependency file (the manifest and every source), the bundle last. Refused when one of them is
/// a file the package was made of (the manifest, the profile, its sources and every file
/// `reads` recorded), or two of them are one file.
[[nodiscard]] std::expected<std::vector<PlannedFile>, PlanFailure> plan_asset_package_files(
    const FileReads& reads, const AssetPackageRequest& request, AssetPackage package);

/// Where an animation's transcode writes: its frames and their manifest in `frames_folder`,
/// and its output, each judged before the first is written.
struct OxaConvertFiles {
  std::optional<std::filesystem::path> frames_folder{};
  std::optional<std::filesystem::path> output{};
  std::map<std::string, JudgedOutput, std::less<>> judged_frames{};
  std::optional<JudgedOutput> judged_output{};
};

/// The transcode's files judged: refused when one of them is the animation `input` or another
/// file `reads` recorded, or two of them are one file, or when one cannot be written where it
/// goes (told as a commit tells it).
[[nodiscard]] std::expected<OxaConvertFiles, PlanFailure> plan_oxa_convert_files(
    const FileReads& reads, const std::filesystem::path& input, const OxaSourceFile& source,
    std::optional<std::filesystem::path> frames_folder, std::optional<std::filesystem::path> output);

/// Commits one planned file; what the caller's one writer tells of it.
using PlannedFileCommit = std::function<std::expected<void, PlanCommitFailure>(const PlannedFile&)>;

/// Each exported frame and then their manifest as a file of the plan, handed to `commit` as it
/// is made, so one frame's picture is held at a time; a name not judged before is judged then.
/// Fails with the decoder's message or what `commit` told.
[[nodiscard]] std::expected<void, PlanFailure> plan_oxa_frame_files(OxaConvertFiles& files, const OxaSourceFile& source,
                                                                    std::string_view source_name,
                                                                    const PlannedFileCommit& commit);

/// The transcode's output as a file of the plan: the resource member alone for an output that
/// ends in ".krb" (as has_output_extension compares), else the bundle, whose size it tells.
struct PlannedOxaOutput {
  PlannedFile file;
  std::optional<std::uint64_t> bundle_bytes{};  ///< none when the member alone is written
};
/// Refused when the output is a file `reads` recorded, the conversion's reads among them.
[[nodiscard]] std::expected<PlannedOxaOutput, PlanFailure> plan_oxa_output_file(OxaConvertFiles& files,
                                                                               const FileReads& reads,
                                                                               const std::filesystem::path& input,
                                                                               const OxaConversion& conversion);

/// The bytes one compiled scene stores, by what they hold: its font packs, its image member,
/// and of the image member the tiles the static bake made.
struct SceneStorage {
  std::uint64_t font_bytes = 0;
  std::uint64_t image_bytes = 0;
  std::uint64_t baked_bytes = 0;
  std::uint64_t other_bytes = 0;  ///< members whose name ends neither ".krb" nor ".kfb"
};
[[nodiscard]] SceneStorage scene_storage(const CompiledScene& scene);

}  // namespace kav
