// The compile family and the commands that write bundles and links: diagnose,
// bundle, runtime-link, font-link, pack, compile, build and assets.
// Each handler reports that its subsystem is missing until that subsystem lands.
#include "cli/commands/handlers.h"

namespace kav::cli {

CommandResult run_assets_command(Assets /*args*/) { return not_available("assets"); }

CommandResult run_diagnose_command(Diagnose /*args*/) { return not_available("diagnose"); }

CommandResult run_bundle_command(Bundle /*args*/) { return not_available("bundle"); }

CommandResult run_runtime_link_command(RuntimeLink /*args*/) { return not_available("runtime-link"); }

CommandResult run_font_link_command(FontLink /*args*/) { return not_available("font-link"); }

CommandResult run_pack_command(Pack /*args*/) { return not_available("pack"); }

CommandResult run_compile_command(Compile /*args*/) { return not_available("compile"); }

CommandResult run_build_command(Build /*args*/) { return not_available("build"); }

}  // namespace kav::cli
