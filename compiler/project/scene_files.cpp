/*
 * Reads whole files and lists single directories, turning system failures into Io errors that
 * carry a message and number. A listing fails as a whole only when the directory cannot be opened;
 * later failures become elements beside the entries.
 */
#include "compiler/project/scene_files.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kav::scene_files {
namespace {

std::unexpected<Error> os_failure(const std::error_code& ec) {
  return std::unexpected(Error{ErrorKind::Io,
                               ec.message() + " (os error " + std::to_string(ec.value()) + ")",
                               ec.value()});
}

}  // namespace

Result<std::string> read_text(const std::filesystem::path& path) {
  std::error_code ec;
  // Some platforms open a directory as a stream and fail only on reading, so it is refused first;
  // a missing path falls through to the open below.
  if (std::filesystem::is_directory(path, ec))
    return os_failure(std::make_error_code(std::errc::is_a_directory));
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int err = errno != 0 ? errno : ENOENT;
    return os_failure(std::error_code(err, std::generic_category()));
  }
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return os_failure(std::make_error_code(std::errc::io_error));
  return text;
}

Result<std::vector<Result<DirEntry>>> list_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return os_failure(ec);
  std::vector<Result<DirEntry>> entries;
  // A failed step leaves the iterator at its end with `ec` set.
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    std::error_code status_ec;
    // This looks at the link itself, so a link to a regular file gets is_file false.
    const auto status = it->symlink_status(status_ec);
    if (status_ec) {
      entries.push_back(os_failure(status_ec));
      continue;
    }
    entries.push_back(DirEntry{it->path(), std::filesystem::is_regular_file(status)});
  }
  // A failed step ended the loop, so its error comes last, after the entries already gathered.
  if (ec) entries.push_back(os_failure(ec));
  return entries;
}

}  // namespace kav::scene_files
