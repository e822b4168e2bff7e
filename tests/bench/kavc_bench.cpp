// kavc_bench: wall time, processor time and peak memory of library entry
// points on generated inputs of growing size. A measuring tool, not a test:
// scripts/bench builds it in Release and runs it. Every run happens in its
// own child process, so that the peak resident size it reports belongs to
// that run alone.
//   kavc_bench [--list] [NAME-FILTER...]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "tests/bench/bench.h"

namespace kav::bench {
namespace {

std::vector<std::string>& temp_dirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

std::vector<BenchCase> all_cases() {
  std::vector<BenchCase> cases;
  for (auto* area : {&project_bench_cases}) {
    std::vector<BenchCase> more = area();
    cases.insert(cases.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return cases;
}

bool selected(std::string_view name, const std::vector<std::string>& filters) {
  if (filters.empty()) return true;
  for (const std::string& filter : filters)
    if (name.find(filter) != std::string_view::npos) return true;
  return false;
}

// What the child reports back through its pipe.
struct ChildReport {
  double seconds = 0;
  double cpu_seconds = 0;
  std::size_t input_bytes = 0;
  char note[120] = {};
};

// The process's processor time: on a busy machine the wall time also counts
// the waits for a free core, and this shows how much of it was the work.
double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

[[noreturn]] void run_child(const BenchCase& c, std::size_t size, int out_fd) {
  BenchRun run = c.prepare(size);
  const double cpu_start = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  const std::string note = run.work();
  const auto stop = std::chrono::steady_clock::now();
  const double cpu_stop = cpu_seconds();
  std::error_code ignored;
  for (const std::string& dir : temp_dirs()) std::filesystem::remove_all(dir, ignored);
  ChildReport report;
  report.seconds = std::chrono::duration<double>(stop - start).count();
  report.cpu_seconds = cpu_stop - cpu_start;
  report.input_bytes = run.input_bytes;
  std::snprintf(report.note, sizeof report.note, "%s", note.c_str());
  const bool sent = write(out_fd, &report, sizeof report) == static_cast<ssize_t>(sizeof report);
  std::fflush(nullptr);
  _exit(sent ? 0 : 1);
}

std::string human_bytes(double bytes) {
  char text[32];
  if (bytes >= 1024.0 * 1024.0)
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
  else
    std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
  return text;
}

// Runs one size in a child; false when the child failed.
bool run_one(const BenchCase& c, std::size_t size) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    run_child(c, size, fds[1]);
  }
  close(fds[1]);
  ChildReport report;
  std::size_t got = 0;
  while (got < sizeof report) {
    const ssize_t r = read(fds[0], reinterpret_cast<char*>(&report) + got, sizeof report - got);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const std::string label = c.name + " " + std::to_string(size) + " " + c.unit;
  if (got != sizeof report || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("%-38s failed (status %d)\n", label.c_str(), status);
    return false;
  }
  // ru_maxrss is in KiB on Linux.
  std::printf("%-38s %11s %9.3f s %9.3f s %11s   %s\n", label.c_str(),
              human_bytes(static_cast<double>(report.input_bytes)).c_str(), report.seconds,
              report.cpu_seconds, human_bytes(static_cast<double>(usage.ru_maxrss) * 1024.0).c_str(), report.note);
  std::fflush(stdout);
  return true;
}

}  // namespace

std::string bench_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kavc-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("kavc_bench: mkdtemp");
    _exit(1);
  }
  temp_dirs().push_back(pattern);
  return pattern;
}

}  // namespace kav::bench

int main(int argc, char** argv) {
  using namespace kav::bench;
  bool list = false;
  std::vector<std::string> filters;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--list") {
      list = true;
    } else if (arg == "--help" || arg == "-h") {
      std::printf("usage: kavc_bench [--list] [NAME-FILTER...]\n");
      return 0;
    } else {
      filters.emplace_back(arg);
    }
  }
  const std::vector<BenchCase> cases = all_cases();
  if (list) {
    for (const BenchCase& c : cases) std::printf("%s\n", c.name.c_str());
    return 0;
  }
  std::printf("%-38s %11s %11s %11s %11s   %s\n", "case", "input", "wall", "cpu", "peak RSS", "result");
  bool ok = true;
  for (const BenchCase& c : cases) {
    if (!selected(c.name, filters)) continue;
    for (std::size_t size : c.sizes) ok = run_one(c, size) && ok;
  }
  return ok ? 0 : 1;
}
