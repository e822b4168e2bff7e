#include "compiler/filesystem/os_files.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fs_internal.h"
#include "compiler/support/path.h"

namespace kav::fs_detail {
namespace {

FsMetadata from_stat(const struct stat& info) {
  FsMetadata metadata;
  metadata.directory = S_ISDIR(info.st_mode);
  metadata.symlink = S_ISLNK(info.st_mode);
  metadata.special = !metadata.directory && !metadata.symlink && !S_ISREG(info.st_mode);
  metadata.length = static_cast<std::uint64_t>(info.st_size);
  metadata.hard_links = static_cast<std::uint64_t>(info.st_nlink);
  metadata.writable = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  metadata.modified_ns =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return metadata;
}

// Has the system map every whole page of a fresh buffer in one call, where a
// first touch of each page would fault on its own. Only a hint: a system
// without the call, or short of memory, leaves the pages to the faults.
void populate_pages(std::uint8_t* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::size_t kWorthIt = 256 * 1024;
  if (size < kWorthIt) return;
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
  if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
  static_cast<void>(data);
  static_cast<void>(size);
#endif
}

// Reads until the end of the file or until `limit` bytes are in, straight into
// the buffer it returns. The length stated at the open sizes that buffer once,
// one byte over so that the end shows without growing it: each fresh page costs
// a fault, and growing by copies touched about twice the file. A file that grew
// meanwhile, or one that states no length (as /proc does), grows it in doubling
// steps, never past `limit`.
Result<std::vector<std::uint8_t>> read_up_to(FileHandle& file, std::size_t limit) {
  constexpr std::size_t kFirstStep = 8192;
  const std::uint64_t length = file.length();
  const std::size_t first = length < limit ? static_cast<std::size_t>(length) + 1 : limit;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(first);
  populate_pages(bytes.data(), first);
  std::size_t filled = 0;
  while (filled < limit) {
    if (filled == bytes.size()) {
      const std::size_t room = limit - filled;
      const std::size_t step = bytes.empty() ? first : std::max(bytes.size(), kFirstStep);
      bytes.resize(filled + std::min(step, room));
    }
    auto got = file.read_some(std::span(bytes).subspan(filled));
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    filled += *got;
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

Error not_regular_file(const std::filesystem::path& path) {
  return io_error(ErrorKind::InvalidInput, display_path(path) + " is not a regular file");
}

Error file_too_large(const std::filesystem::path& path, std::uint64_t bound) {
  return io_error(ErrorKind::OutOfRange, display_path(path) + " is larger than " + std::to_string(bound) + " bytes");
}

Error path_with_nul(const std::filesystem::path& path) {
  return io_error(ErrorKind::InvalidInput, display_path(path) + " holds a NUL byte, which no file name can");
}

Result<FileHandle> FileHandle::open_for_reading(const std::filesystem::path& path) {
  // The system would stop the name at the NUL and open a shorter path than the one named.
  if (path.native().find('\0') != std::string::npos) return std::unexpected(path_with_nul(path));
  // Opening some devices acts on them (a tape rewinds when closed), so a path that
  // already shows a device or FIFO is refused before it is opened.
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
    return std::unexpected(not_regular_file(path));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(os_error(errno));
  FileHandle file(fd, 0);
  // The path may name something else by now: the open descriptor decides.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return std::unexpected(os_error(errno));
  if (!S_ISREG(opened.st_mode) || opened.st_size < 0) return std::unexpected(not_regular_file(path));
  // Reads of a regular file wait for the disk as usual.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(os_error(errno));
  file.length_ = static_cast<std::uint64_t>(opened.st_size);
  return file;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> FileHandle::read_some(std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(os_error(errno));
  }
}

Result<std::vector<std::uint8_t>> os_read(const std::filesystem::path& path, std::uint64_t bound) {
  auto file = FileHandle::open_for_reading(path);
  if (!file) return std::unexpected(file.error());
  if (file->length() > bound) return std::unexpected(file_too_large(path, bound));
  // One byte past the bound shows a file that grew past it since it was measured.
  const std::size_t limit = bound >= SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(bound) + 1;
  auto bytes = read_up_to(*file, limit);
  if (bytes && bytes->size() > bound) return std::unexpected(file_too_large(path, bound));
  return bytes;
}

Result<std::vector<std::uint8_t>> os_read_prefix(const std::filesystem::path& path,
                                                 std::size_t limit) {
  auto file = FileHandle::open_for_reading(path);
  if (!file) return std::unexpected(file.error());
  return read_up_to(*file, limit);
}

Result<std::size_t> os_read_head(const std::filesystem::path& path,
                                 std::span<std::uint8_t> buffer) {
  auto file = FileHandle::open_for_reading(path);
  if (!file) return std::unexpected(file.error());
  return file->read_some(buffer);
}


Result<std::vector<Result<WorkspaceDirEntry>>> os_read_dir(const std::filesystem::path& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return std::unexpected(os_error(errno));
  struct Found {
    std::string name;
    bool is_file;
  };
  std::vector<Found> found;
  std::vector<Result<WorkspaceDirEntry>> failures;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) failures.push_back(std::unexpected(os_error(errno)));
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_file = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      is_file = ::lstat((path / name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }
    found.push_back(Found{name, is_file});
  }
  ::closedir(dir);
  // The operating system's order varies between file systems; name order does not.
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.name < b.name; });
  std::vector<Result<WorkspaceDirEntry>> entries;
  entries.reserve(found.size() + failures.size());
  for (Found& f : found) entries.push_back(WorkspaceDirEntry{path / f.name, false, f.is_file});
  for (auto& failure : failures) entries.push_back(std::move(failure));
  return entries;
}

Result<FsMetadata> os_metadata(const std::filesystem::path& path, bool follow_links) {
  struct stat info {};
  const int status = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (status != 0) return std::unexpected(os_error(errno));
  return from_stat(info);
}

}  // namespace kav::fs_detail

namespace kav {

Result<std::uint64_t> os_regular_file_length(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos) return std::unexpected(fs_detail::path_with_nul(path));
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(fs_detail::os_error(errno));
  if (!S_ISREG(info.st_mode) || info.st_size < 0) return std::unexpected(fs_detail::not_regular_file(path));
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace kav
