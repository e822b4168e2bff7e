// The compile family and the commands that write bundles and links: diagnose,
// bundle, runtime-link, font-link, pack, compile, build and assets.
// pack, compile and diagnose take the target and localisation options first,
// so that a bad profile, a catalog that cannot be loaded or a scene that
// cannot be localised is reported as it will be once the drivers run; the
// drivers themselves report that their subsystem is missing until it lands.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands/handlers.h"
#include "cli/localized_run.h"
#include "cli/output.h"
#include "cli/target_profile.h"

namespace kav::cli {
namespace {

// A profile failure: a message with status 1, or diagnostics with status 2.
CommandResult profile_failure(TargetProfileFailure failure) {
  if (failure.has_diagnostics())
    return exit_with_diagnostics(std::get<std::vector<Diagnostic>>(std::move(failure.detail)));
  return command_error(std::get<std::string>(std::move(failure.detail)));
}

// pack and compile: the profile, then the localisation, then the scenes
// localised (a failure there ends the process with status 2 and the
// diagnostics), the warnings printed, and the driver run inside the scope
// where the localised texts stand in for the scene files.
CommandResult run_localized_compile(const PackOptions& options, std::string_view subcommand) {
  auto profile = resolve_target_profile(options.target, options.resource_overrides);
  if (!profile) return profile_failure(std::move(profile.error()));
  auto localization = resolve_localization_args(options.i18n);
  if (!localization) return std::unexpected(std::move(localization.error()));
  auto outcome = run_localized(*localization, options.scenes, LocalizationWarnings::Print,
                               [&](std::vector<Diagnostic>) { return not_available(subcommand); });
  if (!outcome) return exit_with_diagnostics(std::move(outcome.error()));
  return std::move(*outcome);
}

// The diagnose report: the pretty JSON array and a line feed, to the output
// file or standard output; status 1 once it is written when it holds an error.
CommandResult write_diagnose_report(const std::vector<Diagnostic>& diagnostics,
                                    const std::optional<std::filesystem::path>& output) {
  if (auto written = write_output(output, diagnostics_to_pretty_json(diagnostics) + "\n"); !written) return written;
  for (const Diagnostic& diagnostic : diagnostics)
    if (diagnostic.severity == Severity::Error) std::exit(1);
  return {};
}

}  // namespace

CommandResult run_assets_command(Assets /*args*/) { return not_available("assets"); }

CommandResult run_diagnose_command(Diagnose args) {
  if (args.format != "json") return command_error("only json diagnostics are supported");
  if (args.compilation_context) return not_available("diagnose");
  auto profile = resolve_target_profile(args.target, args.resource_overrides);
  if (!profile) return profile_failure(std::move(profile.error()));
  auto localization = resolve_localization_args(args.i18n);
  if (!localization) return std::unexpected(std::move(localization.error()));
  // A catalog, scene or localisation failure is the report itself; the
  // warnings of a localisation would open the findings of the scene checks.
  auto outcome = run_localized(*localization, args.scenes, LocalizationWarnings::PassToStep,
                               [&](std::vector<Diagnostic>) { return not_available("diagnose"); });
  if (!outcome) return write_diagnose_report(outcome.error(), args.output);
  return std::move(*outcome);
}

CommandResult run_bundle_command(Bundle /*args*/) { return not_available("bundle"); }

CommandResult run_runtime_link_command(RuntimeLink /*args*/) { return not_available("runtime-link"); }

CommandResult run_font_link_command(FontLink /*args*/) { return not_available("font-link"); }

CommandResult run_pack_command(Pack args) { return run_localized_compile(args, "pack"); }

CommandResult run_compile_command(Compile args) { return run_localized_compile(args, "compile"); }

CommandResult run_build_command(Build /*args*/) { return not_available("build"); }

}  // namespace kav::cli
