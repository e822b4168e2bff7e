// Cases for the scene compile: a generated screen of many rectangles compiled from its text to
// its scene member, as `kavc build` does it; a deep chain of nested containers checked and
// compiled.

#include <string>

#include <nlohmann/json.hpp>

#include "compiler/authoring/inspection/inspection.h"
#include "compiler/checks/checks.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/frontend/frontend.h"
#include "compiler/frontend/frontend_services.h"
#include "compiler/font/font.h"
#include "compiler/image/payload_cache.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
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

/// The compile of one scene text, from text to scene member, with the draw-list passes off
/// (they have their own case, draw-list-passes); with an inspection record when `inspect` is set.
BenchRun compile_text(std::string text, bool inspect = false) {
  const std::size_t bytes = text.size();
  return {bytes, [text = std::move(text), inspect] {
            static const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
            static const PassOptions passes{false, false, false, false};
            static const SlotLimits limits{};
            static PayloadCache cache;
            static FontRasterCache glyphs;
            static const ProductionImages images(cache, glyphs);
            SceneServices services =
                production_scene_services(format_catalog(), profile, passes, limits, images, FileReads());
            std::optional<InspectionRecord> record;
            if (inspect) services.inspection = &record.emplace(FileReads(), text, std::nullopt, 0);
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

/// A chain of `depth` containers, each the parent of the next.
std::string nested_containers(std::size_t depth) {
  std::string text = R"({"screen":"bench","w":320,"h":240,"objects":[)";
  for (std::size_t i = 0; i < depth; ++i) {
    if (i > 0) text += ',';
    text += R"({"type":"container","x":0,"y":0,"w":100,"h":100)";
    if (i > 0) text += R"(,"parent":)" + std::to_string(i - 1);
    text += '}';
  }
  return text + "]}";
}

/// The checks of a scene as the compile runs them before lowering: the scene root and
/// object checks, then the front end's expansion with its own checks and layout.
BenchRun check_deep_chain(std::size_t depth) {
  std::string text = nested_containers(depth);
  const std::size_t bytes = text.size();
  return {bytes, [text = std::move(text)] {
            std::vector<Diagnostic> diagnostics = parse_scene_root(text, std::nullopt);
            auto document = parse_json(text);
            if (!document) return std::string("unreadable");
            (void)expand_scene_document(*document, diagnostics, FrontEndServices{production_rig_target_scan(), nullptr});
            return std::to_string(diagnostics.size()) + " findings";
          }};
}

}  // namespace

std::vector<BenchCase> pipeline_bench_cases() {
  return {
      {"scene-build-rects", "rectangles", {2'048, 4'096, 8'192},
       [](std::size_t count) { return compile_text(rectangles(count)); }},
      // The same compile keeping the editor's inspection: what asking for it costs.
      {"scene-build-rects-inspect", "rectangles", {2'048, 4'096, 8'192},
       [](std::size_t count) { return compile_text(rectangles(count), true); }},
      // Every object is the parent of the next: checks that walk ancestors must not be
      // quadratic in the depth.
      {"scene-check-deep-chain", "objects", {5'000, 20'000, 60'000}, check_deep_chain},
      {"scene-build-deep-chain", "objects", {5'000, 20'000, 60'000},
       [](std::size_t depth) { return compile_text(nested_containers(depth)); }},
  };
}

}  // namespace kav::bench
