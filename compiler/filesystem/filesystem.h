#pragma once
// The one file layer of the compiler. Every read and write of a project or
// generated file goes through the fs_* operations below, which answer from
// (1) the thread's source overrides (text and byte reads only), (2) the
// thread's virtual workspace when one is installed, never touching the disk
// then, or (3) the operating system, with the path unchanged.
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
// Per-thread state (workspace, overrides, dependency record) is installed for
// one operation through the scope guards here, which restore the previous
// state on every way out, exceptions included.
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

[[nodiscard]] bool workspace_installed();
/// A new shared reference to the thread's workspace, or null.
[[nodiscard]] std::shared_ptr<VirtualWorkspace> current_workspace();

/// Host side: installs a workspace on this thread for the guard's life, then puts back what was there.
class WorkspaceScope {
 public:
  explicit WorkspaceScope(std::shared_ptr<VirtualWorkspace> workspace);
  ~WorkspaceScope();
  WorkspaceScope(const WorkspaceScope&) = delete;
  WorkspaceScope& operator=(const WorkspaceScope&) = delete;

 private:
  std::shared_ptr<VirtualWorkspace> previous_;
};

// ---- File operations ---------------------------------------------------------

/// One entry of a listing. `is_file`: for a workspace entry, the child is itself a
/// stored file; for an operating-system entry, its directory entry names a regular file.
struct WorkspaceDirEntry {
  std::filesystem::path path;  ///< the listed directory joined with the entry's name
  bool is_virtual = false;
  bool is_file = false;
};

/// The whole file; on the operating system at most file_bound(kind) bytes.
[[nodiscard]] Result<std::vector<std::uint8_t>> fs_read(const std::filesystem::path& path,
                                                        FileKind kind = FileKind::Document);
[[nodiscard]] Result<std::string> fs_read_to_string(const std::filesystem::path& path,
                                                    FileKind kind = FileKind::Document);
/// At most `limit` bytes from the start of the file; overrides are not consulted.
[[nodiscard]] Result<std::vector<std::uint8_t>> fs_read_prefix(const std::filesystem::path& path,
                                                               std::size_t limit);
/// One read into `buffer` (the count may be short); overrides are not consulted.
[[nodiscard]] Result<std::size_t> fs_read_head(const std::filesystem::path& path,
                                               std::span<std::uint8_t> buffer);
/// Stores `bytes` as the file's whole content. In a workspace a failed write changes nothing.
[[nodiscard]] Result<void> fs_write(const std::filesystem::path& path,
                                    std::span<const std::uint8_t> bytes);
[[nodiscard]] Result<void> fs_write(const std::filesystem::path& path, std::string_view text);
/// The file's bytes straight from the operating system, even with a workspace
/// or overrides installed, within the bound of its kind.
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
/// Creates or truncates the file and writes `text` straight through the
/// operating system, even with a workspace installed; no parent directory is
/// created. A write that fails part-way leaves no partial file behind.
[[nodiscard]] Result<void> os_write_file(const std::filesystem::path& path, std::string_view text);
[[nodiscard]] Result<void> fs_create_dir_all(const std::filesystem::path& path);
/// A workspace listing is in path order; an operating-system listing is sorted by name bytes.
[[nodiscard]] Result<std::vector<Result<WorkspaceDirEntry>>> fs_read_dir(
    const std::filesystem::path& path);
/// Follows symbolic links.
[[nodiscard]] Result<FsMetadata> fs_metadata(const std::filesystem::path& path);
/// Reports a symbolic link as a link (is_file() false for it).
[[nodiscard]] Result<FsMetadata> fs_symlink_metadata(const std::filesystem::path& path);
[[nodiscard]] Result<std::filesystem::path> fs_canonicalize(const std::filesystem::path& path);
/// fs_canonicalize, or the path unchanged when that fails.
[[nodiscard]] std::filesystem::path canonicalize_or_keep(const std::filesystem::path& path);
/// Where a path written in the file `base` leads: `path` as it stands when absolute, else
/// joined onto the folder of `base` ("." without one) and made canonical through the file
/// layer (links followed on disk, the virtual path in a workspace). When that fails (a missing
/// file, a name the workspace refuses) the joined path comes back unchanged: its reader reports
/// the failure. Never refuses a path for where it lies: on disk any readable file is fine.
[[nodiscard]] std::filesystem::path resolve_path_from_base(const std::filesystem::path& path,
                                                           const std::optional<std::filesystem::path>& base);
/// The entry's path when its extension is exactly "json"; none for a failed entry.
[[nodiscard]] std::optional<std::filesystem::path> json_entry_path(
    const Result<WorkspaceDirEntry>& entry);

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

/// The input of a scope: paths in the caller's form, with their texts, in path order.
using SourceList = std::map<std::filesystem::path, std::string, PathComponentLess>;

/// Each text under its path and, when the operating system can canonicalise it, under that too.
[[nodiscard]] SourceOverrides build_source_overrides(const SourceList& sources);
/// Makes `overrides` the thread's current map; returns the previous one for restore.
[[nodiscard]] std::shared_ptr<const SourceOverrides> install_source_overrides(
    std::shared_ptr<const SourceOverrides> overrides);
void restore_source_overrides(std::shared_ptr<const SourceOverrides> previous);
/// A copy of the override text for `path` (as given, else its canonical form), or none.
[[nodiscard]] std::optional<std::string> source_override_lookup(const std::filesystem::path& path);

/// Installs a map for the guard's life; the previous map comes back on every way out.
class SourceOverridesScope {
 public:
  explicit SourceOverridesScope(SourceOverrides overrides);
  ~SourceOverridesScope();
  SourceOverridesScope(const SourceOverridesScope&) = delete;
  SourceOverridesScope& operator=(const SourceOverridesScope&) = delete;

 private:
  std::shared_ptr<const SourceOverrides> previous_;
};

// ---- Read confinement ----------------------------------------------------------

/// Folders that every file read from the operating system must lie in, each judged after the
/// path is made absolute, its links followed and its ".." resolved, so that neither "../x" nor
/// a link inside a folder reaches out of it. The daemon installs one for each request.
struct ReadConfinement {
  std::vector<std::filesystem::path> folders;  ///< resolved as read_confinement_of leaves them
};

/// A confinement to `folders`, each resolved once here; no folder admits nothing.
[[nodiscard]] std::shared_ptr<const ReadConfinement> read_confinement_of(
    std::span<const std::filesystem::path> folders);
/// Whether `path`, resolved as above, lies at or below one of the confinement's folders.
[[nodiscard]] bool confinement_admits(const ReadConfinement& confinement, const std::filesystem::path& path);
/// Whether `path` lies at or below `root`, both resolved as above: the one judgement of "inside
/// a root" for every caller that keeps the files it reads to one folder.
[[nodiscard]] bool path_inside_root(const std::filesystem::path& path, const std::filesystem::path& root);
/// Refuses a path that the thread's confinement leaves out with InvalidInput "<resolved path>
/// is outside the project root"; succeeds when none is installed. The fs_* reads of the disk
/// and fingerprint_asset call it themselves; a reader that hands a file to another program
/// calls it before.
[[nodiscard]] Result<void> check_read_confinement(const std::filesystem::path& path);

/// Installs a confinement on this thread for the guard's life (null: none), then puts back
/// what was there.
class ReadConfinementScope {
 public:
  explicit ReadConfinementScope(std::shared_ptr<const ReadConfinement> confinement);
  ~ReadConfinementScope();
  ReadConfinementScope(const ReadConfinementScope&) = delete;
  ReadConfinementScope& operator=(const ReadConfinementScope&) = delete;

 private:
  std::shared_ptr<const ReadConfinement> previous_;
};

// ---- Read state ----------------------------------------------------------------

/// One compile's record of the files it read: a thread's own, unless its compile's threads
/// share their caller's (ReadStateScope).
struct DependencyRecord;

/// What a thread reads through: its workspace, its source overrides, the record of what it
/// has read and the folders its reads are confined to. A worker that installs the caller's
/// reads what the caller would read (and nothing the caller may not), and reads a file the
/// caller's other workers have already read from their one record.
struct ThreadReadState {
  std::shared_ptr<VirtualWorkspace> workspace;
  std::shared_ptr<const SourceOverrides> overrides;
  std::shared_ptr<DependencyRecord> record;
  std::shared_ptr<const ReadConfinement> confinement;
};

/// The calling thread's read state.
[[nodiscard]] ThreadReadState caller_read_state();

/// Installs a read state on this thread for the guard's life, then puts back what was there.
class ReadStateScope {
 public:
  explicit ReadStateScope(const ThreadReadState& state);
  ~ReadStateScope();
  ReadStateScope(const ReadStateScope&) = delete;
  ReadStateScope& operator=(const ReadStateScope&) = delete;

 private:
  WorkspaceScope workspace_;
  ReadConfinementScope confinement_;
  std::shared_ptr<const SourceOverrides> previous_;
  std::shared_ptr<DependencyRecord> previous_record_;
};

/// Runs `step` with `sources` standing in for their files and returns its result.
template <typename Step>
auto with_source_overrides(const SourceList& sources, Step&& step) {
  SourceOverridesScope scope(build_source_overrides(sources));
  return std::forward<Step>(step)();
}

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

/// The record this thread writes into, or null while recording is off.
[[nodiscard]] std::shared_ptr<DependencyRecord> current_dependency_record();
/// Makes `record` (null: none) the one this thread writes into; returns the previous one.
[[nodiscard]] std::shared_ptr<DependencyRecord> install_dependency_record(std::shared_ptr<DependencyRecord> record);

/// Switches recording on for this thread; false when it was already on.
[[nodiscard]] bool dependency_recording_start();
/// Ends a scope: clears the record only when `started` is what its start returned true.
void dependency_recording_stop(bool started);
/// Records a path's fingerprint and, for whole-file reads, a weak reference to its buffer.
void dependency_record(const std::filesystem::path& path, FileFingerprint fingerprint,
                       std::weak_ptr<const SharedFileBuffer> buffer = {});
[[nodiscard]] std::optional<FileFingerprint> dependency_lookup(const std::filesystem::path& path);
/// The recorded buffer while some holder keeps it alive, else null.
[[nodiscard]] std::shared_ptr<const SharedFileBuffer> dependency_cached_buffer(
    const std::filesystem::path& path);

/// One recording scope: start on construction, stop with its own result on every way out.
class DependencyRecordingScope {
 public:
  DependencyRecordingScope() : started_(dependency_recording_start()) {}
  ~DependencyRecordingScope() { dependency_recording_stop(started_); }
  DependencyRecordingScope(const DependencyRecordingScope&) = delete;
  DependencyRecordingScope& operator=(const DependencyRecordingScope&) = delete;

 private:
  bool started_;
};

/// The paths this thread's record holds, in byte order; none while recording is off.
[[nodiscard]] std::vector<std::filesystem::path> dependency_recorded_paths();
/// The files a command read, as the output check takes them: `named` first, so that a message
/// names a file as the user spelt it, then every file this thread's record holds.
[[nodiscard]] std::vector<std::filesystem::path> named_and_recorded_inputs(
    std::span<const std::filesystem::path> named);

/// Length and CRC-32 of a file, streamed in 8192-byte chunks; overrides are not consulted.
[[nodiscard]] Result<FileFingerprint> fingerprint_asset(const std::filesystem::path& path);
/// The whole file through fs_read, read once per recording scope while its buffer is held.
[[nodiscard]] Result<std::shared_ptr<const SharedFileBuffer>> read_tracked_file(
    const std::filesystem::path& path, FileKind kind = FileKind::Document);
/// Records a file that its reader read whole into bytes of its own (a text, a bounded prefix
/// that held all of it), with the fingerprint of those bytes; nothing while recording is off.
/// Every file a compile reads is in the record, whoever reads it: the record is what a
/// command's outputs are checked against.
void record_whole_read(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void record_whole_read(const std::filesystem::path& path, std::string_view text);
/// The record's fingerprint of a file, else fingerprint_asset's, which is then recorded: one
/// streamed pass per recording scope, for caches keyed by a file's content.
[[nodiscard]] Result<FileFingerprint> recorded_fingerprint(const std::filesystem::path& path);
/// Records a file that the compile hands to another program instead of reading it (a video
/// for ffmpeg), by its streamed fingerprint; nothing while recording is off. A file that
/// cannot be fingerprinted is left out: the program that reads it reports it.
void record_file_handed_on(const std::filesystem::path& path);

/// A change stamp: regular files have crc32, directories and links have modified_ns.
struct FileStamp {
  std::optional<std::uint32_t> crc32;
  std::uint64_t len = 0;
  std::optional<std::int64_t> modified_ns;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
/// None when the path cannot be read; never fails.
[[nodiscard]] std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

/// {"bytes", "crc32", "disk_state", "path"} of an editor buffer against the file on disk.
[[nodiscard]] nlohmann::json source_disk_state(std::span<const std::uint8_t> buffer,
                                               const std::optional<std::filesystem::path>& path);

// ---- Outputs apart from inputs ----------------------------------------------

/// Refuses a command's plan of writes before anything is written: InvalidInput
/// "output <target> is the input <input>; choose another output path" for the first
/// target that is the same file as an input, or "outputs <a> and <b> are the same
/// file; choose another output path" for two targets that are. Paths are one file when
/// both exist as one (links followed), or when they resolve to one place: the parent
/// directory with its links and ".." resolved, then the file name, so that "./s.json",
/// "dir/../s.json" and a target not yet made all count. Messages show the paths as given.
[[nodiscard]] Result<void> check_outputs_apart(std::span<const std::filesystem::path> targets,
                                               std::span<const std::filesystem::path> inputs);

}  // namespace kav
