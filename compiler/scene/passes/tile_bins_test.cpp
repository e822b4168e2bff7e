// Tile binning, the automatic tile size and the tile index bytes.

#include "compiler/scene/passes/tile_bins.h"

#include <gtest/gtest.h>

#include "compiler/project/profile.h"
#include "compiler/scene/lower/scene_ir.h"
#include "format/ksb.h"

namespace kav {
namespace {

// Leaves the flags at their defaults, so a test that needs one sets it on the result.
OptCommand boxed(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  OptCommand r;
  r.x1 = x1;
  r.y1 = y1;
  r.x2 = x2;
  r.y2 = y2;
  return r;
}

using Lists = std::vector<std::vector<std::uint16_t>>;

TEST(TileBins, CommandsLandInTheTilesTheirBoxesTouch) {
  // The box covers a single pixel, so an entry in all 16 tiles can come from the flag alone.
  OptCommand moving = boxed(0, 0, 1, 1);
  moving.moving = true;
  // The box covers the whole screen, so empty lists show that the flag overrides it.
  OptCommand untiled = boxed(0, 0, 100, 100);
  untiled.untiled = true;
  struct Case {
    const char* name;
    OptCommand record;
    std::vector<std::size_t> tiles;  // row-major over the 4 x 4 grid
  };
  // Tiles 0 to 3 form the first row, 4 to 7 the second. The last column starts at pixel 96 and has
  // 4 pixels on the screen. Box 31..33 covers pixels 31 and 32, one on each side of a tile edge,
  // on both axes.
  const Case cases[] = {
      {"x 96..100 lies in column 3 only", boxed(96, 0, 100, 10), {3}},
      {"x 90..97 spans columns 2 and 3", boxed(90, 0, 97, 10), {2, 3}},
      {"left of the screen lands in column 0", boxed(-50, 0, -10, 10), {0}},
      {"right of the screen lands in the last column", boxed(500, 0, 510, 10), {3}},
      {"below the screen lands in the last row", boxed(0, 300, 10, 310), {12}},
      {"two rows and two columns", boxed(31, 31, 33, 33), {0, 1, 4, 5}},
      {"moving goes everywhere", moving, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"untiled goes nowhere", untiled, {}},
      {"an empty box goes nowhere", boxed(10, 10, 10, 20), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<OptCommand> records{c.record};
    const std::optional<TileBins> bins = build_tile_bins(records, 1, TileBinParams{1, 32, 32, 100, 100});
    ASSERT_TRUE(bins.has_value());
    EXPECT_EQ(bins->columns, 4);
    EXPECT_EQ(bins->rows, 4);
    // Starts with 16 empty lists; the lone record has position 0, so each touched tile must hold
    // exactly {0}.
    Lists expected(16);
    for (std::size_t t : c.tiles) expected[t] = {0};
    EXPECT_EQ(bins->lists, expected);
  }
}

TEST(TileBins, ScenesOutsideTheLimitsGetNoIndex) {
  // The records are ordinary boxes, so each refusal below comes from the parameters.
  const std::vector<OptCommand> three(3, boxed(0, 0, 10, 10));
  EXPECT_FALSE(build_tile_bins(three, 3, TileBinParams{0, 32, 32, 100, 100}));  // switched off
  EXPECT_FALSE(build_tile_bins(three, 3, TileBinParams{4, 32, 32, 100, 100}));  // too few
  EXPECT_TRUE(build_tile_bins(three, 3, TileBinParams{3, 32, 32, 100, 100}));
  EXPECT_FALSE(build_tile_bins(three, 3, TileBinParams{1, 0, 32, 100, 100}));   // zero tile
  EXPECT_FALSE(build_tile_bins(three, 3, TileBinParams{1, 32, 32, 0, 100}));    // zero screen
  // One record more than the limit, so the two calls below differ in the count alone.
  const std::vector<OptCommand> many(65536, boxed(0, 0, 1, 1));
  EXPECT_TRUE(build_tile_bins(many, 65535, TileBinParams{1, 64, 64, 128, 64}));
  EXPECT_FALSE(build_tile_bins(many, 65536, TileBinParams{1, 64, 64, 128, 64}));
  // A grid of more than a million tiles is not worth its memory.
  EXPECT_FALSE(build_tile_bins(three, 3, TileBinParams{1, 1, 1, 2000, 2000}));
}

TEST(TileBins, TileSizesThatDoNotDivideTheScreenRoundUp) {
  // The right column is 36 pixels wide on screen and the lower row 6 pixels high. The box ends at
  // pixels 99 and 69, which fall in column 1 and row 1.
  const std::vector<OptCommand> records{boxed(0, 0, 100, 70)};
  const std::optional<TileBins> bins = build_tile_bins(records, 1, TileBinParams{1, 64, 64, 100, 70});
  ASSERT_TRUE(bins.has_value());
  EXPECT_EQ(bins->columns, 2);
  EXPECT_EQ(bins->rows, 2);
  EXPECT_EQ(bins->lists, (Lists{{0}, {0}, {0}, {0}}));
}

TEST(TileBins, TheCheapestCandidateWinsTiesGoToTheLargerTile) {
  // Two candidates with equal costs: 32-pixel tiles, 4 tiles with 2 entries (2*2 + 4*8 = 36)
  // and 64-pixel tiles, 2 tiles with 10 entries (2*10 + 2*8 = 36).
  TileBins small{Lists{{0}, {1}, {}, {}}, 32, 32, 2, 2};
  // Its mean is 10 / 2 = 5, against 2 / 4 = 0.5 for the small tiles.
  TileBins large{Lists{{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}}, 64, 64, 2, 1};
  // With a reference mean of 5 both pass the 115% test.
  std::optional<TileBins> chosen = choose_tile_size({small, large}, 2, 10, 8);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->tile_width, 64);
  // A candidate whose mean exceeds 115% of the reference's is left out.
  chosen = choose_tile_size({small, large}, 4, 2, 8);
  // The reference is now 2 entries over 4 tiles. The large tiles give 100 x 10 x 4 = 4000 against
  // 115 x 2 x 2 = 460 and drop out; the small ones give 800 against 920 and stay.
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->tile_width, 32);
  EXPECT_FALSE(choose_tile_size({}, 1, 0, 8).has_value());
  // The better candidate comes second, so an index of 1 shows that the means were compared.
  const TileBins candidates[] = {large, small};
  EXPECT_EQ(min_by_entries_per_tile(candidates), std::optional<std::size_t>{1});
  EXPECT_FALSE(min_by_entries_per_tile({}).has_value());
}

TEST(TileBins, PackedIndexBytes) {
  // 3 x 1 tiles: an empty list, then two tiles sharing one list; the pool starts odd.
  const TileBins bins{Lists{{}, {1, 2}, {1, 2}}, 32, 32, 3, 1};
  // One byte is already there, which forces a padding byte and puts the first list at offset 2.
  std::vector<std::uint8_t> pool{0xAA};
  const std::vector<std::uint8_t> index = pack_tile_index(bins, pool);
  EXPECT_EQ(index, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0,    // header
                                               0, 0, 0, 0, 0, 0, 0, 0,    // empty tile
                                               2, 0, 0, 0, 2, 0, 0, 0,    // list at 2, 2 commands
                                               2, 0, 0, 0, 2, 0, 0, 0}));  // the same list again
  // The existing byte, the padding, then commands 1 and 2 with the low byte first. The shared list
  // appears once.
  EXPECT_EQ(pool, (std::vector<std::uint8_t>{0xAA, 0, 1, 0, 2, 0}));
}

TEST(TileBins, EveryTileWithTheSameListPacksOneList) {
  const TileBins bins{Lists(6, std::vector<std::uint16_t>{0, 7}), 64, 64, 3, 2};
  std::vector<std::uint8_t> pool;
  const std::vector<std::uint8_t> index = pack_tile_index(bins, pool);
  // An 8-byte header and six 8-byte entries, 56 bytes in all: sharing shortens the pool, not the
  // index.
  EXPECT_EQ(index.size(), 8u + 6 * 8);
  EXPECT_EQ(pool, (std::vector<std::uint8_t>{0, 0, 7, 0}));
  // The shared list starts at offset 0, as in an empty tile's entry, so the count at byte 4 is
  // what tells them apart.
  for (std::size_t t = 0; t < 6; ++t) EXPECT_EQ(index[8 + 8 * t + 4], 2) << t;
}

TEST(TileBins, SceneTilesUseTheProfileSizeOrTheAutomaticChoice) {
  SceneIr scene;
  // Twenty boxes, 8 pixels wide and 10 apart, covering 0..198. Box 9 ends at 98 and box 10 starts
  // at 100, so none crosses the edge between two 100-pixel tiles.
  for (int i = 0; i < 20; ++i)
    scene.commands.push_back(DrawItem{{static_cast<std::int16_t>(i * 10), 0, static_cast<std::int16_t>(i * 10 + 8), 8},
                                      FillRect{}});
  TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  profile.tile_width = 100;
  profile.tile_height = 100;
  profile.tile_index_min_commands = 16;
  std::optional<TileBins> bins = bin_scene_tiles(scene, 200, 100, 0, profile);
  ASSERT_TRUE(bins.has_value());
  EXPECT_EQ(bins->tile_width, 100);
  EXPECT_EQ(bins->columns, 2);
  EXPECT_EQ(bins->lists[0].size(), 10u);

  // Templates' commands are never binned.
  scene.templates.push_back(TemplateRecord{});
  // The last 15 of 20 commands become template commands, leaving positions 0 to 4. Untiled
  // commands still count towards the minimum of 16, so the scene keeps its index.
  scene.templates.back().cmd_count = 15;
  bins = bin_scene_tiles(scene, 200, 100, 0, profile);
  ASSERT_TRUE(bins.has_value());
  EXPECT_EQ(bins->lists[0], (std::vector<std::uint16_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(bins->lists[1].empty());
  // Restores all 20 commands for the automatic choice below.
  scene.templates.clear();

  // Both sizes must be 0 to reach the automatic choice.
  profile.tile_width = 0;
  profile.tile_height = 0;
  bins = bin_scene_tiles(scene, 200, 100, 0, profile);
  ASSERT_TRUE(bins.has_value());
  // 32-pixel tiles give the shortest lists (24 entries over 28 tiles); the others' lists are
  // more than 15% longer.
  EXPECT_EQ(bins->tile_width, 32);
  // 231 / 32 = 7 columns and 131 / 32 = 4 rows after rounding up.
  EXPECT_EQ(bins->columns, 7);
  EXPECT_EQ(bins->rows, 4);
  // The boxes starting at 30, 60, 90 and 190 each cross a tile edge, which makes 20 + 4. At 64
  // pixels there are 22 entries over 8 tiles, at 128 pixels 20 over 2.
  EXPECT_EQ(tile_bin_entries(*bins), 24u);
  // One more than the scene's commands, so each size is refused and no candidate is left.
  profile.tile_index_min_commands = 21;
  EXPECT_FALSE(bin_scene_tiles(scene, 200, 100, 0, profile).has_value());
}

TEST(TileBins, TransformGroupCommandsAreBinnedInTheirViewport) {
  SceneIr scene;
  // On its own, a 10 x 10 box would touch the first tile and no other, so the wider lists below
  // come from the groups.
  scene.commands.assign(2, DrawItem{{0, 0, 10, 10}, FillRect{}});
  scene.command_groups = {0, 1};
  TransformGroup flowing;
  // Reaches past both sides of the 320-pixel screen, so the clipping is exercised too.
  flowing.viewport = Rect16{-20, 0, 500, 80};
  // The same viewport, so the static flag is the one difference between the groups.
  TransformGroup fixed = flowing;
  fixed.flags = static_cast<std::uint16_t>(ksb::transform_group_flag::static_);
  scene.transform_groups = {flowing, fixed};
  TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  // Two columns and three rows. The viewport's last line is 79, and 79 / 80 = 0 keeps command 0 in
  // the first row.
  profile.tile_width = 160;
  profile.tile_height = 80;
  profile.tile_index_min_commands = 1;
  const std::optional<TileBins> bins = bin_scene_tiles(scene, 320, 240, 0, profile);
  ASSERT_TRUE(bins.has_value());
  // The page-flow command covers the clipped viewport 0..320 x 0..80; the static one moves.
  EXPECT_EQ(bins->lists, (Lists{{0, 1}, {0, 1}, {1}, {1}, {1}, {1}}));
}

}  // namespace
}  // namespace kav
