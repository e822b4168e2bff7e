/*
 * Turns a subcommand's name into a failed command result.
 */
#include "cli/commands/handlers.h"

#include <string>

namespace kav::cli {

CommandResult not_available(std::string_view subcommand) {
  // "verify" gives "`verify` is not available in this build yet".
  return command_error("`" + std::string(subcommand) + "` is not available in this build yet");
}

}  // namespace kav::cli
