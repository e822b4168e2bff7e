#pragma once
// The definition of the `kavc` command: its global option and its 29
// subcommands with their argument tables.

#include "cli/options/arg_table.h"

namespace kav::cli {

/// Builds the complete top-level command definition; every call yields the same.
CommandDef build_top_level_command();

}  // namespace kav::cli
