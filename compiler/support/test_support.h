#pragma once
// Test fixtures shared by every test program: a scratch directory on disk, and
// guards that put process-wide state (working directory, environment
// variables) back when the test leaves the scope, also when an assertion
// fails part way. Tests only; no library object includes this.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace kav::testing {

/// Bytes as upper-case hex pairs separated by spaces ("0A FF 10"), as tests pin them.
inline std::string spaced_hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t byte : bytes) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte);
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out;
}

/// A FIFO made at `path` with a reader already there, for as long as the guard lives: a
/// writer finds it read at once, and what it sends waits in the pipe (up to the pipe's 64 KiB)
/// until received() takes it.
class FifoWithReader {
 public:
  explicit FifoWithReader(const std::filesystem::path& path) {
    // The reader opens without waiting for a writer.
    if (::mkfifo(path.c_str(), 0600) == 0) fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~FifoWithReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  FifoWithReader(const FifoWithReader&) = delete;
  FifoWithReader& operator=(const FifoWithReader&) = delete;
  /// Whether the FIFO and its reader are there.
  bool ready() const { return fd_ >= 0; }
  /// What has arrived so far.
  std::string received() {
    std::string bytes;
    char chunk[4096];
    for (ssize_t got; (got = ::read(fd_, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(got));
    return bytes;
  }

 private:
  int fd_ = -1;
};

/// A Unix socket bound at `path` for as long as the guard lives.
class BoundSocket {
 public:
  explicit BoundSocket(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd_ < 0 || path.native().size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~BoundSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  /// Whether the socket stands at its path.
  bool ready() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

/// Makes a block device node at `path` for a device no driver serves, so that nothing could be
/// written to a disk through it; false where the system does not let this process make one.
inline bool make_block_device_node(const std::filesystem::path& path) {
  return ::mknod(path.c_str(), S_IFBLK | 0600, makedev(0, 0)) == 0;
}

/// What stands at `path`, links not followed: "nothing", "link", "fifo", "device" (a
/// character device), "block device", "socket", "folder" or "file".
inline std::string file_kind_at(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "nothing";
  if (S_ISLNK(info.st_mode)) return "link";
  if (S_ISFIFO(info.st_mode)) return "fifo";
  if (S_ISCHR(info.st_mode)) return "device";
  if (S_ISBLK(info.st_mode)) return "block device";
  if (S_ISSOCK(info.st_mode)) return "socket";
  if (S_ISDIR(info.st_mode)) return "folder";
  return "file";
}

/// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavc-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = std::filesystem::canonical(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(std::string_view relative) const { return root_ / relative; }

  /// Writes `text` to `relative`, creating its folders.
  std::filesystem::path write(std::string_view relative, std::string_view text) const {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

 private:
  std::filesystem::path root_;
};

/// Runs in another working directory for the guard's life.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& path)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~WorkingDirectory() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

/// Sets or removes environment variables for the guard's life; each variable
/// gets back the value it had before the guard first touched it.
class EnvironmentScope {
 public:
  EnvironmentScope() = default;
  ~EnvironmentScope() {
    // Newest first, so that a variable touched twice ends at its first saved value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first, it->second);
  }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

  /// Sets `name` to `value`.
  EnvironmentScope& set(const std::string& name, const std::string& value) {
    remember(name);
    apply(name, value);
    return *this;
  }
  /// Removes `name` from the environment.
  EnvironmentScope& unset(const std::string& name) {
    remember(name);
    apply(name, std::nullopt);
    return *this;
  }

 private:
  void remember(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace kav::testing
