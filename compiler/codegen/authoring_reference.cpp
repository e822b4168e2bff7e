// The authoring reference of the scene language: fixed tables of scene keys,
// events and actions, then one field table per widget type of the registry.
// It depends on built-in data only, so one program always writes the same
// document and `docs --check` can compare it byte for byte.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/codegen/codegen.h"
#include "compiler/codegen/scene_headers.h"
#include "compiler/scene/context/action_table.h"
#include "compiler/support/kavc_version.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

using ReferenceRow = std::pair<std::string_view, std::string_view>;

// Row order is the printed order. reference_table copies the texts without escaping, so each must
// already be fit for a Markdown table cell.
constexpr ReferenceRow kReferenceSceneKeys[] = {
    {"screen", "scene name (drives generated symbol/file stems)"},
    {"w", "logical width in px"},
    {"h", "logical height in px"},
    {"screen_bg", "background color behind every object"},
    {"font", "default TTF/OTF path for baked text"},
    {"default_font_size", "default font pixel size (default 16)"},
    {"font_charset", "additional characters for runtime text; static text is included automatically"},
    {"font_charset_file", "UTF-8 character corpus path relative to the scene; objects can override it"},
    {"font_max_bytes", "optional positive byte limit for all generated KFB resources in this scene"},
    {"objects", "the object array (paint order = array order)"},
    {"styles", "named property-default sets; objects opt in via `style`"},
    {"themes", "named color tokens; static by default, dynamic with `dynamic: true`"},
    {"components", "user-defined parametric composites; instantiate with `{\"use\": <name>}`"},
    {"swipe", "allow horizontal dragging from this scene (default true)"},
    {"swipe_target", "allow horizontal dragging onto this scene (default true); goto still works"},
};

// A new row compiles only if its name is also offered by kEventNames; the static_assert below
// checks this.
constexpr ReferenceRow kReferenceEvents[] = {
    {"click", "pointer activation completed on the object"},
    {"press", "pointer entered the object's pressed state"},
    {"release",
     "pointer released; slider/arc call receives the final authored value, including releases outside the control"},
    {"cancel", "press cancelled; restores its appearance without release/click; use for application cleanup"},
    {"long",
     "ordinary control held on the target for 500 ms without dragging; fires once and suppresses click on release"},
    {"value", "slider/arc value changed; call receives the committed value in authored min/max units"},
};

constexpr ReferenceRow kReferenceActions[] = {
    {"show", "make the target object visible"},
    {"hide", "make the target object hidden"},
    {"toggle", "toggle the target object's visibility"},
    {"set_text", "replace the target text bind with `param`"},
    {"set_bg_color",
     "set the target color bind: arg is #RRGGBB (converted for the profile), or a legacy profile-native integer; "
     "alpha is not accepted"},
    {"call", "invoke the named application callback"},
    {"goto", "show a local layer with `target` or `target_name`, or navigate using a zero-based `scene` id"},
    {"back", "rejected; use call with callback back, or stack_pop"},
    {"set_value", "assign the target value bind"},
    {"toggle_value", "toggle the target value bind between zero and one"},
    {"add_value", "add `arg` to the target value bind"},
    {"set_page", "select a page in the target PageFlow"},
    {"stack_push", "push a page onto the target StackView"},
    {"stack_pop", "pop the current page from the target StackView"},
    {"drawer_open", "open the target drawer"},
    {"drawer_close", "close the target drawer"},
    {"timeline_play", "play a named scene timeline or apply a zero-duration pose"},
    {"timeline_pause", "pause a playing scene timeline"},
    {"timeline_resume", "resume a paused or stopped scene timeline"},
    {"timeline_stop", "stop a scene timeline and clear its playhead"},
    {"timeline_seek", "seek a scene timeline to `position_ms` (or `arg`) and hold the sampled pose"},
};

// The events and actions described above are names the event checks accept and offer to
// authors (their table is the one list of them), so the reference never documents a name
// that a scene may not use.
template <typename Table>
consteval bool describes_offered_names(std::span<const ReferenceRow> rows, const Table& names) {
  // The check runs one way: every row must name an offered entry, but an offered name without a
  // row still compiles and is simply left out of the reference.
  return std::all_of(rows.begin(), rows.end(),
                     [&](const ReferenceRow& row) { return is_offered_name(names, row.first); });
}
static_assert(describes_offered_names(kReferenceEvents, kEventNames));
static_assert(describes_offered_names(kReferenceActions, kActionNames));

// Appends lines without newline characters, since authoring_reference_markdown joins them at the
// end. The closing empty line ends the table and separates it from the next heading.
void reference_table(std::vector<std::string>& lines, std::string_view heading, std::string_view first_column,
                     std::string_view second_column, std::span<const ReferenceRow> rows) {
  lines.push_back("## " + std::string(heading));
  lines.push_back("");
  lines.push_back("| " + std::string(first_column) + " | " + std::string(second_column) + " |");
  lines.push_back("|---|---|");
  for (const auto& [key, text] : rows) lines.push_back("| `" + std::string(key) + "` | " + std::string(text) + " |");
  lines.push_back("");
}

// Kinds other than Enum print their kind name. An enum row without choices prints a bare "enum";
// otherwise the list comes from widget_field_choices, which also takes the widget, and two choices
// a and b print as enum(`a`/`b`).
std::string reference_type_text(const WidgetSpec& widget, const PropertyDescriptor& row) {
  if (row.kind != PropertyKind::Enum) return std::string(property_kind_name(row.kind));
  if (row.choices.empty()) return "enum";
  const std::span<const std::string_view> choices = widget_field_choices(widget, row);
  std::string out = "enum(";
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) out += "/";
    out += "`" + std::string(choices[i]) + "`";
  }
  return out + ")";
}

// The branch is picked at compile time from the type held in the variant. The types are compared
// exactly, so a bool cannot fall into the integer branch; the last branch takes whatever is left
// and prints it as a quoted string.
std::string reference_default_text(const PropertyDescriptor& row) {
  return std::visit(
      [&](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          // No stored default means one of two things: the author must give the field, or it may
          // be omitted and the cell shows a dash.
          return row.required ? "**required**" : "\u2014";
        } else if constexpr (std::is_same_v<T, bool>) {
          return value ? "`true`" : "`false`";
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return "`" + std::to_string(value) + "`";
        } else if constexpr (std::is_same_v<T, double>) {
          return "`" + reference_number_text(value) + "`";
        } else {
          return "`\"" + std::string(value) + "\"`";
        }
      },
      row.default_value);
}

// Builds the cell in order: escaped doc text, range, then a mark for how the field can change at
// run time. Only the doc text is escaped, because the marks are meant to be read as Markdown
// emphasis.
std::string reference_description(const WidgetSpec& widget, const PropertyDescriptor& row, bool annotate) {
  std::string out = escape_markdown_cell(row.doc);
  // A range is printed only when both bounds exist; a single bound is not shown.
  if (row.minimum && row.maximum)
    out += " [" + std::to_string(*row.minimum) + ".." + std::to_string(*row.maximum) + "]";
  if (!annotate) return out;
  const nlohmann::json schema = widget_field_schema_json(widget, row);
  const auto dynamic = schema.find("dynamic");
  // A "dynamic" entry that is absent, not a boolean or false leaves the cell unmarked. The type
  // test must precede get<bool>(), which throws on another type.
  if (dynamic == schema.end() || !dynamic->is_boolean() || !dynamic->get<bool>()) return out;
  const auto runtime = schema.find("runtime_update");
  const auto expression = schema.find("dynamic_expression");
  // Tested first, so a field with both runtime_style and a dynamic_expression gets only the
  // runtime_style mark. A dynamic field with neither falls through to the plain mark.
  if (runtime != schema.end() && runtime->is_string() && runtime->get<std::string>() == "runtime_style") {
    out += " *(runtime_style)*";
  } else if (expression != schema.end() && expression->is_object()) {
    const auto text_of = [&](const char* key) {
      // A missing or non-string entry gives empty text, so the mark then reads "scene=,
      // template=...".
      const auto at = expression->find(key);
      return at != expression->end() && at->is_string() ? at->get<std::string>() : std::string();
    };
    out += " *(bounded: scene=" + text_of("scene") + ", template=" + text_of("template") + ")*";
  } else {
    out += " *(dynamic)*";
  }
  return out;
}

void reference_field_table(std::vector<std::string>& lines, const WidgetSpec& widget) {
  lines.push_back("| Field | Type | Default | Description |");
  lines.push_back("|---|---|---|---|");
  // The rows live in a temporary vector that the loop keeps alive, so moving each string out is
  // fine and saves a copy.
  for (std::string& row : reference_field_rows(widget)) lines.push_back(std::move(row));
  lines.push_back("");
}

}  // namespace

// Builds the table body alone, one string per property in widget_property_list order; the header
// lines come from reference_field_table.
std::vector<std::string> reference_field_rows(const WidgetSpec& widget) {
  // A composite's fields are read before it expands: none of them changes at run time itself.
  const bool annotate = !widget.composite;
  std::vector<std::string> rows;
  for (const PropertyDescriptor* row : widget_property_list(widget))
    rows.push_back("| `" + std::string(row->name) + "` | " + reference_type_text(widget, *row) + " | " +
                   reference_default_text(*row) + " | " + reference_description(widget, *row, annotate) + " |");
  return rows;
}

// Each character is handled once, so the ampersand of an inserted entity is not escaped again:
// "a<b|c" becomes "a&lt;b\|c". UTF-8 text passes unchanged, since the bytes of its multi-byte
// characters never equal these ASCII cases.
std::string escape_markdown_cell(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '|': out += "\\|"; break;
      // A line break would end the table row, so it becomes a space.
      case '\n': out += ' '; break;
      default: out += c;
    }
  }
  return out;
}

// Collects the document as a list of lines and joins them last. The registry is walked twice,
// first for base widgets and then for composites, so each group keeps registry order under its own
// heading.
std::string authoring_reference_markdown() {
  std::vector<std::string> lines = {
      "# MUB-KAV Authoring Reference",
      "",
      "KAVC version: " + std::string(kKavcVersion) + ".",
      "",
      "Declare runtime-update fields using the dynamic forms listed in the tables. See \"Dynamic properties\" in "
      "docs/scenes.md of kavc's sources for declaration forms and object-versus-subtree behavior.",
      "",
  };
  reference_table(lines, "Scene keys", "Key", "Meaning", kReferenceSceneKeys);
  reference_table(lines, "Events", "Event", "Description", kReferenceEvents);
  reference_table(lines, "Actions", "Action", "Description", kReferenceActions);
  const WidgetRegistry& registry = widget_registry();
  lines.push_back("## Widgets");
  lines.push_back("");
  for (const WidgetSpec& widget : registry.widgets) {
    if (widget.composite) continue;
    lines.push_back("### `" + std::string(widget.name) + "`");
    lines.push_back("");
    if (widget.accepts_events) {
      // This list is fixed text, not derived from kReferenceEvents, so a change to the event table
      // does not reach it.
      lines.push_back("Supports events: `click`, `press`, `release`, `long`, `cancel`");
      lines.push_back("");
    }
    if (widget.name == "clock") {
      lines.push_back(
          "A named clock generates `kav_<scene>_<name>_set_time()`; the helper validates a 24-hour time and updates "
          "all three hands atomically.");
      lines.push_back("");
    }
    reference_field_table(lines, widget);
  }
  lines.push_back("## Compile-time composites");
  lines.push_back("");
  lines.push_back("These objects expand into base widget types before scene validation.");
  lines.push_back("");
  for (const WidgetSpec& widget : registry.widgets) {
    if (!widget.composite) continue;
    lines.push_back("### `" + std::string(widget.name) + "`");
    lines.push_back("");
    reference_field_table(lines, widget);
  }
  // Newlines go between lines only. The last entry is always an empty string, so the text ends in
  // exactly one newline: "a", "b", "" gives "a\nb\n".
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

// Without a precision, to_chars writes the shortest digits that read back as the same double, and
// it ignores the locale: 2.0 gives "2" and 0.5 gives "0.5". Fixed format rules out exponents, so
// the buffer must be large: the greatest double has 309 digits and the smallest, 5e-324, takes 326
// characters.
std::string reference_number_text(double value) {
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  std::string text(buffer, end);
  // Negative zero prints as "-0"; folding it makes both zeros read the same.
  if (text == "-0") text = "0";
  return text;
}

}  // namespace kav
