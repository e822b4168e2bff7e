#pragma once
// The one file layer of the compiler. Every read of a project file goes through
// the fs_* operations below, which take what the caller reads through
// (FileReads) and answer from (1) its source overrides
// (text and byte reads only), (2) its virtual workspace when it has one, never
// touching the disk then, or (3) the operating system, with the path unchanged.
//
// The operating-system branch is the one gate for the user's files: a file is
// opened without waiting on it, read only when it is a regular file (a FIFO,
// device, socket or directory fails with InvalidInput "<path> is not a regular
// file"), and measured before any buffer is made, so a whole-file read past its
// kind's bound (read_bounds.h) fails with OutOfRange "<path> is larger than N
// bytes" without reading it, and never reads past the bound when the file grows.
//
// Failures are kav::Error values. The file layer's error kinds map as:
//   NotFound -> ErrorKind::NotFound       InvalidInput -> ErrorKind::InvalidInput
//   InvalidData -> ErrorKind::InvalidData Other -> ErrorKind::Io (os_error 0)
// and an operating-system failure keeps its errno in `os_error`, the kind
// NotFound for ENOENT and Io otherwise, and the message
// "<strerror text> (os error N)" (error_from_errno of the support kit). Messages are lower case without a final
// period. Callers branch on the kind, never on the text.
//
// Nothing of this is found in a thread's or the process's hidden state: a compile
// holds one FileReads and hands it (a copy shares everything) to each stage and
// each worker thread that reads a file.
//
// One function serves every path form: the fs_*_owned, fs_*_ref, fs_*_str and
// fs_read_to_string_cli spellings used elsewhere all mean the function below.
//
// The rest of the layer has a header each: workspace.h (the virtual workspace),
// source_overrides.h (texts standing in for files), file_listing.h (metadata and
// listings), resolve_path.h (where a path leads, the path as named),
// fingerprint.h and dependency_record.h (what a compile read), read_confinement.h
// (confinement to folders), output_targets.h (outputs apart from inputs) and
// path_order.h (the orders paths are kept in).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/filesystem/read_bounds.h"
#include "compiler/support/result.h"

namespace kav {

struct VirtualWorkspace;
class SourceOverrides;
/// One compile's record of the files it read (FileReads::recorded).
struct DependencyRecord;

/// What one compile reads through: a virtual workspace or the disk, the texts that stand in
/// for files (a localisation's), and the record of the files read. A copy shares all three
/// with its original, so the workers of a parallel compile each hold one, read what the
/// caller would read, and find a file another worker has read in their one record. Nothing
/// is written through them: a build's files are written by the plan's one writer. The
/// defaults read the disk as it is: no text stands in, nothing is recorded.
class FileReads {
 public:
  FileReads() = default;
  /// Reads and writes answered by `workspace` alone, never by the disk.
  explicit FileReads(std::shared_ptr<VirtualWorkspace> workspace);

  /// These reads with `overrides` standing in for their files, in place of any before.
  [[nodiscard]] FileReads with_overrides(SourceOverrides overrides) const;
  /// These reads of the files as written: no text stands in for them.
  [[nodiscard]] FileReads as_written() const;
  /// These reads of the disk as it is, for files no workspace holds (a localisation's
  /// catalog): no workspace answers and no text stands in; the record is kept.
  [[nodiscard]] FileReads on_disk() const;
  /// These reads remembering every file read: into the record they keep, else a new one that
  /// lives while some copy of the result does.
  [[nodiscard]] FileReads recorded() const;
  /// These reads remembering every file read in a new record of their own, apart from any
  /// they keep: what one part of a build read, told apart from the rest.
  [[nodiscard]] FileReads recorded_apart() const;

  /// The workspace that answers instead of the disk, or null; only read through.
  [[nodiscard]] const VirtualWorkspace* workspace() const { return workspace_.get(); }
  [[nodiscard]] const SourceOverrides* overrides() const { return overrides_.get(); }
  /// The record the reads go into, or null while nothing is recorded.
  [[nodiscard]] DependencyRecord* record() const { return record_.get(); }

 private:
  std::shared_ptr<VirtualWorkspace> workspace_;
  std::shared_ptr<const SourceOverrides> overrides_;
  std::shared_ptr<DependencyRecord> record_;
};

// ---- Reading whole files -----------------------------------------------------

/// The whole file; on the operating system at most file_bound(kind) bytes. Both whole-file
/// reads record the file, with the fingerprint of what they returned, when `reads` record:
/// no reader records by hand.
[[nodiscard]] Result<std::vector<std::uint8_t>> fs_read(const FileReads& reads, const std::filesystem::path& path,
                                                        FileKind kind = FileKind::Document);
[[nodiscard]] Result<std::string> fs_read_to_string(const FileReads& reads, const std::filesystem::path& path,
                                                    FileKind kind = FileKind::Document);
/// At most `limit` bytes from the start of the file; overrides are not consulted.
[[nodiscard]] Result<std::vector<std::uint8_t>> fs_read_prefix(const FileReads& reads,
                                                               const std::filesystem::path& path,
                                                               std::size_t limit);
/// The whole file when it holds at most `limit` bytes, else its first `limit` + 1 bytes, which
/// tell its reader that it is too large; overrides are not consulted. Only a file that fitted
/// is recorded as read: for readers whose own bound is tighter than their kind's.
[[nodiscard]] Result<std::vector<std::uint8_t>> fs_read_within(const FileReads& reads,
                                                               const std::filesystem::path& path, std::size_t limit);
/// One read into `buffer` (the count may be short); overrides are not consulted.
[[nodiscard]] Result<std::size_t> fs_read_head(const FileReads& reads, const std::filesystem::path& path,
                                               std::span<std::uint8_t> buffer);
/// The file's bytes straight from the operating system, through the gate and within the
/// bound of its kind: for files a command names, which no workspace or override stands for.
[[nodiscard]] Result<std::vector<std::uint8_t>> os_read_file(const std::filesystem::path& path,
                                                             FileKind kind = FileKind::Document);
/// os_read_file as text; text that is not UTF-8 fails with InvalidData
/// "stream did not contain valid UTF-8".
[[nodiscard]] Result<std::string> os_read_to_string(const std::filesystem::path& path,
                                                    FileKind kind = FileKind::Document);
/// The length of a regular file on the operating system, asked without opening it;
/// anything else fails as the gate's reads do. For callers that hand the path to
/// another program instead of reading it.
[[nodiscard]] Result<std::uint64_t> os_regular_file_length(const std::filesystem::path& path);

}  // namespace kav
