#include "compiler/support/atomic_write.h"

#include <atomic>
#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <unistd.h>

#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {

namespace {

// The only state that outlives a call; with the pid and the time it keeps the
// temporary names of concurrent writers apart.
std::atomic<std::uint64_t> g_write_counter{0};

std::uint64_t now_nanos() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}

int write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

// Steps after the temporary file exists: write, flush, close, rename. Returns
// the errno of the first failing step; the caller cleans up.
int fill_and_commit(int fd, const std::filesystem::path& temp, const std::filesystem::path& target,
                    std::span<const std::uint8_t> bytes) {
  int error = write_all(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // A close that fails may have lost data on some file systems, so it counts.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  return error;
}

}  // namespace

std::string atomic_temporary_name(std::string_view file_name, std::uint64_t pid,
                                  std::uint64_t counter, std::uint64_t nanos) {
  return "." + utf8_lossy(file_name) + "." + std::to_string(pid) + "." + std::to_string(counter) +
         "." + std::to_string(nanos) + ".tmp";
}

Result<std::filesystem::path> write_file_atomic_at(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes,
                                                   std::uint64_t nanos) {
  const auto file_name = path_file_name(target);
  if (!file_name) return fail(ErrorKind::InvalidInput, "output needs a filename");
  const std::uint64_t counter = g_write_counter.fetch_add(1);
  const std::filesystem::path temp = with_file_name(
      target, atomic_temporary_name(*file_name, static_cast<std::uint64_t>(::getpid()), counter,
                                    nanos));

  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(error_from_errno(errno));
  if (const int error = fill_and_commit(fd, temp, target, bytes); error != 0) {
    ::unlink(temp.c_str());  // best effort: the original failure is what matters
    return std::unexpected(error_from_errno(error));
  }
  return temp;
}

Result<void> write_file_atomic(const std::filesystem::path& target,
                               std::span<const std::uint8_t> bytes) {
  auto written = write_file_atomic_at(target, bytes, now_nanos());
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view text) {
  return write_file_atomic(
      target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace kav
