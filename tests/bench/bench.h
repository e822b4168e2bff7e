#pragma once
// The cases that kavc_bench times. A case builds its input for one size
// (not timed) and hands back the work to time; each area adds its cases in
// its own bench_<area>.cpp and one line in kavc_bench.cpp's list.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kav::bench {

/// One prepared run: the input's size in bytes and the work to time, which
/// returns a short note on its result (for example how many findings).
/// Work that takes well under a millisecond runs `repeats` times, and the
/// figures are those of one call, so that the clock's grain does not show.
struct BenchRun {
  std::size_t input_bytes = 0;
  std::function<std::string()> work;
  unsigned repeats = 1;
};

/// A family of runs over growing sizes, so that the growth shows. The table
/// also gives the wall time per unit of size ("µs/glyph", "ms/MP").
struct BenchCase {
  std::string name;                ///< "yaml-keys"
  std::string unit;                ///< what the size counts: "keys", "objects", "MP"
  std::vector<std::size_t> sizes;
  std::function<BenchRun(std::size_t size)> prepare;
  std::string per_unit = {};       ///< one unit, as in "µs/key"; empty: `unit` without a final "s"
  double unit_scale = 1.0;         ///< units per size step: 0.001 for sizes in kilopixels shown in MP
};

/// Profile and scene readers and checks (compiler/project).
[[nodiscard]] std::vector<BenchCase> project_bench_cases();

/// Whole commands run in process: pack and build (cli).
[[nodiscard]] std::vector<BenchCase> cli_bench_cases();

/// The built kavc run as a process: start-up, build and pack as its user runs them.
[[nodiscard]] std::vector<BenchCase> process_bench_cases();

/// The scene compile from text to scene member (compiler/pipeline).
[[nodiscard]] std::vector<BenchCase> pipeline_bench_cases();

/// The draw-list passes, tile binning and the static bake (compiler/scene/passes).
[[nodiscard]] std::vector<BenchCase> passes_bench_cases();

/// Glyph rendering, glyph-page coding and whole KFB font members (compiler/font).
[[nodiscard]] std::vector<BenchCase> font_bench_cases();

/// Image payload encoders: run-length, QOI, PNG, PNG8, Zopfli (compiler/codec).
[[nodiscard]] std::vector<BenchCase> codec_bench_cases();

/// The migration scan of generated LVGL sources (compiler/tools).
[[nodiscard]] std::vector<BenchCase> tools_bench_cases();
/// A JSON-lines client re-previewing a screen through `kavc daemon` (compiler/daemon).
[[nodiscard]] std::vector<BenchCase> daemon_bench_cases();

/// Bundle comparison and inspection of packed projects (cli, compiler/bundle).
[[nodiscard]] std::vector<BenchCase> bundle_bench_cases();

/// Animation readers and encodings on a 240 x 240 animation (compiler/animation).
[[nodiscard]] std::vector<BenchCase> animation_bench_cases();
/// The import of a 2-second 240 x 240 clip through ffmpeg, with ffmpeg's share and ours apart
/// (compiler/video, compiler/image).
[[nodiscard]] std::vector<BenchCase> video_bench_cases();

/// A generated screen written to a fresh folder, and kavc's arguments that build it into `out_dir`.
struct RectangleBuild {
  std::vector<std::string> args;
  std::filesystem::path out_dir;
  std::size_t input_bytes = 0;
};
/// A 320 x 240 screen of `count` small rectangles in rows; with `named`, rectangle N is named "r<N>".
[[nodiscard]] RectangleBuild rectangle_build(std::size_t count, bool named = false);
/// A 320 x 240 screen of a chain of `depth` containers named "c<N>", each the parent of the next.
[[nodiscard]] RectangleBuild named_chain_build(std::size_t depth);

/// kavc's arguments for the pack of the example project into `out_dir`, as scripts/example
/// gives them (the project's one pack command lives there), or none when it gives none.
[[nodiscard]] std::vector<std::string> example_pack_args(const std::filesystem::path& out_dir);

/// A fresh directory under the system's temporary folder, removed after the timed work.
[[nodiscard]] std::string bench_temp_dir();

}  // namespace kav::bench
