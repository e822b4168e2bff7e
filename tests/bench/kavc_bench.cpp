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
  for (auto* area : {&project_bench_cases, &font_bench_cases, &codec_bench_cases, &animation_bench_cases,
                     &pipeline_bench_cases, &passes_bench_cases, &cli_bench_cases, &tools_bench_cases,
                     &bundle_bench_cases, &daemon_bench_cases, &process_bench_cases}) {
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
  const unsigned repeats = run.repeats == 0 ? 1 : run.repeats;
  std::string note;
  const double cpu_start = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  for (unsigned i = 0; i < repeats; ++i) note = run.work();
  const auto stop = std::chrono::steady_clock::now();
  const double cpu_stop = cpu_seconds();
  std::error_code ignored;
  for (const std::string& dir : temp_dirs()) std::filesystem::remove_all(dir, ignored);
  ChildReport report;
  report.seconds = std::chrono::duration<double>(stop - start).count() / repeats;
  report.cpu_seconds = (cpu_stop - cpu_start) / repeats;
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

// About three significant digits in the unit that suits: "1.23 s", "56.7 ms", "890 µs".
std::string human_seconds(double seconds) {
  struct Scale {
    double factor;
    const char* name;
  };
  static constexpr Scale scales[] = {{1.0, "s"}, {1e-3, "ms"}, {1e-6, "µs"}, {1e-9, "ns"}};
  const Scale* scale = &scales[3];
  for (const Scale& s : scales) {
    if (seconds >= s.factor) {
      scale = &s;
      break;
    }
  }
  const double value = seconds / scale->factor;
  char text[32];
  std::snprintf(text, sizeof text, "%.*f %s", value >= 100 ? 0 : value >= 10 ? 1 : 2, value, scale->name);
  return text;
}

// `text` right-aligned in `width` columns; printf pads by bytes, and "µ" takes two.
std::string right_aligned(const std::string& text, std::size_t width) {
  std::size_t columns = 0;
  for (const char ch : text)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++columns;
  return columns >= width ? text : std::string(width - columns, ' ') + text;
}

std::string per_unit_name(const BenchCase& c) {
  if (!c.per_unit.empty()) return c.per_unit;
  if (c.unit.size() > 1 && c.unit.back() == 's') return c.unit.substr(0, c.unit.size() - 1);
  return c.unit;
}

// "250 keys", "0.25 MP".
std::string size_label(const BenchCase& c, std::size_t size) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(size) * c.unit_scale);
  return std::string(text) + " " + c.unit;
}

// The table's columns; the wall time per unit of size reads the growth directly.
constexpr std::size_t kTimeWidth = 10;
constexpr std::size_t kPerUnitWidth = 16;
constexpr const char* kRowFormat = "%-36s %11s %s %s %s %11s   %s\n";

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
  const std::string label = c.name + " " + size_label(c, size);
  if (got != sizeof report || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("%-36s failed (status %d)\n", label.c_str(), status);
    return false;
  }
  // ru_maxrss is in KiB on Linux.
  const double units = static_cast<double>(size) * c.unit_scale;
  const std::string per_unit =
      units > 0 ? human_seconds(report.seconds / units) + "/" + per_unit_name(c) : std::string("-");
  std::printf(kRowFormat, label.c_str(), human_bytes(static_cast<double>(report.input_bytes)).c_str(),
              right_aligned(human_seconds(report.seconds), kTimeWidth).c_str(),
              right_aligned(human_seconds(report.cpu_seconds), kTimeWidth).c_str(),
              right_aligned(per_unit, kPerUnitWidth).c_str(),
              human_bytes(static_cast<double>(usage.ru_maxrss) * 1024.0).c_str(), report.note);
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
  std::printf(kRowFormat, "case", "input", right_aligned("wall", kTimeWidth).c_str(),
              right_aligned("cpu", kTimeWidth).c_str(), right_aligned("per unit", kPerUnitWidth).c_str(),
              "peak RSS", "result");
  bool ok = true;
  for (const BenchCase& c : cases) {
    if (!selected(c.name, filters)) continue;
    for (std::size_t size : c.sizes) ok = run_one(c, size) && ok;
  }
  return ok ? 0 : 1;
}
