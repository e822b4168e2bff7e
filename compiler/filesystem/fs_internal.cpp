/*
 * Turns failures into Error values and gives paths the textual forms the file layer compares, by
 * component text alone or with links resolved by the system.
 */
#include "compiler/filesystem/fs_internal.h"

#include <cerrno>
#include <cstdlib>

#include "compiler/support/path.h"

namespace kav::fs_detail {

Error os_error(int errnum) { return error_from_errno(errnum); }

Error io_error(ErrorKind kind, std::string message) {
  return Error{kind, std::move(message), 0};
}

std::string path_key(const std::filesystem::path& path) {
  std::string key;
  for (const PathComponent& component : path_components(path.native())) {
    // The root component already ends in a slash: "/", "a", "b" gives "/a/b", not "//a/b".
    if (!key.empty() && key != "/") key += '/';
    key += component.text;
  }
  return key;
}

bool is_at_or_below(std::string_view path, std::string_view root) {
  if (!path.starts_with(root)) return false;
  // The size test keeps the index in range; the slash test stops "/projects" from counting as
  // below "/project".
  return path.size() == root.size() || path[root.size()] == '/';
}

Result<std::filesystem::path> os_canonicalize(const std::filesystem::path& path) {
  // realpath refuses the empty path itself (ENOENT), as the operating system does.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(os_error(errno));
  std::filesystem::path result(resolved);
  // realpath allocated this buffer with malloc because it was given null; result holds its own
  // copy.
  std::free(resolved);
  return result;
}

}  // namespace kav::fs_detail
