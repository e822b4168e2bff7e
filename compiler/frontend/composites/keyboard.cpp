// The on-screen keyboard composite: three pages (lower case, upper case, digits and
// symbols) of four key rows each, with character keys that call "<name>_key" with their
// code and function keys that switch pages. Key widths come from per-key weights.

#include "compiler/frontend/composites/composites.h"

#include <array>
#include <cmath>

#include "compiler/frontend/composites/composite_read.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/frontend/origin_records.h"
#include "compiler/support/json_access.h"
#include "compiler/support/number.h"
#include "compiler/support/text.h"

namespace kav {

using namespace composite_detail;

namespace {

// The three codes share one number space with the character keys, which send their own character
// value as "arg" to the same "<name>_key" call. They are the ASCII control codes and the space,
// and none of them occurs in the key rows below, so a handler can tell all keys apart by the code
// alone.
constexpr std::uint64_t kDeleteCode = 8;
constexpr std::uint64_t kOkCode = 13;
constexpr std::uint64_t kSpaceCode = 32;

// Only the upper case form is stored; page_case derives the lower case page from it. The order of
// the characters is the order of the keys on screen.
constexpr std::array<std::string_view, 4> kLetterRows{"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM", ""};
constexpr std::array<std::string_view, 3> kSymbolRows{"1234567890", "!@#$%&*()-", "_=+;:'\",.?"};

// Where the keyboard's own captions (its letters, and a function key's caption the author
// did not give) were written: nowhere, so a fault in them is one of the font that draws them.
constexpr std::string_view kOwnCaptionWritten = ".font";

/// A key's caption and where it was written, relative to the keyboard.
struct Caption {
  std::string text;
  std::string written;
};

// One key, ready to be laid out. `key_weight` counts only against the other keys of the same row.
// `key_kind` later selects the icon member and the font size rule, so its strings must match the
// ones expand_keyboard compares with.
struct KeySpec {
  std::string text;
  std::string written;  ///< where the caption was written, relative to the keyboard
  PartColour bg_color;
  PartColour fg_color;
  std::string key_kind;
  double key_weight = 1.0;
  json events;
};

// Settings shared by all three pages. Each key copies its colours, caption and name from here when
// it is built, so the struct must be filled completely before the rows are made.
struct KeyboardSettings {
  std::string name;
  PartColour fg_color, key_color, function_color, function_text_color, delete_color, delete_text_color;
  PartColour ok_color, ok_text_color, space_color, space_text_color;
  // Indexed by page: entry 0 is shown on the lower case page and entry 1 on the upper case page.
  // Both are read from the same "shift_label" member, so a caption the author gives replaces both
  // defaults.
  std::array<Caption, 2> shift_labels;
  Caption delete_label, ok_label, symbols_label, letters_label, space_label;
};

struct KeyboardPage {
  std::string name;
  bool hidden = false;
  std::vector<std::vector<KeySpec>> rows;
};

// The cast to unsigned char keeps a character with its high bit set from becoming a huge 64-bit
// code through sign extension. The code follows the case shown: "q" sends 113 and "Q" sends 81.
KeySpec char_key(const KeyboardSettings& s, char c) {
  return {std::string(1, c), std::string(kOwnCaptionWritten), s.key_color, s.fg_color, "key", 1.0,
          keyboard_call_events(s.name, static_cast<unsigned char>(c))};
}

/// The caption the keyboard's member `member` gives, else `fallback`.
Caption read_caption(const json& keyboard, std::string_view member, std::string_view fallback) {
  if (auto given = json_field_str(keyboard, member)) return {*given, "." + std::string(member)};
  return {std::string(fallback), std::string(kOwnCaptionWritten)};
}

// Starts from the general function colours and replaces them only for "delete", "ok" and "space";
// "shift", "symbols" and "letters" keep them. `kind` is moved into the result only after the
// comparisons have read it.
KeySpec function_key(const KeyboardSettings& s, Caption caption, std::string kind, double weight, json events) {
  PartColour bg = s.function_color;
  PartColour fg = s.function_text_color;
  if (kind == "delete") {
    bg = s.delete_color;
    fg = s.delete_text_color;
  } else if (kind == "ok") {
    bg = s.ok_color;
    fg = s.ok_text_color;
  } else if (kind == "space") {
    bg = s.space_color;
    fg = s.space_text_color;
  }
  return {std::move(caption.text), std::move(caption.written), std::move(bg), std::move(fg), std::move(kind), weight,
          std::move(events)};
}

char page_case(char c, int page) { return page == 0 ? to_ascii_lower(c) : to_ascii_upper(c); }

}  // namespace

json keyboard_call_events(std::string_view keyboard_name, std::uint64_t code) {
  json event = click("call", std::string(keyboard_name) + "_key");
  event["arg"] = code;
  return json::array({std::move(event)});
}

// Both arguments are names of page containers. One click hides the page it was made on and shows
// the other, which keeps a single page visible.
json keyboard_switch_events(std::string_view hide, std::string_view show) {
  return json::array({click("hide", hide), click("show", show)});
}

namespace {

/// The four rows of a letter page (0 lower case, 1 upper case).
std::vector<std::vector<KeySpec>> keyboard_key_rows(const KeyboardSettings& s, int page) {
  // These names, and the "_sym" one used below, must equal the page names given in
  // expand_keyboard; otherwise a switch key would hide or show a name that no page has.
  const std::string self = s.name + (page == 0 ? "_lower" : "_upper");
  const std::string other = s.name + (page == 0 ? "_upper" : "_lower");
  std::vector<std::vector<KeySpec>> rows(4);
  for (int r = 0; r < 3; ++r) {
    // Shift goes in before the letters and delete after them, so the calls must stay on either
    // side of the letter loop. The third row then weighs 1.5 + 7 + 1.5 = 10, the same as the ten
    // letters of the first row.
    if (r == 2) rows[2].push_back(function_key(s, s.shift_labels[page], "shift", 1.5, keyboard_switch_events(self, other)));
    for (const char c : kLetterRows[r]) rows[r].push_back(char_key(s, page_case(c, page)));
    if (r == 2)
      rows[2].push_back(function_key(s, s.delete_label, "delete", 1.5, keyboard_call_events(s.name, kDeleteCode)));
  }
  rows[3].push_back(function_key(s, s.symbols_label, "symbols", 2.0, keyboard_switch_events(self, s.name + "_sym")));
  rows[3].push_back(function_key(s, s.space_label, "space", 6.0, keyboard_call_events(s.name, kSpaceCode)));
  rows[3].push_back(function_key(s, s.ok_label, "ok", 2.0, keyboard_call_events(s.name, kOkCode)));
  return rows;
}

// Each character row holds ten keys, and the bottom row weighs 2 + 4.5 + 1.5 + 2 = 10. Delete sits
// in the bottom row here, which is why space is narrower than on the letter pages. The letters key
// leads to the lower case page, even when the user came from the upper case one.
std::vector<std::vector<KeySpec>> symbol_rows(const KeyboardSettings& s) {
  std::vector<std::vector<KeySpec>> rows(4);
  for (int r = 0; r < 3; ++r)
    for (const char c : kSymbolRows[r]) rows[r].push_back(char_key(s, c));
  rows[3].push_back(function_key(s, s.letters_label, "letters", 2.0,
                                 keyboard_switch_events(s.name + "_sym", s.name + "_lower")));
  rows[3].push_back(function_key(s, s.space_label, "space", 4.5, keyboard_call_events(s.name, kSpaceCode)));
  rows[3].push_back(function_key(s, s.delete_label, "delete", 1.5, keyboard_call_events(s.name, kDeleteCode)));
  rows[3].push_back(function_key(s, s.ok_label, "ok", 2.0, keyboard_call_events(s.name, kOkCode)));
  return rows;
}

}  // namespace

std::optional<CompositeExpansion> expand_keyboard(const json& keyboard, std::uint32_t index,
                                                  std::vector<Diagnostic>& diagnostics) {
  const std::string at = object_path(index);
  ExactGeometry geometry;
  const std::int64_t w = json_field_i64_or(keyboard, "w", 0);
  const std::int64_t h = json_field_i64_or(keyboard, "h", 0);
  // Returns std::nullopt itself, so a caller can report the size and leave the function in one
  // return statement.
  const auto refuse_size = [&](std::string message, std::string_view side) {
    report_size(diagnostics, kKeyboardCode, std::move(message), side);
    return std::nullopt;
  };
  if (w < 1 || h < 1) return refuse_size(at + ": keyboard requires w and h > 0", w < 1 ? "w" : "h");

  KeyboardSettings s;
  s.name = json_field_str_or(keyboard, "name", "kb" + std::to_string(index));
  const PartColour bg = read_colour(keyboard, "bg_color", "#141a26");
  s.fg_color = read_colour(keyboard, "fg_color", "#FFFFFF");

  std::vector<std::pair<std::string, json>> fonts;
  for (const char* key : {"font", "font_size"})
    if (const json* value = json_member(keyboard, key)) fonts.emplace_back(key, *value);

  // w and h are at least 1 here, so none of this can overflow.
  const std::int64_t margin = w / 28;
  // The gap never falls below 2 pixels: from 384 on, w / 128 is at least 3. A width of 480 gives
  // margin 17, gap 3 and inner width 446.
  const std::int64_t gap = w >= 384 ? w / 128 : 2;
  const std::int64_t inner = w - 2 * margin;
  // The height test guarantees rows of at least 8 pixels, and the width test leaves room for keys
  // after both margins and the nine gaps of a ten-key row. When both fail, the height is the side
  // named.
  if (h - 3 * gap < 32 || 2 * margin + 11 * gap >= w)
    return refuse_size(at + ": keyboard too small for 4 key rows", h - 3 * gap < 32 ? "h" : "w");
  // Integer division can leave up to three pixels unused below the last row: h = 200 with gap 3
  // gives rows of 47, ending at 197.
  const std::int64_t row_height = (h - 3 * gap) / 4;

  s.key_color = read_colour(keyboard, "key_color", "#2A3550");
  s.function_color = read_colour(keyboard, "function_color", "#223048");
  s.function_text_color = read_colour(keyboard, "function_text_color", "#A0C0E0");
  s.delete_color = read_colour(keyboard, "delete_color", "#503038");
  s.delete_text_color = read_colour(keyboard, "delete_text_color", "#FFB0B0");
  s.ok_color = read_colour(keyboard, "ok_color", "#2F6E4F");
  s.ok_text_color = read_colour(keyboard, "ok_text_color", "#C8F0D8");
  s.space_color = read_colour(keyboard, "space_color", "#223048");
  s.space_text_color = read_colour(keyboard, "space_text_color", "#B0B8D0");
  const std::int64_t key_radius = json_field_i64_or(keyboard, "key_radius", 10);
  s.shift_labels = {read_caption(keyboard, "shift_label", "ABC"), read_caption(keyboard, "shift_label", "abc")};
  s.delete_label = read_caption(keyboard, "delete_label", "DEL");
  s.ok_label = read_caption(keyboard, "ok_label", "OK");
  s.symbols_label = read_caption(keyboard, "symbols_label", "1#");
  s.letters_label = read_caption(keyboard, "letters_label", "abc");
  s.space_label = read_caption(keyboard, "space_label", "SPACE");

  CompositeExpansion out;
  json& replacement = out.replacement;
  replacement = json{{"type", "container"}, {"x", json_field_i64_or(keyboard, "x", 0)}, {"y", json_field_i64_or(keyboard, "y", 0)},
                     {"w", w}, {"h", h}, {"name", s.name}};
  set_parent_reference(keyboard, replacement);
  if (json_field_bool_or(keyboard, "hidden", false)) replacement["hidden"] = true;
  inherit_disabled_style(keyboard, replacement);

  // Built only now, after every field of `s` is set. Just the lower case page starts visible; the
  // others wait for a switch event.
  const std::array<KeyboardPage, 3> pages{{{s.name + "_lower", false, keyboard_key_rows(s, 0)},
                                           {s.name + "_upper", true, keyboard_key_rows(s, 1)},
                                           {s.name + "_sym", true, symbol_rows(s)}}};
  // Pages refer to the keyboard by its index, while buttons refer to their page by name and icons
  // to their button by name.
  const auto owner = static_cast<std::uint64_t>(index);
  for (const auto& page : pages) {
    json container{{"type", "container"}, {"parent", owner}, {"x", 0}, {"y", 0}, {"w", w}, {"h", h},
                   {"name", page.name}};
    put_colour(container, "bg_color", bg);
    if (page.hidden) container["hidden"] = true;
    out.generated.push_back(std::move(container));
    for (std::size_t r = 0; r < page.rows.size(); ++r) {
      const auto& row = page.rows[r];
      const auto n = static_cast<std::int64_t>(row.size());
      double weight_sum = 0;
      for (const auto& key : row) weight_sum += key.key_weight;
      // Pixels per unit of weight once the gaps are taken out. For w = 480 the first row gives
      // (446 - 27) / 10 = 41.9, and the bottom row of a letter page gives (446 - 6) / 10 = 44, so
      // 88, 264 and 88.
      const double unit = static_cast<double>(inner - (n - 1) * gap) / weight_sum;
      std::vector<std::int64_t> widths;
      std::int64_t total = 0;
      for (const auto& key : row) {
        // Each width is rounded on its own, so the row may come out a little wider or narrower
        // than planned; `total` records the real sum for centring.
        widths.push_back(saturating_cast<std::int64_t>(std::nearbyint(key.key_weight * unit)));
        total = geometry.add(total, widths.back());
      }
      // Centres the rounded row. In the example ten keys of 42 take 420, leaving 446 - 420 - 27 =
      // -1; the shift rounds this down to -1, so the row starts at 16 instead of 17.
      std::int64_t x = geometry.add(margin, geometry.sub(geometry.sub(inner, total), (n - 1) * gap) >> 1);
      const std::int64_t y = static_cast<std::int64_t>(r) * (row_height + gap);
      for (std::size_t k = 0; k < row.size(); ++k) {
        const KeySpec& key = row[k];
        std::optional<std::string> icon;
        std::int64_t icon_width = 26;
        // An icon replaces the caption: the button's text becomes empty and an image is added
        // inside it. Both letter pages use the same shift icon.
        if (key.key_kind == "ok") icon = json_field_str(keyboard, "ok_icon");
        if (key.key_kind == "shift") icon = json_field_str(keyboard, "shift_icon");
        if (key.key_kind == "delete") {
          icon = json_field_str(keyboard, "delete_icon");
          icon_width = 30;
        }
        const std::string button_name = page.name + "_key_" + std::to_string(r) + "_" + std::to_string(k);
        json button{{"type", "button"}, {"parent_name", page.name}, {"x", x}, {"y", y}, {"w", widths[k]},
                    {"h", row_height}, {"radius", key_radius},
                    {"text", icon ? std::string() : key.text}, {"name", button_name},
                    {"events", key.events}};
        put_colour(button, "bg_color", key.bg_color);
        put_colour(button, "fg_color", key.fg_color);
        for (const auto& [member, value] : fonts) button[member] = value;
        frontend::set_member_written_at(button, "text", key.written);
        // Overrides the font size copied from `fonts` above, so it must come after that loop. The
        // order of choice is "function_font_size", then "font_size", then 16. Shift is not among
        // these keys, although it switches pages too.
        if (key.key_kind == "symbols" || key.key_kind == "letters") {
          if (const json* size = json_member(keyboard, "function_font_size"))
            button["font_size"] = *size;
          else if (const json* font_size = json_member(keyboard, "font_size"))
            button["font_size"] = *font_size;
          else
            button["font_size"] = 16;
        }
        out.generated.push_back(std::move(button));
        if (icon) {
          // The image carries the key's own events, so that a click on it does the same as one on
          // the button around it. In an 88 pixel key, a 26 pixel icon starts at (88 - 26) / 2 =
          // 31.
          out.generated.push_back(json{{"type", "image"}, {"parent_name", button_name},
                                       {"x", geometry.sub(widths[k], icon_width) >> 1}, {"y", (row_height - 26) >> 1},
                                       {"w", icon_width}, {"h", 26}, {"image", *icon}, {"events", key.events}});
        }
        x = geometry.add(x, geometry.add(widths[k], gap));
      }
    }
  }

  // The object that did the layout sums is judged once, here, after all keys are placed; on
  // failure the whole expansion is dropped.
  if (!check_expanded_geometry(geometry, index, kKeyboardCode, diagnostics))
    return std::nullopt;
  return out;
}

}  // namespace kav
