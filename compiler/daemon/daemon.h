#pragma once
// The editor daemon: JSON lines on standard input and output, one reply line
// per request line, then the notifications that request queued. This header
// holds the state kept between requests, the method table and the line
// handler. The card, doctor, schema, authoring and inspection methods call the
// authoring area directly. The reply record is in daemon_response.h, the
// request errors that become failed replies in api_error.h, and the read loop
// in daemon_loop.h.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/daemon/daemon_response.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/filesystem/path_order.h"
#include "compiler/font/font.h"
#include "compiler/image/payload_cache.h"
#include "compiler/pipeline/pipeline.h"

namespace kav {

struct ApiError;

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

}  // namespace kav
