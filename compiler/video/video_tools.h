#pragma once
// Telling video files from pictures, and finding the outside programs that video import
// runs (ffmpeg and ffprobe). The compiler decodes no video itself; the asset scan lists the
// two programs as dependencies of a scene that names a video.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace kav
