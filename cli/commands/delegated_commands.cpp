// Commands that hand their whole record to a runner of another area: oxa-convert,
// oxa4-export and the daemon loop.
// Each handler reports that its subsystem is missing until that subsystem lands.
#include "cli/commands/handlers.h"

namespace kav::cli {

CommandResult run_oxa_convert_command(OxaConvertArgs /*args*/) { return not_available("oxa-convert"); }

CommandResult run_oxa4_export_command(Oxa4ExportArgs /*args*/) { return not_available("oxa4-export"); }

CommandResult run_daemon_command(Daemon /*args*/) { return not_available("daemon"); }

}  // namespace kav::cli
