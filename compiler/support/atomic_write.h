#pragma once
// Replacing an output file as a whole: readers of the target see the old
// content or the complete new one, never a partly written file, and a failed
// write leaves no stray file behind. Every temporary is tracked (tracked_temporaries.h)
// from before it is created until it is renamed or removed, so an interrupt removes it too.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/support/result.h"

namespace kav {

/// Writes `bytes` to a hidden temporary sibling of `target`
/// (".{name}.{pid}.{counter}.{nanos}.tmp"), flushes it to the device and
/// renames it over `target`. Creates no directories. Fails with InvalidInput
/// "output needs a filename" when `target` has no file name (empty, a root, or
/// ending in ".."); every other failure is the operating system's error.
[[nodiscard]] Result<void> write_file_atomic(const std::filesystem::path& target,
                                             std::span<const std::uint8_t> bytes);

/// As above for text.
[[nodiscard]] Result<void> write_file_atomic(const std::filesystem::path& target,
                                             std::string_view text);

/// The temporary file name for `file_name` (decoded lossily): ".{}.{}.{}.{}.tmp".
[[nodiscard]] std::string atomic_temporary_name(std::string_view file_name, std::uint64_t pid,
                                                std::uint64_t counter, std::uint64_t nanos);

/// write_file_atomic with the clock reading given; returns the temporary path
/// it used (already renamed away). For tests and callers that fix the time.
[[nodiscard]] Result<std::filesystem::path> write_file_atomic_at(
    const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
    std::uint64_t nanos);

/// One file of a batch: where it goes and what it holds (borrowed for the call).
struct AtomicFile {
  std::filesystem::path target;
  std::span<const std::uint8_t> bytes;
};

/// Why a batch stopped: the first file, in the batch's order, that could not be written.
struct AtomicBatchFailure {
  std::size_t index = 0;
  Error error;
};

/// Writes every file as write_file_atomic does, but lets up to `writers` threads fill and
/// flush the temporaries at once (flushing to the device is mostly waiting), then renames
/// them into place in the batch's order. The outcome is that of writing them one after
/// another: when file k cannot be written, the files before it are replaced, k and every
/// later file keep what they held, no temporary is left behind and k's error comes back.
/// `before_renames`, when given, runs once the temporaries are written and before the first
/// rename: the one moment at which an interrupt is sure to meet them.
[[nodiscard]] std::expected<void, AtomicBatchFailure> write_files_atomic(std::span<const AtomicFile> files,
                                                                         unsigned writers,
                                                                         void (*before_renames)() = nullptr);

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

/// The one commit of a command's files: a folder that stands where a file goes is refused
/// before anything is made, then every file's folder is made, before any file is written; then
/// write_files_atomic. So a folder in the way leaves everything as it was, and a folder that
/// cannot be made leaves every file as it was.
[[nodiscard]] std::expected<void, AtomicCommitFailure> commit_files_atomic(std::span<const AtomicFile> files,
                                                                           unsigned writers,
                                                                           void (*before_renames)() = nullptr);

}  // namespace kav
