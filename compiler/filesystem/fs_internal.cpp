#include "compiler/filesystem/fs_internal.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace kav::fs_detail {

Error os_error(int errnum) {
  ErrorKind kind = ErrorKind::Io;
  if (errnum == ENOENT) kind = ErrorKind::NotFound;
  if (errnum == EINVAL) kind = ErrorKind::InvalidInput;
  std::string message = std::generic_category().message(errnum);
  message += " (os error " + std::to_string(errnum) + ")";
  return Error{kind, std::move(message), errnum};
}

Error io_error(ErrorKind kind, std::string message) {
  return Error{kind, std::move(message), 0};
}

std::string path_key(const std::filesystem::path& path) {
  const std::string& text = path.native();
  std::vector<std::string_view> components;
  const bool rooted = !text.empty() && text.front() == '/';
  std::size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    std::size_t stop = text.find('/', start);
    if (stop == std::string::npos) stop = text.size();
    const std::string_view component(text.data() + start, stop - start);
    start = stop + 1;
    // Only a leading "." of a relative path is a component of its own.
    const bool keep_dot = first && !rooted && component == ".";
    first = false;
    if (component.empty() || (component == "." && !keep_dot)) continue;
    components.push_back(component);
  }
  std::string key = rooted ? "/" : "";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) key += '/';
    key += components[i];
  }
  return key;
}

bool is_at_or_below(std::string_view path, std::string_view root) {
  if (!path.starts_with(root)) return false;
  return path.size() == root.size() || path[root.size()] == '/';
}

Result<std::filesystem::path> os_canonicalize(const std::filesystem::path& path) {
  // realpath refuses the empty path itself (ENOENT), as the operating system does.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(os_error(errno));
  std::filesystem::path result(resolved);
  std::free(resolved);
  return result;
}

}  // namespace kav::fs_detail
