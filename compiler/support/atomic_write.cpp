#include "compiler/support/atomic_write.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <signal.h>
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

/// Links followed one after another, at most this many, as the system follows them.
constexpr int kLinkHops = 40;

/// Where the links at `target` lead: the first path that is no link (or is nothing yet, as the
/// end of a link to a file not made yet). The folders on the way are the system's business.
Result<std::filesystem::path> follow_links(std::filesystem::path at) {
  for (int hop = 0; hop <= kLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) {
      // Nothing there yet, or a folder of the path not made yet: the write makes it.
      if (errno == ENOENT || errno == ENOTDIR) return at;
      return std::unexpected(error_from_errno(errno));
    }
    if (!S_ISLNK(info.st_mode)) return at;
    std::error_code ec;
    const std::filesystem::path link = std::filesystem::read_symlink(at, ec);
    if (ec) return std::unexpected(error_from_errno(ec.value()));
    const std::optional<std::filesystem::path> folder = path_parent(at);
    at = link.is_absolute() || !folder || folder->empty() ? link : *folder / link;
  }
  return std::unexpected(error_from_errno(ELOOP));
}

/// Opens the FIFO or character device at `target` for writing, without waiting: a FIFO that no
/// process reads fails at once (ENXIO) instead of hanging, which is also the one way to learn
/// whether one does.
Result<int> open_in_place(const std::filesystem::path& target) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENXIO) return std::unexpected(Error{ErrorKind::Io, "no process reads from this FIFO", error});
    return std::unexpected(error_from_errno(error));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
    ::close(fd);
    return fail(ErrorKind::InvalidData, "target changed while it was being written");
  }
  return fd;
}

}  // namespace

/// The one door into a judgement's parts, for the writer below.
struct JudgedOutputAccess {
  static std::optional<std::uint32_t>& mode(JudgedOutput& judged) { return judged.mode_; }
  static std::filesystem::path& destination(JudgedOutput& judged) { return judged.destination_; }
  static int& fd(JudgedOutput& judged) { return judged.fd_; }
};

JudgedOutput::JudgedOutput(JudgedOutput&& other) noexcept
    : destination_(std::move(other.destination_)), mode_(other.mode_), fd_(std::exchange(other.fd_, -1)) {}

JudgedOutput& JudgedOutput::operator=(JudgedOutput&& other) noexcept {
  if (this == &other) return *this;
  if (fd_ >= 0) ::close(fd_);
  destination_ = std::move(other.destination_);
  mode_ = other.mode_;
  fd_ = std::exchange(other.fd_, -1);
  return *this;
}

JudgedOutput::~JudgedOutput() {
  if (fd_ >= 0) ::close(fd_);
}

Result<JudgedOutput> judge_output(const std::filesystem::path& target) {
  JudgedOutput judged;
  if (!path_file_name(target)) return fail(ErrorKind::InvalidInput, "output needs a filename");
  // The system would take the shorter path that ends at the NUL.
  if (target.native().find('\0') != std::string::npos)
    return fail(ErrorKind::InvalidInput, "the path holds a NUL byte, which no file name can");
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    // Replacing a FIFO or a device would put a file where the reader or the device was.
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
      Result<int> fd = open_in_place(target);
      if (!fd) return std::unexpected(std::move(fd.error()));
      JudgedOutputAccess::destination(judged) = target;
      JudgedOutputAccess::fd(judged) = *fd;
      return judged;
    }
    if (S_ISDIR(info.st_mode)) return std::unexpected(error_from_errno(EISDIR));
    if (!S_ISREG(info.st_mode))
      return fail(ErrorKind::InvalidInput, "not a regular file, FIFO or character device: it is left as it is");
    // A file the user made private (or shared) stays so once replaced.
    JudgedOutputAccess::mode(judged) = static_cast<std::uint32_t>(info.st_mode & 07777);
  } else if (errno != ENOENT && errno != ENOTDIR) {
    return std::unexpected(error_from_errno(errno));
  }
  Result<std::filesystem::path> followed = follow_links(target);
  if (!followed) return std::unexpected(std::move(followed.error()));
  JudgedOutputAccess::destination(judged) = std::move(*followed);
  return judged;
}

namespace {

/// A temporary that holds its file's bytes on the device, ready to be renamed over the target,
/// or a target that holds them already and stays, or a FIFO or device that takes them as it
/// stands.
struct Prepared {
  JudgedOutput judged;  ///< where the bytes go
  std::filesystem::path temp;
  TrackedTemporary tracked;  ///< what an interrupt removes until the temporary is renamed
  Error error;
  bool ok = false;
  bool unchanged = false;  ///< ok, with no temporary: the target is left as it is

  [[nodiscard]] bool in_place() const { return judged.in_place(); }
  [[nodiscard]] const std::filesystem::path& destination() const { return judged.destination(); }
};

/// Writes `bytes` into the FIFO or character device `judged` holds open, as a pipe is written:
/// a reader that goes away is this write's error (EPIPE), never a signal that ends the program.
/// The descriptor is closed, whatever happens.
std::optional<Error> write_in_place(JudgedOutput& judged, std::span<const std::uint8_t> bytes) {
  const int fd = std::exchange(JudgedOutputAccess::fd(judged), -1);
  int error = 0;
  // Opened without waiting; from here on a full pipe waits for its reader.
  if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    error = errno;
  if (error == 0) {
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    error = write_all(fd, bytes);
    if (error == EPIPE) {
      // Take the signal the broken pipe left pending before it is let through again.
      const timespec now{};
      while (::sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return error_from_errno(error);
  return std::nullopt;
}

/// Creates, fills and flushes the temporary beside the destination `prepared` was judged to
/// have, with `mode` when given, else the permissions of the file it replaces; nothing to do
/// for a FIFO or device, written as it stands. On failure nothing is left behind.
void fill_temporary(Prepared& prepared, std::span<const std::uint8_t> bytes, std::uint64_t nanos,
                    std::optional<std::uint32_t> mode = std::nullopt) {
  if (prepared.in_place()) {
    prepared.ok = true;
    return;
  }
  const std::filesystem::path& target = prepared.destination();
  const auto file_name = path_file_name(target);
  if (!file_name) {
    prepared.error = Error{ErrorKind::InvalidInput, "output needs a filename"};
    return;
  }
  if (!mode) mode = JudgedOutputAccess::mode(prepared.judged);
  const std::uint64_t counter = g_write_counter.fetch_add(1);
  prepared.temp = with_file_name(
      target, atomic_temporary_name(*file_name, static_cast<std::uint64_t>(::getpid()), counter, nanos));
  // Tracked before it exists, so that no moment leaves an interrupt a file it does not know.
  prepared.tracked = TrackedTemporary(prepared.temp);
  const int fd = ::open(prepared.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    prepared.error = error_from_errno(errno);
    prepared.tracked.release();  // nothing of ours exists under that name
    return;
  }
  int error = 0;
  // Set on the open file, so that the umask that shaped the creation has no say.
  if (mode && ::fchmod(fd, static_cast<mode_t>(*mode & 07777)) != 0) {
    error = errno;
    ::close(fd);
  } else {
    error = fill_and_flush(fd, bytes);
  }
  if (error != 0) {
    ::unlink(prepared.temp.c_str());  // best effort: the original failure is what matters
    prepared.tracked.release();
    prepared.error = error_from_errno(error);
    return;
  }
  prepared.ok = true;
}

/// `target` judged, and with its temporary filled and flushed.
Prepared prepare_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes, std::uint64_t nanos,
                      std::optional<std::uint32_t> mode = std::nullopt) {
  Prepared prepared;
  Result<JudgedOutput> judged = judge_output(target);
  if (!judged) {
    prepared.error = std::move(judged.error());
    return prepared;
  }
  prepared.judged = std::move(*judged);
  fill_temporary(prepared, bytes, nanos, mode);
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

/// Whether the file at `target` is a regular file holding exactly `expected`. Read in pieces
/// against the expected bytes, so a target that grew meanwhile costs no more memory than one
/// piece; opened without waiting, so a FIFO put in its place does not block.
Result<bool> holds_exactly(const std::filesystem::path& target, std::span<const std::uint8_t> expected) {
  // A FIFO or a device is not even opened: opening one may wait or do something.
  if (struct stat given {}; ::stat(target.c_str(), &given) == 0 && !S_ISREG(given.st_mode)) return false;
  const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? Result<bool>(false) : std::unexpected(error_from_errno(errno));
  struct stat info {};
  bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<std::uint64_t>(info.st_size) == expected.size();
  std::array<std::uint8_t, 65536> piece;
  while (same) {
    const ssize_t got = ::read(fd, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      return std::unexpected(error_from_errno(error));
    }
    if (got == 0) break;
    const auto count = static_cast<std::size_t>(got);
    same = count <= expected.size() && std::memcmp(piece.data(), expected.data(), count) == 0;
    expected = expected.subspan(same ? count : 0);
  }
  ::close(fd);
  return same && expected.empty();
}

Error target_changed() { return Error{ErrorKind::InvalidData, "target changed while it was being replaced", 0}; }

/// Whether the destination of a prepared file still holds `expected`, looked at as late as can
/// be: only the rename comes after this look. When it does not (or is a FIFO or device, which
/// holds no bytes to compare), the temporary is removed and why comes back.
std::optional<Error> still_holds(Prepared& prepared, std::span<const std::uint8_t> expected) {
  Result<bool> unchanged = prepared.in_place() ? Result<bool>(false) : holds_exactly(prepared.destination(), expected);
  if (unchanged && *unchanged) return std::nullopt;
  if (!prepared.in_place()) ::unlink(prepared.temp.c_str());
  prepared.tracked.release();
  if (!unchanged) return std::move(unchanged.error());
  return target_changed();
}

/// Puts a prepared file in place: its temporary renamed over its destination, or its bytes
/// written into the FIFO or device.
std::optional<Error> commit_prepared(Prepared& prepared, std::span<const std::uint8_t> bytes) {
  if (prepared.in_place()) return write_in_place(prepared.judged, bytes);
  return commit_temporary(prepared, prepared.destination());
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
  Prepared prepared = prepare_file(target, bytes, nanos);
  if (!prepared.ok) return std::unexpected(prepared.error);
  std::filesystem::path written = prepared.in_place() ? prepared.destination() : prepared.temp;
  if (std::optional<Error> error = commit_prepared(prepared, bytes)) return std::unexpected(std::move(*error));
  return written;
}

Result<void> write_file_atomic(const std::filesystem::path& target,
                               std::span<const std::uint8_t> bytes) {
  auto written = write_file_atomic_at(target, bytes, now_nanos());
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

Result<void> write_file_atomic(JudgedOutput target, std::span<const std::uint8_t> bytes) {
  Prepared prepared;
  prepared.judged = std::move(target);
  fill_temporary(prepared, bytes, now_nanos());
  if (!prepared.ok) return std::unexpected(prepared.error);
  if (std::optional<Error> error = commit_prepared(prepared, bytes)) return std::unexpected(std::move(*error));
  return {};
}

Result<void> write_file_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                               const AtomicWriteOptions& options) {
  // A FIFO or a device holds no bytes to compare, so it is not the file that was read; it is
  // not even opened, since opening one may wait or do something.
  if (struct stat info {}; options.replaces && ::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return std::unexpected(target_changed());
  Prepared prepared = prepare_file(target, bytes, now_nanos(), options.mode);
  if (!prepared.ok) return std::unexpected(prepared.error);
  if (options.replaces)
    if (std::optional<Error> changed = still_holds(prepared, *options.replaces)) return std::unexpected(std::move(*changed));
  if (std::optional<Error> error = commit_prepared(prepared, bytes)) return std::unexpected(std::move(*error));
  return {};
}

Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view text) {
  return write_file_atomic(target, text_bytes(text));
}

namespace {

/// The files of a batch, judged, then their temporaries filled and flushed on up to `writers`
/// threads.
struct PreparedBatch {
  std::vector<Prepared> files;
  std::size_t first_failure = 0;  ///< the first file that could not be prepared; size() for none

  /// Removes the temporaries of files `from` onwards and forgets them.
  void discard_from(std::size_t from) {
    for (std::size_t i = from; i < files.size(); ++i) {
      if (files[i].ok && !files[i].unchanged && !files[i].in_place()) ::unlink(files[i].temp.c_str());
      files[i].tracked.release();
    }
  }
};

/// judge_output as a batch reports a target it refuses; the index is left 0 for the caller.
std::expected<JudgedOutput, AtomicBatchFailure> judge_batch_target(const std::filesystem::path& target) {
  Result<JudgedOutput> judged = judge_output(target);
  if (!judged) return std::unexpected(AtomicBatchFailure{0, std::move(judged.error())});
  return std::move(*judged);
}

/// Every target of a batch judged in order by `judge`, before anything is made (a file its
/// caller judged before is taken as it stands); the first one refused stops the batch.
template <typename Failure>
std::expected<PreparedBatch, Failure> judge_batch(std::span<const AtomicFile> files,
                                                  std::expected<JudgedOutput, Failure> (*judge)(
                                                      const std::filesystem::path&)) {
  PreparedBatch batch;
  batch.files.resize(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].judged != nullptr) {
      batch.files[i].judged = std::move(*files[i].judged);
      continue;
    }
    std::expected<JudgedOutput, Failure> judged = judge(files[i].target);
    if (!judged) {
      judged.error().index = i;
      return std::unexpected(std::move(judged.error()));
    }
    batch.files[i].judged = std::move(*judged);
  }
  return batch;
}

/// Fills and flushes the temporaries of a judged batch; `first_failure` says where one failed.
void prepare_batch(std::span<const AtomicFile> files, PreparedBatch& batch, unsigned writers) {
  const std::uint64_t nanos = now_nanos();
  // Once a file fails, files after it are not started: they would only be removed again.
  std::atomic<std::size_t> first_failure{files.size()};
  for_each_item(files.size(), work_threads(std::max(writers, 1u), files.size()), [&](std::size_t i) {
    if (i > first_failure.load()) return;
    Prepared& prepared = batch.files[i];
    try {
      // A file that cannot be compared is written: the write then says what is wrong with it.
      if (files[i].keep_if_unchanged && !prepared.in_place() &&
          holds_exactly(files[i].target, files[i].bytes).value_or(false)) {
        prepared.ok = prepared.unchanged = true;
        return;
      }
      fill_temporary(prepared, files[i].bytes, nanos);
    } catch (const std::exception& e) {
      prepared.error = Error{ErrorKind::Io, e.what()};
    }
    if (prepared.ok) return;
    std::size_t seen = first_failure.load();
    while (i < seen && !first_failure.compare_exchange_weak(seen, i)) {
    }
  });
  batch.first_failure = first_failure.load();
}

/// Fills and flushes the temporaries of a judged batch; when one cannot be made, every
/// temporary is removed again and that file's error comes back.
std::expected<void, AtomicBatchFailure> ready_batch(std::span<const AtomicFile> files, PreparedBatch& batch,
                                                    unsigned writers) {
  prepare_batch(files, batch, writers);
  if (batch.first_failure >= files.size()) return {};
  const std::size_t failed = batch.first_failure;
  batch.discard_from(0);
  return std::unexpected(AtomicBatchFailure{failed, std::move(batch.files[failed].error)});
}

/// write_files_atomic of a batch whose targets are judged: every temporary ready before the
/// first rename, or none of the files replaced.
std::expected<void, AtomicBatchFailure> write_judged_batch(std::span<const AtomicFile> files, PreparedBatch batch,
                                                           unsigned writers, void (*before_renames)()) {
  if (auto ready = ready_batch(files, batch, writers); !ready) return ready;
  if (before_renames != nullptr) before_renames();
  // Every file that must still hold what was read is looked at once all are ready and before
  // the first is renamed, so that one another program changed replaces none of the batch.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i].replaces || batch.files[i].unchanged) continue;
    if (std::optional<Error> changed = still_holds(batch.files[i], *files[i].replaces)) {
      batch.discard_from(0);
      return std::unexpected(AtomicBatchFailure{i, std::move(*changed)});
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (batch.files[i].unchanged) continue;
    if (std::optional<Error> error = commit_prepared(batch.files[i], files[i].bytes)) {
      batch.discard_from(i + 1);
      return std::unexpected(AtomicBatchFailure{i, std::move(*error)});
    }
  }
  return {};
}

/// A target a batch has replaced, and what puts it back.
struct Replaced {
  std::filesystem::path target;
  std::optional<std::filesystem::path> backup;  ///< none: the target did not exist before
  TrackedTemporary tracked;  ///< the backup, for an interrupt that reaches another thread
};

/// Gives `target` its old file back from `backup`. With a hard-linked backup the target may
/// still be that very file, when rename does nothing: the unlink then drops the second name.
void put_back(const std::filesystem::path& backup, const std::filesystem::path& target) {
  ::rename(backup.c_str(), target.c_str());
  ::unlink(backup.c_str());
}

/// Renames the prepared temporary over `target`, keeping a backup of an existing target;
/// on failure nothing of this file is left beside the target and the target is as it was.
std::optional<Error> replace_keeping_backup(Prepared& prepared, const std::filesystem::path& target,
                                            Replaced& replaced) {
  const auto discard = [&](int error) {
    ::unlink(prepared.temp.c_str());
    prepared.tracked.release();
    return error_from_errno(error);
  };
  replaced.target = target;
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) {
    if (errno != ENOENT) return discard(errno);
    if (::rename(prepared.temp.c_str(), target.c_str()) != 0) return discard(errno);
    prepared.tracked.release();
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) return discard(EISDIR);
  std::filesystem::path backup = prepared.temp;
  backup.replace_extension("bak");
  replaced.tracked = TrackedTemporary(backup);
  // A second name for the old file: the target itself stays in place until the rename below
  // puts the new file there in one step.
  if (::link(target.c_str(), backup.c_str()) != 0) {
    int error = errno;
    // EEXIST: the name is someone else's. Otherwise the file system has no hard links, and
    // the old file moves aside for the moment of the rename below.
    if (error != EEXIST) error = ::rename(target.c_str(), backup.c_str()) == 0 ? 0 : errno;
    if (error != 0) {
      replaced.tracked.release();
      return discard(error);
    }
  }
  replaced.backup = backup;
  if (::rename(prepared.temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    put_back(backup, target);
    replaced.backup.reset();
    replaced.tracked.release();
    return discard(error);
  }
  prepared.tracked.release();
  return std::nullopt;
}

}  // namespace

std::expected<void, AtomicBatchFailure> write_files_atomic(std::span<const AtomicFile> files, unsigned writers,
                                                           void (*before_renames)()) {
  std::expected<PreparedBatch, AtomicBatchFailure> judged = judge_batch(files, &judge_batch_target);
  if (!judged) return std::unexpected(std::move(judged.error()));
  return write_judged_batch(files, std::move(*judged), writers, before_renames);
}

std::expected<void, AtomicBatchFailure> write_files_all_or_none(std::span<const AtomicFile> files, unsigned writers,
                                                                void (*between_renames)()) {
  std::expected<PreparedBatch, AtomicBatchFailure> judged = judge_batch(files, &judge_batch_target);
  if (!judged) return std::unexpected(std::move(judged.error()));
  PreparedBatch& batch = *judged;
  if (auto ready = ready_batch(files, batch, writers); !ready) return ready;
  const InterruptsDeferred deferred;
  std::vector<Replaced> replaced(files.size());
  // Newest first, so that each target ends with what it held before the batch.
  const auto put_back_replaced = [&](std::size_t before) {
    for (std::size_t k = before; k-- > 0;) {
      if (batch.files[k].unchanged || batch.files[k].in_place()) continue;
      if (replaced[k].backup)
        put_back(*replaced[k].backup, replaced[k].target);
      else
        ::unlink(replaced[k].target.c_str());
      replaced[k].tracked.release();
    }
  };
  bool first = true;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // An unchanged target is not replaced, so it has nothing to put back either; a FIFO or a
    // device is written once every file is in place, since what it was sent cannot be taken back.
    if (batch.files[i].unchanged || batch.files[i].in_place()) continue;
    if (!first && between_renames != nullptr) between_renames();
    first = false;
    std::optional<Error> error = replace_keeping_backup(batch.files[i], batch.files[i].destination(), replaced[i]);
    if (!error) continue;
    batch.discard_from(i + 1);
    put_back_replaced(i);
    return std::unexpected(AtomicBatchFailure{i, std::move(*error)});
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!batch.files[i].in_place()) continue;
    if (std::optional<Error> error = write_in_place(batch.files[i].judged, files[i].bytes)) {
      put_back_replaced(files.size());
      return std::unexpected(AtomicBatchFailure{i, std::move(*error)});
    }
  }
  for (Replaced& done : replaced) {
    if (done.backup) ::unlink(done.backup->c_str());
    done.tracked.release();
  }
  return {};
}

std::expected<JudgedOutput, AtomicCommitFailure> judge_commit_target(const std::filesystem::path& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return std::unexpected(AtomicCommitFailure{AtomicCommitFailure::Step::InTheWay, 0,
                                               Error{ErrorKind::InvalidInput, "a directory is in the way", 0}});
  Result<JudgedOutput> judged = judge_output(target);
  if (!judged)
    return std::unexpected(AtomicCommitFailure{AtomicCommitFailure::Step::Write, 0, std::move(judged.error())});
  return std::move(*judged);
}

std::expected<void, AtomicCommitFailure> commit_files_atomic(std::span<const AtomicFile> files, unsigned writers,
                                                            void (*before_renames)()) {
  // Every target is judged before any folder is made, so a commit refused for what stands at
  // one of its paths leaves no trace.
  std::expected<PreparedBatch, AtomicCommitFailure> judged = judge_batch(files, &judge_commit_target);
  if (!judged) return std::unexpected(std::move(judged.error()));
  // The folders this commit made, taken away again when it fails: a failed commit leaves
  // nothing behind, not even an empty folder.
  std::vector<std::filesystem::path> made;
  const auto failed = [&](AtomicCommitFailure failure) {
    remove_made_dirs(made);
    return std::unexpected(std::move(failure));
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::optional<std::filesystem::path> parent = path_parent(files[i].target);
    if (!parent || !files[i].makes_folder) continue;
    auto folders = create_missing_dirs(*parent);
    if (!folders) return failed(AtomicCommitFailure{AtomicCommitFailure::Step::Directory, i, std::move(folders.error())});
    made.insert(made.end(), folders->begin(), folders->end());
  }
  auto written = write_judged_batch(files, std::move(*judged), writers, before_renames);
  if (!written)
    return failed(
        AtomicCommitFailure{AtomicCommitFailure::Step::Write, written.error().index, std::move(written.error().error)});
  return {};
}

}  // namespace kav
