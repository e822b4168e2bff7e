#pragma once
// Where report commands send their text: a file (parents created) or standard output.

#include <filesystem>
#include <optional>
#include <string_view>

#include "cli/command_error.h"

namespace kav::cli {

/// Writes `bytes` to `path` (creating its missing parent directories) or, with
/// no path, to standard output. Adds no line feed.
CommandResult write_output(const std::optional<std::filesystem::path>& path, std::string_view bytes);

}  // namespace kav::cli
