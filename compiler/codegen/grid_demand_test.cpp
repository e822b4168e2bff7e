/*
 * Pins down how many image slots a scene's grids ask for, by feeding small hand-made components to
 * count_list_row_slots. Each case runs with two start values, which shows that the start is simply
 * added to the sum.
 */
#include <gtest/gtest.h>

#include "compiler/codegen/codegen.h"

namespace kav {
namespace {

RetainedComponent demand_grid(std::uint16_t height, std::uint16_t columns, std::uint16_t cell_height, std::uint16_t row_gap,
                       std::uint16_t resource_slot = 0) {
  RetainedComponent component;
  component.name = "g";
  component.type = "grid";
  GridConfig config;
  config.list.height = height;
  config.columns = columns;
  config.cell_height = cell_height;
  config.row_gap = row_gap;
  config.resource_slot = resource_slot;
  component.grid = config;
  return component;
}

// Rows are rounded up: height 106 with pitch 35 gives (106 + 34) / 35 = 4 rows, and 4 columns
// times 4 + 3 rows make 28. The last case yields 262140, more than 16 bits hold, so the sum has to
// be done wider.
TEST(GridImageDemand, VisibleRowsPlusThreePerColumn) {
  struct Case {
    RetainedComponent component;
    std::uint64_t want;
  };
  const Case cases[] = {
      {demand_grid(100, 4, 30, 5), 24},         // pitch 35: 3 rows visible, 3 more
      {demand_grid(105, 4, 30, 5), 24},         // exactly 3 rows
      {demand_grid(106, 4, 30, 5), 28},         // a fourth row shows
      {demand_grid(0, 4, 30, 5), 12},           // no visible row still scrolls three in
      {demand_grid(100, 0, 30, 5), 0},          // no column
      {demand_grid(100, 4, 0, 5), 0},           // no cell height
      {demand_grid(100, 4, 30, 5, 0xFFFF), 0},  // no resource per cell
      {demand_grid(65535, 65535, 1, 65535), (1 + 3) * 65535ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const std::vector<RetainedComponent> one{c.component};
    EXPECT_EQ(count_list_row_slots(one, 0), c.want);
    EXPECT_EQ(count_list_row_slots(one, 7), c.want + 7);
  }
  // A component without a grid adds nothing, and neither does an empty list.
  RetainedComponent plain;
  plain.name = "p";
  const std::vector<RetainedComponent> none{plain};
  EXPECT_EQ(count_list_row_slots(none, 65000), 65000u);
  EXPECT_EQ(count_list_row_slots({}, 3), 3u);
}

}  // namespace
}  // namespace kav
