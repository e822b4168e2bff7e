// Cases for whole commands, run in process as kavc runs them: `pack` of the example project
// and `build` of a generated screen of many rectangles, from reading the scene files to the
// written outputs. Their printed summary goes nowhere.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_main.h"
#include "tests/bench/bench.h"

namespace kav::bench {
namespace {

std::string run_quietly(const std::vector<std::string>& args) {
  std::fflush(stdout);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return "failed: cannot silence standard output";
  const cli::CommandResult done = cli::cli_main(args, std::nullopt);
  return done ? std::string("ok") : "failed: " + done.error().message;
}

std::uintmax_t file_size_or_zero(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

BenchRun pack_example(std::size_t /*scenes*/) {
  const std::filesystem::path out_dir = bench_temp_dir();
  const std::vector<std::string> args = example_pack_args(out_dir);
  std::size_t bytes = 0;
  for (const std::string& arg : args)
    if (arg.ends_with(".json")) bytes += file_size_or_zero(arg);
  const std::filesystem::path bundle = out_dir / "app.kavb";
  return {bytes, [args, bundle] {
            if (args.empty()) return std::string("failed: scripts/example --pack-args gave no command");
            const std::string note = run_quietly(args);
            return note == "ok" ? std::to_string(file_size_or_zero(bundle)) + " bundle bytes" : note;
          }};
}

/// A 320 x 240 screen of `count` small rectangles in rows, as a file.
BenchRun build_rectangles(std::size_t count) {
  const RectangleBuild build = rectangle_build(count);
  return {build.input_bytes, [build] {
            const std::string note = run_quietly(build.args);
            return note == "ok" ? std::to_string(file_size_or_zero(build.out_dir / "bench.ksb")) + " member bytes"
                                : note;
          }};
}

}  // namespace

namespace {

/// `text` written as `file` in a fresh folder, and kavc's arguments that build it into "out" there.
RectangleBuild scene_build(const std::string& text, std::string_view file) {
  const std::filesystem::path dir = bench_temp_dir();
  std::ofstream(dir / file, std::ios::binary) << text;
  return {{"build", (dir / file).string(), "-o", (dir / "out").string()}, dir / "out", text.size()};
}

}  // namespace

RectangleBuild rectangle_build(std::size_t count, bool named) {
  std::string text = R"({"screen":"bench","w":320,"h":240,"objects":[)";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += R"({"type":"rect",)";
    if (named) text += R"("name":"r)" + std::to_string(i) + R"(",)";
    text += R"("x":)" + std::to_string(i % 32 * 10) + R"(,"y":)" + std::to_string(i / 32 % 24 * 10) +
            R"(,"w":8,"h":8,"bg_color":"#)" + (i % 2 == 0 ? "FF0000" : "00FF00") + R"("})";
  }
  text += "]}";
  return scene_build(text, "rects.json");
}

RectangleBuild named_chain_build(std::size_t depth) {
  std::string text = R"({"screen":"bench","w":320,"h":240,"objects":[)";
  for (std::size_t i = 0; i < depth; ++i) {
    if (i > 0) text += ',';
    text += R"({"type":"container","name":"c)" + std::to_string(i) + R"(","x":0,"y":0,"w":100,"h":100)";
    if (i > 0) text += R"(,"parent":)" + std::to_string(i - 1);
    text += '}';
  }
  text += "]}";
  return scene_build(text, "chain.json");
}

std::vector<BenchCase> cli_bench_cases() {
  return {
      {"cli-pack-example", "scenes", {10}, pack_example, "scene"},
      {"cli-build-rects", "rectangles", {2'048, 8'192}, build_rectangles},
  };
}

}  // namespace kav::bench
