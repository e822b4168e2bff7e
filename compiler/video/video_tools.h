#pragma once
// Telling video files from pictures, finding and running the outside programs that video
// import uses (ffmpeg and ffprobe), reading an image object's video options and decoding one
// clip of a video into RGBA frames. The compiler decodes no video itself; the asset scan
// lists the two programs as dependencies of a scene that names a video.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/error_kinds.h"

namespace kav {

class FileReads;

/// True when the file is a video: by its first bytes (a picture signature says no; an "ftyp"
/// box, the EBML signature or RIFF/AVI says yes), otherwise by its extension (mp4, m4v, mov,
/// avi, webm, mkv, mpg, mpeg in any case). An unreadable file is judged by its extension.
[[nodiscard]] bool is_video_file(const FileReads& reads, const std::filesystem::path& path);

/// The program to start for "ffmpeg" or "ffprobe": the value of KAVC_FFMPEG / KAVC_FFPROBE
/// when set (even empty), else the bare tool name for the system's own program search.
[[nodiscard]] std::string video_tool_path(std::string_view tool);

/// The canonical path of the tool when it names an existing regular file, found directly
/// for a path of two or more components, else through the directories of PATH.
[[nodiscard]] std::optional<std::string> search_path_for_tool(std::string_view tool);

/// The resolved paths of "ffmpeg" and then "ffprobe", each only when found; empty when a
/// virtual workspace is installed on this thread (video import needs the real system).
[[nodiscard]] std::vector<std::filesystem::path> find_ffmpeg_tools(const FileReads& reads);

// ---- Running the tools ---------------------------------------------------------------------
//
// A tool is started from an argument list (no shell), with standard input on the null device
// and its two output streams piped back; the caller waits under a deadline and a child that
// overruns it is killed. Video import refuses to run inside an in-memory project.

/// What the tools may open: local files only (no network, no pipe input), and only the
/// demuxers of video files, so that a playlist or concat list named like a video cannot make
/// them open other files. Each video extension has its demuxers here: mp4, m4v and mov are
/// "mov"; a raw MPEG-4 stream named .m4v is "m4v"; mkv and webm are "matroska"; avi is "avi";
/// mpg and mpeg are "mpeg" (program stream) or "mpegvideo" (a raw MPEG-1/2 stream); "mpegts"
/// reads a transport stream under any of these names.
inline constexpr std::string_view kVideoInputProtocols = "file";
inline constexpr std::string_view kVideoInputFormats = "mov,m4v,matroska,avi,mpeg,mpegvideo,mpegts";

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

/// Kills the child's process group and reaps the child, ignoring both outcomes.
void kill_video_tool(VideoToolChild& child);

/// Nothing, or the refusal of video import when a virtual workspace is installed.
[[nodiscard]] std::expected<void, VideoError> require_native_video_import(const FileReads& reads,
                                                                          const std::filesystem::path& path);

/// Starts `video_tool_path(tool)` with `arguments`; `path` names the video in errors.
[[nodiscard]] std::expected<VideoToolChild, VideoError> spawn_video_tool(const std::filesystem::path& path,
                                                                         std::string_view tool,
                                                                         std::span<const std::string> arguments);
/// What ends a wait early besides the child's exit: the deadline, and a flag that the
/// caller's readers raise when the output passes a limit; each with the error it reports.
struct VideoWaitLimits {
  std::chrono::steady_clock::time_point deadline;
  std::string_view timeout_message;
  const std::atomic<bool>* stop = nullptr;
  std::string_view stop_message = {};
};

/// The child's wait status once it exits, or the reason a limit ended the wait; never kills
/// the child itself.
[[nodiscard]] std::expected<int, VideoError> wait_with_deadline(VideoToolChild& child,
                                                                const std::filesystem::path& path,
                                                                const VideoWaitLimits& limits);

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

/// The canonical path the video tools are given: a regular local file only, so that neither
/// tool is started on a FIFO that would block it or a device that never ends.
[[nodiscard]] std::expected<std::filesystem::path, VideoError> video_input_path(const FileReads& reads,
                                                                                const std::filesystem::path& path);
/// Runs ffprobe on the canonical path of a regular local file and reads its first video stream
/// that is not an attached picture.
[[nodiscard]] std::expected<VideoProbe, VideoError> probe_video(const FileReads& reads,
                                                                const std::filesystem::path& path);
/// The display size of a video outside any in-memory project (refused inside one).
[[nodiscard]] std::expected<VideoProbe, VideoError> probe_video_asset(const FileReads& reads,
                                                                      const std::filesystem::path& path);
/// ffprobe's stream description read into a probe; `path` names the video in errors.
[[nodiscard]] std::expected<VideoProbe, VideoError> read_video_probe(const std::filesystem::path& path,
                                                                     std::string_view ffprobe_output);

// ---- Video options and clip decoding --------------------------------------------------------

/// How a video frame is fitted to the target size.
enum class VideoFit : std::uint8_t { Contain = 0, Cover = 1, Stretch = 2 };

/// The video settings of an image object or an asset.
struct VideoOptions {
  std::optional<std::uint32_t> video_duration_ms;         ///< none: up to the end of the video
  std::uint64_t video_max_decoded_bytes = 268435456;      ///< budget of all decoded RGBA frames
  std::optional<std::uint16_t> max_fps;                   ///< none: a cap of 30; 0: no cap
  std::uint32_t video_start_ms = 0;
  std::uint16_t video_loop_count = 1;
  std::uint16_t video_max_frames = 4096;
  VideoFit video_fit = VideoFit::Contain;
  friend bool operator==(const VideoOptions&, const VideoOptions&) = default;
};

/// The options of `properties` (an object's or asset's members): none for a source that is
/// not a video and sets no "video_" key; the "video_" keys read strictly, the fit taken from
/// "fit" when "video_fit" is absent, "max_fps" checked, then the limits.
[[nodiscard]] std::expected<std::optional<VideoOptions>, VideoError> parse_video_options(const FileReads& reads,
    const std::filesystem::path& path, const nlohmann::json& properties);
/// The reader's message when the "video_" keys of `properties` do not read as video options
/// (an unknown "video_" key, a wrong type or range), whatever the source; none otherwise.
[[nodiscard]] std::optional<std::string> video_option_type_error(const nlohmann::json& properties);
/// The fit a video takes from an object's general "fit" when it has no "video_fit": "cover"
/// covers, "fill" and "stretch" stretch, anything else (or none) contains.
[[nodiscard]] VideoFit video_fit_from_fit(const nlohmann::json& properties);
/// "contain", "cover" or "stretch", as "video_fit" spells it.
[[nodiscard]] std::string_view video_fit_name(VideoFit fit);
/// Every option as one text: equal texts decode the same clip.
[[nodiscard]] std::string video_options_key(const VideoOptions& options);
/// Refuses a zero clip length, frame count or byte budget, and a max_fps above 120.
[[nodiscard]] std::expected<void, VideoError> check_video_limits(const VideoOptions& options,
                                                                 const std::filesystem::path& path);

/// One decoded frame: width x height RGBA8 pixels and how long it shows (ms, at least 1).
struct VideoFrame {
  std::vector<std::uint8_t> rgba;
  std::uint64_t duration_ms = 1;
};

struct VideoClip {
  std::vector<VideoFrame> frames;
  std::uint16_t loop_count = 1;
};

/// One clip of the video (start, length, frame-rate cap and fit from `options`) decoded by
/// ffmpeg into width x height RGBA frames with durations from its presentation timestamps.
/// Every limit is checked before ffmpeg starts where the probe allows and again while frames
/// arrive; prints one "kavc: video-import" line to standard error.
[[nodiscard]] std::expected<VideoClip, VideoError> decode_video_clip(const FileReads& reads,
                                                                     const std::filesystem::path& path,
                                                                     std::uint16_t width, std::uint16_t height,
                                                                     const VideoOptions& options);

/// What ffmpeg's two readers hand back.
struct FfmpegReadout {
  std::expected<int, VideoError> status;  ///< the exit status, or why the wait ended
  std::expected<std::vector<VideoFrame>, std::string> frames;
  struct Diagnostics {
    std::vector<double> timestamps;            ///< seconds, strictly increasing
    std::optional<double> last_duration;       ///< of the last frame, seconds
    std::string tail;                          ///< the last 64 KiB of standard error
  };
  std::expected<Diagnostics, std::string> diagnostics;
};

/// Reads frames of `frame_size` bytes from standard output and the showinfo timestamps from
/// standard error on two threads, at most `budget` of each, while this thread waits; a reader
/// that meets a limit stops ffmpeg at once, and so does the deadline.
[[nodiscard]] FfmpegReadout run_ffmpeg_frame_readers(VideoToolChild child, const std::filesystem::path& path,
                                                     std::size_t frame_size, std::size_t budget,
                                                     std::chrono::steady_clock::time_point deadline);

/// Turns presentation timestamps into frame durations (written into `frames`); a reason text
/// when they cannot be.
[[nodiscard]] std::optional<std::string> check_video_timestamps(std::vector<VideoFrame>& frames,
                                                               std::span<const double> timestamps,
                                                               std::optional<double> last_duration,
                                                               bool length_known, double length, bool rate_filter,
                                                               double rate);

}  // namespace kav
