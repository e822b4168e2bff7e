/*
 * Checks how positions move through an IndexMap built from a keep list, an order or a raw table.
 * The cases centre on positions without a usable new value: removed, outside the old table, or too
 * wide for the field.
 */
#include "compiler/scene/lower/index_map.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(IndexMap, KeptPositionsCloseUpAndRemovedOnesAnswerNone) {
  const std::vector<bool> kept{true, false, true, true};
  const IndexMap map = IndexMap::from_kept(kept);
  EXPECT_EQ(map.at(0), 0u);
  EXPECT_EQ(map.at(1), std::nullopt);
  EXPECT_EQ(map.at(2), 1u);
  EXPECT_EQ(map.at(3), 2u);
  EXPECT_EQ(map.at(4), std::nullopt);  // outside the old table
  std::vector<std::uint32_t> list{3, 1, 0, 9};
  map.remap_list(list);
  // 3 moves to 2 and 0 stays, while 1 was removed and 9 lies outside the table, so both leave the
  // list.
  EXPECT_EQ(list, (std::vector<std::uint32_t>{2, 0}));
}

TEST(IndexMap, OrderGivesTheOldPositionOfEachNewOne) {
  const std::vector<std::uint64_t> order{2, 0, 1};
  const IndexMap map = IndexMap::from_order(order, 3);
  // Old position 2 stands first in the order, so it lands at 0.
  EXPECT_EQ(map.at(2), 0u);
  EXPECT_EQ(map.at(0), 1u);
  EXPECT_EQ(map.at(1), 2u);
}

TEST(IndexMap, ANewPositionTooWideForTheFieldLeavesItUnchanged) {
  std::vector<std::uint64_t> table{70000};
  const IndexMap map(table);
  std::uint16_t narrow = 0;
  EXPECT_FALSE(map.remap(narrow));
  EXPECT_EQ(narrow, 0u);
  std::uint32_t wide = 0;
  EXPECT_TRUE(map.remap(wide));
  EXPECT_EQ(wide, 70000u);
  EXPECT_EQ(IndexMap::identity(3).at(2), 2u);
}

TEST(IndexMap, SixteenBitReferencesKeepNoneAndLoseRemovedRows) {
  const IndexMap map = IndexMap::from_kept({true, false, true, true});
  EXPECT_EQ(map.at(0), 0u);
  EXPECT_EQ(map.at(1), std::nullopt);
  EXPECT_EQ(map.at(3), 2u);
  EXPECT_EQ(map.at(4), std::nullopt);
  std::vector<std::uint16_t> indexes{0, 1, 2, 3, 4, 0xFFFF};
  map.apply16(indexes);
  // Removed 1 becomes none, but 4 equals the old count and therefore stays as written, unlike in
  // remap_list, which would drop it.
  EXPECT_EQ(indexes, (std::vector<std::uint16_t>{0, 0xFFFF, 1, 2, 4, 0xFFFF}));
}

}  // namespace
}  // namespace kav
