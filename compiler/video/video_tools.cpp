// Video detection by signature and extension, and the lookup of ffmpeg and ffprobe.

#include "compiler/video/video_tools.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <system_error>

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

// Lower case and without the dot, the form has_video_extension compares against.
constexpr std::array<std::string_view, 8> kVideoExtensions{"mp4", "m4v", "mov", "avi",
                                                           "webm", "mkv", "mpg", "mpeg"};

// A head too short for the signature is a mismatch, so callers need no length check of their own:
// WEBP at offset 8 needs 12 bytes. The cast matters where char is signed, since a byte such as
// 0xFF would otherwise compare as -1.
bool bytes_at(std::span<const std::uint8_t> head, std::size_t offset, std::string_view expected) {
  if (head.size() < offset + expected.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (head[offset + i] != static_cast<std::uint8_t>(expected[i])) return false;
  return true;
}

bool has_video_extension(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  // A name without an extension gives an empty string, on which substr(1) would throw, and a
  // trailing dot gives just the dot. A file named only .mp4 has no extension either.
  if (extension.size() < 2 || !is_valid_utf8(extension)) return false;
  const std::string lower = to_ascii_lowercase(std::string_view(extension).substr(1));
  for (std::string_view known : kVideoExtensions)
    if (lower == known) return true;
  return false;
}

/// The canonical path when it names an existing regular file.
std::optional<std::filesystem::path> regular_file(const std::filesystem::path& candidate) {
  std::error_code ec;
  // Symbolic links are resolved first, so the type check sees the target; the error code turns a
  // missing path into nullopt instead of an exception.
  std::filesystem::path canonical = std::filesystem::canonical(candidate, ec);
  if (ec) return std::nullopt;
  if (!std::filesystem::is_regular_file(canonical, ec) || ec) return std::nullopt;
  return canonical;
}

}  // namespace

bool is_video_file(const FileReads& reads, const std::filesystem::path& path) {
  // The furthest signature ends at byte 12, so 16 bytes are enough.
  std::array<std::uint8_t, 16> buffer{};
  const Result<std::size_t> read = fs_read_head(reads, path, buffer);
  // After a failed read the head is empty, no signature matches and the extension decides.
  const std::span<const std::uint8_t> head(buffer.data(), read ? *read : 0);
  // Pictures first: a PNG whose name ends in .mp4 is still a picture.
  if (bytes_at(head, 0, "\x89PNG") || bytes_at(head, 0, "GIF8") || bytes_at(head, 0, "\xFF\xD8") ||
      bytes_at(head, 0, "BM") || (bytes_at(head, 0, "RIFF") && bytes_at(head, 8, "WEBP")))
    return false;
  if ((bytes_at(head, 0, "RIFF") && bytes_at(head, 8, "AVI ")) || bytes_at(head, 4, "ftyp") ||
      bytes_at(head, 0, "\x1A\x45\xDF\xA3"))
    return true;
  return has_video_extension(path);
}

std::string video_tool_path(std::string_view tool) {
  const std::string variable = "KAVC_" + to_ascii_uppercase(tool);
  // The value is copied into the returned string, so later changes to the environment do not touch
  // it.
  if (const char* value = std::getenv(variable.c_str())) return value;
  return std::string(tool);
}

std::optional<std::string> search_path_for_tool(std::string_view tool) {
  const std::filesystem::path program = video_tool_path(tool);
  std::optional<std::filesystem::path> found;
  // Both bin/ffmpeg and /ffmpeg count two components and skip PATH; a bare ffmpeg counts one.
  if (std::distance(program.begin(), program.end()) >= 2) {
    found = regular_file(program);
  } else if (const char* path_variable = std::getenv("PATH")) {
    std::string_view rest = path_variable;
    // The first hit wins, and within a directory the plain name goes before the .exe one. For
    // /a:/b the first pass tries /a and drops three characters, the second tries /b, finds no
    // colon and ends the loop. An empty entry makes the candidate relative to the current
    // directory.
    while (!found) {
      const std::size_t colon = rest.find(':');
      const std::filesystem::path directory(rest.substr(0, colon));
      found = regular_file(directory / program);
      if (!found) found = regular_file(directory / (program.string() + ".exe"));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (!found) return std::nullopt;
  return utf8_lossy(found->string());
}

std::vector<std::filesystem::path> find_ffmpeg_tools(const FileReads& reads) {
  std::vector<std::filesystem::path> tools;
  if (reads.workspace() != nullptr) return tools;
  // A tool that is not found leaves no gap: with only ffprobe installed it is the first element,
  // so a position does not tell which tool it is.
  for (std::string_view tool : {"ffmpeg", "ffprobe"})
    if (std::optional<std::string> found = search_path_for_tool(tool)) tools.emplace_back(*found);
  return tools;
}

}  // namespace kav
