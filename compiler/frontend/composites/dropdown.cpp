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
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav {

using namespace composite_detail;

namespace {

constexpr std::int64_t kOptionLimit = 65535;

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

}  // namespace

std::optional<CompositeExpansion> expand_dropdown(const json& dropdown, std::uint32_t index,
                                                  std::vector<Diagnostic>& diagnostics) {
  const std::string at = object_path(index);
  ExactGeometry geometry;
  if (json_member(dropdown, "items") != nullptr) return std::nullopt;

  const json* options = json_member(dropdown, "options");
  if (!dropdown.is_object() || dropdown.empty() || options == nullptr || !options->is_array() || options->empty()) {
    report(diagnostics, kDropdownCode, at + ".options: expected a non-empty string array");
    return std::nullopt;
  }
  std::vector<std::string> texts;
  bool all_strings = true;
  for (const auto& element : *options) {
    if (element.is_string())
      texts.push_back(element.get<std::string>());
    else
      all_strings = false;
  }
  const auto n = static_cast<std::int64_t>(texts.size());
  if (n > kOptionLimit) {
    report(diagnostics, kDropdownOptionsCode, at + ".options: exceeds the 65535-option runtime limit");
    return std::nullopt;
  }

  const json* dynamic_member = json_member(dropdown, "dynamic_options");
  const bool dynamic = json_field_is_true(dropdown, "dynamic_options");
  const json* capacity_member = json_member(dropdown, "option_text_max_bytes");
  if (dynamic) {
    bool nul = false;
    for (const auto& text : texts) nul = nul || text.find('\0') != std::string::npos;
    if (n == 0 || !all_strings || nul) {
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
    for (const auto& text : texts)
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

  const std::int64_t w = json_field_i64_or(dropdown, "w", 0);
  const std::int64_t h = json_field_i64_or(dropdown, "h", 0);
  if (w < 1 || h < 1) {
    report(diagnostics, kDropdownCode, at + ": dropdown requires w and h > 0");
    return std::nullopt;
  }
  const std::int64_t item_height = json_field_i64_or(dropdown, "item_height", h);
  const std::string direction = json_field_str_or(dropdown, "open_direction", "down");
  if (direction != "down" && direction != "up") {
    report(diagnostics, kDropdownDirectionCode, at + ".open_direction: expected 'down' or 'up'");
    return std::nullopt;
  }
  const std::int64_t selected = json_field_i64_or(dropdown, "selected", 0);
  if (selected < 0 || selected >= n) {
    report(diagnostics, kDropdownSelectedCode,
           at + ".selected: " + selected_out_of_range_text(selected, texts.size(), "option"));
    return std::nullopt;
  }

  const std::string name = json_field_str_or(dropdown, "name", "__dd" + std::to_string(index));
  const PartColour fg = read_colour(dropdown, "fg_color", "#FFFFFF");
  const PartColour bg = read_colour(dropdown, "bg_color", "#2A3550");
  // The panel takes the dropdown's background, and its theme, unless it has a colour of its own.
  const PartColour panel_colour = json_member(dropdown, "panel_color") != nullptr
                                      ? read_colour(dropdown, "panel_color", "")
                                      : bg;
  const std::int64_t radius = json_field_i64_or(dropdown, "radius", 8);
  const std::string callback = json_field_str_or(dropdown, "callback", "");
  const std::string panel = "__" + name + "_panel";
  const std::string label = "__" + name + "_label";
  const std::int64_t panel_height = geometry.mul(n, item_height);
  const std::int64_t panel_y = direction == "down" ? geometry.add(h, 4) : geometry.sub(geometry.sub(0, panel_height), 4);

  CompositeExpansion out;
  json& replacement = out.replacement;
  replacement = json{{"type", "dropdown"}, {"x", json_field_i64_or(dropdown, "x", 0)}, {"y", json_field_i64_or(dropdown, "y", 0)},
                     {"w", w}, {"h", h}, {"radius", radius}, {"name", name},
                     {"items", texts}, {"selected", selected}};
  put_colour(replacement, "bg_color", bg);
  if (dynamic) {
    replacement["dynamic_options"] = true;
    replacement["option_text_max_bytes"] = capacity;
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
  replacement["events"] = json::array({click("toggle", panel)});

  json label_object{{"type", "label"}, {"parent_name", name}, {"x", 0}, {"y", 0}, {"w", geometry.sub(w, h)}, {"h", h},
                    {"text", texts[static_cast<std::size_t>(selected)]}, {"text_align", "center"},
                    {"bind", label}, {"name", label}};
  put_colour(label_object, "fg_color", fg);
  copy_text_font(dropdown, label_object);
  // The label is written at run time, but only with option texts the rows set: those are
  // all the characters it needs. Options the application changes keep it open.
  if (!dynamic) label_object["font_charset"] = option_characters(texts);
  out.generated.push_back(std::move(label_object));

  if (h > 3) {
    const std::int64_t s = h / 6 >= 3 ? h / 6 : 2;
    const std::int64_t bw = h < 12 ? 1 : std::min<std::int64_t>(h / 12, 3);
    const std::int64_t cx = geometry.sub(w, h / 2);
    const std::int64_t ay = (h - s) / 2;
    for (const bool left : {true, false}) {
      json& stroke = out.generated.emplace_back(json{{"type", "shape"}, {"shape", "line"}, {"parent_name", name},
                                                     {"x", left ? geometry.sub(cx, s) : cx}, {"y", ay}, {"w", s},
                                                     {"h", s}, {"border_width", bw},
                                                     {"line_direction", left ? "tl_br" : "bl_tr"}});
      put_colour(stroke, "border_color", fg);
    }
  }

  json& panel_object = out.overlay.emplace_back(json{{"type", "container"}, {"parent_name", name}, {"x", 0},
                                                     {"y", panel_y}, {"w", w}, {"h", panel_height},
                                                     {"radius", radius}, {"hidden", true}, {"name", panel}});
  put_colour(panel_object, "bg_color", panel_colour);
  out.overlay.push_back(json{{"type", "container"}, {"parent_name", panel}, {"x", -4096}, {"y", -4096},
                             {"w", 12288}, {"h", 12288}, {"bg_color", "#000000"}, {"opacity", 0},
                             {"events", json::array({click("hide", panel)})}});

  for (std::int64_t i = 0; i < n; ++i) {
    const std::string& text = texts[static_cast<std::size_t>(i)];
    json events = json::array();
    json set_value = click("set_value", name);
    set_value["arg"] = i;
    events.push_back(std::move(set_value));
    if (!callback.empty()) {
      json call_event = click("call", callback);
      call_event["arg"] = i;
      events.push_back(std::move(call_event));
    }
    json set_text = click("set_text", label);
    set_text["param"] = text;
    if (dynamic) set_text["__kav_dropdown_option"] = static_cast<std::uint64_t>(i);
    events.push_back(std::move(set_text));
    events.push_back(click("hide", panel));

    const std::int64_t y = geometry.mul(i, item_height);
    json row{{"type", "label"}, {"parent_name", panel}, {"x", 0}, {"y", y}, {"w", w}, {"h", item_height},
             {"text", text}, {"text_align", "center"}};
    put_colour(row, "fg_color", fg);
    copy_text_font(dropdown, row);
    if (dynamic) {
      const std::string row_name = "__" + name + "_option_" + std::to_string(i);
      row["name"] = row_name;
      row["bind"] = row_name;
      out.overlay.push_back(json{{"type", "container"},
                                 {"name", "__" + name + "_option_hit_" + std::to_string(i)},
                                 {"parent_name", panel}, {"x", 0}, {"y", y}, {"w", w}, {"h", item_height},
                                 {"bg_color", "#000000"}, {"opacity", 0}, {"events", std::move(events)}});
    } else {
      row["events"] = std::move(events);
    }
    out.overlay.push_back(std::move(row));
  }

  if (!check_expanded_geometry(geometry, index, kDropdownCode, diagnostics))
    return std::nullopt;
  return out;
}

}  // namespace kav
