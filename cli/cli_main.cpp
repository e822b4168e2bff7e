#include "cli/cli_main.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <variant>

#include "cli/dispatch.h"
#include "cli/options/command_table.h"
#include "cli/options/commands.h"
#include "cli/options/parser.h"
#include "cli/version_stamp.h"
#include "compiler/font/font.h"
#include "compiler/image/payload_cache.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/support/number.h"
#include "compiler/support/text.h"
#include "compiler/support/tracked_temporaries.h"

namespace kav::cli {
namespace {

[[noreturn]] void end_with(const ParseExit& exit) {
  std::FILE* stream = exit.to_stdout ? stdout : stderr;
  std::fwrite(exit.text.data(), 1, exit.text.size(), stream);
  std::fflush(stream);
  std::exit(exit.status);
}

}  // namespace

std::optional<std::uint64_t> parse_cache_budget_text(std::string_view text) {
  // Only "+" and ASCII digits are accepted, so text that is not UTF-8 is refused too.
  auto value = parse_int<std::uint64_t>(text);
  if (!value) return std::nullopt;
  return *value;
}

unsigned compile_jobs_or_cores(std::optional<unsigned> setting) {
  if (setting) return *setting;
  return std::max(1u, std::thread::hardware_concurrency());
}

std::expected<std::optional<unsigned>, std::string> compile_jobs_setting(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  const std::string_view value(text);
  const auto jobs = parse_int<unsigned>(value);
  if (!jobs || *jobs < 1 || *jobs > kMaxCompileJobs)
    return std::unexpected("KAVC_JOBS must be a whole number from 1 to " + std::to_string(kMaxCompileJobs) +
                           ", got " + quote_name(value));
  return *jobs;
}

CommandResult cli_main(const std::vector<std::string>& args, const std::optional<std::string>& cache_budget_env) {
  touch_version_stamp();
  std::optional<std::uint64_t> budget;
  Commands command;
  {
    const CommandDef root = build_top_level_command();
    ParseOutcome outcome = parse_command_line(root, args);
    if (const auto* exit = std::get_if<ParseExit>(&outcome)) end_with(*exit);
    const Matches& matches = std::get<Matches>(outcome);
    budget = encoding_cache_bytes_from(matches);
    auto mapped = commands_from_arg_matches(matches);
    if (!mapped) end_with(usage_error(root, mapped.error().message));
    command = std::move(*mapped);
  }
  if (!budget && cache_budget_env) {
    budget = parse_cache_budget_text(*cache_budget_env);
    if (!budget) return command_error("KAVC_IMAGE_CACHE_BYTES must be a nonnegative byte count fitting this host");
  }
  // The run's own caches: what its command compiles is memoised here, and nowhere else.
  PayloadCache payloads;
  if (budget) set_payload_cache_budget(payloads, *budget);
  FontRasterCache glyphs;
  // Read once and refused before any command runs, so that no compile starts on a count it
  // would not use; every compile of the run, the daemon's included, is handed this count.
  auto jobs = compile_jobs_setting(std::getenv("KAVC_JOBS"));
  if (!jobs) return command_error(std::move(jobs.error()));
  const ProductionImages images(payloads, glyphs);
  return dispatch_command(std::move(command), images, compile_jobs_or_cores(*jobs));
}

int report_main_error(int argc, char** argv) {
  // Before any thread starts: an interrupt, a hang-up or a file-size limit in the middle of a
  // write (of any command, the daemon's included) leaves no temporary behind.
  remove_temporaries_on_interrupt();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::optional<std::string> env;
  if (const char* value = std::getenv("KAVC_IMAGE_CACHE_BYTES")) env = std::string(value);
  CommandResult result = cli_main(args, env);
  if (result) return 0;
  std::fflush(stdout);
  if (result.error().told_status) {
    std::fflush(stderr);
    return *result.error().told_status;
  }
  const std::string report = format_command_error(result.error());
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  return 1;
}

}  // namespace kav::cli
