// The editor's loop against `kavc daemon`: a JSON-lines client over pipes opens
// a project, pushes one screen of the example project, then changes the screen
// and asks for its preview again and again, timing each re-preview from the
// request line written to the reply line read. The daemon runs as its own
// process, held to one core. The table's time is that of the whole session per
// re-preview; the note gives the median and the slower re-previews.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cli/cli_main.h"
#include "compiler/support/json.h"
#include "tests/bench/bench.h"

#include <nlohmann/json.hpp>

namespace kav::bench {
namespace {

using json = nlohmann::json;

/// A `kavc daemon` in a child process, held to the core this process runs on.
class DaemonChild {
 public:
  explicit DaemonChild(const std::filesystem::path& cwd) {
    int in_pipe[2], out_pipe[2];
    if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in_pipe[0], 0);
      ::dup2(out_pipe[1], 1);
      for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) ::close(fd);
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(std::max(0, ::sched_getcpu()), &one);
      (void)::sched_setaffinity(0, sizeof one, &one);
      if (::chdir(cwd.c_str()) != 0) ::_exit(127);
      const cli::CommandResult done = cli::cli_main({"daemon"}, std::nullopt);
      std::fflush(nullptr);
      ::_exit(done ? 0 : 1);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    in_ = in_pipe[1];
    out_ = out_pipe[0];
  }
  ~DaemonChild() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

  /// Writes one request line and reads its reply line; empty when the daemon is gone.
  std::string exchange(const json& request) {
    std::string line = write_json(request, JsonStyle::Compact) + "\n";
    for (std::string_view rest = line; !rest.empty();) {
      const ssize_t put = ::write(in_, rest.data(), rest.size());
      if (put <= 0) return {};
      rest.remove_prefix(static_cast<std::size_t>(put));
    }
    for (;;) {
      if (const std::size_t end = buffered_.find('\n'); end != std::string::npos) {
        std::string reply = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return reply;
      }
      char chunk[1 << 16];
      const ssize_t got = ::read(out_, chunk, sizeof chunk);
      if (got <= 0) return {};
      buffered_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffered_;
};

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  return text;
}

/// Where the example project's scenes find DejaVu Sans.
constexpr const char* kExampleFontDir = "/usr/share/fonts/truetype/dejavu";

BenchRun repreview_example(std::size_t previews) {
  const std::filesystem::path source = std::filesystem::path(KAVC_SOURCE_DIR) / "examples" / "scenes" / "home.json";
  const std::filesystem::path root = bench_temp_dir();
  const std::filesystem::path screen = root / "home.json";
  const std::string text = read_text(source);
  std::ofstream(screen, std::ios::binary) << text;
  return {text.size(), [root, screen, text, previews] {
            DaemonChild daemon(root);
            const json open{{"id", 0}, {"method", "project/open"}, {"params", {{"root", root.string()}}}};
            if (daemon.exchange(open).empty()) return std::string("failed: the daemon did not answer");
            // The screen's fonts are the system's: the daemon reads only inside open projects.
            const json fonts{{"id", 0}, {"method", "project/open"}, {"params", {{"root", kExampleFontDir}}}};
            if (daemon.exchange(fonts).empty()) return std::string("failed: the daemon did not answer");
            std::vector<double> times;
            double first = 0;
            for (std::size_t i = 0; i <= previews; ++i) {
              // One coordinate of the screen moves each time, so every preview compiles anew.
              std::string edited = text;
              const std::size_t at = edited.find("\"x\": 100");
              if (at != std::string::npos) edited.replace(at, 8, "\"x\": " + std::to_string(100 + i % 50));
              const json update{{"id", 1},
                                {"method", "project/updateScreen"},
                                {"params", {{"root", root.string()}, {"path", screen.string()}, {"text", edited}}}};
              (void)daemon.exchange(update);
              const json preview{{"id", 2},
                                 {"method", "compile/preview"},
                                 {"params", {{"root", root.string()}, {"path", screen.string()}}}};
              const auto start = std::chrono::steady_clock::now();
              const std::string reply = daemon.exchange(preview);
              const auto stop = std::chrono::steady_clock::now();
              if (reply.find("\"success\":true") == std::string::npos)
                return "failed: " + reply.substr(0, 80);
              // The first preview renders the fonts and pictures; the re-previews reuse them.
              const double seconds = std::chrono::duration<double>(stop - start).count();
              if (i == 0) first = seconds;
              else times.push_back(seconds);
            }
            (void)daemon.exchange(json{{"id", 3}, {"method", "lifecycle/shutdown"}});
            std::sort(times.begin(), times.end());
            return "first " + milliseconds(first) + "; re-previews median " + milliseconds(times[times.size() / 2]) + ", p90 " +
                   milliseconds(times[times.size() * 9 / 10]) + ", max " + milliseconds(times.back());
          }};
}

}  // namespace

std::vector<BenchCase> daemon_bench_cases() {
  return {{"daemon-repreview-example", "previews", {100}, repreview_example, "re-preview"}};
}

}  // namespace kav::bench
