#pragma once
// Telling video files from pictures, and finding the outside programs that video import
// runs (ffmpeg and ffprobe). The compiler decodes no video itself; the asset scan lists the
// two programs as dependencies of a scene that names a video.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/diagnostics/error_kinds.h"

namespace kav {

/// True when the file is a video: by its first bytes (a picture signature says no; an "ftyp"
/// box, the EBML signature or RIFF/AVI says yes), otherwise by its extension (mp4, m4v, mov,
/// avi, webm, mkv, mpg, mpeg in any case). An unreadable file is judged by its extension.
[[nodiscard]] bool is_video_file(const std::filesystem::path& path);

/// The program to start for "ffmpeg" or "ffprobe": the value of KAVC_FFMPEG / KAVC_FFPROBE
/// when set (even empty), else the bare tool name for the system's own program search.
[[nodiscard]] std::string video_tool_path(std::string_view tool);

/// The canonical path of the tool when it names an existing regular file, found directly
/// for a path of two or more components, else through the directories of PATH.
[[nodiscard]] std::optional<std::string> search_path_for_tool(std::string_view tool);

/// The resolved paths of "ffmpeg" and then "ffprobe", each only when found; empty when a
/// virtual workspace is installed on this thread (video import needs the real system).
[[nodiscard]] std::vector<std::filesystem::path> find_ffmpeg_tools();

// ---- Running the tools ---------------------------------------------------------------------
//
// A tool is started from an argument list (no shell), with standard input on the null device
// and its two output streams piped back; the caller waits under a deadline and a child that
// overruns it is killed. Video import refuses to run inside an in-memory project.

/// How long a tool may run; the waiting thread polls it every 10 ms.
inline constexpr std::chrono::seconds kVideoToolTimeout{120};
/// Bytes kept of each output stream of ffprobe: its last 64 KiB.
inline constexpr std::size_t kVideoToolTailBytes = 65536;

/// A started tool: its process and the read ends of its two pipes. Destroying a handle whose
/// child still runs kills and reaps it, so no process outlives its caller.
struct VideoToolChild {
  int pid = -1;
  int output = -1;  ///< standard output, read end
  int errors = -1;  ///< standard error, read end
  VideoToolChild() = default;
  VideoToolChild(VideoToolChild&& other) noexcept;
  VideoToolChild& operator=(VideoToolChild&&) = delete;
  ~VideoToolChild();
};

/// Nothing, or the refusal of video import when a virtual workspace is installed.
[[nodiscard]] std::expected<void, VideoError> require_native_video_import(const std::filesystem::path& path);

/// Starts `video_tool_path(tool)` with `arguments`; `path` names the video in errors.
[[nodiscard]] std::expected<VideoToolChild, VideoError> spawn_video_tool(const std::filesystem::path& path,
                                                                         std::string_view tool,
                                                                         std::span<const std::string> arguments);
/// The child's wait status once it exits, or the time-out; never kills the child itself.
[[nodiscard]] std::expected<int, VideoError> wait_with_deadline(VideoToolChild& child,
                                                                const std::filesystem::path& path,
                                                                std::chrono::steady_clock::time_point deadline);

struct VideoToolOutput {
  std::expected<int, VideoError> status;           ///< the wait status, or the time-out
  std::expected<std::string, std::string> output;  ///< the tail of standard output, or its read error
  std::expected<std::string, std::string> errors;  ///< the tail of standard error, or its read error
};

/// Drains both streams on two reader threads while this thread waits; a child that fails the
/// wait is killed and reaped before the readers are joined.
[[nodiscard]] VideoToolOutput run_ffprobe_with_timeout(VideoToolChild child, const std::filesystem::path& path,
                                                       std::chrono::steady_clock::time_point deadline);

/// What the compiler keeps of a video: display size (sample aspect ratio and quarter turns
/// applied), frame rate and duration when ffprobe knows them.
struct VideoProbe {
  std::optional<double> frame_rate;  ///< frames per second, in (0, 1000]
  std::optional<double> duration;    ///< seconds, positive
  std::uint32_t width = 0;           ///< 1..65535
  std::uint32_t height = 0;
  friend bool operator==(const VideoProbe&, const VideoProbe&) = default;
};

/// Runs ffprobe on the canonical path of a regular local file and reads its first video stream
/// that is not an attached picture.
[[nodiscard]] std::expected<VideoProbe, VideoError> probe_video(const std::filesystem::path& path);
/// ffprobe's stream description read into a probe; `path` names the video in errors.
[[nodiscard]] std::expected<VideoProbe, VideoError> read_video_probe(const std::filesystem::path& path,
                                                                     std::string_view ffprobe_output);

}  // namespace kav
