/*
 * Renders a command failure's message and causes through the shared report formatter.
 */
#include "cli/command_error.h"

#include "compiler/support/error_chain.h"

namespace kav::cli {

std::string format_command_error(const CommandError& error) {
  return format_error_report(error.message, error.causes);
}

}  // namespace kav::cli
