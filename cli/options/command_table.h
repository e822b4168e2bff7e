#pragma once
// The definition of the `kavc` command: its global option and its 29
// subcommands with their argument tables.

#include "cli/options/arg_table.h"

namespace kav::cli {

inline constexpr const char* kKavcVersion = "0.13.0";

/// Builds the complete top-level command definition; every call yields the same.
CommandDef build_top_level_command();

}  // namespace kav::cli
