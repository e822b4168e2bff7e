// The files of the commands that build no project, planned as a build plans its own: an
// external asset package (its header, its list of sources, the dependency file, the bundle) and
// an animation's transcode (its exported frames, their manifest and its output). Each target is
// checked apart from the files the command read, through the reads that recorded them, before
// anything is written; the command line commits what is planned here through the one writer.

#include "compiler/output_plan/output_plan.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/animation/animation.h"
#include "compiler/assets/assets.h"
#include "compiler/filesystem/output_targets.h"
#include "compiler/output_plan/plan_internal.h"
#include "compiler/pipeline/oxa_convert.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

namespace fs = std::filesystem;

/// `output` with its extension replaced.
fs::path sibling_of(const fs::path& output, std::string_view extension) {
  fs::path path = output;
  path.replace_extension(extension);
  return path;
}

/// Refuses a target that is one of `named` or a file `reads` recorded, or two targets that are
/// one file.
std::expected<void, PlanFailure> check_apart(const FileReads& reads, std::span<const fs::path> targets,
                                             std::span<const fs::path> named) {
  if (Result<void> apart = check_outputs_apart(reads, targets, named_and_recorded_inputs(reads, named)); !apart)
    return plan_failed(std::move(apart.error().message));
  return {};
}

/// `path` judged as a commit judges it; a refusal told as the commit tells it.
std::expected<JudgedOutput, PlanFailure> judged_target(const fs::path& path) {
  auto judged = judge_commit_target(path);
  if (!judged)
    return std::unexpected(plan_commit_failure(PlanCommitFailure{judged.error().step, path, std::move(judged.error().error)}));
  return std::move(*judged);
}

}  // namespace

bool has_output_extension(const fs::path& path, std::string_view extension) {
  const std::optional<std::string> found = path_extension(path);
  return found && *found == extension;
}

// ---- An external asset package ----------------------------------------------------------------

std::expected<void, PlanFailure> check_asset_package_output(const fs::path& bundle) {
  if (!has_output_extension(bundle, "kavb")) return plan_failed("external asset output must end in .kavb");
  return {};
}

std::expected<std::vector<PlannedFile>, PlanFailure> plan_asset_package_files(const FileReads& reads,
                                                                              const AssetPackageRequest& request,
                                                                              AssetPackage package) {
  const fs::path header = sibling_of(request.bundle, "h");
  const fs::path sources = sibling_of(request.bundle, "deps.json");
  std::vector<fs::path> targets{header, sources, request.bundle};
  if (request.depfile) targets.push_back(*request.depfile);
  // The files named, those the package lists as its sources (a tool it ran among them), and
  // every file read.
  std::vector<fs::path> named{request.manifest};
  if (request.profile_file) named.push_back(*request.profile_file);
  named.insert(named.end(), package.dependencies.begin(), package.dependencies.end());
  if (auto apart = check_apart(reads, targets, named); !apart) return std::unexpected(std::move(apart.error()));

  const std::string listed = nlohmann::json(package.dependencies).dump(2) + "\n";
  std::vector<PlannedFile> files{PlannedFile{header, ByteBuffer(package.header.begin(), package.header.end())},
                                 PlannedFile{sources, ByteBuffer(listed.begin(), listed.end())}};
  if (request.depfile) {
    std::vector<std::string> dependencies{display_path(request.manifest)};
    dependencies.insert(dependencies.end(), package.dependencies.begin(), package.dependencies.end());
    auto rule = plan_dependency_file(DependencyFile{*request.depfile, request.bundle, std::move(dependencies)});
    if (!rule) return std::unexpected(std::move(rule.error()));
    files.push_back(std::move(*rule));
  }
  // The bundle last: a failed run leaves an older package as it was.
  files.push_back(PlannedFile{request.bundle, std::move(package.bundle)});
  return files;
}

// ---- An animation's transcode -----------------------------------------------------------------

std::expected<OxaConvertFiles, PlanFailure> plan_oxa_convert_files(const FileReads& reads, const fs::path& input,
                                                                   const OxaSourceFile& source,
                                                                   std::optional<fs::path> frames_folder,
                                                                   std::optional<fs::path> output) {
  // No frame, manifest or output may replace the animation, nor one of them another.
  std::vector<fs::path> targets;
  if (frames_folder) {
    for (std::size_t i = 0; i < source.info.frame_count; ++i) targets.push_back(*frames_folder / oxa_frame_file_name(i));
    targets.push_back(*frames_folder / kOxaFrameManifestName);
  }
  if (output) targets.push_back(*output);
  if (auto apart = check_apart(reads, targets, std::span(&input, 1)); !apart) return std::unexpected(std::move(apart.error()));
  // Every file is judged before the first frame is written: one that cannot be written leaves
  // no frame behind.
  OxaConvertFiles files{.frames_folder = std::move(frames_folder), .output = std::move(output)};
  const std::size_t frame_files = targets.size() - (files.output ? 1 : 0);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    auto judged = judged_target(targets[i]);
    if (!judged) return std::unexpected(std::move(judged.error()));
    if (i < frame_files)
      files.judged_frames.emplace(targets[i].filename().string(), std::move(*judged));
    else
      files.judged_output = std::move(*judged);
  }
  return files;
}

std::expected<void, PlanFailure> plan_oxa_frame_files(OxaConvertFiles& files, const OxaSourceFile& source,
                                                      std::string_view source_name, const PlannedFileCommit& commit) {
  if (!files.frames_folder) return {};
  std::optional<PlanFailure> failed;
  auto exported = export_oxa_frames(source, source_name, [&](const std::string& name, std::span<const std::uint8_t> bytes) {
    const fs::path path = *files.frames_folder / name;
    auto target = files.judged_frames.find(name);
    if (target == files.judged_frames.end()) {
      // A name not judged before is judged as it is made.
      auto now = judged_target(path);
      if (!now) {
        failed = std::move(now.error());
        return false;
      }
      target = files.judged_frames.emplace(name, std::move(*now)).first;
    }
    const PlannedFile file{path, ByteBuffer(bytes.begin(), bytes.end()), false, &target->second};
    if (auto committed = commit(file); !committed) {
      failed = plan_commit_failure(committed.error());
      return false;
    }
    return true;
  });
  if (failed) return std::unexpected(std::move(*failed));
  if (!exported) return plan_failed(std::move(exported.error()));
  return {};
}

std::expected<PlannedOxaOutput, PlanFailure> plan_oxa_output_file(OxaConvertFiles& files, const FileReads& reads,
                                                                  const fs::path& input,
                                                                  const OxaConversion& conversion) {
  const fs::path& output = files.output.value();
  // The conversion read through the same reads: the output replaces none of what it read.
  if (auto apart = check_apart(reads, std::span(&output, 1), std::span(&input, 1)); !apart)
    return std::unexpected(std::move(apart.error()));
  const bool member_only = has_output_extension(output, "krb");
  JudgedOutput* judged = files.judged_output ? &*files.judged_output : nullptr;
  PlannedOxaOutput planned{PlannedFile{output, member_only ? conversion.member : conversion.bundle, false, judged}};
  if (!member_only) planned.bundle_bytes = conversion.bundle.size();
  return planned;
}

}  // namespace kav
