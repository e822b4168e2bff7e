// Inspection and authoring commands: authoring, asset-info, compatibility, doctor,
// svg-info, schema, analyze, docs, inventory, cards and api.
// Handlers whose subsystem has not landed yet report that it is missing.
#include "cli/commands/handlers.h"

#include <nlohmann/json.hpp>

#include "cli/output.h"
#include "cli/version_stamp.h"
#include "compiler/binary/compatibility.h"
#include "compiler/codegen/scene_headers.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/json.h"
#include "compiler/vector/vector.h"

namespace kav::cli {

// The contract as compact JSON on standard output, then a line feed.
CommandResult run_compatibility_command(Compatibility /*args*/) {
  auto report = build_compatibility_report(build_commit());
  if (!report) return command_error(report.error().message());
  if (auto written = write_output(std::nullopt, write_json(*report, JsonStyle::Compact)); !written) return written;
  return write_output(std::nullopt, "\n");
}

// The report as pretty JSON on standard output; a file that cannot be read
// or parsed fails with the image error's own text.
CommandResult run_svg_info_command(SvgInfo args) {
  std::optional<std::string_view> element;
  if (args.element) element = *args.element;
  auto report = svg_info_report(FileReads(), args.source, element);
  if (!report) return std::unexpected(CommandError{report.error().message(), report.error().causes()});
  if (auto written = write_output(std::nullopt, write_json(*report, JsonStyle::Pretty)); !written) return written;
  return write_output(std::nullopt, "\n");
}

// The authoring reference, written or, with --check, compared with the file
// at --output (an unreadable file counts as empty). Check mode never writes.
CommandResult run_docs_command(Docs args) {
  const std::string text = authoring_reference_markdown();
  if (!args.check) return write_output(args.output, text);
  if (!args.output) return {};
  Result<std::string> existing = fs_read_to_string(FileReads(), *args.output);
  if (existing && *existing == text) return {};
  return command_error("docs are out of date; re-run `kavc docs -o " + args.output->string() + "`");
}

}  // namespace kav::cli
