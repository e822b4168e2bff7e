#include "cli/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace kav::cli {
namespace {

std::string os_error_text(int error) { return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")"; }

}  // namespace

CommandResult write_output(const std::optional<std::filesystem::path>& path, std::string_view bytes) {
  if (!path) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
      return command_error(os_error_text(errno));
    return {};
  }
  const std::filesystem::path parent = path->parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return command_error(os_error_text(ec.value()));
  }
  std::FILE* file = std::fopen(path->c_str(), "wb");
  if (file == nullptr) return command_error(os_error_text(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int write_error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) return command_error(os_error_text(written ? errno : write_error));
  return {};
}

}  // namespace kav::cli
