#pragma once
// Runs the built kavc as a child process and captures what it prints.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kav::e2e {

struct RunResult {
  int status = -1;  ///< exit status; 128 + signal number when killed by a signal
  std::string out;  ///< everything written to standard output
  std::string err;  ///< everything written to standard error
};

struct RunOptions {
  std::string stdin_text;                     ///< fed to standard input, then closed
  std::map<std::string, std::string> set_env;  ///< added to (or replacing in) the environment
  std::vector<std::string> unset_env;          ///< removed from the environment
  std::string cwd;                             ///< working directory; empty keeps the current one
};

/// Runs kavc with `args` (not including the program name). A sanitizer finding
/// in kavc (status 86) fails the calling test.
RunResult run_kavc(const std::vector<std::string>& args, const RunOptions& options = {});

/// The fixtures folder of the end-to-end tests.
std::string fixture_path(const std::string& relative);

/// The whole content of the file at `path` (empty when it cannot be read).
std::string read_file(const std::filesystem::path& path);

/// Writes `text` to `path`, creating its folders.
void write_file(const std::filesystem::path& path, std::string_view text);

}  // namespace kav::e2e
