// Cases for the bundle tools, run in process as kavc runs them: bundle-diff of two packed
// projects of N scenes that differ in one scene, and bundle-info of one of them. Packing the
// projects is preparation and is not timed.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "tests/bench/bench.h"

namespace kav::bench {
namespace {

std::string run_silenced(const std::vector<std::string>& args) {
  std::fflush(stdout);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return "failed: cannot silence standard output";
  const cli::CommandResult done = cli::cli_main(args, std::nullopt);
  return done ? std::string("ok") : "failed: " + done.error().message;
}

/// A screen of a bound label, 60 rectangles and a button that calls back: binds, callbacks
/// and a command table for the comparison to walk.
std::string bench_scene(std::size_t index, std::size_t rectangles) {
  const std::string n = std::to_string(index);
  std::string text = R"({"screen":"s)" + n + R"(","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)"
                     R"("objects":[{"type":"label","name":"title","text":"Scene )" + n +
                     R"(","w":120,"h":20,"fg_color":"#FFFFFF","bind":"title","font_charset":"0123456789"},)"
                     R"({"type":"rect","name":"next","x":200,"y":200,"w":60,"h":30,"bg_color":"#333333",)"
                     R"("callback":"on_next"})";
  for (std::size_t i = 0; i < rectangles; ++i)
    text += R"(,{"type":"rect","x":)" + std::to_string(i % 16 * 20) + R"(,"y":)" + std::to_string(30 + i / 16 * 20) +
            R"(,"w":12,"h":12,"bg_color":"#)" + (i % 2 == 0 ? "3366CC" : "CC6633") + R"("})";
  return text + "]}";
}

/// Two bundles of `scenes` scenes packed into a fresh folder; the last scene of the second has
/// more rectangles. Returns the two paths and the bytes of the scene files.
struct PackedPair {
  std::filesystem::path old_bundle, new_bundle;
  std::size_t scene_bytes = 0;
  std::string failure;
};

PackedPair pack_pair(std::size_t scenes) {
  const std::filesystem::path dir = bench_temp_dir();
  PackedPair pair;
  std::vector<std::string> args{"pack"};
  for (std::size_t i = 0; i < scenes; ++i) {
    const std::filesystem::path path = dir / ("s" + std::to_string(i) + ".json");
    const std::string text = bench_scene(i, 60);
    std::ofstream(path, std::ios::binary) << text;
    pair.scene_bytes += text.size();
    args.push_back(path.string());
  }
  pair.old_bundle = dir / "old.kavb";
  pair.new_bundle = dir / "new.kavb";
  std::vector<std::string> first = args;
  first.insert(first.end(), {"-o", pair.old_bundle.string()});
  if (std::string note = run_silenced(first); note != "ok") pair.failure = note;
  std::ofstream(dir / ("s" + std::to_string(scenes - 1) + ".json"), std::ios::binary) << bench_scene(scenes - 1, 70);
  args.insert(args.end(), {"-o", pair.new_bundle.string()});
  if (std::string note = run_silenced(args); note != "ok") pair.failure = note;
  return pair;
}

BenchRun diff_bundles(std::size_t scenes) {
  const PackedPair pair = pack_pair(scenes);
  const std::filesystem::path report = pair.old_bundle.parent_path() / "diff.json";
  const std::vector<std::string> args{"bundle-diff", pair.old_bundle.string(), pair.new_bundle.string(), "-o",
                                      report.string()};
  return {std::filesystem::file_size(pair.old_bundle) + std::filesystem::file_size(pair.new_bundle),
          [args, failure = pair.failure] { return failure.empty() ? run_silenced(args) : failure; }, 1};
}

BenchRun inspect_bundle(std::size_t scenes) {
  const PackedPair pair = pack_pair(scenes);
  const std::vector<std::string> args{"bundle-info", pair.old_bundle.string(), "--format", "json"};
  return {std::filesystem::file_size(pair.old_bundle),
          [args, failure = pair.failure] { return failure.empty() ? run_silenced(args) : failure; }, 1};
}

}  // namespace

std::vector<BenchCase> bundle_bench_cases() {
  return {
      {"bundle-diff", "scenes", {10, 25, 50}, diff_bundles, "scene"},
      {"bundle-info", "scenes", {10, 25, 50}, inspect_bundle, "scene"},
  };
}

}  // namespace kav::bench
