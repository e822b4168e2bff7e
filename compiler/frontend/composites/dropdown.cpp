// The dropdown composite: the dropdown itself carrying its items, a label and a "v" arrow
// inside it, and above the scene a hidden option panel with a click catcher and one row
// per option (with hit areas and bind names when the options change at run time).

#include "compiler/frontend/composites/composites.h"

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "compiler/bidi/bidi.h"
#include "compiler/checks/checks.h"
#include "compiler/checks/checks_codes.h"
#include "compiler/frontend/composites/composite_read.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/frontend/origin_records.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav {

using namespace composite_detail;

namespace {

constexpr std::int64_t kOptionLimit = 65535;

// Where the author wrote every text the parts show: the dropdown's items, the label's text
// and the characters it keeps, and each row's text all come from "options", so a fault in
// them is one finding there.
constexpr std::string_view kOptionsWritten = ".options";

// Every character of the option texts once, in code point order. No two characters repeat,
// so the text never reads as a reserved word such as "@ascii".
std::string option_characters(const std::vector<std::string>& texts) {
  std::set<char32_t> characters;
  for (const std::string& text : texts) {
    for (std::size_t pos = 0; pos < text.size();) {
      const DecodedScalar scalar = decode_utf8(text, pos);
      pos += scalar.length;
      characters.insert(scalar.scalar);
    }
  }
  std::string out;
  for (const char32_t c : characters) append_utf8(out, c);
  return out;
}

// The options as written: the string elements, and whether every element was one.
struct OptionTexts {
  std::vector<std::string> texts;
  bool all_strings = true;
};

// The options, when "options" is a non-empty array within the runtime's limit.
std::optional<OptionTexts> read_options(const json& dropdown, const std::string& at,
                                        std::vector<Diagnostic>& diagnostics) {
  const json* options = json_member(dropdown, "options");
  if (!dropdown.is_object() || dropdown.empty() || options == nullptr || !options->is_array() || options->empty()) {
    report(diagnostics, kDropdownCode, at + ".options: expected a non-empty string array");
    return std::nullopt;
  }
  OptionTexts out;
  for (const auto& element : *options) {
    if (element.is_string())
      out.texts.push_back(element.get<std::string>());
    else
      out.all_strings = false;
  }
  if (static_cast<std::int64_t>(out.texts.size()) > kOptionLimit) {
    report(diagnostics, kDropdownOptionsCode, at + ".options: exceeds the 65535-option runtime limit");
    return std::nullopt;
  }
  return out;
}

// The bytes each option row keeps for its text ("option_text_max_bytes", 128 unless given),
// when the options may change at run time and the capacity covers every option as drawn.
std::optional<std::int64_t> read_text_capacity(const json& dropdown, const std::string& at, const OptionTexts& options,
                                               bool dynamic, std::vector<Diagnostic>& diagnostics) {
  const auto n = static_cast<std::int64_t>(options.texts.size());
  const json* dynamic_member = json_member(dropdown, "dynamic_options");
  const json* capacity_member = json_member(dropdown, "option_text_max_bytes");
  if (dynamic) {
    bool nul = false;
    for (const auto& text : options.texts) nul = nul || text.find('\0') != std::string::npos;
    if (n == 0 || !options.all_strings || nul) {
      report(diagnostics, kDropdownTextCode,
             at + ".options: dynamic options require strings without embedded NUL bytes");
      return std::nullopt;
    }
  }
  std::int64_t capacity = 128;
  bool capacity_bad = dynamic_member != nullptr && !dynamic_member->is_boolean();
  if (capacity_member != nullptr) {
    const auto given = json_field_i64(dropdown, "option_text_max_bytes");
    if (!given || *given < 0)
      capacity_bad = true;
    else
      capacity = *given;
    // An unsigned value above the signed range is still a non-negative integer.
    if (!given && capacity_member->is_number_unsigned()) {
      capacity_bad = false;
      capacity = std::numeric_limits<std::int64_t>::max();
    }
  }
  if (dynamic) {
    if (n == kOptionLimit || capacity < 1 || capacity > 65535) capacity_bad = true;
    // A row holds its text as it is drawn, which for joined Arabic letters takes more bytes.
    for (const auto& text : options.texts)
      if (static_cast<std::int64_t>(visual_text(text).size()) > capacity) capacity_bad = true;
  } else if (capacity_member != nullptr) {
    capacity_bad = true;
  }
  if (capacity_bad) {
    report(diagnostics, kDropdownTextCapacityCode,
           at + ": option_text_max_bytes requires dynamic_options and must cover every initial UTF-8 label "
                "(1..65535 bytes)");
    return std::nullopt;
  }
  return capacity;
}

// The dropdown's box, its rows' height, the side its panel opens to and the option shown.
struct DropdownBox {
  std::int64_t w = 0, h = 0;
  std::int64_t item_height = 0;
  bool opens_down = true;
  std::int64_t selected = 0;
};

std::optional<DropdownBox> read_box(const json& dropdown, const std::string& at, std::size_t option_count,
                                    std::vector<Diagnostic>& diagnostics) {
  DropdownBox box;
  box.w = json_field_i64_or(dropdown, "w", 0);
  box.h = json_field_i64_or(dropdown, "h", 0);
  if (box.w < 1 || box.h < 1) {
    report_size(diagnostics, kDropdownCode, at + ": dropdown requires w and h > 0", box.w < 1 ? "w" : "h");
    return std::nullopt;
  }
  box.item_height = json_field_i64_or(dropdown, "item_height", box.h);
  const std::string direction = json_field_str_or(dropdown, "open_direction", "down");
  if (direction != "down" && direction != "up") {
    report(diagnostics, kDropdownDirectionCode, at + ".open_direction: expected 'down' or 'up'");
    return std::nullopt;
  }
  box.opens_down = direction == "down";
  box.selected = json_field_i64_or(dropdown, "selected", 0);
  if (box.selected < 0 || box.selected >= static_cast<std::int64_t>(option_count)) {
    report(diagnostics, kDropdownSelectedCode,
           at + ".selected: " + selected_out_of_range_text(box.selected, option_count, "option"));
    return std::nullopt;
  }
  return box;
}

// Where the part showing one option alone says its text was written: in "options", where a
// fault in any of them is one finding, unless a component use's argument gave that option,
// whose fault it then is.
std::vector<std::string> option_places(const json& dropdown) {
  const AuthoredOrigin origin = frontend::recorded_origin(dropdown, "");
  std::vector<std::string> places;
  const json* options = json_member(dropdown, "options");
  for (std::size_t k = 0; options != nullptr && options->is_array() && k < options->size(); ++k) {
    if (!(*options)[k].is_string()) continue;
    const std::string element = std::string(kOptionsWritten) + "[" + std::to_string(k) + "]";
    places.push_back(origin.values.contains(element) ? element : std::string(kOptionsWritten));
  }
  return places;
}

// Everything the parts are built from, checked: the options, the box, the names of the parts
// the events point at and the colours.
struct Dropdown {
  std::vector<std::string> texts;
  std::vector<std::string> written;  ///< where each text was written, for the part that shows it alone
  bool dynamic = false;
  std::int64_t capacity = 0;
  DropdownBox box;
  std::string name, panel, label, callback;
  PartColour fg, bg, panel_colour;
  std::int64_t radius = 0;
  std::int64_t panel_y = 0, panel_height = 0;
};

Dropdown describe_dropdown(const json& dropdown, std::uint32_t index, OptionTexts options, bool dynamic,
                           std::int64_t capacity, const DropdownBox& box, ExactGeometry& geometry) {
  Dropdown d;
  d.texts = std::move(options.texts);
  d.written = option_places(dropdown);
  d.dynamic = dynamic;
  d.capacity = capacity;
  d.box = box;
  d.name = json_field_str_or(dropdown, "name", "__dd" + std::to_string(index));
  d.fg = read_colour(dropdown, "fg_color", "#FFFFFF");
  d.bg = read_colour(dropdown, "bg_color", "#2A3550");
  // The panel takes the dropdown's background, and its theme, unless it has a colour of its own.
  d.panel_colour = json_member(dropdown, "panel_color") != nullptr ? read_colour(dropdown, "panel_color", "") : d.bg;
  d.radius = json_field_i64_or(dropdown, "radius", 8);
  d.callback = json_field_str_or(dropdown, "callback", "");
  d.panel = "__" + d.name + "_panel";
  d.label = "__" + d.name + "_label";
  d.panel_height = geometry.mul(static_cast<std::int64_t>(d.texts.size()), box.item_height);
  d.panel_y = box.opens_down ? geometry.add(box.h, 4) : geometry.sub(geometry.sub(0, d.panel_height), 4);
  return d;
}

// The dropdown itself, carrying its items and the selection's bind; a click opens the panel.
json dropdown_replacement(const json& dropdown, const Dropdown& d) {
  json replacement = json{{"type", "dropdown"}, {"x", json_field_i64_or(dropdown, "x", 0)},
                          {"y", json_field_i64_or(dropdown, "y", 0)}, {"w", d.box.w}, {"h", d.box.h},
                          {"radius", d.radius}, {"name", d.name}, {"items", d.texts}, {"selected", d.box.selected}};
  put_colour(replacement, "bg_color", d.bg);
  frontend::set_member_written_at(replacement, "items", std::string(kOptionsWritten));
  if (d.dynamic) {
    replacement["dynamic_options"] = true;
    replacement["option_text_max_bytes"] = d.capacity;
  }
  set_parent_reference(dropdown, replacement);
  for (const std::string_view key : {"border_width", "grow"}) copy_member(dropdown, replacement, key);
  // The selection's value bind, which the option rows set and the application reads; named
  // as a value bind, so that it is never taken for the colour of the dropdown's box.
  if (const json* bind = json_member(dropdown, "bind")) {
    replacement["bind"] = *bind;
    replacement["bind_target"] = "value";
  }
  if (json_member(dropdown, "border_color") != nullptr)
    put_colour(replacement, "border_color", read_colour(dropdown, "border_color", ""));
  inherit_disabled_style(dropdown, replacement);
  replacement["events"] = json::array({click("toggle", d.panel)});
  return replacement;
}

// The characters the dropdown declares for option texts the application sets at run time,
// as a label bound to one takes them.
void copy_runtime_charset(const json& dropdown, json& target) {
  copy_member(dropdown, target, "font_charset");
  copy_member(dropdown, target, "font_charset_file");
}

// The label showing the selected option, which the option rows rewrite.
json selection_label(const json& dropdown, const Dropdown& d, ExactGeometry& geometry) {
  json label_object{{"type", "label"}, {"parent_name", d.name}, {"x", 0}, {"y", 0},
                    {"w", geometry.sub(d.box.w, d.box.h)}, {"h", d.box.h},
                    {"text", d.texts[static_cast<std::size_t>(d.box.selected)]}, {"text_align", "center"},
                    {"bind", d.label}, {"name", d.label}};
  put_colour(label_object, "fg_color", d.fg);
  copy_text_font(dropdown, label_object);
  frontend::set_member_written_at(label_object, "text", d.written[static_cast<std::size_t>(d.box.selected)]);
  // The label is written at run time, but only with option texts the rows set: those are
  // all the characters it needs. Options the application changes take the characters the
  // dropdown declares for them.
  if (d.dynamic)
    copy_runtime_charset(dropdown, label_object);
  else {
    label_object["font_charset"] = option_characters(d.texts);
    frontend::set_member_written_at(label_object, "font_charset", std::string(kOptionsWritten));
  }
  return label_object;
}

// The "v" arrow at the dropdown's right end, two strokes; a box too low for one has none.
void add_arrow(const Dropdown& d, ExactGeometry& geometry, std::vector<json>& generated) {
  const std::int64_t h = d.box.h;
  if (h <= 3) return;
  const std::int64_t s = h / 6 >= 3 ? h / 6 : 2;
  const std::int64_t bw = h < 12 ? 1 : std::min<std::int64_t>(h / 12, 3);
  const std::int64_t cx = geometry.sub(d.box.w, h / 2);
  const std::int64_t ay = (h - s) / 2;
  for (const bool left : {true, false}) {
    json& stroke = generated.emplace_back(json{{"type", "shape"}, {"shape", "line"}, {"parent_name", d.name},
                                               {"x", left ? geometry.sub(cx, s) : cx}, {"y", ay}, {"w", s},
                                               {"h", s}, {"border_width", bw},
                                               {"line_direction", left ? "tl_br" : "bl_tr"}});
    put_colour(stroke, "border_color", d.fg);
  }
}

// The hidden option panel, and inside it a clear catcher over the whole scene whose click
// closes the panel.
void add_panel(const Dropdown& d, std::vector<json>& overlay) {
  json& panel_object = overlay.emplace_back(json{{"type", "container"}, {"parent_name", d.name}, {"x", 0},
                                                 {"y", d.panel_y}, {"w", d.box.w}, {"h", d.panel_height},
                                                 {"radius", d.radius}, {"hidden", true}, {"name", d.panel}});
  put_colour(panel_object, "bg_color", d.panel_colour);
  overlay.push_back(json{{"type", "container"}, {"parent_name", d.panel}, {"x", -4096}, {"y", -4096},
                         {"w", 12288}, {"h", 12288}, {"bg_color", "#000000"}, {"opacity", 0},
                         {"events", json::array({click("hide", d.panel)})}});
}

// What a click on option `i` does: select it, call the callback, show its text, close the panel.
json option_events(const Dropdown& d, std::int64_t i) {
  json events = json::array();
  json set_value = click("set_value", d.name);
  set_value["arg"] = i;
  events.push_back(std::move(set_value));
  if (!d.callback.empty()) {
    json call_event = click("call", d.callback);
    call_event["arg"] = i;
    events.push_back(std::move(call_event));
  }
  json set_text = click("set_text", d.label);
  set_text["param"] = d.texts[static_cast<std::size_t>(i)];
  if (d.dynamic) set_text["__kav_dropdown_option"] = static_cast<std::uint64_t>(i);
  events.push_back(std::move(set_text));
  events.push_back(click("hide", d.panel));
  return events;
}

// One row per option in the panel. Rows the application rewrites are named and bound, and
// take their clicks through a clear hit area of their own.
void add_option_rows(const json& dropdown, const Dropdown& d, ExactGeometry& geometry, std::vector<json>& overlay) {
  const std::int64_t w = d.box.w;
  const std::int64_t item_height = d.box.item_height;
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(d.texts.size()); ++i) {
    json events = option_events(d, i);
    const std::int64_t y = geometry.mul(i, item_height);
    json row{{"type", "label"}, {"parent_name", d.panel}, {"x", 0}, {"y", y}, {"w", w}, {"h", item_height},
             {"text", d.texts[static_cast<std::size_t>(i)]}, {"text_align", "center"}};
    put_colour(row, "fg_color", d.fg);
    copy_text_font(dropdown, row);
    frontend::set_member_written_at(row, "text", d.written[static_cast<std::size_t>(i)]);
    if (d.dynamic) {
      const std::string row_name = "__" + d.name + "_option_" + std::to_string(i);
      row["name"] = row_name;
      row["bind"] = row_name;
      copy_runtime_charset(dropdown, row);
      overlay.push_back(json{{"type", "container"},
                             {"name", "__" + d.name + "_option_hit_" + std::to_string(i)},
                             {"parent_name", d.panel}, {"x", 0}, {"y", y}, {"w", w}, {"h", item_height},
                             {"bg_color", "#000000"}, {"opacity", 0}, {"events", std::move(events)}});
    } else {
      row["events"] = std::move(events);
    }
    overlay.push_back(std::move(row));
  }
}

}  // namespace

std::optional<CompositeExpansion> expand_dropdown(const json& dropdown, std::uint32_t index,
                                                  std::vector<Diagnostic>& diagnostics) {
  if (json_member(dropdown, "items") != nullptr) return std::nullopt;
  const std::string at = object_path(index);
  auto options = read_options(dropdown, at, diagnostics);
  if (!options) return std::nullopt;
  const bool dynamic = json_field_is_true(dropdown, "dynamic_options");
  const auto capacity = read_text_capacity(dropdown, at, *options, dynamic, diagnostics);
  if (!capacity) return std::nullopt;
  const auto box = read_box(dropdown, at, options->texts.size(), diagnostics);
  if (!box) return std::nullopt;

  ExactGeometry geometry;
  const Dropdown d = describe_dropdown(dropdown, index, std::move(*options), dynamic, *capacity, *box, geometry);
  CompositeExpansion out;
  out.replacement = dropdown_replacement(dropdown, d);
  out.generated.push_back(selection_label(dropdown, d, geometry));
  add_arrow(d, geometry, out.generated);
  add_panel(d, out.overlay);
  add_option_rows(dropdown, d, geometry, out.overlay);
  if (!check_expanded_geometry(geometry, index, kDropdownCode, diagnostics)) return std::nullopt;
  return out;
}

}  // namespace kav
