#pragma once
// The life of one kavc process: parse the command line, set the payload cache
// budget, dispatch, and turn the result into the exit status.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_error.h"

namespace kav::cli {

/// The rule for KAVC_IMAGE_CACHE_BYTES: valid UTF-8, one optional "+", then
/// ASCII digits only, fitting 64 bits. nullopt when the value breaks the rule.
std::optional<std::uint64_t> parse_cache_budget_text(std::string_view text);

/// The main routine: `args` are the process arguments without the program
/// name; `cache_budget_env` is KAVC_IMAGE_CACHE_BYTES when set. Ends the
/// process itself on help, version and usage errors.
CommandResult cli_main(const std::vector<std::string>& args, const std::optional<std::string>& cache_budget_env);

/// Sets up the clean-up of temporaries on interrupts, then runs `cli_main` for the process;
/// prints a failure as "Error: ..." on standard error and returns the exit status (0 or 1).
int report_main_error(int argc, char** argv);

}  // namespace kav::cli
