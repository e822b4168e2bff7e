#include "compiler/support/atomic_write.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compiler/support/parallel_work.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "compiler/support/tracked_temporaries.h"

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

// Steps after the temporary file exists: write, flush, close. Returns the errno of the first
// failing step; the caller cleans up.
int fill_and_flush(int fd, std::span<const std::uint8_t> bytes) {
  int error = write_all(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // A close that fails may have lost data on some file systems, so it counts.
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

/// A temporary that holds its file's bytes on the device, ready to be renamed over the target.
struct Prepared {
  std::filesystem::path temp;
  TrackedTemporary tracked;  ///< what an interrupt removes until the temporary is renamed
  Error error;
  bool ok = false;
};

/// Creates, fills and flushes the temporary of `target`; on failure nothing is left behind.
Prepared prepare_temporary(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                           std::uint64_t nanos) {
  Prepared prepared;
  const auto file_name = path_file_name(target);
  if (!file_name) {
    prepared.error = Error{ErrorKind::InvalidInput, "output needs a filename"};
    return prepared;
  }
  const std::uint64_t counter = g_write_counter.fetch_add(1);
  prepared.temp = with_file_name(
      target, atomic_temporary_name(*file_name, static_cast<std::uint64_t>(::getpid()), counter, nanos));
  // Tracked before it exists, so that no moment leaves an interrupt a file it does not know.
  prepared.tracked = TrackedTemporary(prepared.temp);
  const int fd = ::open(prepared.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    prepared.error = error_from_errno(errno);
    prepared.tracked.release();  // nothing of ours exists under that name
    return prepared;
  }
  if (const int error = fill_and_flush(fd, bytes); error != 0) {
    ::unlink(prepared.temp.c_str());  // best effort: the original failure is what matters
    prepared.tracked.release();
    prepared.error = error_from_errno(error);
    return prepared;
  }
  prepared.ok = true;
  return prepared;
}

/// Renames a prepared temporary over its target; on failure the temporary is removed.
std::optional<Error> commit_temporary(Prepared& prepared, const std::filesystem::path& target) {
  const int error = ::rename(prepared.temp.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (error != 0) ::unlink(prepared.temp.c_str());
  prepared.tracked.release();
  if (error == 0) return std::nullopt;
  return error_from_errno(error);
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
  Prepared prepared = prepare_temporary(target, bytes, nanos);
  if (!prepared.ok) return std::unexpected(prepared.error);
  if (std::optional<Error> error = commit_temporary(prepared, target)) return std::unexpected(std::move(*error));
  return prepared.temp;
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

std::expected<void, AtomicBatchFailure> write_files_atomic(std::span<const AtomicFile> files, unsigned writers,
                                                           void (*before_renames)()) {
  std::vector<Prepared> prepared(files.size());
  const std::uint64_t nanos = now_nanos();
  // Once a file fails, files after it are not started: they would only be removed again.
  std::atomic<std::size_t> first_failure{files.size()};
  for_each_item(files.size(), work_threads(std::max(writers, 1u), files.size()), [&](std::size_t i) {
    if (i > first_failure.load()) return;
    try {
      prepared[i] = prepare_temporary(files[i].target, files[i].bytes, nanos);
    } catch (const std::exception& e) {
      prepared[i].error = Error{ErrorKind::Io, e.what()};
    }
    if (prepared[i].ok) return;
    std::size_t seen = first_failure.load();
    while (i < seen && !first_failure.compare_exchange_weak(seen, i)) {
    }
  });

  const auto discard_from = [&](std::size_t from) {
    for (std::size_t i = from; i < prepared.size(); ++i) {
      if (prepared[i].ok) ::unlink(prepared[i].temp.c_str());
      prepared[i].tracked.release();
    }
  };
  if (before_renames != nullptr) before_renames();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!prepared[i].ok) {
      discard_from(i + 1);
      return std::unexpected(AtomicBatchFailure{i, prepared[i].error});
    }
    if (std::optional<Error> error = commit_temporary(prepared[i], files[i].target)) {
      discard_from(i + 1);
      return std::unexpected(AtomicBatchFailure{i, std::move(*error)});
    }
  }
  return {};
}

std::expected<void, AtomicCommitFailure> commit_files_atomic(std::span<const AtomicFile> files, unsigned writers,
                                                            void (*before_renames)()) {
  // A folder in the way is found before any folder is made, so such a commit leaves no trace.
  for (std::size_t i = 0; i < files.size(); ++i) {
    struct stat info {};
    if (::stat(files[i].target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      return std::unexpected(AtomicCommitFailure{AtomicCommitFailure::Step::InTheWay, i,
                                                 Error{ErrorKind::InvalidInput, "a directory is in the way", 0}});
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::optional<std::filesystem::path> parent = path_parent(files[i].target);
    if (!parent) continue;
    if (Result<void> made = create_dir_all(*parent); !made)
      return std::unexpected(AtomicCommitFailure{AtomicCommitFailure::Step::Directory, i, std::move(made.error())});
  }
  auto written = write_files_atomic(files, writers, before_renames);
  if (!written)
    return std::unexpected(
        AtomicCommitFailure{AtomicCommitFailure::Step::Write, written.error().index, std::move(written.error().error)});
  return {};
}

}  // namespace kav
