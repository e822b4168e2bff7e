// Cases for the draw-list passes: a generated screen of many small commands through the
// three passes, the rebuilt draw list, tile binning with the automatic tile size and the
// static bake, as scene lowering and the scene compile run them.

#include <string>

#include <nlohmann/json.hpp>

#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/scene_ir.h"
#include "compiler/scene/passes/command_passes.h"
#include "compiler/scene/passes/static_bake.h"
#include "compiler/scene/passes/tile_bins.h"
#include "tests/bench/bench.h"

namespace kav::bench {
namespace {

constexpr int kColumns = 128;

/// A 1024 x 600 screen: a background fill, then cells of 8 x 9 pixels in rows of 128 whose
/// colours come in runs of four (so they merge along rows and then down columns), a rounded
/// badge over every sixteenth cell (which keeps some runs apart) and a bound fill every
/// 1024th (which ends the static run the bake takes).
std::vector<DrawItem> bench_draw_list(std::size_t count) {
  std::vector<DrawItem> items;
  items.push_back(DrawItem{{0, 0, 1024, 600}, FillRect{0x0000, 0, true, 255, 0, 0, std::nullopt}});
  for (std::size_t i = 1; i < count; ++i) {
    const int cell = static_cast<int>(i);
    const auto x = static_cast<std::int16_t>(cell % kColumns * 8);
    const auto y = static_cast<std::int16_t>(cell / kColumns % 64 * 9);
    if (i % 16 == 0) {
      items.push_back(DrawItem{{x, y, static_cast<std::int16_t>(x + 12), static_cast<std::int16_t>(y + 6)},
                               FillRoundRect{0xFFFF, 2, 0, 255, 0, 0, std::nullopt}});
      continue;
    }
    FillRect fill{static_cast<std::uint32_t>(0x1000 + (cell % kColumns) / 4 * 0x21), 0, true, 255, 0, 0,
                  std::nullopt};
    if (i % 1024 == 1000) fill.state_slot = static_cast<std::uint16_t>(i / 1024);
    items.push_back(DrawItem{{x, y, static_cast<std::int16_t>(x + 8), static_cast<std::int16_t>(y + 9)}, fill});
  }
  return items;
}

BenchRun passes_tiles_and_bake(std::size_t count) {
  std::vector<DrawItem> items = bench_draw_list(count);
  const std::size_t bytes = items.size() * sizeof(DrawItem);
  return {bytes, [items = std::move(items)] {
            static const TargetProfile profile = [] {
              TargetProfile p = default_host_profile(PixelFormat::Rgb565);
              p.tile_width = 0;  // the automatic size: three binnings and the choice
              p.tile_height = 0;
              p.static_bake_min_commands = 4;
              return p;
            }();
            // The passes over their working records, and the draw list rebuilt from them.
            std::vector<OptCommand> records = opt_command_from_draw_item(items, 0, 0x0000);
            const CommandPassResult run = run_command_passes(records, PassOptions{});
            if (!run.outcome) return "refused: " + run.outcome.error();
            SceneIr scene;
            for (const OptCommand& r : records) {
              DrawItem item = items[r.source_index];
              item.box = DrawBox{r.x1, r.y1, r.x2, r.y2};
              scene.commands.push_back(std::move(item));
            }
            const std::size_t survivors = scene.commands.size();
            // The static bake over the rebuilt list.
            std::vector<std::uint64_t> owners(scene.commands.size(), 0);
            std::vector<ObjectCommandRange> ranges{ObjectCommandRange{1, 0, 1}};
            SceneContext context = scene_context_new(0);
            const nlohmann::json root = {{"w", 1024}, {"h", 600}, {"objects", nlohmann::json::array({{{"type", "rect"}}})}};
            const std::vector<bool> runtime{false};
            std::vector<SceneResourceRef> res_refs;
            std::vector<BakedImage> baked;
            std::vector<CommandMapEntry> command_map = run.index_map;
            std::vector<Diagnostic> diagnostics;
            StaticBakeInput bake{scene.commands, owners, ranges,  context, root,        runtime,  1024, 600,
                                 profile,        empty_bake_sources(), res_refs, baked, 1, command_map, diagnostics};
            const std::optional<std::string> summary = bake_static_scene(bake);
            // Tile binning of the final list.
            const std::optional<TileBins> bins = bin_scene_tiles(scene, 1024, 600, 0x0000, profile);
            return std::to_string(survivors) + " kept, " + (summary ? "baked " + *summary : "no bake") + ", " +
                   (bins ? std::to_string(bins->tile_width) + "px tiles" : "no tiles");
          }};
}

}  // namespace

std::vector<BenchCase> passes_bench_cases() {
  return {
      {"draw-list-passes", "commands", {2'048, 4'096, 8'192}, passes_tiles_and_bake},
  };
}

}  // namespace kav::bench
