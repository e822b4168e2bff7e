// Cases for kavc as its user runs it: the built executable started as a process, so that the
// figures hold its start-up (mapping the program and its libraries) and its exit as well as
// the work. `--version`, `build` of a generated screen of rectangles (named or not), of nested
// named containers, of one label or of many on-screen keyboards, `verify --context` of a
// context of many screens, `diagnose` of a screen of many faulty objects, and `pack` of the example
// project (its command as scripts/example gives it), on one job and on every core. The note
// gives the command's own processor time and peak memory (on a busy machine the wall time also
// counts the waits for a core), and for pack the bundle's size and CRC-32, so that the one-job
// and all-core rows show equal bytes. `pack` of scenes that show video clips (one clip for
// all, or one each) counts the runs of ffmpeg and ffprobe beside the figures.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "tests/bench/bench.h"

extern char** environ;

namespace kav::bench {
namespace {

struct Exit {
  bool ok = false;
  double peak_mib = 0;
  double cpu_ms = 0;  ///< kavc's own processor time, user and system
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
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) * 1e-3;
  };
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, static_cast<double>(usage.ru_maxrss) / 1024.0,
          ms(usage.ru_utime) + ms(usage.ru_stime)};
}

std::string peak_note(const Exit& done) {
  char text[64];
  std::snprintf(text, sizeof text, "kavc cpu %.1f ms, peak %.1f MiB", done.cpu_ms, done.peak_mib);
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

/// A generated screen of `count` objects, built from its file.
BenchRun build_scene(const RectangleBuild& build, std::size_t count) {
  return {build.input_bytes,
          [args = build.args] {
            const Exit done = run_kavc(args, {});
            return done.ok ? peak_note(done) : std::string("failed");
          },
          count <= 16 ? 20u : 1u};
}

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

BenchRun font_missing() {
  return {0, [] { return std::string("skipped: ") + kFont + " is missing (scripts/setup installs fonts-dejavu-core)"; }};
}
/// A 320 x 240 screen of `count` small rectangles in rows, built from its file.
BenchRun build_rectangles(std::size_t count) { return build_scene(rectangle_build(count), count); }

/// A 320 x 240 screen of one label in DejaVu Sans at 16 px: beside the one-rectangle build, the
/// difference is what one glyph pack costs a whole command, loading the shaper included.
BenchRun build_label(std::size_t /*labels*/) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(kFont, error)) return font_missing();
  const std::string text = std::string(R"({"screen":"bench","w":320,"h":240,"font":")") + kFont +
                           R"(","default_font_size":16,"objects":[{"type":"label","x":10,"y":10,"w":200,)"
                           R"("h":24,"text":"Hello world","fg_color":"#FFFFFF"}]})";
  const std::filesystem::path dir = bench_temp_dir();
  std::ofstream(dir / "label.json", std::ios::binary) << text;
  const std::vector<std::string> args{"build", (dir / "label.json").string(), "-o", (dir / "out").string()};
  return {text.size(),
          [args] {
            const Exit done = run_kavc(args, {});
            return done.ok ? peak_note(done) : std::string("failed");
          },
          20};
}

/// A 480 x 320 screen of `count` on-screen keyboards in DejaVu Sans, one per text field of a
/// form, all in the same place and all but the first hidden. Each expands into a container,
/// three pages and 96 keys, so the scene holds about a hundred objects per keyboard, each key
/// with its events: the build should cost what the keys cost, keyboard after keyboard.
BenchRun build_keyboards(std::size_t count) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(kFont, error)) return font_missing();
  std::string text = std::string(R"({"screen":"bench","w":480,"h":320,"font":")") + kFont +
                     R"(","default_font_size":14,"objects":[)";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += R"({"type":"keyboard","x":0,"y":160,"w":480,"h":160)";
    text += i == 0 ? "}" : R"(,"hidden":true})";
  }
  text += "]}";
  const std::filesystem::path dir = bench_temp_dir();
  std::ofstream(dir / "keyboards.json", std::ios::binary) << text;
  const std::vector<std::string> args{"build", (dir / "keyboards.json").string(), "-o", (dir / "out").string()};
  const std::filesystem::path member = dir / "out" / "bench.ksb";
  return {text.size(), [args, member] {
            const Exit done = run_kavc(args, {});
            if (!done.ok) return std::string("failed");
            // The member's size and CRC-32 show that a faster build writes the same bytes.
            std::ifstream in(member, std::ios::binary);
            const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            char text[64];
            std::snprintf(text, sizeof text, "%zu bytes crc %08X, ", data.size(), crc32(data));
            return text + peak_note(done);
          }};
}

/// `verify --context` of a compile context that lists `count` small screens, ten rectangles each,
/// as the context of a large application does: the check should hold what one screen needs
/// while that screen is checked, so the peak memory per screen stays flat. The context is the
/// one pack writes for the first two screens, its scene list then made to name them all.
/// `diagnose` of a 320 x 240 screen of `count` rectangles, each with five members no rectangle
/// takes: five findings an object, so the cost of gathering and sorting out the findings of a
/// large screen shows. The report holds errors, so kavc ends with status 1.
BenchRun diagnose_bad_fields(std::size_t count) {
  std::string text = R"({"screen":"bench","w":320,"h":240,"objects":[)";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += R"({"type":"rect","x":)" + std::to_string(i % 32 * 10) + R"(,"y":)" + std::to_string(i / 32 % 24 * 10) +
            R"(,"w":8,"h":8,"bg_color":"#FF0000","colr":1,"wdth":2,"hieght":3,"radus":4,"opactiy":5})";
  }
  text += "]}";
  const std::filesystem::path dir = bench_temp_dir();
  std::ofstream(dir / "bad.json", std::ios::binary) << text;
  const std::filesystem::path report = dir / "report.json";
  const std::vector<std::string> args{"diagnose", (dir / "bad.json").string(), "-o", report.string()};
  return {text.size(), [args, report] {
            std::filesystem::remove(report);
            const Exit done = run_kavc(args, {});
            std::error_code error;
            const std::uintmax_t bytes = std::filesystem::file_size(report, error);
            if (error) return std::string("failed: no report");
            return std::to_string(bytes) + " report bytes, " + peak_note(done);
          }};
}

BenchRun verify_context(std::size_t count) {
  const std::filesystem::path dir = bench_temp_dir();
  std::size_t bytes = 0;
  nlohmann::json scenes = nlohmann::json::array();
  for (std::size_t i = 0; i < count; ++i) {
    const std::filesystem::path scene = dir / ("s" + std::to_string(i) + ".json");
    std::string text = R"({"screen":"s)" + std::to_string(i) + R"(","w":64,"h":64,"objects":[)";
    for (int k = 0; k < 10; ++k)
      text += (k > 0 ? "," : "") + std::string(R"({"type":"rect","x":)") + std::to_string(k * 6) +
              R"(,"y":1,"w":4,"h":4,"bg_color":"#FF0000"})";
    text += "]}";
    std::ofstream(scene, std::ios::binary) << text;
    bytes += text.size();
    scenes.push_back(scene.string());
  }
  const std::filesystem::path out = dir / "out";
  const auto unusable = [] { return BenchRun{0, [] { return std::string("skipped: no compile context to verify"); }}; };
  if (count < 2 || !run_kavc({"pack", scenes[0].get<std::string>(), scenes[1].get<std::string>(), "-o",
                              (out / "app.kavb").string(), "--api-header", (out / "app.h").string()},
                             {})
                        .ok)
    return unusable();
  std::ifstream in(out / "app.context.json", std::ios::binary);
  auto context = parse_json(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  if (!context || !context->is_object()) return unusable();
  (*context)["scenes"] = std::move(scenes);
  const std::filesystem::path listed = dir / "app.context.json";
  std::ofstream(listed, std::ios::binary) << write_json(*context, JsonStyle::Pretty) << "\n";
  const std::vector<std::string> args{"verify", "--context", listed.string(), "-o", (dir / "report.json").string()};
  return {bytes, [args, count] {
            const Exit done = run_kavc(args, {});
            if (!done.ok) return std::string("failed");
            char text[48];
            std::snprintf(text, sizeof text, "%.1f KiB peak per scene, ", done.peak_mib * 1024.0 / static_cast<double>(count));
            return text + peak_note(done);
          }};
}

/// The scenes the example project's pack command names; none when the tree has no such
/// command or some scene is missing.
std::vector<std::filesystem::path> example_scenes(const std::vector<std::string>& args) {
  std::vector<std::filesystem::path> scenes;
  for (const std::string& arg : args) {
    if (!arg.ends_with(".json") || arg.find("/scenes/") == std::string::npos) continue;
    std::error_code error;
    if (!std::filesystem::is_regular_file(arg, error)) return {};
    scenes.emplace_back(arg);
  }
  return scenes;
}

/// `pack` of the example project on `jobs` jobs (0: every core). Where the tree does not hold
/// the project yet, the case says so instead of timing anything.
BenchRun pack_example(unsigned jobs) {
  const std::filesystem::path out_dir = bench_temp_dir();
  const std::vector<std::string> args = example_pack_args(out_dir);
  const std::vector<std::filesystem::path> scenes = example_scenes(args);
  if (scenes.empty())
    return {0, [] { return std::string("skipped: scripts/example gives no pack of the example's scenes"); }};
  std::size_t bytes = 0;
  for (const std::filesystem::path& scene : scenes) bytes += std::filesystem::file_size(scene);
  const auto output = std::find(args.begin(), args.end(), "-o");
  const std::filesystem::path bundle = output != args.end() && output + 1 != args.end() ? *(output + 1) : "";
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

/// `scenes` scenes that each show a 240 x 240 video clip at 120 x 120: one clip for all of
/// them, or a clip of its own each (clips of different lengths). ffmpeg and ffprobe run
/// through counting stand-ins, so the note gives their runs beside the command's figures.
BenchRun pack_clips(std::size_t scenes, bool shared_clip) {
  const std::filesystem::path dir = bench_temp_dir();
  const std::size_t clips = shared_clip ? 1 : scenes;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < clips; ++i) {
    const std::filesystem::path clip = dir / ("clip" + std::to_string(i) + ".mp4");
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=240x240:rate=30 -t " +
                                std::to_string(1 + i % 3) + " -pix_fmt yuv420p '" + clip.string() + "' </dev/null";
    if (std::system(command.c_str()) != 0)
      return {0, [] { return std::string("skipped: ffmpeg could not make the clips"); }};
    bytes += std::filesystem::file_size(clip);
  }
  std::vector<std::string> env;
  for (const std::string tool : {"ffmpeg", "ffprobe"}) {
    const std::filesystem::path script = dir / tool;
    std::ofstream(script) << "#!/bin/sh\necho run >> '" << (dir / (tool + ".runs")).string() << "'\nexec " << tool
                          << " \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::string name = tool == "ffmpeg" ? "KAVC_FFMPEG=" : "KAVC_FFPROBE=";
    env.push_back(name + script.string());
  }
  std::vector<std::string> args{"pack"};
  for (std::size_t i = 0; i < scenes; ++i) {
    const std::filesystem::path scene = dir / ("s" + std::to_string(i) + ".json");
    std::ofstream(scene) << R"({"screen":"s)" << i << R"(","w":320,"h":240,"objects":[{"type":"image","x":0,"y":0,)"
                         << R"("w":120,"h":120,"image":"clip)" << (shared_clip ? 0 : i) << R"(.mp4"}]})";
    args.push_back(scene.string());
  }
  args.insert(args.end(), {"-o", (dir / "out" / "app.kavb").string()});
  const auto runs = [dir](const std::string& tool) {
    std::ifstream in(dir / (tool + ".runs"));
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(dir / (tool + ".runs"));
    return std::count(text.begin(), text.end(), '\n');
  };
  return {bytes, [args, env, runs] {
            const Exit done = run_kavc(args, env);
            if (!done.ok) return std::string("failed");
            char text[64];
            std::snprintf(text, sizeof text, "%ld ffmpeg, %ld ffprobe runs, ", runs("ffmpeg"), runs("ffprobe"));
            return text + peak_note(done);
          }};
}

std::size_t example_scene_count() {
  return example_scenes(example_pack_args(std::filesystem::temp_directory_path() / "kavc-bench-example")).size();
}

}  // namespace

/// kavc's arguments for the pack of the example project into `out_dir`, as scripts/example
/// gives them (the project's one pack command lives there), or none when this tree's script
/// does not give them yet.
std::vector<std::string> example_pack_args(const std::filesystem::path& out_dir) {
  const std::filesystem::path script = std::filesystem::path(KAVC_SOURCE_DIR) / "scripts" / "example";
  std::ifstream script_text(script, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(script_text), std::istreambuf_iterator<char>()};
  if (text.find("--pack-args") == std::string::npos) return {};
  const std::string command = "'" + script.string() + "' --pack-args '" + out_dir.string() + "'";
  std::vector<std::string> args;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string line;
  for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    args.push_back(line);
    line.clear();
  }
  if (pclose(pipe) != 0) return {};
  return args;
}

std::vector<BenchCase> process_bench_cases() {
  const std::size_t scenes = example_scene_count();
  return {
      {"cli-exec-version", "runs", {1}, version, "run"},
      {"cli-exec-build-rects", "rectangles", {1, 8'192}, build_rectangles},
      // Every object named: each reaches the component table, the headers and the sidecars,
      // so the growth of those outputs shows.
      {"cli-exec-build-named-rects", "rectangles", {2'000, 8'192, 20'000},
       [](std::size_t count) { return build_scene(rectangle_build(count, true), count); }},
      {"cli-exec-build-named-nested", "containers", {5'000, 20'000},
       [](std::size_t depth) { return build_scene(named_chain_build(depth), depth); }},
      {"cli-exec-build-label", "labels", {1}, build_label},
      {"cli-exec-build-keyboards", "keyboards", {30, 60, 120, 300}, build_keyboards},
      {"cli-exec-verify-context", "scenes", {2'000, 8'000}, verify_context, "scene"},
      {"cli-exec-diagnose-bad-fields", "objects", {1'000, 2'000, 4'000, 8'000}, diagnose_bad_fields, "object"},
      {"cli-exec-pack-example-1-job", "scenes", {scenes}, [](std::size_t) { return pack_example(1); }, "scene"},
      {"cli-exec-pack-example-all-cores", "scenes", {scenes}, [](std::size_t) { return pack_example(0); }, "scene"},
      {"cli-exec-pack-one-clip", "scenes", {1, 4}, [](std::size_t n) { return pack_clips(n, true); }, "scene"},
      {"cli-exec-pack-own-clips", "scenes", {1, 4}, [](std::size_t n) { return pack_clips(n, false); }, "scene"},
  };
}

}  // namespace kav::bench
