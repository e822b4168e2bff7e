/*
 * Pins the exact JSON text of the region and image use records and the category found for a
 * property group. The JSON tests compare whole dumped strings, so a missing key, a renamed key or
 * a changed default fails them. The category tests first use small groups built by hand, then walk
 * the widget registry, which catches a group whose names no longer match the category table.
 */
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/codegen/codegen.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

TEST(ReportRecords, RegionJsonHasEveryKeyInByteOrder) {
  DynamicRegion region;
  region.scene_content_id = 7;
  region.x1 = -3;
  region.y1 = -4;
  region.x2 = 10;
  region.y2 = 20;
  region.group_ref = 2;
  region.width_min = -1;
  // The fields not set above are expected as 0 or an empty list, so this also pins the defaults of
  // DynamicRegion.
  EXPECT_EQ(dynamic_region_json(region).dump(),
            "{\"group_ref\":2,\"height_max\":0,\"height_min\":0,\"height_slot_ref\":0,\"scene_content_id\":7,"
            "\"visible_slots\":[],\"width_max\":0,\"width_min\":-1,\"width_slot_ref\":0,\"x1\":-3,\"x2\":10,"
            "\"y1\":-4,\"y2\":20}");
  // The slots are given in descending order to show that they are written as stored, not sorted.
  region.visible_slots = {9, 3};
  EXPECT_EQ(dynamic_region_json(region)["visible_slots"].dump(), "[9,3]");
}

TEST(ReportRecords, ImageUseRowWritesNullForTheUnknown) {
  EXPECT_EQ(image_use_row_json(ImageUseRow{}).dump(),
            "{\"authored_codec\":null,\"initially_visible\":null,\"object_index\":null,\"object_name\":null,"
            "\"template\":false}");
  // The values are given by position, so this depends on the order of the fields in ImageUseRow.
  // The last one, false, must come out as false and not as null.
  EXPECT_EQ(image_use_row_json(ImageUseRow{4, "logo", "png", true, false}).dump(),
            "{\"authored_codec\":\"png\",\"initially_visible\":false,\"object_index\":4,\"object_name\":\"logo\","
            "\"template\":true}");
}

// Sets the name alone, since the category lookup reads nothing else of a descriptor.
std::vector<PropertyDescriptor> group_of(std::initializer_list<std::string_view> names) {
  std::vector<PropertyDescriptor> group;
  for (std::string_view name : names) group.push_back(PropertyDescriptor{.name = name});
  return group;
}

TEST(ReportRecords, PropertyGroupsAreKnownByTheirExactNames) {
  struct Case {
    std::vector<PropertyDescriptor> group;
    std::string_view want;
  };
  // The near misses matter most: swapped order, a repeated name, one name too many. "core" and
  // "composite_core" share their first three names and part at the fourth, "x" against "w".
  const Case cases[] = {
      {group_of({}), "unknown"},
      {group_of({"fg_color", "opacity"}), "appearance"},
      {group_of({"opacity", "fg_color"}), "unknown"},
      {group_of({"type", "parent", "parent_name", "w", "h", "name"}), "composite_core"},
      {group_of({"type", "parent", "parent_name", "x", "y", "w", "h", "name"}), "core"},
      {group_of({"row_template"}), "row_template"},
      {group_of({"row_template", "item_count"}), "list_data"},
      {group_of({"checked"}), "boolean"},
      {group_of({"hidden", "hidden"}), "unknown"},
      {group_of({"min_width", "max_width", "min_height", "max_height", "layout", "layout_wrap", "grid_columns",
                 "grid_column_span", "gap", "padding", "padding_left", "padding_right", "padding_top",
                 "padding_bottom", "grow", "margin", "margin_left", "margin_right", "margin_top", "margin_bottom",
                 "align_main", "align_cross", "dynamic_reflow", "scrollable", "scroll"}),
       "layout"},
      {group_of({"min_width", "max_width", "min_height", "max_height", "layout", "layout_wrap", "grid_columns",
                 "grid_column_span", "gap", "padding", "padding_left", "padding_right", "padding_top",
                 "padding_bottom", "grow", "margin", "margin_left", "margin_right", "margin_top", "margin_bottom",
                 "align_main", "align_cross", "dynamic_reflow", "scrollable", "scroll", "extra"}),
       "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(property_group_category(c.group), c.want);
  }
}

TEST(ReportRecords, EveryGroupOfTheRegistryHasACategory) {
  // Collecting the names first reports all groups without a category in one failure, each once
  // even if several widgets share it.
  std::set<std::string> unknown;
  for (const WidgetSpec& widget : widget_registry().widgets) {
    for (const PropertyGroup* group : widget.groups) {
      if (property_group_category(group->rows) == "unknown") unknown.insert(std::string(group->name));
    }
  }
  EXPECT_TRUE(unknown.empty()) << ::testing::PrintToString(unknown);
  EXPECT_EQ(property_group_category(layout_property_group()), "layout");
}

}  // namespace
}  // namespace kav
