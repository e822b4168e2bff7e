// A small record as a generic JSON value for the reports that embed it,
// and the category names of the shared property groups. A generic JSON
// object orders its keys by their bytes when written.

#include <array>

#include <nlohmann/json.hpp>

#include "compiler/codegen/codegen.h"
#include "compiler/widget/widget.h"

namespace kav {

// An optional field that holds nothing is written as null instead of being left out, so a reader
// finds the same five keys in every row.
nlohmann::json image_use_row_json(const ImageUseRow& row) {
  nlohmann::json out = nlohmann::json::object();
  // The condition asks whether a value is there, not what it is, so an index of 0 is written as 0
  // and not as null. Both arms are wrapped in nlohmann::json because the conditional operator
  // needs one common type.
  out["object_index"] = row.object_index ? nlohmann::json(*row.object_index) : nlohmann::json(nullptr);
  out["object_name"] = row.object_name ? nlohmann::json(*row.object_name) : nlohmann::json(nullptr);
  out["authored_codec"] = row.authored_codec ? nlohmann::json(*row.authored_codec) : nlohmann::json(nullptr);
  out["template"] = row.template_use;
  // false and null stay apart here: false is a known state, null means that none is known.
  out["initially_visible"] = row.initially_visible ? nlohmann::json(*row.initially_visible) : nlohmann::json(nullptr);
  return out;
}

namespace {

// Both views point at string literals, so a category handed out stays valid after the call. The
// lookup cuts names at single blanks; a leading, doubled or trailing blank would break the match.
struct PropertyGroupCategoryRow {
  std::string_view category;
  std::string_view names;  ///< the group's names in order, one blank between two
};

// Each group is known by its exact, ordered list of names; no two lists are equal.
const PropertyGroupCategoryRow kGroupCategories[] = {
    {"visibility", "hidden"},
    {"appearance", "fg_color opacity"},
    {"composite_core", "type parent parent_name w h name"},
    {"core", "type parent parent_name x y w h name"},
    {"fill", "bg_color bg_gradient gradient_dir radius shadow_color shadow_opacity shadow_offset_x shadow_offset_y shadow_spread shadow_radius"},
    {"border", "border_color border_width border_opacity outline_color outline_width outline_opacity outline_pad"},
    {"border_side", "border_side"},
    {"background_opacity", "bg_opacity"},
    {"text", "text_line_space text_vertical_align text text_align overflow font font_size font_charset font_charset_file font_link input"},
    {"image_warp", "morph warp_grid alpha_mask"},
    {"layout", "min_width max_width min_height max_height layout layout_wrap grid_columns grid_column_span gap padding padding_left padding_right padding_top padding_bottom grow margin margin_left margin_right margin_top margin_bottom align_main align_cross dynamic_reflow scrollable scroll"},
    {"image", "animation_codec svg_layout morph_to morph svg_element tint image video_start_ms video_duration_ms video_fit video_loop_count video_max_decoded_bytes video_max_frames codec dither quality jpeg_quality compress cache_policy store_scale max_fps fit position_x position_y rotation scalable scale min_scale max_scale"},
    {"interaction", "enabled disabled_color disabled_opacity bind bind_target dynamic callback events"},
    {"template", "template max_instances dynamic_color dynamic_image"},
    {"value", "value min max vertical"},
    {"boolean", "checked"},
    {"slider", "knob_color track_size knob"},
    {"arc", "start_angle sweep"},
    {"stroke", "thickness"},
    {"spinner", "speed"},
    {"shape", "shape line_direction"},
    {"needle", "angle tail_length"},
    {"wheel_behavior", "snap_to_item dynamic_items cyclic"},
    {"data", "items selected item_height items_per_page visible_rows snap_to_item"},
    {"row_template", "row_template"},
    {"list_data", "row_template item_count"},
    {"scroll_snapshot", "scroll_snapshot"},
    {"grid_data", "cell_template column_count column_gap row_gap"},
    {"message_list", "background_color incoming_color outgoing_color message_text_color outgoing_text_color bubble_radius bubble_padding_x bubble_padding_y message_gap side_margin max_bubble_width max_message_height"},
};

}  // namespace

// Walks each known list beside the group, cutting one name off the list per descriptor; a row
// matches when both run out together. For {"row_template", "item_count"} the row "row_template"
// fails at the second descriptor because its list is used up, and the search goes on to
// "list_data".
std::string_view property_group_category(std::span<const PropertyDescriptor> group) {
  for (const PropertyGroupCategoryRow& known : kGroupCategories) {
    std::string_view rest = known.names;
    bool same = true;
    for (const PropertyDescriptor& descriptor : group) {
      const std::size_t blank = rest.find(' ');
      const std::string_view name = rest.substr(0, blank);
      // The test for an empty rest keeps a descriptor with an empty name from matching a list that
      // has already run out.
      same = same && !rest.empty() && name == descriptor.name;
      // The last name has no blank after it. npos + 1 would wrap to 0 and yield the same name
      // again, so this case sets an empty rest explicitly.
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
      if (!same) break;
    }
    // Names still left in rest mean that the group is only the beginning of this list. An empty
    // group skips the loop with same still true, so it is turned away here.
    if (same && rest.empty() && !group.empty()) return known.category;
  }
  return "unknown";
}

}  // namespace kav
