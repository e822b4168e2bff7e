// The daemon loop hands its whole record to the daemon area; it reports that its
// subsystem is missing until that subsystem lands.
#include "cli/commands/handlers.h"

namespace kav::cli {

CommandResult run_daemon_command(Daemon /*args*/) { return not_available("daemon"); }

}  // namespace kav::cli
