// Cases for kavc as its user runs it: the built executable started as a process, so that the
// figures hold its start-up (mapping the program and its libraries) and its exit as well as
// the work. `--version`, `build` of a generated screen of rectangles and `pack` of the example
// project, on one job and on every core. The note gives the command's own peak memory, and for
// pack the bundle's size and CRC-32, so that the one-job and all-core rows show equal bytes.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "compiler/support/hash.h"
#include "tests/bench/bench.h"

extern char** environ;

namespace kav::bench {
namespace {

struct Exit {
  bool ok = false;
  double peak_mib = 0;
};

/// Runs kavc with `args` and `extra_env` added to the environment; what it prints goes nowhere.
Exit run_kavc(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  std::vector<char*> argv{const_cast<char*>(KAVC_BINARY)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
  for (const std::string& entry : extra_env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, KAVC_BINARY, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  // ru_maxrss is in KiB on Linux.
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

std::string peak_note(const Exit& done) {
  char text[48];
  std::snprintf(text, sizeof text, "kavc peak %.1f MiB", done.peak_mib);
  return text;
}

BenchRun version(std::size_t /*runs*/) {
  return {0,
          [] {
            const Exit done = run_kavc({"--version"}, {});
            return done.ok ? peak_note(done) : std::string("failed");
          },
          20};
}

/// A 320 x 240 screen of `count` small rectangles in rows, built from its file.
BenchRun build_rectangles(std::size_t count) {
  std::string text = R"({"screen":"bench","w":320,"h":240,"objects":[)";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += R"({"type":"rect","x":)" + std::to_string(i % 32 * 10) + R"(,"y":)" + std::to_string(i / 32 % 24 * 10) +
            R"(,"w":8,"h":8,"bg_color":"#)" + (i % 2 == 0 ? "FF0000" : "00FF00") + R"("})";
  }
  text += "]}";
  const std::filesystem::path dir = bench_temp_dir();
  std::ofstream(dir / "rects.json", std::ios::binary) << text;
  const std::vector<std::string> args{"build", (dir / "rects.json").string(), "-o", (dir / "out").string()};
  return {text.size(),
          [args] {
            const Exit done = run_kavc(args, {});
            return done.ok ? peak_note(done) : std::string("failed");
          },
          count <= 16 ? 20u : 1u};
}

/// `pack` of every scene of the example project on `jobs` jobs (0: every core).
BenchRun pack_example(unsigned jobs) {
  const std::filesystem::path scenes = std::filesystem::path(KAVC_SOURCE_DIR) / "examples" / "scenes";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(scenes))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> args{"pack"};
  std::size_t bytes = 0;
  for (const std::filesystem::path& file : files) {
    args.push_back(file.string());
    bytes += std::filesystem::file_size(file);
  }
  const std::filesystem::path bundle = std::filesystem::path(bench_temp_dir()) / "app.kavb";
  args.insert(args.end(), {"-o", bundle.string()});
  const unsigned count = jobs == 0 ? std::max(1u, std::thread::hardware_concurrency()) : jobs;
  const std::vector<std::string> env{"KAVC_JOBS=" + std::to_string(count)};
  return {bytes, [args, env, bundle, count] {
            const Exit done = run_kavc(args, env);
            if (!done.ok) return std::string("failed");
            std::ifstream in(bundle, std::ios::binary);
            const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            char text[96];
            std::snprintf(text, sizeof text, "%u jobs, %zu bytes crc %08X, ", count, data.size(), crc32(data));
            return text + peak_note(done);
          }};
}

std::size_t example_scene_count() {
  const std::filesystem::path scenes = std::filesystem::path(KAVC_SOURCE_DIR) / "examples" / "scenes";
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(scenes))
    if (entry.path().extension() == ".json") ++count;
  return count;
}

}  // namespace

std::vector<BenchCase> process_bench_cases() {
  const std::size_t scenes = example_scene_count();
  return {
      {"cli-exec-version", "runs", {1}, version, "run"},
      {"cli-exec-build-rects", "rectangles", {1, 8'192}, build_rectangles},
      {"cli-exec-pack-example-1-job", "scenes", {scenes}, [](std::size_t) { return pack_example(1); }, "scene"},
      {"cli-exec-pack-example-all-cores", "scenes", {scenes}, [](std::size_t) { return pack_example(0); }, "scene"},
  };
}

}  // namespace kav::bench
