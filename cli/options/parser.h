#pragma once
// The command-line parser of the option model: walks the arguments against a
// `CommandDef` tree, enforces values, repeats, conflicts and requirements, and
// either yields the parsed matches or the text and status the process ends with.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/options/arg_table.h"

namespace kav::cli {

/// The values one argument received (defaults included).
struct MatchedArg {
  std::vector<std::string> values;
  bool from_command_line = false;
};

/// Parsed arguments of one command level and the selected subcommand.
struct Matches {
  std::map<std::string, MatchedArg, std::less<>> args;
  std::vector<std::string> present;  ///< explicit argument and group ids, first occurrence order
  std::string subcommand_name;
  std::unique_ptr<Matches> subcommand;

  bool is_present(std::string_view id) const;
  /// Values of `id` (given or defaulted); nullptr when it has none.
  const std::vector<std::string>* values(std::string_view id) const;
};

/// How the process ends instead of running a command: help, version or a usage error.
struct ParseExit {
  int status = 2;
  bool to_stdout = false;
  std::string text;
};

using ParseOutcome = std::variant<Matches, ParseExit>;

/// Parses `args` (without the program name) against `root`. Global options
/// given at any depth are reported in the root's matches.
ParseOutcome parse_command_line(const CommandDef& root, const std::vector<std::string>& args);

/// A usage error with a message of its own, laid out like the parser's errors
/// with the root command's usage line ("error: ...", usage, "--help" hint).
ParseExit usage_error(const CommandDef& root, std::string_view message);

}  // namespace kav::cli
