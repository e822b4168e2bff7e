#pragma once
// The one writer of the files a command writes for its user. What stands at a target decides
// how it is written:
//   a regular file, or nothing yet: replaced as a whole. Readers of the target see the old
//     content or the complete new one, never a partly written file, and a failed write leaves
//     no stray file behind; the new file keeps the permissions of the one it replaces;
//   a symbolic link: followed, and the file it leads to is replaced (the link stays a link);
//   a FIFO or a character device (a pipe a program reads, a terminal, /dev/null): written
//     into as it stands, never replaced by a file. A FIFO that no process reads fails at once;
//   anything else (a folder, a socket, a block device): refused, and left as it is.
// Every target of a write is judged (judge_output) before the first byte of any of them is
// written, so a write refused for what stands at one of its paths leaves every path as it was.
// Every temporary is tracked (tracked_temporaries.h) from before it is created until it is
// renamed or removed, so an interrupt removes it too.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/support/result.h"

namespace kav {

/// The bytes of `text`, borrowed from it: what the writers below take.
[[nodiscard]] inline std::span<const std::uint8_t> text_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// An output path judged before a run writes anything: where its bytes go, and how. A regular
/// file (or nothing yet) is replaced where the target's links lead, the new file taking the old
/// one's permissions; a FIFO or a character device is written as it stands, through the
/// descriptor opened to judge it (a FIFO is opened without waiting, which is the one way to learn
/// that a process reads it), held until the write so that the reader is not sent an end of file
/// before the bytes. Move-only; a judgement never written closes what it holds.
class JudgedOutput {
 public:
  JudgedOutput() = default;
  JudgedOutput(JudgedOutput&& other) noexcept;
  JudgedOutput& operator=(JudgedOutput&& other) noexcept;
  JudgedOutput(const JudgedOutput&) = delete;
  JudgedOutput& operator=(const JudgedOutput&) = delete;
  ~JudgedOutput();

  /// The file replaced (where the target's links lead), or the FIFO or device written into.
  [[nodiscard]] const std::filesystem::path& destination() const { return destination_; }
  /// Whether the bytes go into a FIFO or a device as it stands.
  [[nodiscard]] bool in_place() const { return fd_ >= 0; }

 private:
  friend struct JudgedOutputAccess;
  std::filesystem::path destination_;
  std::optional<std::uint32_t> mode_;  ///< the permissions of the regular file it replaces
  int fd_ = -1;                        ///< the FIFO or device, opened for writing
};

/// Judges what stands at `target` before anything is made: fails as write_file_atomic fails for
/// it (no file name, a NUL byte, a folder, a socket or a block device, a FIFO no process reads),
/// else says where the bytes go. Nothing there yet, or a folder of the path not made yet, is
/// fine: the write makes the file.
[[nodiscard]] Result<JudgedOutput> judge_output(const std::filesystem::path& target);

/// write_file_atomic of a target judged before (judge_output), spending the judgement.
[[nodiscard]] Result<void> write_file_atomic(JudgedOutput target, std::span<const std::uint8_t> bytes);

/// Writes `bytes` to a hidden temporary sibling of `target` (where its links lead)
/// (".{name}.{pid}.{counter}.{nanos}.tmp"), flushes it to the device and
/// renames it over the file; a FIFO or a device takes the bytes as it stands. Creates no
/// directories. Fails with InvalidInput "output needs a filename" when `target` has no file
/// name (empty, a root, or ending in ".."), with InvalidInput "not a regular file, FIFO or
/// character device: it is left as it is" for a socket or a block device, with Io "no process
/// reads from this FIFO" for a FIFO without a reader; every other failure is the operating
/// system's error.
[[nodiscard]] Result<void> write_file_atomic(const std::filesystem::path& target,
                                             std::span<const std::uint8_t> bytes);

/// As above for text.
[[nodiscard]] Result<void> write_file_atomic(const std::filesystem::path& target,
                                             std::string_view text);

/// What a single write asks beyond replacing the target.
struct AtomicWriteOptions {
  /// The new file's permission bits (at most 07777), whatever the umask; without them the
  /// file keeps those of the regular file it replaces, or gets 0666 less the umask.
  std::optional<std::uint32_t> mode;
  /// The bytes the target must still hold just before it is replaced (borrowed for the call).
  /// When it holds anything else, or is no regular file (a FIFO or device), the write fails with
  /// InvalidData "target changed while it was being replaced" and the target keeps what it
  /// holds. Compared piece by piece, never read whole.
  std::optional<std::span<const std::uint8_t>> replaces;
};

/// write_file_atomic with `options`.
[[nodiscard]] Result<void> write_file_atomic(const std::filesystem::path& target,
                                             std::span<const std::uint8_t> bytes,
                                             const AtomicWriteOptions& options);

/// The temporary file name for `file_name` (decoded lossily): ".{}.{}.{}.{}.tmp".
[[nodiscard]] std::string atomic_temporary_name(std::string_view file_name, std::uint64_t pid,
                                                std::uint64_t counter, std::uint64_t nanos);

/// write_file_atomic with the clock reading given; returns the temporary path
/// it used (already renamed away), or the target itself when it was written in place. For
/// tests and callers that fix the time.
[[nodiscard]] Result<std::filesystem::path> write_file_atomic_at(
    const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
    std::uint64_t nanos);

/// One file of a batch: where it goes and what it holds (borrowed for the call).
struct AtomicFile {
  std::filesystem::path target;
  std::span<const std::uint8_t> bytes;
  /// A target that is a regular file holding exactly `bytes` already is left as it is, its
  /// time stamps and inode too: a build that includes it sees nothing to redo. Compared piece
  /// by piece, never read whole.
  bool keep_if_unchanged = false;
  /// The target as judge_output judged it before the run wrote anything (borrowed, and spent by
  /// the write): taken as it stands instead of judged again. None: the batch judges it.
  JudgedOutput* judged = nullptr;
  /// The bytes the target must still hold when the batch's renames begin, as AtomicWriteOptions
  /// says (borrowed): when it holds anything else, no file of the batch is replaced. Honoured by
  /// write_files_atomic and commit_files_atomic.
  std::optional<std::span<const std::uint8_t>> replaces = std::nullopt;
  /// Whether commit_files_atomic makes the file's folder when it is missing; without, a missing
  /// folder fails the write as the system fails it.
  bool makes_folder = true;
};

/// Why a batch stopped: the first file, in the batch's order, that could not be written.
struct AtomicBatchFailure {
  std::size_t index = 0;
  Error error;
};

/// Writes every file as write_file_atomic does (but for an unchanged file it may keep): judges
/// every target first, then lets up to `writers` threads fill and flush the temporaries at once
/// (flushing to the device is mostly waiting), then renames them into place in the batch's
/// order. When a target is refused or a temporary cannot be made, no file is replaced, no
/// temporary is left behind and the first such file's error comes back. Only a failure while
/// the files are put in place (a rename the system refuses, a FIFO whose reader goes away, a
/// device that takes no more) leaves the files before it replaced, it and the later ones as
/// they were.
/// `before_renames`, when given, runs once the temporaries are written and before the first
/// rename: the one moment at which an interrupt is sure to meet them.
[[nodiscard]] std::expected<void, AtomicBatchFailure> write_files_atomic(std::span<const AtomicFile> files,
                                                                         unsigned writers,
                                                                         void (*before_renames)() = nullptr);

/// Writes every file of the batch or none. The targets are judged and the temporaries are
/// filled and flushed first, as write_files_atomic does; only when all of them are ready are
/// the targets replaced, in the batch's order. When file k cannot be written, every target
/// replaced before it gets its old file back (a target that did not exist is removed again), k
/// and the later ones keep what they hold, nothing of the batch is left beside them and k's
/// error comes back; a target that is a directory fails with the system's EISDIR error.
///
/// An existing target stays in place until its new content is renamed over it: its backup is
/// a second name for the old file (".{name}.{pid}.{counter}.{nanos}.bak" beside it), so no
/// moment leaves the target missing. Where the file system has no hard links the old file is
/// moved aside instead. The renames run with interrupts held back (InterruptsDeferred), so an
/// interrupt meets the batch whole or not yet begun. Targets must be distinct files. A FIFO or
/// a device among the targets is written last, once every other file is in place, since what
/// it was sent cannot be taken back; when it fails, the files replaced go back as above.
/// `between_renames`, when given, runs after each replaced target but the last.
[[nodiscard]] std::expected<void, AtomicBatchFailure> write_files_all_or_none(
    std::span<const AtomicFile> files, unsigned writers, void (*between_renames)() = nullptr);

/// Why a commit of several files stopped: the first file, in the commit's order, that could not
/// be placed, and what failed for it.
struct AtomicCommitFailure {
  enum class Step {
    Directory,  ///< its folder could not be made
    InTheWay,   ///< a folder stands where the file goes
    Write,      ///< the file itself could not be written or renamed
  };
  Step step = Step::Write;
  std::size_t index = 0;
  Error error;
};

/// judge_output as a commit judges each of its files: a folder that stands where the file goes
/// is InTheWay ("a directory is in the way"), anything else refused a Write failure; the index
/// is left 0 for the caller.
[[nodiscard]] std::expected<JudgedOutput, AtomicCommitFailure> judge_commit_target(const std::filesystem::path& target);

/// The one commit of a command's files: every target is judged before anything is made, in the
/// commit's order (judge_commit_target), then every file's folder is made (makes_folder),
/// before any file is written; then write_files_atomic. So a target refused leaves everything as it was, and a
/// folder that cannot be made leaves every file as it was. A commit that fails takes away the
/// folders it made that are still empty.
[[nodiscard]] std::expected<void, AtomicCommitFailure> commit_files_atomic(std::span<const AtomicFile> files,
                                                                           unsigned writers,
                                                                           void (*before_renames)() = nullptr);

}  // namespace kav
