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

CommandResult run_authoring_command(Authoring /*args*/) { return not_available("authoring"); }

CommandResult run_asset_info_command(AssetInfo /*args*/) { return not_available("asset-info"); }

// The contract as compact JSON on standard output, then a line feed.
CommandResult run_compatibility_command(Compatibility /*args*/) {
  auto report = build_compatibility_report(build_commit());
  if (!report) return command_error(report.error().message());
  if (auto written = write_output(std::nullopt, write_json(*report, JsonStyle::Compact)); !written) return written;
  return write_output(std::nullopt, "\n");
}

CommandResult run_doctor_command(Doctor /*args*/) { return not_available("doctor"); }

// The report as pretty JSON on standard output; a file that cannot be read
// or parsed fails with the image error's own text.
CommandResult run_svg_info_command(SvgInfo args) {
  std::optional<std::string_view> element;
  if (args.element) element = *args.element;
  auto report = svg_info_report(args.source, element);
  if (!report) return std::unexpected(CommandError{report.error().message(), report.error().causes()});
  if (auto written = write_output(std::nullopt, write_json(*report, JsonStyle::Pretty)); !written) return written;
  return write_output(std::nullopt, "\n");
}

CommandResult run_schema_command(Schema /*args*/) { return not_available("schema"); }

CommandResult run_analyze_command(Analyze /*args*/) { return not_available("analyze"); }

// The authoring reference, written or, with --check, compared with the file
// at --output (an unreadable file counts as empty). Check mode never writes.
CommandResult run_docs_command(Docs args) {
  const std::string text = authoring_reference_markdown();
  if (!args.check) return write_output(args.output, text);
  if (!args.output) return {};
  Result<std::string> existing = fs_read_to_string(*args.output);
  if (existing && *existing == text) return {};
  return command_error("docs are out of date; re-run `kavc docs -o " + args.output->string() + "`");
}

CommandResult run_inventory_command(Inventory /*args*/) { return not_available("inventory"); }

CommandResult run_cards_command(Cards /*args*/) { return not_available("cards"); }

CommandResult run_api_command(Api /*args*/) { return not_available("api"); }

}  // namespace kav::cli
