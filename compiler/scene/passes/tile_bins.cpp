// Tile binning and the tile index. Binning puts each command into every tile its box
// touches (boxes off the screen are clamped into the border tiles, moving commands go into
// every tile); the automatic size bins at 32, 64 and 128 pixels and keeps the cheapest
// binning whose lists are not much longer than the best one's.

#include "compiler/scene/passes/tile_bins.h"

#include <algorithm>
#include <map>

#include "compiler/project/profile.h"
#include "compiler/scene/lower/scene_ir.h"
#include "format/ksb.h"

namespace kav {

namespace {

/// A grid or a binning past these would only cost memory: the runtime redraws the whole
/// screen when a scene has no tile index, which is always correct.
constexpr std::uint64_t kMaxTiles = std::uint64_t{1} << 20;
// Each entry becomes two bytes in the pool, so lists at this limit add at most 32 MiB, well inside
// the 32-bit offsets of the tile index.
constexpr std::uint64_t kMaxTileEntries = std::uint64_t{1} << 24;

// Ascending order matters on equal means: min_by_entries_per_tile keeps the earlier candidate,
// which is then the smaller tile.
constexpr std::uint16_t kAutoTileSizes[] = {32, 64, 128};

// One factor is widened first, because two 16-bit counts would otherwise multiply as int, and
// 65535 x 65535 overflows it.
std::uint64_t tile_grid_count(const TileBins& bins) {
  return static_cast<std::uint64_t>(bins.columns) * bins.rows;
}

// Low byte first: command 258 is stored as 2, 1.
void tile_put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

// A command counts once for each tile that lists it, so one box over four tiles adds 4.
std::uint64_t tile_bin_entries(const TileBins& bins) {
  std::uint64_t entries = 0;
  for (const auto& list : bins.lists) entries += list.size();
  return entries;
}

// Records are visited in position order and appended, which keeps each list ascending without a
// sort. Nothing partial is returned: passing a limit gives up the whole binning.
std::optional<TileBins> build_tile_bins(std::span<const OptCommand> records, std::size_t count,
                                        const TileBinParams& params) {
  // Clamped before the minimum is tested, so a count larger than the span neither reads past its
  // end nor satisfies min_commands.
  count = std::min(count, records.size());
  // Positions are stored in 16 bits, which is why the count has an upper limit too.
  if (params.min_commands == 0 || count < params.min_commands || count > 65535) return std::nullopt;
  // Both sizes are divisors below.
  if (params.tile_width == 0 || params.tile_height == 0) return std::nullopt;
  TileBins bins;
  bins.tile_width = params.tile_width;
  bins.tile_height = params.tile_height;
  // Rounds up so that a partial tile covers the remainder: 100 pixels in tiles of 32 give 131 / 32
  // = 4 columns. A screen width of 0 gives 31 / 32 = 0 columns, which the check below refuses.
  bins.columns = static_cast<std::uint16_t>((params.screen_width + params.tile_width - 1) / params.tile_width);
  bins.rows = static_cast<std::uint16_t>((params.screen_height + params.tile_height - 1) / params.tile_height);
  if (bins.columns == 0 || bins.rows == 0 || tile_grid_count(bins) > kMaxTiles) return std::nullopt;
  bins.lists.resize(tile_grid_count(bins));
  const int last_column = bins.columns - 1;
  const int last_row = bins.rows - 1;
  std::uint64_t entries = 0;
  for (std::size_t p = 0; p < count; ++p) {
    const OptCommand& r = records[p];
    const auto position = static_cast<std::uint16_t>(p);
    // Tested before the moving flag, so a command with both flags is left out of the lists.
    if (r.untiled) continue;
    if (r.moving) {
      // The total is raised and checked before the lists grow, so a refused binning never
      // allocates the entries that broke the limit.
      entries += bins.lists.size();
      if (entries > kMaxTileEntries) return std::nullopt;
      for (auto& list : bins.lists) list.push_back(position);
      continue;
    }
    // Boxes are half-open, so equal edges cover no pixel. Past this line each box spans at least
    // one column and one row.
    if (r.x2 <= r.x1 || r.y2 <= r.y1) continue;
    // Clamping at both ends keeps the index in the grid: x1 = -50 becomes column 0, and x1 = 500
    // with 32-pixel tiles gives 15, cut to the last column.
    const int c0 = std::min(std::max<int>(r.x1, 0) / params.tile_width, last_column);
    // The last covered pixel is x2 - 1. A box 90..97 ends at 96 / 32 = 3, while one ending at 96
    // stays in column 95 / 32 = 2.
    const int c1 = std::min((r.x2 <= 0 ? 0 : r.x2 - 1) / params.tile_width, last_column);
    const int r0 = std::min(std::max<int>(r.y1, 0) / params.tile_height, last_row);
    const int r1 = std::min((r.y2 <= 0 ? 0 : r.y2 - 1) / params.tile_height, last_row);
    entries += static_cast<std::uint64_t>(c1 - c0 + 1) * static_cast<std::uint64_t>(r1 - r0 + 1);
    if (entries > kMaxTileEntries) return std::nullopt;
    for (int row = r0; row <= r1; ++row)
      for (int column = c0; column <= c1; ++column)
        bins.lists[static_cast<std::size_t>(row) * bins.columns + column].push_back(position);
  }
  return bins;
}

// The strict comparison keeps the earlier of two equal means. Each candidate needs a nonempty
// grid, since its tile count is the divisor.
std::optional<std::size_t> min_by_entries_per_tile(std::span<const TileBins> candidates) {
  std::optional<std::size_t> best;
  double best_mean = 0;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const double mean =
        static_cast<double>(tile_bin_entries(candidates[k])) / static_cast<double>(tile_grid_count(candidates[k]));
    if (!best || mean < best_mean) {
      best = k;
      best_mean = mean;
    }
  }
  return best;
}

std::optional<TileBins> choose_tile_size(std::vector<TileBins> candidates, std::uint64_t reference_tiles,
                                         std::uint64_t reference_entries, std::uint64_t entry_size) {
  // Two steps: candidates with lists too long are skipped, then the lowest cost wins. A reference
  // taken from the candidates passes its own test, as 100 is below 115.
  std::optional<std::size_t> best;
  unsigned __int128 best_cost = 0;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const std::uint64_t entries = tile_bin_entries(candidates[k]);
    // The division is avoided by cross-multiplying. With a reference of 24 entries over 28 tiles,
    // 22 entries over 8 tiles give 100 x 22 x 28 = 61600 against 115 x 8 x 24 = 22080, so that
    // candidate is skipped.
    const std::uint64_t tiles = tile_grid_count(candidates[k]);
    // Products of counts that each fit well below 2^40; compared without overflow.
    if (static_cast<unsigned __int128>(100) * entries * reference_tiles >
        static_cast<unsigned __int128>(115) * tiles * reference_entries)
      continue;
    // Bytes of the index before equal lists are shared: two per list entry plus one index entry
    // per tile. 24 entries over 28 tiles at 8 bytes cost 48 + 224 = 272.
    const unsigned __int128 cost = static_cast<unsigned __int128>(2) * entries +
                                   static_cast<unsigned __int128>(tiles) * entry_size;
    if (!best || cost < best_cost ||
        (cost == best_cost && candidates[k].tile_width > candidates[*best].tile_width)) {
      best = k;
      best_cost = cost;
    }
  }
  if (!best) return std::nullopt;
  return std::move(candidates[*best]);
}

// Takes nothing but the tile size from `chosen`. Its lists are dropped, because the caller passes
// records here that differ from those the candidates were built from.
std::optional<TileBins> build_tile_index_auto(const TargetProfile& profile, std::uint16_t screen_width,
                                              std::uint16_t screen_height, std::span<const OptCommand> records,
                                              std::size_t count, TileBins chosen) {
  return build_tile_bins(records, count,
                         TileBinParams{profile.tile_index_min_commands, chosen.tile_width, chosen.tile_height,
                                       screen_width, screen_height});
}

// Offsets count from the first byte of `pool`, so whatever precedes the lists must already be in
// it, and nothing may be inserted before them afterwards.
std::vector<std::uint8_t> pack_tile_index(const TileBins& bins, std::vector<std::uint8_t>& pool) {
  namespace header = ksb::tile_index_header;
  namespace entry = ksb::tile_index_entry;
  // Zero filling supplies the header bytes and the entries of empty tiles, which the loop skips.
  std::vector<std::uint8_t> index(header::structure.size + entry::structure.size * bins.lists.size(), 0);
  std::map<std::vector<std::uint16_t>, std::uint32_t> placed;
  for (std::size_t t = 0; t < bins.lists.size(); ++t) {
    const std::vector<std::uint16_t>& list = bins.lists[t];
    if (list.empty()) continue;
    // The whole list is the key. The 0 is a placeholder, replaced below when the list is new; a
    // repeated list reuses the stored offset.
    auto [at, fresh] = placed.try_emplace(list, 0);
    if (fresh) {
      // A pool of 1 byte is padded to 2 before the list starts.
      if (pool.size() % 2 != 0) pool.push_back(0);
      at->second = static_cast<std::uint32_t>(pool.size());
      for (std::uint16_t command : list) tile_put_u16(pool, command);
    }
    Record record(entry::structure);
    record.set(entry::list_off, at->second).set(entry::count, list.size()).set(entry::flags, 0);
    // Offsets fit 32 bits and counts 16 bits: at most 65535 commands per list, and the
    // binning refuses grids and entry totals that would make the pool that large.
    (void)record.write_to(index, header::structure.size + entry::structure.size * t);
  }
  return index;
}

std::optional<TileBins> bin_scene_tiles(const SceneIr& scene, std::uint16_t screen_width,
                                        std::uint16_t screen_height, std::uint32_t background,
                                        const TargetProfile& profile) {
  // Two record sets follow: `records` keeps group commands moving and serves the choice of size,
  // `narrowed` serves the binning that is returned.
  std::vector<OptCommand> records = opt_command_from_draw_item(scene.commands, 0, background);
  const std::size_t n = records.size();
  std::uint64_t template_commands = 0;
  for (const TemplateRecord& entry : scene.templates) template_commands += entry.cmd_count;
  // Template commands sit at the end of the draw list: with 20 records and 15 template commands,
  // positions 5 to 19 are untiled. The comparison keeps the subtraction from wrapping when the
  // templates claim more than there is.
  for (std::size_t p = template_commands >= n ? 0 : n - template_commands; p < n; ++p) records[p].untiled = true;
  for (std::size_t p = 0; p < n && p < scene.command_groups.size(); ++p)
    records[p].moving = scene.command_groups[p] != kNone16;

  // Commands inside a transform group whose root group is not static stay inside its
  // viewport, clipped to the screen: they are binned there instead of into every tile.
  std::vector<OptCommand> narrowed = records;
  // The clipping below casts the screen size to 16 signed bits. On a larger screen, group commands
  // simply stay moving.
  if (screen_width < 32768 && screen_height < 32768) {
    const auto& groups = scene.transform_groups;
    for (std::size_t p = 0; p < n && p < scene.command_groups.size(); ++p) {
      std::uint16_t g = scene.command_groups[p];
      if (g == kNone16) continue;
      std::size_t steps = 0;
      bool found = true;
      while (true) {
        // Parent links are followed up to the root. An index out of range or a cycle ends the walk
        // as not found, and the command stays in every tile.
        if (g >= groups.size() || steps >= groups.size()) {
          found = false;
          break;
        }
        if (groups[g].parent == kNone16) break;
        g = groups[g].parent;
        ++steps;
      }
      if (!found || (groups[g].flags & ksb::transform_group_flag::static_) != 0) continue;
      const Rect16& view = groups[g].viewport;
      const std::int16_t x0 = std::max<std::int16_t>(view.x0, 0);
      const std::int16_t y0 = std::max<std::int16_t>(view.y0, 0);
      const std::int16_t x1 = std::min<std::int16_t>(view.x1, static_cast<std::int16_t>(screen_width));
      const std::int16_t y1 = std::min<std::int16_t>(view.y1, static_cast<std::int16_t>(screen_height));
      // An empty box would make build_tile_bins drop the command, so it stays moving instead.
      if (x1 <= x0 || y1 <= y0) continue;
      OptCommand& r = narrowed[p];
      r.x1 = x0;
      r.y1 = y0;
      r.x2 = x1;
      r.y2 = y1;
      // Without this the new box would be ignored. The untiled flag is left alone, so template
      // commands stay out.
      r.moving = false;
    }
  }

  // Setting one of the two is enough to bypass the automatic choice; the other, still 0, then
  // makes build_tile_bins return none.
  if (profile.tile_width != 0 || profile.tile_height != 0) {
    return build_tile_bins(narrowed, n,
                           TileBinParams{profile.tile_index_min_commands,
                                         static_cast<std::uint16_t>(profile.tile_width & 0xFFFF),
                                         static_cast<std::uint16_t>(profile.tile_height & 0xFFFF), screen_width,
                                         screen_height});
  }
  std::vector<TileBins> candidates;
  for (std::uint16_t size : kAutoTileSizes) {
    std::optional<TileBins> bins = build_tile_bins(
        records, n, TileBinParams{profile.tile_index_min_commands, size, size, screen_width, screen_height});
    if (bins) candidates.push_back(std::move(*bins));
  }
  // These values stand when each size was refused; choose_tile_size then gets an empty vector and
  // returns none.
  std::uint64_t reference_tiles = 1;
  std::uint64_t reference_entries = 0;
  if (const std::optional<std::size_t> reference = min_by_entries_per_tile(candidates)) {
    // Read before the candidates are moved away below.
    reference_tiles = tile_grid_count(candidates[*reference]);
    reference_entries = tile_bin_entries(candidates[*reference]);
  }
  std::optional<TileBins> chosen =
      choose_tile_size(std::move(candidates), reference_tiles, reference_entries, ksb::tile_index_entry::structure.size);
  if (!chosen) return std::nullopt;
  return build_tile_index_auto(profile, screen_width, screen_height, narrowed, n, std::move(*chosen));
}

}  // namespace kav
