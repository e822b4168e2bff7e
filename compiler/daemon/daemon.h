#pragma once
// The editor daemon: JSON lines on standard input and output, one reply line
// per request line, then the notifications that request queued. This header
// holds the reply record and its one-line JSON form, the request errors that
// become failed replies, the state kept between requests, the method table
// and the line handler with its read loop. The card, doctor, schema, authoring
// and inspection methods call the authoring area directly.
//
//   DaemonState state(build_id);
//   run_daemon_loop(state, STDIN_FILENO, STDOUT_FILENO);

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "compiler/binary/binary.h"
#include "compiler/context/context.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/filesystem/path_order.h"
#include "compiler/font/font.h"
#include "compiler/image/payload_cache.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/project/optional_json.h"
#include "compiler/support/json.h"
#include "compiler/support/result.h"
#include "format/catalog.h"

namespace kav {

/// The machine-readable side of a failed request.
struct DaemonErrorInfo {
  std::string code;                       ///< a "KAVC-DAEMON-" code
  std::string message;                    ///< the failure's display text
  std::optional<std::string> path;        ///< JSON path of the offending part of the request
  std::vector<std::string> related_paths;  ///< written "relatedPaths", only when not empty
  friend bool operator==(const DaemonErrorInfo&, const DaemonErrorInfo&) = default;
};

/// One reply or notification. A success has ok and a result; a failure has
/// error and error_info; id is the request's id (absent when it had none).
struct DaemonResponse {
  OptionalJson id;
  std::optional<std::string> method;
  bool ok = false;
  OptionalJson result;
  std::optional<std::string> error;
  std::optional<DaemonErrorInfo> error_info;  ///< written "errorInfo"
  friend bool operator==(const DaemonResponse&, const DaemonResponse&) = default;
};

/// The compact JSON object of a response, without a line feed: "id" (null when
/// absent) and "ok" always; "method", "result", "error", "errorInfo" when present.
[[nodiscard]] std::string daemon_response_json(const DaemonResponse& response);

/// Appends daemon_response_json to `out`; the caller writes the line feed.
/// A failed write is the Io error of the stream, and nothing more is written.
[[nodiscard]] Result<void> write_daemon_response(const DaemonResponse& response,
                                                 std::ostream& out);

// ---- Request errors ----------------------------------------------------------

/// The error of the request interface shared by the daemon and the authoring commands.
struct ApiError {
  struct Io {
    Error error;
    bool operator==(const Io&) const = default;
  };
  struct Json {
    JsonError error;
    bool operator==(const Json&) const = default;
  };
  struct Format {
    CatalogError error;
    bool operator==(const Format&) const = default;
  };
  struct Binary {
    BinaryError error;
    bool operator==(const Binary&) const = default;
  };
  struct Context {
    CompileContextError error;
    bool operator==(const Context&) const = default;
  };
  struct MissingField {
    std::string name;  ///< the request member's name, camelCase
    bool operator==(const MissingField&) const = default;
  };
  struct UnsupportedSchemaProtocolVersion {
    std::uint64_t version = 0;
    bool operator==(const UnsupportedSchemaProtocolVersion&) const = default;
  };
  struct UnsupportedAuthoringSchemaVersion {
    std::uint64_t version = 0;
    bool operator==(const UnsupportedAuthoringSchemaVersion&) const = default;
  };
  struct UnsupportedMethod {
    std::string method;
    bool operator==(const UnsupportedMethod&) const = default;
  };
  struct InvalidRequest {
    std::string message;
    bool operator==(const InvalidRequest&) const = default;
  };
  struct InvalidParameter {
    std::string path;  ///< JSON path into the request, normally "$.params.<name>"
    std::string message;
    bool operator==(const InvalidParameter&) const = default;
  };
  struct ParameterConflict {
    std::string field;
    std::string other;
    bool operator==(const ParameterConflict&) const = default;
  };

  std::variant<Io, Json, Format, Binary, Context, MissingField, UnsupportedSchemaProtocolVersion,
               UnsupportedAuthoringSchemaVersion, UnsupportedMethod, InvalidRequest,
               InvalidParameter, ParameterConflict>
      detail;

  /// The display text: the reply's "error" and the "message" of its "errorInfo".
  [[nodiscard]] std::string message() const;
  [[nodiscard]] std::string developer_form() const;
  /// The wrapping variants are transparent: the wrapped error's own causes.
  [[nodiscard]] std::vector<std::string> causes() const;
  friend bool operator==(const ApiError&, const ApiError&) = default;
};

/// InvalidParameter at "$.params.<name>" ("$.params" for an empty name).
[[nodiscard]] ApiError api_invalid_parameter(std::string_view name, std::string message);

/// The code, message, path and related paths of a failed reply.
[[nodiscard]] DaemonErrorInfo daemon_error_code(const ApiError& error);

// ---- State between requests ---------------------------------------------------

/// What a screen's last compile depended on: the compile options as a JSON object and every
/// file the screen reads, each with its stamp (none: missing or unreadable).
struct ProjectSummary {
  nlohmann::json context;
  std::map<std::string, std::optional<FileStamp>> dependencies;
  friend bool operator==(const ProjectSummary& a, const ProjectSummary& b);
};

/// One open project; paths are canonical and compared component by component.
struct DaemonProject {
  std::map<std::filesystem::path, std::string, PathComponentLess> screens;  ///< latest pushed text
  /// Each screen's path as the editor last named it: its findings name it so, as a preview's do.
  std::map<std::filesystem::path, std::filesystem::path, PathComponentLess> named_as;
  std::set<std::filesystem::path, PathComponentLess> changed;
  std::map<std::filesystem::path, ProjectSummary, PathComponentLess> summaries;
  /// What the project's name check reads of each screen's last good preview (its screen
  /// values, objects, components and generated C names; its members' bytes dropped): the
  /// project preview keeps the screens' names apart across them, as pack keeps them apart.
  std::map<std::filesystem::path, CompiledScene, PathComponentLess> named_screens;
};

/// The last successful preview, answered again, flagged stale, when the next preview of the
/// same screen with the same options fails.
struct LastPreview {
  std::string bundle_base64;
  std::optional<std::filesystem::path> root;
  std::filesystem::path path;
  nlohmann::json options;
  std::uint32_t options_crc = 0;
  nlohmann::json artifact_identity;
  nlohmann::json api_json;
};

class ProductionImages;

/// Everything the daemon keeps between requests, in memory only.
struct DaemonState {
  /// A state whose payload cache starts empty with `payload_budget` bytes (the run's budget).
  explicit DaemonState(std::optional<std::string> build_id,
                       std::uint64_t payload_budget = kDefaultPayloadCacheBudget);
  ~DaemonState();
  DaemonState(const DaemonState&) = delete;
  DaemonState& operator=(const DaemonState&) = delete;

  std::vector<DaemonResponse> notifications;  ///< written after the current reply, then emptied
  std::optional<std::string> build_id;        ///< the 40-hex-digit build identifier
  /// The build identifier the daemon's reports and builds name, "unknown" without one.
  [[nodiscard]] std::string build_commit() const { return build_id.value_or("unknown"); }
  std::optional<LastPreview> last_preview;
  std::map<std::filesystem::path, DaemonProject, PathComponentLess> projects;  ///< by canonical root
  std::map<std::filesystem::path, std::vector<Diagnostic>, PathComponentLess> watched;
  bool shutdown = false;
  /// Where the screens a request names must lie while no project is open: the working
  /// directory at start.
  std::filesystem::path default_root;
  /// What requests read through: the disk, as the command line reads it. Each compile keeps
  /// its own record of the files it read.
  FileReads reads;
  /// The encodings every compile of this daemon memoises, kept from one request to the next;
  /// only the cache/* methods change its settings.
  PayloadCache payload_cache;
  /// The glyph packs every compile of this daemon renders, kept from one request to the next.
  FontRasterCache glyph_cache;
  /// The image compilers over `payload_cache` and `glyph_cache` that every compile of this
  /// daemon uses.
  std::unique_ptr<const ProductionImages> images;
  /// Scenes a project compile of this daemon compiles at once, as the command line's
  /// KAVC_JOBS gives them; the bytes do not depend on it.
  unsigned compile_jobs = 1;
};

// ---- Requests -------------------------------------------------------------------

/// The 26 method names in their documented order.
[[nodiscard]] std::span<const std::string_view> daemon_method_names();

/// Runs one method on parameters that are an object or null (null members count as absent):
/// its result or its request error. The line handler calls it for every request.
[[nodiscard]] std::expected<nlohmann::json, ApiError> daemon_dispatch(DaemonState& state, std::string_view method,
                                                                      nlohmann::json params);

/// Parses one request line (without its line end) and answers it; never fails: a line that
/// is not a request, an unknown method and a failed method all become replies with ok false.
[[nodiscard]] DaemonResponse daemon_handle_line(DaemonState& state, std::string_view line);

/// The longest request line read; a longer one is answered with a parse error and skipped
/// without being held in memory.
inline constexpr std::size_t kDaemonLineLimit = std::size_t{64} << 20;

/// Reads the request lines of a file descriptor in chunks, so that a line is never held past
/// the limit however long it runs. The daemon's only reader of its standard input.
class RequestLineReader {
 public:
  enum class Status { Line, TooLong, End };

  RequestLineReader(int fd, std::size_t limit);

  /// The next line in `line` without its line feed and one carriage return before it (the
  /// last line needs no line feed); TooLong for a line past the limit, read to its end and
  /// dropped so that the next call reads the line after it; End at the end of the input.
  /// A failed read is the system's error.
  [[nodiscard]] Result<Status> next(std::string& line);

 private:
  Status finish(std::string& line, bool too_long);
  /// False at the end of input.
  Result<bool> fill();

  int fd_;
  std::size_t limit_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

/// Reads request lines from `input_fd` until end of input or a shutdown request; writes each
/// reply, then the notifications it queued, one compact JSON text and a line feed each, and
/// flushes them together. A read error, a line that is not UTF-8 or a failed write (a closed
/// pipe among them) ends the loop with that error.
[[nodiscard]] Result<void> run_daemon_loop(DaemonState& state, int input_fd, int output_fd,
                                           std::size_t line_limit = kDaemonLineLimit);

}  // namespace kav
