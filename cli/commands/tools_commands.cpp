// The project tools on the command line: image-audit and migrate-scan. Both only read the
// project; image-audit writes its report, migrate-scan its report and skeleton scenes.
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/build_policies.h"
#include "cli/commands/handlers.h"
#include "cli/output.h"
#include "cli/target_profile.h"
#include "compiler/binary/compatibility.h"
#include "compiler/context/context.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/image/image.h"
#include "compiler/output_plan/output_plan.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/tools/tools.h"

namespace kav::cli {
namespace {

std::unexpected<CommandError> tool_failure(ToolError error) {
  return std::unexpected(CommandError{std::move(error.message), std::move(error.causes)});
}

}  // namespace

CommandResult run_image_audit_command(ImageAuditArgs args, const ProductionImages& images) {
  if (!args.context && args.scenes.empty()) return command_error("provide scene JSON files or --context <PATH>");
  // The pictures the audit reads are kept until the report is checked against them.
  const FileReads reads = FileReads().recorded();
  auto resolved = resolve_build_request(BuildAsk{.context = args.context,
                                                 .target = args.target,
                                                 .overrides = args.resource_overrides,
                                                 .scenes = args.scenes},
                                        kImageAuditBuild, reads);
  if (!resolved) return request_failure(std::move(resolved.error()));
  const std::vector<std::filesystem::path>& scenes = resolved->scenes;
  // No report replaces a scene, the context or the profile it was asked with.
  std::vector<std::filesystem::path> inputs = scenes;
  if (args.context) inputs.push_back(*args.context);
  if (resolved->options.profile_file) inputs.push_back(*resolved->options.profile_file);
  const TargetProfile& profile = resolved->profile;
  auto outcome = audit_scene_images(reads, scenes, profile, images.compilers());
  if (!outcome) return tool_failure(std::move(outcome.error()));
  auto rendered = render_image_audit(outcome->report, args.format);
  if (!rendered) return tool_failure(std::move(rendered.error()));
  if (auto apart = check_output_apart(reads, args.output, inputs); !apart) return apart;
  if (auto written = write_output(args.output, *rendered); !written) return written;
  // The report lists what is missing; the command still fails so that builds notice.
  if (outcome->missing) return command_error(std::string(kImageAuditMissingMessage));
  return {};
}

CommandResult run_migrate_scan_command(MigrateScanArgs args) {
  MigrateScanRequest request;
  request.input = std::move(args.input);
  request.format = std::move(args.format);
  request.output = std::move(args.output);
  request.emit_skeleton = std::move(args.emit_skeleton);
  request.screen_width = args.screen_width;
  request.screen_height = args.screen_height;
  request.font = std::move(args.font);
  // The scan's files are committed by the build's one writer.
  const MigrateScanWrite commit = [](std::span<const AtomicFile> files) -> std::expected<void, AtomicCommitFailure> {
    std::vector<PlannedFile> planned;
    for (const AtomicFile& file : files) planned.push_back(PlannedFile{file.target, ByteBuffer(file.bytes.begin(), file.bytes.end())});
    auto committed = commit_files(planned);
    if (!committed) return std::unexpected(AtomicCommitFailure{committed.error().step, committed.error().index,
                                                               std::move(committed.error().error)});
    return {};
  };
  auto report = run_migrate_scan(request, commit);
  if (!report) return tool_failure(std::move(report.error()));
  // Empty when the report went to --output; nothing else is printed.
  if (report->empty()) return {};
  return write_output(std::nullopt, *report);
}

}  // namespace kav::cli
