// Starting ffprobe and ffmpeg safely: an argument list handed to the program directly (no
// shell ever sees it), standard input on the null device, standard output and standard error
// piped back, and a deadline after which the child is killed. The pipes are drained by two
// reader threads that keep only the tail of each stream, so a child that prints without end
// can neither block on a full pipe nor fill the memory.

#include "compiler/video/video_tools.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/path.h"

extern char** environ;

namespace kav {
namespace {

// Reads `fd` to its end through an 8 KiB buffer, keeping the last `tail` bytes; closes it.
std::expected<std::string, std::string> drain_tail(int fd, std::size_t tail) {
  std::string kept;
  char buffer[8192];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(os_error_text(error));
    }
    kept.append(buffer, static_cast<std::size_t>(got));
    if (kept.size() > tail) kept.erase(0, kept.size() - tail);
  }
  ::close(fd);
  return kept;
}

void close_if_open(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

VideoToolChild::VideoToolChild(VideoToolChild&& other) noexcept
    : pid(std::exchange(other.pid, -1)),
      output(std::exchange(other.output, -1)),
      errors(std::exchange(other.errors, -1)) {}

VideoToolChild::~VideoToolChild() {
  close_if_open(output);
  close_if_open(errors);
  // A child still running when its handle goes is stopped and reaped, never left behind.
  kill_video_tool(*this);
}

void kill_video_tool(VideoToolChild& child) {
  if (child.pid <= 0) return;
  // The child leads its own process group: a wrapper script's children go with it.
  ::kill(-child.pid, SIGKILL);
  ::kill(child.pid, SIGKILL);
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  child.pid = -1;
}

std::expected<VideoToolChild, VideoError> spawn_video_tool(const std::filesystem::path& path, std::string_view tool,
                                                           std::span<const std::string> arguments) {
  const std::string program = video_tool_path(tool);
  const auto start_failure = [&](int error) {
    return std::unexpected(VideoError{path, "cannot start " + std::string(tool) + ": " + os_error_text(error) +
                                                "; install FFmpeg (ffmpeg and ffprobe), or set KAVC_FFMPEG / "
                                                "KAVC_FFPROBE to executable paths"});
  };
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return start_failure(errno);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return start_failure(error);
  }
  std::vector<std::string> owned{program};
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  // An empty program name never starts: posix_spawnp would search for "" on PATH.
  const int spawned =
      program.empty() ? ENOENT : ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawned != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return start_failure(spawned);
  }
  VideoToolChild child;
  child.pid = pid;
  child.output = out_pipe[0];
  child.errors = err_pipe[0];
  return child;
}

std::expected<int, VideoError> wait_with_deadline(VideoToolChild& child, const std::filesystem::path& path,
                                                  const VideoWaitLimits& limits) {
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
    if (done < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(VideoError{path, os_error_text(errno)});
    }
    if (done == child.pid) {
      child.pid = -1;  // reaped
      return status;
    }
    if (limits.stop != nullptr && limits.stop->load())
      return std::unexpected(VideoError{path, std::string(limits.stop_message)});
    if (std::chrono::steady_clock::now() >= limits.deadline)
      return std::unexpected(VideoError{path, std::string(limits.timeout_message)});
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

VideoToolOutput run_ffprobe_with_timeout(VideoToolChild child, const std::filesystem::path& path,
                                         std::chrono::steady_clock::time_point deadline) {
  VideoToolOutput result{std::unexpected(VideoError{path, ""}), std::string(), std::string()};
  // Each reader owns its pipe and hands its tail back only through the join.
  const int out_fd = std::exchange(child.output, -1);
  const int err_fd = std::exchange(child.errors, -1);
  std::thread out_reader([&result, out_fd] { result.output = drain_tail(out_fd, kVideoToolTailBytes); });
  std::thread err_reader([&result, err_fd] { result.errors = drain_tail(err_fd, kVideoToolTailBytes); });
  result.status = wait_with_deadline(
      child, path,
      VideoWaitLimits{deadline,
                      "FFmpeg tool timed out after 120 seconds; shorten the clip or reduce its dimensions/frame rate"});
  // Killing the child closes its pipes, so both readers reach the end.
  if (!result.status) kill_video_tool(child);
  out_reader.join();
  err_reader.join();
  return result;
}

std::expected<void, VideoError> require_native_video_import(const FileReads& reads, const std::filesystem::path& path) {
  if (reads.workspace() == nullptr) return {};
  return std::unexpected(VideoError{
      path, "video import needs the operating system's files and processes; it is refused in an in-memory project"});
}

}  // namespace kav
