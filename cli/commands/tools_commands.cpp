// The project tools on the command line: image-audit and migrate-scan. Both only read the
// project; image-audit writes its report, migrate-scan its report and skeleton scenes.
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/commands/handlers.h"
#include "cli/output.h"
#include "cli/target_profile.h"
#include "compiler/binary/compatibility.h"
#include "compiler/context/context.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/image/image.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/tools/tools.h"

namespace kav::cli {
namespace {

std::unexpected<CommandError> tool_failure(ToolError error) {
  return std::unexpected(CommandError{std::move(error.message), std::move(error.causes)});
}

std::unexpected<CommandError> context_failure(const CompileContextError& error) {
  return std::unexpected(CommandError{error.message(), error.causes()});
}

}  // namespace

CommandResult run_image_audit_command(ImageAuditArgs args, const ProductionImages& images) {
  // The pictures the audit reads are kept until the report is checked against them.
  const FileReads reads = FileReads().recorded();
  std::vector<std::filesystem::path> scenes;
  std::vector<std::filesystem::path> inputs;
  TargetProfile profile;
  if (args.context) {
    auto opened = open_compile_context(*args.context);
    if (!opened) return context_failure(opened.error());
    scenes = std::move(opened->context.scenes);
    profile = std::move(opened->profile);
    inputs = scenes;
    inputs.push_back(*args.context);
  } else {
    if (args.scenes.empty()) return command_error("provide scene JSON files or --context <PATH>");
    auto resolved = resolve_target_profile(args.target, args.resource_overrides, reads);
    if (!resolved) return profile_failure(std::move(resolved.error()));
    scenes.assign(args.scenes.begin(), args.scenes.end());
    profile = std::move(*resolved);
    inputs = scenes;
    if (args.target.profile) inputs.push_back(*args.target.profile);
  }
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
  auto report = run_migrate_scan(request);
  if (!report) return tool_failure(std::move(report.error()));
  // Empty when the report went to --output; nothing else is printed.
  if (report->empty()) return {};
  return write_output(std::nullopt, *report);
}

}  // namespace kav::cli
