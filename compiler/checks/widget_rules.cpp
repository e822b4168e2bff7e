// Rules of single widget types that a per-property check cannot express:
// ranges, selections into lists, tab bars that fit their view, slider tracks
// longer than the knob, needle tails, drop-downs wider than their arrow,
// scalable images, tables, bound multiline
// text, chart data. Most run last among the field checks, read the members as
// written (a member of the wrong type takes its reading's default; its type
// error was reported by the value check) and change nothing. Those that read
// the widget's size judge the size it is drawn at: a style or a layout may give
// it, so they run where the shapes are judged, once the front end has sized it.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/checks/checks_codes.h"
#include "compiler/diagnostics/suggest.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"
#include "compiler/checks/chart_data.h"
#include "compiler/checks/label_advice.h"

namespace kav {
namespace {


constexpr double kEps = std::numeric_limits<double>::epsilon();

struct RuleContext {
  const OptionalPath& file;
  const SceneText& text;
  const nlohmann::json& object;
  std::uint32_t index;
  std::vector<Diagnostic>& diagnostics;

  void push(std::string_view field, const DiagnosticCode& code, std::string_view message) const {
    push_object_field_error(file, text, index, field, code, message, diagnostics);
  }
  /// A finding at `field` that the object's size makes, with its width and height.
  void push_sized(std::string_view field, const DiagnosticCode& code, std::string_view message) const {
    push(field, code, message);
    diagnostics.back().depends_on = {"w", "h"};
  }
  const nlohmann::json* get(std::string_view key) const { return json_member(object, key); }
  std::optional<std::int64_t> integer(std::string_view key) const {
    const nlohmann::json* value = get(key);
    return value == nullptr ? std::nullopt : json_int64(*value);
  }
  const nlohmann::json* array(std::string_view key) const {
    const nlohmann::json* value = get(key);
    return value != nullptr && value->is_array() ? value : nullptr;
  }
};

bool is_non_empty_string(const nlohmann::json& value) {
  return value.is_string() && !value.get_ref<const std::string&>().empty();
}

bool is_non_empty_string_array(const nlohmann::json& array) {
  if (array.empty()) return false;
  for (const nlohmann::json& element : array)
    if (!is_non_empty_string(element)) return false;
  return true;
}

bool in_index_range(std::int64_t s, std::size_t count) {
  return s >= 0 && static_cast<std::uint64_t>(s) < count;
}

}  // namespace

std::string selected_out_of_range_text(std::int64_t selected, std::size_t count, std::string_view item) {
  const std::string one(item);
  std::string range;
  if (count == 0)
    range = "there are no " + one + "s";
  else if (count == 1)
    range = "the one " + one + " is numbered 0";
  else
    range = "the " + std::to_string(count) + " " + one + "s are numbered 0 to " + std::to_string(count - 1);
  return "selected is out of range: " + range + ", got " + std::to_string(selected);
}

namespace {

void range_rules(const RuleContext& c) {
  if (json_field_i64_or(c.object, "min", 0) >= json_field_i64_or(c.object, "max", 100))
    c.push("min", kRangeCode, "min must be less than max for ranged controls");
}

void slider_size_rules(const RuleContext& c) {
  const bool vertical = json_field_is_true(c.object, "vertical");
  const std::int64_t w = json_field_i64_or(c.object, "w", 0);
  const std::int64_t h = json_field_i64_or(c.object, "h", 0);
  if (vertical ? h <= w : w <= h)
    c.push_sized("type", kSliderSizeCode, "slider track is shorter than its knob");
}

void list_selection_rules(const RuleContext& c, bool wheel) {
  const nlohmann::json* items = c.array("items");
  const std::optional<std::int64_t> selected = c.integer("selected");
  if (items == nullptr || !selected) return;
  if (in_index_range(*selected, items->size())) return;
  if (wheel && items->empty() && json_field_is_true(c.object, "dynamic_items") && *selected == 0) return;
  c.push("selected", kListSelectedCode, "selected must refer to an item in items");
}

// The tab bar of a tabview or page_flow must leave room for its pages.
void bar_height_rules(const RuleContext& c, std::string_view widget_type) {
  const std::int64_t h = json_field_i64_or(c.object, "h", 0);
  if (h > 0 && json_field_i64_or(c.object, "bar_height", 56) >= h)
    c.push_sized("bar_height", kPageFlowBarCode,
           "bar_height must be smaller than the " + std::string(widget_type) + " height");
}

// h - bar_height without overflow: both are 64-bit, the difference may not be.
__int128 minus(std::int64_t a, std::int64_t b) {
  return static_cast<__int128>(a) - static_cast<__int128>(b);
}

void tabview_rules(const RuleContext& c) {
  const nlohmann::json* tabs = c.array("tabs");
  if (tabs != nullptr && !is_non_empty_string_array(*tabs))
    c.push("tabs", kTabviewTabsCode, "expected a non-empty string array");
  const std::optional<std::int64_t> selected = c.integer("selected");
  if (tabs != nullptr && selected && !in_index_range(*selected, tabs->size()))
    c.push("selected", kTabviewSelectedCode, selected_out_of_range_text(*selected, tabs->size(), "tab"));
  if (json_field_is_true(c.object, "stop_anywhere") && json_field_bool_or(c.object, "cyclic", true))
    c.push("stop_anywhere", kTabviewMotionCode, "stop_anywhere cannot be combined with cyclic");
}

void tabview_size_rules(const RuleContext& c) {
  if (const std::optional<std::int64_t> page_extent = c.integer("page_extent")) {
    const bool horizontal = json_field_str_or(c.object, "axis", "horizontal") == "horizontal";
    const __int128 viewport = horizontal ? static_cast<__int128>(json_field_i64_or(c.object, "w", 0))
                                         : minus(json_field_i64_or(c.object, "h", 0),
                                                 json_field_i64_or(c.object, "bar_height", 56));
    if (*page_extent > viewport)
      c.push_sized("page_extent", kTabviewPageExtentCode,
             "page_extent must not exceed the TabView viewport extent");
  }
  bar_height_rules(c, "tabview");
}

void dropdown_rules(const RuleContext& c) {
  const nlohmann::json* options = c.array("options");
  if (options == nullptr) return;
  if (!is_non_empty_string_array(*options))
    c.push("options", kDropdownOptionsCode, "expected a non-empty string array");
  const std::optional<std::int64_t> selected = c.integer("selected");
  if (selected && !in_index_range(*selected, options->size()))
    c.push("selected", kDropdownSelectedCode, selected_out_of_range_text(*selected, options->size(), "option"));
}

// The arrow takes a square as high as the drop-down at its right end; the text shows the rest.
void dropdown_size_rules(const RuleContext& c) {
  const std::int64_t w = json_field_i64_or(c.object, "w", 0);
  const std::int64_t h = json_field_i64_or(c.object, "h", 0);
  if (w > 0 && h > 0 && w <= h)
    c.push_sized("w", kDropdownSizeCode,
                 "dropdown w must be greater than its h: its arrow takes an h-wide square, leaving its text no room");
}

void needle_size_rules(const RuleContext& c) {
  const std::int64_t tail = json_field_i64_or(c.object, "tail_length", 0);
  const std::int64_t half = std::min(json_field_i64_or(c.object, "w", 0), json_field_i64_or(c.object, "h", 0)) / 2;
  if (tail >= half)
    c.push_sized("tail_length", kNeedleTailCode, "needle tail_length must fit inside its bounding box");
}

void bound_text_rules(const RuleContext& c, std::string_view widget_type) {
  const bool bound = json_has_member(c.object, "bind") &&
                     json_field_str_or(c.object, "bind_target", "text") == "text";
  const nlohmann::json* text = c.get("text");
  if (!bound || text == nullptr || !text->is_string()) return;
  if (text->get_ref<const std::string&>().find_first_of("\n\r") == std::string::npos) return;
  if (json_field_is_true(c.object, "text_wrap")) return;
  const std::string align =
      json_field_str_or(c.object, "text_align", std::string(widget_text_align_default(widget_type)));
  const std::string advice(is_text_input_label(c.object));
  if (align != "left") {
    c.push("text_align", kTextMultilineBindCode,
           "default multiline text requires text_align: left" + advice);
    return;
  }
  if (json_field_str_or(c.object, "overflow", "") == "ellipsis")
    c.push("overflow", kTextMultilineBindCode,
           "default multiline text requires overflow: clip" + advice);
}

/// Whether a member of the object that its type lacks is the one the author meant as `wanted`
/// ("src" for "image"): the finding on that member says what to write, and a finding that
/// `wanted` is missing would only repeat it.
bool misspelt_member_stands_for(const nlohmann::json& object, std::string_view type, std::string_view wanted) {
  const WidgetSpec* widget = widget_registry_entry(type);
  if (widget == nullptr || !object.is_object()) return false;
  const PropertyMap& properties = widget_property_map(*widget);
  std::vector<std::string_view> names;
  for (const auto& [name, descriptor] : properties) names.push_back(name);
  for (const auto& [member, value] : object.items()) {
    if (is_free_object_member(member) || properties.contains(member)) continue;
    if (suggest_name(member, names, property_name_aliases()) == std::optional<std::string_view>(wanted)) return true;
  }
  return false;
}

void image_rules(const RuleContext& c) {
  const nlohmann::json* image = c.get("image");
  if (image == nullptr && misspelt_member_stands_for(c.object, "image", "image")) {
    // Said by the member's own finding, with its rename.
  } else if (image == nullptr || !is_non_empty_string(*image)) {
    c.push("image", kImageSourceCode, "image object requires image");
  }
  const double scale = json_field_number_or(c.object, "scale", 1.0);
  if (!json_field_is_true(c.object, "scalable") && !(std::fabs(scale - 1.0) > kEps)) return;
  const std::string codec = json_field_str_or(c.object, "codec", "raw");
  const bool raw_codec = codec == "store" || codec == "raw";
  if (json_field_is_true(c.object, "compress") || !raw_codec)
    c.push("codec", kImageScaleCodecCode, "scalable images require raw codec");
  const nlohmann::json* store_scale = c.get("store_scale");
  if (store_scale != nullptr && store_scale->is_number() &&
      std::fabs(store_scale->get<double>() - 1.0) > kEps)
    c.push("store_scale", kImageScaleStoreCode, "scalable images require store_scale 1.0");
  if (scale < json_field_number_or(c.object, "min_scale", 0.5) ||
      scale > json_field_number_or(c.object, "max_scale", 4.0))
    c.push("min_scale", kImageScaleRangeCode, "scale range must contain the initial scale");
}

void chart_rules(const RuleContext& c) {
  auto data = parse_chart_data(c.object);
  if (data) return;
  if (json_has_member(c.object, "series"))
    c.push("series", kChartDataCode, data.error());
  else
    c.push("points", kChartPointsCode, data.error());
}

bool is_string(const nlohmann::json& value) { return value.is_string(); }

bool every_element(const nlohmann::json& array, bool (*wanted)(const nlohmann::json&)) {
  return std::all_of(array.begin(), array.end(), wanted);
}

/// A finding about element `k` of the array `field`, placed at that element.
void push_element_error(const RuleContext& c, std::string_view field, std::size_t k, const DiagnosticCode& code,
                        std::string_view text) {
  const std::string element = std::string(field) + "[" + std::to_string(k) + "]";
  const std::string path = "$.objects[" + std::to_string(c.index) + "]." + element;
  Diagnostic diagnostic = make_diagnostic(code, path + ": " + std::string(text));
  diagnostic = place_on_object_field(c.text, c.index, field, std::move(diagnostic));
  diagnostic.path = path;
  const std::string segments[] = {"objects", std::to_string(c.index), std::string(field), std::to_string(k)};
  diagnostic.range = json_path_text_range(c.text, segments, true);
  c.diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), c.file));
}

// A value of the wrong kind (a column that is no string, a row that is no string array, a
// weight that is no number) is the value check's one finding; these rules judge the rest,
// each at the row or weight that breaks it.
void table_rules(const RuleContext& c) {
  const nlohmann::json* columns = c.array("columns");
  if (columns == nullptr || !every_element(*columns, is_string)) return;
  if (columns->empty()) {
    c.push("columns", kTableColumnsCode, "expected a non-empty string array");
    return;
  }
  const std::size_t n = columns->size();
  if (const nlohmann::json* rows = c.array("rows")) {
    const bool string_rows = every_element(*rows, [](const nlohmann::json& row) { return row.is_array() && every_element(row, is_string); });
    for (std::size_t r = 0; string_rows && r < rows->size(); ++r)
      if ((*rows)[r].size() != n) push_element_error(c, "rows", r, kTableRowsCode, "expected len(columns) strings");
  }
  const nlohmann::json* widths = c.array("col_widths");
  if (widths == nullptr || !every_element(*widths, [](const nlohmann::json& weight) { return weight.is_number(); })) return;
  if (widths->size() != n) {
    c.push("col_widths", kTableColWidthsCode, "one positive weight per column");
    return;
  }
  for (std::size_t k = 0; k < n; ++k)
    if (!((*widths)[k].get<double>() > 0.0)) push_element_error(c, "col_widths", k, kTableColWidthsCode, "must be positive");
}

}  // namespace

void check_widget_type_rules(const OptionalPath& file, const SceneText& text,
                             const nlohmann::json& object, std::uint32_t index,
                             std::string_view widget_type, std::vector<Diagnostic>& diagnostics) {
  if (!object.is_object()) return;
  const RuleContext c{file, text, object, index, diagnostics};
  if (widget_type == "arc" || widget_type == "progress") {
    range_rules(c);
  } else if (widget_type == "slider") {
    range_rules(c);
  } else if (widget_type == "list" || widget_type == "wheel") {
    list_selection_rules(c, widget_type == "wheel");
  } else if (widget_type == "tabview") {
    tabview_rules(c);
  } else if (widget_type == "dropdown") {
    dropdown_rules(c);
  } else if (widget_type == "label" || widget_type == "button") {
    bound_text_rules(c, widget_type);
  } else if (widget_type == "image") {
    image_rules(c);
  } else if (widget_type == "chart") {
    chart_rules(c);
  } else if (widget_type == "table") {
    table_rules(c);
  }
}

bool widget_rules_read_size(std::string_view widget_type) {
  return widget_type == "slider" || widget_type == "tabview" || widget_type == "page_flow" ||
         widget_type == "needle" || widget_type == "dropdown";
}

void check_sized_widget_rules(const OptionalPath& file, const SceneText& text, const nlohmann::json& object,
                              std::uint32_t index, std::string_view widget_type,
                              std::vector<Diagnostic>& diagnostics) {
  if (!object.is_object()) return;
  const RuleContext c{file, text, object, index, diagnostics};
  if (widget_type == "slider")
    slider_size_rules(c);
  else if (widget_type == "tabview")
    tabview_size_rules(c);
  else if (widget_type == "page_flow")
    bar_height_rules(c, widget_type);
  else if (widget_type == "needle")
    needle_size_rules(c);
  else if (widget_type == "dropdown")
    dropdown_size_rules(c);
}

}  // namespace kav
