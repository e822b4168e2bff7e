#pragma once
// What a compiled scene hands to code generation about its runtime-retained
// components: plain records, filled by the scene compile and only read here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compiler/scene/dynamic_region.h"

namespace kav {

/// One runtime-addressable property of a retained component.
struct ComponentProperty {
  std::string name;
  bool writable = false;
  std::string codec = "direct";  ///< direct, bool_0_1, bool_0_100, range_0_100
  std::string value_type = "i32";
  std::string storage = "i32";
  std::int64_t min_value = 0;  ///< the header writes the low 32 bits
  std::int64_t max_value = 0;
  std::uint16_t bind = 0;
  std::uint16_t property_index = 0;
};

struct RangeConfig {
  std::int64_t min = 0;
  std::int64_t max = 100;
};

struct ListConfig {
  std::vector<std::string> items;
  std::optional<std::uint16_t> vis_slot;
  std::uint32_t item_count = 0;
  std::uint16_t template_id = 0;
  std::int16_t x = 0, y = 0;
  std::uint16_t width = 0, height = 0, row_height = 0, transform_group_ref = 0;
  bool scroll_snapshot = false, snap_disabled = false, cyclic = false;
};

struct GridConfig {
  ListConfig list;
  std::uint16_t columns = 1, cell_width = 0, cell_height = 0, column_gap = 0, row_gap = 0;
  std::uint16_t resource_slot = 0xFFFF, text_slot = 0xFFFF;
};

struct MessageListConfig {
  ListConfig list;
  std::uint32_t incoming_color = 0, outgoing_color = 0, incoming_text_color = 0, outgoing_text_color = 0;
  std::uint16_t bubble_x_slot = 0, bubble_w_slot = 0, bubble_h_slot = 0, bubble_color_slot = 0;
  std::uint16_t text_slot = 0, text_color_slot = 0, padding_x = 0, padding_y = 0;
  std::uint16_t gap = 0, side_margin = 0, max_bubble_width = 0, max_message_height = 0;
};

struct DropdownConfig {
  std::vector<std::string> options;
  std::vector<std::uint16_t> option_text_binds;
  std::uint16_t text_bind = 0, option_text_max_bytes = 0;
};

struct PageFlowConfig {
  std::string axis = "horizontal";
  std::int64_t selected = 0;
  std::optional<std::uint16_t> vis_slot;
  std::uint16_t group_id = 0, width = 0, height = 0, page_count = 0, page_extent = 0;
  std::int16_t x = 0, y = 0;
  bool cyclic = false, stop_anywhere = false;
};

struct StackViewConfig {
  std::string axis = "horizontal";
  std::string easing = "linear";
  std::int64_t initial_page = 0, capacity = 0, transition_ms = 0;
  std::uint16_t group_id = 0, width = 0, height = 0, page_count = 0;
  std::int16_t x = 0, y = 0;
};

struct DrawerConfig {
  std::string edge = "left";
  std::uint16_t group_id = 0, width = 0, height = 0;
  std::int16_t x = 0, y = 0;
  bool initially_open = false;
};

struct ReflowChild {
  std::string name;
  std::optional<std::string> size_property;
  std::int32_t size = 0, margin_start = 0, margin_end = 0;
  std::optional<bool> fixed_visible;
};

struct ReflowLayout {
  std::vector<ReflowChild> children;
  std::int32_t padding_start = 0, padding_end = 0, gap = 0;
  std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool vertical = false;
};

/// One runtime series of a chart, as chart lowering made it.
struct ChartSeriesRecord {
  std::string name;  ///< empty for an unnamed series
  std::vector<std::uint16_t> point_binds;
  std::uint32_t scene_content_id = 0;
  std::int32_t value_min = 0, value_max = 0;
  std::int16_t plot_top = 0, plot_bottom = 0;
};

struct LoweredChart {
  std::string name;
  std::vector<ChartSeriesRecord> series;
};

/// One runtime-retained component of a compiled scene.
struct RetainedComponent {
  std::string name;
  std::string type;
  std::vector<ComponentProperty> properties;  ///< declaration order
  std::optional<RangeConfig> range;
  std::optional<ListConfig> list;
  std::optional<GridConfig> grid;
  std::optional<MessageListConfig> message_list;
  std::optional<DropdownConfig> dropdown;
  std::optional<PageFlowConfig> page_flow;
  std::optional<StackViewConfig> stack_view;
  std::optional<DrawerConfig> drawer;
  std::vector<ChartSeriesRecord> chart_series;
  std::optional<DynamicRegion> region;
  std::optional<ReflowLayout> layout;
  std::optional<std::uint16_t> transform_ref;  ///< the group that moves the object at run time
  bool theme = false;
};

}  // namespace kav
