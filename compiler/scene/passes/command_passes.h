#pragma once
// The draw-list optimisation passes over the per-command working records: occlusion
// culling, redundant background-fill culling and rectangle merging. Each removes only work
// that cannot change the picture; the caller rebuilds the draw list from the surviving
// records and renumbers every stored command index through the returned index map.
//
//   std::vector<OptCommand> records = opt_command_from_draw_item(items, 0, background);
//   CommandPassResult run = run_command_passes(records, options);
//   // run.index_map[source] says whether command `source` survived and where it went.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "compiler/scene/lower/scene_ir.h"
#include "compiler/scene/opt_command.h"

namespace kav {

struct PassOptions;

/// Longer lists pass through untouched: the passes' worst cases grow faster than linearly.
inline constexpr std::size_t kCommandPassLimit = 8192;

/// Positions p in [first, end) whose record is opaque and does not move, in list order.
[[nodiscard]] std::vector<std::size_t> collect_occluders(std::span<const OptCommand> records, std::size_t first,
                                                         std::size_t end);

/// Runs the switched-on passes in place, in the order occlusion, background fill, merge;
/// "command count N exceeds pass limit 8192" (and nothing changed) for longer lists. With
/// `counts`, each pass's removals are added to it.
[[nodiscard]] std::expected<void, std::string> optimize_commands(std::vector<OptCommand>& records,
                                                                 const PassOptions& options,
                                                                 PassCounts* counts = nullptr);

struct CommandPassResult {
  std::expected<void, std::string> outcome;
  /// One entry per input record, by `source_index`: kept and its new position, or not kept
  /// and position 0. The identity when the limit refused the list.
  std::vector<CommandMapEntry> index_map;
  PassCounts counts;  ///< what each pass removed
};

/// optimize_commands, then the index map of the surviving records.
[[nodiscard]] CommandPassResult run_command_passes(std::vector<OptCommand>& records, const PassOptions& options);

// The single passes, each over the whole list, compacting it when it dropped anything.
void run_occlusion_pass(std::vector<OptCommand>& records);
void run_background_fill_pass(std::vector<OptCommand>& records);
void run_merge_pass(std::vector<OptCommand>& records);

}  // namespace kav
