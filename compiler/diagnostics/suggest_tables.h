/*
 * Supplies the fixed vocabulary that name suggestions consult before they fall back on edit
 * distance, and proves the alias tables well formed at compile time. suggest.cpp hands the four
 * alias arrays out as spans, and names_meant normalises the written name, scans the rows for an
 * equal alias and keeps those targets that are among the caller's candidates. Advice is looked up
 * apart from that, by property_alias_suggestion and spinbox_advice, and yields a sentence instead
 * of a name. The arrays and texts have static storage, so views of them stay valid after the
 * lookup returns.
 */
#pragma once
// The alias and advice tables of the name suggestions. Data only.
// An alias occurs at most once per table, each row naming what it stands for.

#include <array>
#include <cstddef>
#include <string_view>

#include "compiler/diagnostics/suggest.h"

namespace kav::suggest_tables {

// clang-format off
inline constexpr std::array<AliasEntry, 90> kWidgetTypeAliases{{
    {"switch", "toggle"}, {"toggle_switch", "toggle"},
    {"text", "label"}, {"textview", "label"}, {"text_view", "label"}, {"text_label", "label"},
    {"static_text", "label"}, {"textblock", "label"}, {"text_block", "label"}, {"badge", "label"},
    {"img", "image"}, {"picture", "image"}, {"picture_box", "image"}, {"icon", "image"},
    {"bitmap", "image"}, {"imageview", "image"}, {"image_view", "image"},
    {"btn", "button"}, {"image_button", "button"}, {"imagebutton", "button"},
    {"progressbar", "progress"}, {"progress_bar", "progress"}, {"bar", "progress"},
    {"linechart", "chart"}, {"line_chart", "chart"}, {"graph", "chart"}, {"plot", "chart"},
    {"panel", "container"}, {"view", "container"}, {"div", "container"}, {"box", "container"},
    {"frame", "container"}, {"group", "container"}, {"card", "container"}, {"obj", "container"},
    {"scroll", "container"}, {"scrollview", "container"}, {"scroll_view", "container"},
    {"scroller", "container"}, {"scroll_area", "container"}, {"vstack", "container"},
    {"hstack", "container"}, {"column", "container"}, {"row", "container"}, {"flex", "container"},
    {"divider", "rect"}, {"separator", "rect"},
    {"modal", "msgbox"}, {"popup", "msgbox"}, {"dialog", "msgbox"}, {"alert", "msgbox"},
    {"message_box", "msgbox"}, {"messagebox", "msgbox"},
    {"roller", "wheel"}, {"picker", "wheel"},
    {"gauge", "arc"}, {"ring", "arc"},
    {"combobox", "dropdown"}, {"combo_box", "dropdown"}, {"select", "dropdown"},
    {"tabs", "tabview"}, {"tab_view", "tabview"}, {"tab_bar", "tabview"},
    {"loading", "spinner"}, {"activity_indicator", "spinner"}, {"busy_indicator", "spinner"},
    {"listview", "list"}, {"list_view", "list"},
    {"gridview", "grid"}, {"grid_view", "grid"},
    {"check_box", "checkbox"}, {"checkbutton", "checkbox"},
    {"radio_button", "radio"}, {"radiobutton", "radio"},
    {"seekbar", "slider"}, {"seek_bar", "slider"}, {"range", "slider"}, {"scale", "slider"},
    {"analog_clock", "clock"},
    {"hand", "needle"}, {"pointer", "needle"},
    {"stack", "stackview"}, {"stack_view", "stackview"}, {"navigator", "stackview"},
    {"pager", "page_flow"}, {"page_view", "page_flow"}, {"view_pager", "page_flow"},
    {"keypad", "keyboard"},
    {"chat", "message_list"}, {"message_view", "message_list"},
}};

// A row with two targets leaves the choice to the candidates. "color" against a list holding both
// fg_color and bg_color means both, so suggest_name gives none and with_names_offered adds a hint
// for each; against a list holding bg_color alone it means just that. A matching row also ends the
// search: when none of its targets is a candidate, names_meant returns nothing and does not try
// nearest_names. Targets are not followed further, so "caption" leads to text or title, though
// "title" is itself an alias of text.
inline constexpr std::array<AliasEntry, 99> kPropertyNameAliases{{
    {"color", "fg_color", "bg_color"},
    {"text_color", "fg_color"}, {"font_color", "fg_color"}, {"foreground", "fg_color"},
    {"foreground_color", "fg_color"}, {"fg", "fg_color"}, {"line_color", "fg_color"},
    {"indicator_color", "fg_color"}, {"needle_color", "fg_color"},
    {"stroke_color", "fg_color", "border_color"},
    {"background", "bg_color"}, {"background_color", "bg_color"}, {"bg", "bg_color"},
    {"fill", "bg_color"}, {"fill_color", "bg_color"}, {"track_color", "bg_color"},
    {"border", "border_width"}, {"border_size", "border_width"},
    {"stroke_width", "thickness", "border_width"}, {"line_width", "thickness", "border_width"},
    {"width", "w"},
    {"height", "h"},
    {"left", "x"}, {"pos_x", "x"},
    {"top", "y"}, {"pos_y", "y"},
    {"border_radius", "radius"}, {"corner_radius", "radius"}, {"corner", "radius"},
    {"rounded", "radius"},
    {"font_px", "font_size"}, {"text_size", "font_size"}, {"font_height", "font_size"},
    {"font_family", "font"}, {"font_file", "font"}, {"typeface", "font"},
    {"on_click", "callback"}, {"on_clicked", "callback"}, {"on_press", "callback"},
    {"on_pressed", "callback"}, {"on_tap", "callback"}, {"on_release", "callback"},
    {"on_change", "callback"}, {"on_changed", "callback"}, {"on_value_change", "callback"},
    {"on_value_changed", "callback"}, {"on_toggle", "callback"}, {"on_select", "callback"},
    {"on_event", "callback"}, {"handler", "callback"}, {"command", "callback"},
    {"action", "callback"},
    {"label", "text"}, {"title", "text"}, {"content", "text"}, {"string", "text"},
    {"caption", "text", "title"},
    {"id", "name"}, {"object_name", "name"},
    {"is_on", "checked"}, {"on", "checked"}, {"state", "checked"}, {"toggled", "checked"},
    {"is_checked", "checked"},
    {"percent", "value"}, {"progress", "value"}, {"current", "value"}, {"level", "value"},
    {"min_value", "min"}, {"minimum", "min"}, {"range_min", "min"},
    {"max_value", "max"}, {"maximum", "max"}, {"range_max", "max"},
    {"src", "image"}, {"source", "image"}, {"img", "image"}, {"image_path", "image"},
    {"image_src", "image"}, {"icon", "image"}, {"bitmap", "image"},
    {"opa", "opacity"},
    {"choices", "options", "items"},
    {"entries", "items", "options"}, {"values", "items", "options"},
    {"align", "text_align"}, {"alignment", "text_align"}, {"text_alignment", "text_align"},
    {"justify", "text_align"}, {"h_align", "text_align"}, {"horizontal_align", "text_align"},
    {"v_align", "text_vertical_align"}, {"valign", "text_vertical_align"},
    {"vertical_align", "text_vertical_align"},
    {"rotate", "rotation"},
    {"data", "points", "items"},
    {"selected_index", "selected"}, {"current_index", "selected"}, {"active_index", "selected"},
}};

// The two-target rows serve both axes: "start" among left, center and right means left, and among
// top, center and bottom means top. The order of the two targets in a row has no effect, because
// names_meant returns them in the order of the candidates.
inline constexpr std::array<AliasEntry, 13> kEnumValueAliases{{
    {"centre", "center"}, {"middle", "center"}, {"centered", "center"},
    {"start", "left", "top"}, {"end", "right", "bottom"},
    {"leading", "left"}, {"trailing", "right"},
    {"row", "horizontal"}, {"column", "vertical"}, {"h", "horizontal"}, {"v", "vertical"},
    {"rectangle", "rect"}, {"rounded_rect", "round_rect"},
}};

// Action names of other toolkits and word orders authors try first.
inline constexpr std::array<AliasEntry, 14> kActionNameAliases{{
    {"goto_scene", "goto"}, {"switch_scene", "goto"}, {"navigate", "goto"},
    {"play_timeline", "timeline_play"}, {"pause_timeline", "timeline_pause"},
    {"resume_timeline", "timeline_resume"}, {"stop_timeline", "timeline_stop"},
    {"seek_timeline", "timeline_seek"},
    {"open_drawer", "drawer_open"}, {"close_drawer", "drawer_close"},
    {"push_stack", "stack_push"}, {"pop_stack", "stack_pop"},
    {"callback", "call"}, {"set_background_color", "set_bg_color"},
}};

// Pairs a field name with a sentence, for cases where swapping the name alone would change the
// meaning: `visible: false` renamed to `hidden: false` would show the object.
struct AdviceEntry {
  // Compared byte for byte with the output of normalize_name, so it must be written in that form:
  // "isVisible" is found as "is_visible".
  std::string_view name;
  // Returned to the caller as a view, so it must refer to text with static storage, as the
  // literals here do.
  std::string_view advice;
};

// Shared by the "font_weight" and "bold" rows, so both give the same text.
inline constexpr std::string_view kBoldAdvice =
    "Weight comes from the font file; set `font` to a bold TTF/OTF";

// The compile-time checks below take AliasEntry arrays and do not cover this table. Keep its size
// equal to the number of rows, its names normalised and each name in one row, since
// property_alias_suggestion returns the first match.
inline constexpr std::array<AdviceEntry, 13> kPropertyNameAdvice{{
    {"disabled", "Use `enabled` (inverted: `disabled: true` is `enabled: false`)"},
    {"end_angle", "Use `sweep`, the clockwise span from `start_angle`; angles run clockwise from the top"},
    {"line_height", "`text_line_space` is the extra px between rows, not the total line height"},
    {"line_spacing", "`text_line_space` is the extra px between rows; a multiplier needs converting"},
    {"alpha", "Use `opacity` in 0..=255"},
    {"transparency", "Use `opacity` in 0..=255 (inverted)"},
    {"placeholder", "There is no placeholder field; author the initial `text` explicitly"},
    {"visible", "Use `hidden` (inverted: `visible: false` is `hidden: true`)"},
    {"show", "Use `hidden` (inverted: `show: false` is `hidden: true`)"},
    {"is_visible", "Use `hidden` (inverted)"},
    {"children", "Objects are one flat list; give each child `parent` (index) or `parent_name`"},
    {"font_weight", kBoldAdvice},
    {"bold", kBoldAdvice},
}};
// clang-format on

inline constexpr std::string_view kSpinboxAdvice =
    "There is no spinbox widget; choose a numeric input interaction explicitly rather than "
    "replacing it with a dropdown";

// names_meant gathers targets from all rows that hold the alias, so a repeated alias would quietly
// merge its targets instead of failing. An alias with two targets belongs in one row, using
// `second`.
template <std::size_t N>
constexpr bool aliases_are_unique(const std::array<AliasEntry, N>& table) {
  // Compares every pair once, which for the 99 property rows is 99 * 98 / 2 = 4851 comparisons,
  // all done by the compiler when used in a static_assert.
  for (std::size_t i = 0; i < N; ++i) {
    // An array declared larger than its list of rows is padded with empty entries, and this turns
    // such a wrong count into a build error. `second` is not tested, because empty there means a
    // single target.
    if (table[i].alias.empty() || table[i].first.empty()) return false;
    // Starting at i + 1 keeps a row from being compared with itself.
    for (std::size_t j = i + 1; j < N; ++j)
      if (table[i].alias == table[j].alias) return false;
  }
  return true;
}

// Aliases are compared with the normalised name byte for byte, so each must
// already be in normalised form: lower-case ASCII, digits and "_" only.
template <std::size_t N>
constexpr bool aliases_are_normalised(const std::array<AliasEntry, N>& table) {
  // Only aliases are tested. A misspelt target still compiles, but it matches no candidate, and
  // its alias then suppresses the nearest-name search as well.
  for (const AliasEntry& entry : table)
    for (char c : entry.alias)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  // An empty alias passes here, having no characters to reject; aliases_are_unique is what refuses
  // it.
  return true;
}

// A new alias table needs its own line in this group and in the next, as nothing finds tables by
// itself.
static_assert(aliases_are_unique(kWidgetTypeAliases));
static_assert(aliases_are_unique(kPropertyNameAliases));
static_assert(aliases_are_unique(kEnumValueAliases));
static_assert(aliases_are_unique(kActionNameAliases));
// An alias such as "progress-bar" would stop the build here; at run time it could never match,
// since normalize_name turns "-" into "_".
static_assert(aliases_are_normalised(kWidgetTypeAliases));
static_assert(aliases_are_normalised(kPropertyNameAliases));
static_assert(aliases_are_normalised(kEnumValueAliases));
static_assert(aliases_are_normalised(kActionNameAliases));

}  // namespace kav::suggest_tables
