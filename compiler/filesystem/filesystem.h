#pragma once
// The one file layer of the compiler. Every read and write of a project or
// generated file goes through the fs_* operations below, which take what the
// caller reads through (FileReads) and answer from (1) its source overrides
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

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/filesystem/read_bounds.h"
#include "compiler/support/result.h"

namespace kav {

// ---- Virtual workspace -------------------------------------------------------

/// Metadata of a path: the operating system's, or a workspace entry's.
struct FsMetadata {
  bool is_virtual = false;
  bool directory = false;
  bool symlink = false;                ///< only from fs_symlink_metadata on the operating system
  bool special = false;                ///< a FIFO, socket or device on the operating system
  std::uint64_t length = 0;            ///< bytes; 0 for a workspace directory
  std::optional<std::int64_t> modified_ns;  ///< operating system only: last change, ns since 1970

  [[nodiscard]] bool is_dir() const { return directory; }
  /// Neither a directory nor a symbolic link.
  [[nodiscard]] bool is_file() const { return !directory && !symlink; }
  [[nodiscard]] std::uint64_t len() const { return length; }
};

/// Orders virtual paths component by component, each component bytewise, so
/// /project/a/b sorts before /project/a-b and a path before everything below it.
struct VirtualPathLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

/// An in-memory project. Keys are normalised virtual paths (normalize_project_path).
struct VirtualWorkspace {
  std::map<std::string, std::vector<std::uint8_t>, VirtualPathLess> inputs;   ///< below /project
  std::map<std::string, std::vector<std::uint8_t>, VirtualPathLess> outputs;  ///< below /__kavc_output
  std::set<std::string, VirtualPathLess> directories;  ///< output directories created so far
  std::uint64_t output_total = 0;   ///< sum of the lengths of all outputs
  std::uint64_t output_budget = 0;  ///< largest output_total that fs_write accepts
};

/// Turns a caller's path into a virtual path ("/project/..." or "/__kavc_output/...").
[[nodiscard]] Result<std::string> normalize_project_path(const std::filesystem::path& path);

/// What a workspace holds at an already normalised path: a file with its length or a directory.
[[nodiscard]] Result<FsMetadata> workspace_metadata(const VirtualWorkspace& workspace,
                                                    std::string_view virtual_path);

// ---- Source overrides --------------------------------------------------------

/// Texts standing in for files, keyed by path component by component
/// ("a/./b" and "a//b/" are the key "a/b"; a leading "./" stays a component).
class SourceOverrides {
 public:
  /// Inserts or replaces the text of `path`.
  void insert(const std::filesystem::path& path, std::string text);
  /// The text of `path` compared component-wise, or null. Borrowed from this map.
  [[nodiscard]] const std::string* find(const std::filesystem::path& path) const;
  [[nodiscard]] std::size_t size() const { return texts_.size(); }

 private:
  std::map<std::string, std::string, VirtualPathLess> texts_;
};

/// Orders operating-system paths component by component: a root first, then
/// ".", "..", then names by bytes; "a/./b", "a//b" and "a/b/" are one key.
struct PathComponentLess {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const;
};

/// Texts in the caller's form of their paths, in path order.
using SourceList = std::map<std::filesystem::path, std::string, PathComponentLess>;

/// Each text under its path and, when the operating system can canonicalise it, under that too.
[[nodiscard]] SourceOverrides build_source_overrides(const SourceList& sources);

// ---- What a compile reads through ------------------------------------------------

/// One compile's record of the files it read (FileReads::recorded).
struct DependencyRecord;

/// What one compile reads (and, in a workspace, writes) through: a virtual workspace or the
/// disk, the texts that stand in for files (a localisation's), and the record of the files
/// read. A copy shares all three with its original, so the workers of a parallel compile each
/// hold one, read what the caller would read, and find a file another worker has read in
/// their one record. The workers are handed a read-only view (read_only): the workspace
/// reaches them as a constant, and only the caller that commits the plan writes. The defaults
/// read the disk as it is: no text stands in, nothing is recorded.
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
  /// These reads refusing every write, to the workspace or the disk: what the workers of a
  /// compile are handed.
  [[nodiscard]] FileReads read_only() const;

  /// The workspace that answers instead of the disk, or null; only read through.
  [[nodiscard]] const VirtualWorkspace* workspace() const { return workspace_.get(); }
  /// Where a write goes: the workspace, or null for the disk; refused for a read-only view.
  [[nodiscard]] Result<VirtualWorkspace*> workspace_to_write() const;
  [[nodiscard]] const SourceOverrides* overrides() const { return overrides_.get(); }
  /// The record the reads go into, or null while nothing is recorded.
  [[nodiscard]] DependencyRecord* record() const { return record_.get(); }

 private:
  std::shared_ptr<VirtualWorkspace> workspace_;
  std::shared_ptr<const SourceOverrides> overrides_;
  std::shared_ptr<DependencyRecord> record_;
  bool read_only_ = false;
};

/// A copy of the override text for `path` (as given, else its canonical form), or none.
[[nodiscard]] std::optional<std::string> source_override_lookup(const FileReads& reads,
                                                                const std::filesystem::path& path);

// ---- File operations ---------------------------------------------------------

/// One entry of a listing. `is_file`: for a workspace entry, the child is itself a
/// stored file; for an operating-system entry, its directory entry names a regular file.
struct WorkspaceDirEntry {
  std::filesystem::path path;  ///< the listed directory joined with the entry's name
  bool is_virtual = false;
  bool is_file = false;
};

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
/// Stores `bytes` as the file's whole content. In a workspace a failed write changes nothing;
/// on the disk it goes through the one writer of the user's files (write_file_atomic): a regular
/// file replaced whole or not at all, a link followed, a FIFO or device written as it stands.
[[nodiscard]] Result<void> fs_write(const FileReads& reads, const std::filesystem::path& path,
                                    std::span<const std::uint8_t> bytes);
[[nodiscard]] Result<void> fs_write(const FileReads& reads, const std::filesystem::path& path,
                                    std::string_view text);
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
/// Writes `text` as the file's whole content straight to the operating system, as fs_write
/// writes on the disk; no parent directory is created.
[[nodiscard]] Result<void> os_write_file(const std::filesystem::path& path, std::string_view text);
[[nodiscard]] Result<void> fs_create_dir_all(const FileReads& reads, const std::filesystem::path& path);
/// A workspace listing is in path order; an operating-system listing is sorted by name bytes.
[[nodiscard]] Result<std::vector<Result<WorkspaceDirEntry>>> fs_read_dir(
    const FileReads& reads, const std::filesystem::path& path);
/// Follows symbolic links.
[[nodiscard]] Result<FsMetadata> fs_metadata(const FileReads& reads, const std::filesystem::path& path);
/// Reports a symbolic link as a link (is_file() false for it).
[[nodiscard]] Result<FsMetadata> fs_symlink_metadata(const FileReads& reads, const std::filesystem::path& path);
[[nodiscard]] Result<std::filesystem::path> fs_canonicalize(const FileReads& reads,
                                                            const std::filesystem::path& path);
/// fs_canonicalize, or the path unchanged when that fails.
[[nodiscard]] std::filesystem::path canonicalize_or_keep(const FileReads& reads, const std::filesystem::path& path);
/// Where a path written in the file `base` leads: `path` as it stands when absolute, else
/// joined onto the folder of `base` ("." without one) and made canonical through the file
/// layer (links followed on disk, the virtual path in a workspace). When that fails (a missing
/// file, a name the workspace refuses) the joined path comes back unchanged: its reader reports
/// the failure. Never refuses a path for where it lies: on disk any readable file is fine.
[[nodiscard]] std::filesystem::path resolve_path_from_base(const FileReads& reads, const std::filesystem::path& path,
                                                           const std::optional<std::filesystem::path>& base);
/// The path the user named a file by, which a file's findings and reports show: for the file
/// `base` names and the compile resolved to `path` (resolve_path_from_base, through reads that
/// record), the path as `base` wrote it, tidied (tidy_path), which reads the same whichever
/// folder or machine `base` was named from; failing that as another file of the compile wrote
/// it, the first such file in path order; failing that `path`.
[[nodiscard]] std::filesystem::path named_path(const FileReads& reads, const std::filesystem::path& path,
                                               const std::optional<std::filesystem::path>& base);
/// The same file named from where the user named the file that names it (path_as_named), as
/// the messages that set it beside a path given on the command line show it: the first naming
/// file in path order; `path` when no file named it.
[[nodiscard]] std::filesystem::path named_from_folder(const FileReads& reads, const std::filesystem::path& path);
/// The entry's path when its extension is exactly "json"; none for a failed entry.
[[nodiscard]] std::optional<std::filesystem::path> json_entry_path(
    const Result<WorkspaceDirEntry>& entry);

// ---- Confinement to folders -----------------------------------------------------

/// Folders a path must lie in (the daemon's open projects, the folders a doctor report may
/// read), each judged after the path is made absolute and every link on it followed, a link
/// whose target does not exist yet included, and its ".." resolved after them, so that neither
/// "../x" nor a link inside a folder reaches out of it, not even to a file not made yet.
struct ReadConfinement {
  std::vector<std::filesystem::path> folders;  ///< resolved as read_confinement_of leaves them
};

/// A confinement to `folders`, each resolved once here; no folder admits nothing.
[[nodiscard]] std::shared_ptr<const ReadConfinement> read_confinement_of(
    std::span<const std::filesystem::path> folders);
/// Where a path leads against a confinement: at or below one of its folders, elsewhere, or
/// nowhere, on a loop of links that the system would refuse to follow.
enum class ConfinedPlace { Inside, Outside, LinkLoop };

/// Where `path`, resolved as above, leads against the confinement's folders.
[[nodiscard]] ConfinedPlace confined_place(const ReadConfinement& confinement, const std::filesystem::path& path);
/// Whether `path`, resolved as above, lies at or below one of the confinement's folders.
[[nodiscard]] bool confinement_admits(const ReadConfinement& confinement, const std::filesystem::path& path);
/// Whether `path` lies at or below `root`, both resolved as above: the one judgement of "inside
/// a root" for every caller that keeps the files it reads or writes to one folder.
[[nodiscard]] bool path_inside_root(const std::filesystem::path& path, const std::filesystem::path& root);

// ---- Dependency record and fingerprints --------------------------------------

struct FileFingerprint {
  std::uint64_t len = 0;
  std::uint32_t crc32 = 0;
  friend bool operator==(const FileFingerprint&, const FileFingerprint&) = default;
};

/// A whole file with its CRC-32, shared read-only (the reference count is atomic).
struct SharedFileBuffer {
  std::vector<std::uint8_t> bytes;
  std::uint32_t crc32 = 0;
};

/// Records a path's fingerprint and, for whole-file reads, a weak reference to its buffer, in
/// the record of `reads`; nothing while they record nothing.
void dependency_record(const FileReads& reads, const std::filesystem::path& path, FileFingerprint fingerprint,
                       std::weak_ptr<const SharedFileBuffer> buffer = {});
[[nodiscard]] std::optional<FileFingerprint> dependency_lookup(const FileReads& reads,
                                                               const std::filesystem::path& path);
/// The recorded buffer while some holder keeps it alive, else null.
[[nodiscard]] std::shared_ptr<const SharedFileBuffer> dependency_cached_buffer(const FileReads& reads,
                                                                               const std::filesystem::path& path);
/// The paths the record of `reads` holds, in byte order; none while they record nothing.
[[nodiscard]] std::vector<std::filesystem::path> dependency_recorded_paths(const FileReads& reads);
/// The files a command read, as the output check takes them: `named` first, so that a message
/// names a file as the user spelt it, then every file the record of `reads` holds, each named
/// from where the user named the file that names it (named_from_folder).
[[nodiscard]] std::vector<std::filesystem::path> named_and_recorded_inputs(
    const FileReads& reads, std::span<const std::filesystem::path> named);

/// Length and CRC-32 of a file, streamed in 8192-byte chunks; overrides are not consulted.
[[nodiscard]] Result<FileFingerprint> fingerprint_asset(const FileReads& reads, const std::filesystem::path& path);
/// The whole file through fs_read, read once per record while its buffer is held.
[[nodiscard]] Result<std::shared_ptr<const SharedFileBuffer>> read_tracked_file(
    const FileReads& reads, const std::filesystem::path& path, FileKind kind = FileKind::Document);
/// The record's fingerprint of a file, else fingerprint_asset's, which is then recorded: one
/// streamed pass per record, for caches keyed by a file's content.
[[nodiscard]] Result<FileFingerprint> recorded_fingerprint(const FileReads& reads, const std::filesystem::path& path);
/// Records a file that the compile hands to another program instead of reading it (a video
/// for ffmpeg), by its streamed fingerprint; nothing while `reads` record nothing. A file that
/// cannot be fingerprinted is left out: the program that reads it reports it.
void record_file_handed_on(const FileReads& reads, const std::filesystem::path& path);

/// A change stamp: regular files have crc32, directories and links have modified_ns.
struct FileStamp {
  std::optional<std::uint32_t> crc32;
  std::uint64_t len = 0;
  std::optional<std::int64_t> modified_ns;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
/// None when the path cannot be read; never fails. A file's CRC-32 comes from the record of
/// `reads` when it holds the path, and goes into it otherwise.
[[nodiscard]] std::optional<FileStamp> file_stamp(const FileReads& reads, const std::filesystem::path& path);

/// {"bytes", "crc32", "disk_state", "path"} of an editor buffer against the file on disk.
[[nodiscard]] nlohmann::json source_disk_state(const FileReads& reads, std::span<const std::uint8_t> buffer,
                                               const std::optional<std::filesystem::path>& path);

// ---- Outputs apart from inputs ----------------------------------------------

/// Refuses a command's plan of writes before anything is written: InvalidInput
/// "output <target> is the input <input>; choose another output path" for the first
/// target that is the same file as an input, "output <target> lies in the input folder
/// <input>; choose another output path" for one below an input that is a folder (the next
/// compile would read it as a source), or "outputs <a> and <b> are the same
/// file; choose another output path" for two targets that are. Paths are one file when
/// both exist as one (links followed), or when they resolve to one place: the parent
/// directory with its links and ".." resolved, then the file name, so that "./s.json",
/// "dir/../s.json" and a target not yet made all count. Messages show the paths as given.
/// In a workspace of `reads` the normalised virtual paths are compared.
[[nodiscard]] Result<void> check_outputs_apart(const FileReads& reads, std::span<const std::filesystem::path> targets,
                                               std::span<const std::filesystem::path> inputs);

}  // namespace kav
