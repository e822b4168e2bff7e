#pragma once
// Tile binning: the screen divided into equal tiles, each with the ascending list of draw
// commands that can touch it, so that the runtime can redraw one tile at a time; the
// automatic tile-size choice; and the bytes of the scene member's tile index.
//
//   std::optional<TileBins> bins = bin_scene_tiles(lowered, screen, profile);
//   std::vector<std::uint8_t> pool = command_refs;                  // the cmd_ref_lists bytes
//   std::vector<std::uint8_t> index = pack_tile_index(*bins, pool);  // lists appended to pool

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compiler/scene/opt_command.h"

namespace kav {

struct SceneIr;
struct TargetProfile;

struct TileBinParams {
  std::uint32_t min_commands = 0;  ///< 0 disables the tile index
  std::uint16_t tile_width = 0;
  std::uint16_t tile_height = 0;
  std::uint16_t screen_width = 0;
  std::uint16_t screen_height = 0;
};

struct TileBins {
  std::vector<std::vector<std::uint16_t>> lists;  ///< row-major; each ascending
  std::uint16_t tile_width = 0;
  std::uint16_t tile_height = 0;
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
  friend bool operator==(const TileBins&, const TileBins&) = default;
};

/// The sum of all list lengths.
[[nodiscard]] std::uint64_t tile_bin_entries(const TileBins& bins);

/// Bins the first `count` records; none when the scene gets no tile index (min_commands 0,
/// fewer commands than it or more than 65535, a zero tile or screen size).
[[nodiscard]] std::optional<TileBins> build_tile_bins(std::span<const OptCommand> records, std::size_t count,
                                                      const TileBinParams& params);

/// The first candidate with the smallest mean list length; none without candidates.
[[nodiscard]] std::optional<std::size_t> min_by_entries_per_tile(std::span<const TileBins> candidates);

/// The cheapest candidate whose mean list length stays within 115% of the reference's,
/// ties to the larger tile; none when no candidate is left. Takes the candidates.
[[nodiscard]] std::optional<TileBins> choose_tile_size(std::vector<TileBins> candidates, std::uint64_t reference_tiles,
                                                       std::uint64_t reference_entries, std::uint64_t entry_size);

/// The binning at the chosen candidate's size with the profile's minimum and the screen size.
[[nodiscard]] std::optional<TileBins> build_tile_index_auto(const TargetProfile& profile, std::uint16_t screen_width,
                                                            std::uint16_t screen_height,
                                                            std::span<const OptCommand> records, std::size_t count,
                                                            TileBins chosen);

/// The tile index: header and one entry per tile; the lists go into `pool` (u16 runs at even
/// offsets), identical lists stored once.
[[nodiscard]] std::vector<std::uint8_t> pack_tile_index(const TileBins& bins, std::vector<std::uint8_t>& pool);

/// The whole tile stage of one compiled screen: records from the final draw list (template
/// commands untiled, transform-group commands moving or narrowed to their clipped
/// viewport), then the profile's tile size or the automatic choice.
[[nodiscard]] std::optional<TileBins> bin_scene_tiles(const SceneIr& scene, std::uint16_t screen_width,
                                                      std::uint16_t screen_height, std::uint32_t background,
                                                      const TargetProfile& profile);

}  // namespace kav
