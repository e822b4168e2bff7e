#pragma once
// The cases that kavc_bench times. A case builds its input for one size
// (not timed) and hands back the work to time; each area adds its cases in
// its own bench_<area>.cpp and one line in kavc_bench.cpp's list.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kav::bench {

/// One prepared run: the input's size in bytes and the work to time, which
/// returns a short note on its result (for example how many findings).
struct BenchRun {
  std::size_t input_bytes = 0;
  std::function<std::string()> work;
};

/// A family of runs over growing sizes, so that the growth shows.
struct BenchCase {
  std::string name;                ///< "yaml-keys"
  std::string unit;                ///< what the size counts: "keys", "objects"
  std::vector<std::size_t> sizes;
  std::function<BenchRun(std::size_t size)> prepare;
};

/// Profile and scene readers and checks (compiler/project).
[[nodiscard]] std::vector<BenchCase> project_bench_cases();

/// A fresh directory under the system's temporary folder, removed after the timed work.
[[nodiscard]] std::string bench_temp_dir();

}  // namespace kav::bench
