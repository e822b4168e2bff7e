#pragma once
// The life of one kavc process: parse the command line, check the environment's settings
// (the payload cache budget, the compile job count), dispatch, and turn the result into the
// exit status.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_error.h"

namespace kav::cli {

/// The rule for KAVC_IMAGE_CACHE_BYTES: valid UTF-8, one optional "+", then
/// ASCII digits only, fitting 64 bits. nullopt when the value breaks the rule.
std::optional<std::uint64_t> parse_cache_budget_text(std::string_view text);

/// The most scenes one project compile runs at once.
inline constexpr unsigned kMaxCompileJobs = 256;

/// The rule for KAVC_JOBS: unset or empty leaves the choice to the machine (none); otherwise
/// a whole number from 1 to kMaxCompileJobs (an optional "+", ASCII digits), else the message
/// that refuses it, naming the variable and quoting what it held.
std::expected<std::optional<unsigned>, std::string> compile_jobs_setting(const char* text);

/// Scenes compiled at once by the run's project compiles: the KAVC_JOBS setting when there
/// is one (1 compiles one scene after another), else the machine's cores.
[[nodiscard]] unsigned compile_jobs_or_cores(std::optional<unsigned> setting);

/// The main routine: `args` are the process arguments without the program
/// name; `cache_budget_env` is KAVC_IMAGE_CACHE_BYTES when set. Ends the
/// process itself on help, version and usage errors.
CommandResult cli_main(const std::vector<std::string>& args, const std::optional<std::string>& cache_budget_env);

/// Sets up the clean-up of temporaries on interrupts, then runs `cli_main` for the process;
/// prints a failure as "Error: ..." on standard error and returns the exit status (0 or 1; a
/// failure told already, such as a list of findings, ends with the status it carries).
int report_main_error(int argc, char** argv);

}  // namespace kav::cli
