#pragma once
// Hands the selected subcommand's record to its handler.

#include "cli/command_error.h"
#include "cli/options/commands.h"

namespace kav {
class ProductionImages;
}  // namespace kav

namespace kav::cli {

/// Runs the handler of `command` and returns its result unchanged. The handlers that compile
/// images compile them with `images`, over the run's payload cache; a project compile runs
/// `jobs` scenes at once.
CommandResult dispatch_command(Commands command, const ProductionImages& images, unsigned jobs);

}  // namespace kav::cli
