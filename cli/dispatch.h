#pragma once
// Hands the selected subcommand's record to its handler.

#include "cli/command_error.h"
#include "cli/options/commands.h"

namespace kav::cli {

/// Runs the handler of `command` and returns its result unchanged.
CommandResult dispatch_command(Commands command);

}  // namespace kav::cli
