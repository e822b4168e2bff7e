// Cases for the scene compile: a generated screen of many rectangles compiled from its text to
// its scene member, as `kavc build` does it.

#include <string>

#include <nlohmann/json.hpp>

#include "compiler/inspection/inspection.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/support/hash.h"
#include "format/catalog.h"
#include "tests/bench/bench.h"

namespace kav::bench {
namespace {

/// A 320 x 240 screen of `count` small rectangles in rows.
std::string rectangles(std::size_t count) {
  std::string text = R"({"screen":"bench","w":320,"h":240,"objects":[)";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += R"({"type":"rect","x":)" + std::to_string(i % 32 * 10) + R"(,"y":)" + std::to_string(i / 32 % 24 * 10) +
            R"(,"w":8,"h":8,"bg_color":"#)" + (i % 2 == 0 ? "FF0000" : "00FF00") + R"("})";
  }
  return text + "]}";
}

/// The compile of `count` rectangles, with an inspection record when `inspect` is set.
BenchRun compile_rectangles_with(std::size_t count, bool inspect) {
  std::string text = rectangles(count);
  const std::size_t bytes = text.size();
  return {bytes, [text = std::move(text), inspect] {
            static const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
            // The compile alone; the draw-list passes have their own case (draw-list-passes).
            static const PassOptions passes{false, false, false, false};
            static const SlotLimits limits{};
            SceneServices services = production_scene_services(format_catalog(), profile, passes, limits);
            std::optional<InspectionRecord> record;
            if (inspect) services.inspection = &record.emplace(text, std::nullopt, 0);
            std::vector<Diagnostic> diagnostics;
            const std::optional<CompiledScene> scene =
                compile_scene(SceneSource{text, std::nullopt, std::nullopt},
                              SceneCompileSettings{0, crc32(text), false}, services, diagnostics);
            if (!scene) return std::string("failed: ") + (diagnostics.empty() ? "" : diagnostics.front().message);
            std::string result = std::to_string(scene->ksb.size()) + " member bytes";
            if (record) {
              const std::optional<nlohmann::json> document =
                  inspection_set_compiled_content_id(std::move(*record), scene->content_id_seed);
              result += document ? ", " + std::to_string((*document)["node_count"].get<std::uint64_t>()) + " nodes"
                                 : ", no inspection";
            }
            return result;
          }};
}

BenchRun compile_rectangles(std::size_t count) { return compile_rectangles_with(count, false); }
BenchRun compile_rectangles_inspected(std::size_t count) { return compile_rectangles_with(count, true); }

}  // namespace

std::vector<BenchCase> pipeline_bench_cases() {
  return {
      {"scene-build-rects", "rectangles", {2'048, 4'096, 8'192}, compile_rectangles},
      // The same compile keeping the editor's inspection: what asking for it costs.
      {"scene-build-rects-inspect", "rectangles", {2'048, 4'096, 8'192}, compile_rectangles_inspected},
  };
}

}  // namespace kav::bench
