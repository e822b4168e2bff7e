// The cards command's card document: requested widget names resolved (through the alias
// table of other toolkits' names when asked), full or brief cards, and the fixed authoring
// guide. A brief card names the card fields with a compact type text each, and the dynamic
// fields, bind targets and layout fields authors most often get wrong.

#include "compiler/authoring/authoring.h"
#include "compiler/authoring/cards/cards.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/suggest.h"
#include "compiler/widget/widget.h"
#include "compiler/widget/widget_advice.h"

namespace kav {
namespace {

using json = nlohmann::json;

// Geometry and appearance fields whose dynamic form is written as a {default,min,max} object. The
// list serves twice: brief cards report its supported members under dynamic_fields, in this order,
// and compact_field_type uses it to choose the suffix of a type text.
constexpr std::array<std::string_view, 9> kBoundedCardFields{"x",      "y",      "w",           "h",        "opacity",
                                                             "image_opacity", "radius", "start_angle", "rotation"};

// The raw string ends only at the delimiter with "guide" in it, so quotes, backticks and
// parentheses can be written freely inside. Line breaks are part of the text, including the one
// after the last item.
constexpr std::string_view kAuthoringGuide = R"guide(# MUB-KAV Quick Authoring & Runtime Guide

1. Discover widget types with `kavc cards --list`. Query examples, enum choices, dynamic fields, and bind targets with `kavc cards --brief label button slider toggle`.
2. Look up generated object and callback signatures with `kavc api --context <bundle.context.json>`, or supply scene files in bundle order. Use `--name NAME` to narrow the result.
3. Check/fix a missing C setter: `kavc authoring scenes/main.json --object NAME --runtime-property KEY` (supports color, text, visible, resource, enabled, x, y, w, h, opacity).
4. Multi-property dynamic declarations: use `dynamic` on a named object to request setters its widget supports. For example, a label with `"bind": "caption", "dynamic": ["text", "color"]` keeps the public text bind `KAV_BIND_CAPTION` and adds a color setter. Check the declaration with `kavc diagnose scene.json` and list the generated signatures with `kavc api scene.json`.
5. Dynamic text & wrapping: set `font_charset` to `@ascii` (printable ASCII), `@digits` (digits and numeric punctuation), or the characters your application displays. Use a widget override for one text field, a scene default for a shared vocabulary, or `font_charset_file` for a UTF-8 corpus. For multi-line auto-wrapped text, set `"text_wrap":true` (and optional `"overflow":"ellipsis"`) on a `label` with `h` tall enough for max lines (parent card with `"clip_children":true` clips cleanly in compact mode; no need to split lines manually).
6. Auto-layout, runtime reflow & built-in scrolling: `container` supports `layout: "row"|"column"|"grid"`, `gap`, `padding`, `align_main`, `align_cross`, `grow`, `clip_children: true`, `scroll: "vertical"|"horizontal"` (`scrollable: true` auto-enables `clip_children`). Add `"dynamic_reflow":true` on a named, unwrapped, start-aligned row or column with named children and no grow. For a scrollable row or column, keep a zero-initialized `kav_<stem>_<container>_scroll_t` for the lifetime of the observer. Call `_scroll_reflow(kav, &scroll, visible, sizes)` on initialization to measure the content and after changing child visibility or sizes. Call `_scroll_attach(kav, &scroll)` to use the handle's single pointer observer for dragging. Attaching replaces the previous observer. On MUB-QIV, keep the old state alive until clearing or replacement and an application-task `mub_kav_flush()` both succeed, or until `mub_kav_stop()` succeeds. (Lower-level `_reflow(kav)` / `_reflow_layout(kav, visible, sizes, scroll_offset, &content_size)` also remain available.) For manual dynamic geometry, declare `{default,min,max}` on `x`/`y`/`w`/`h`.
7. Modal taps: after the background controls, add a scene-sized `container` with `"name":"modal"`, `bg_color`, and `"callback":"modal_backdrop"` to catch backdrop taps. Place the dialog buttons after it in the same `objects` array with `"parent_name":"modal"`. To show or hide the group from C, set `"bind":"modal_vis","bind_target":"visible","hidden":true` on the container.
8. Callbacks & widget state: use `"callback":"my_action"`, include the generated bundle header in C, and match events with `kav_<stem>_event_is_<name>(event)`. Read slider values with `kav_<stem>_<name>_get_value(kav, &val)` and committed toggle state with `*_get_checked(kav, &checked)`. Do not assume `event->arg` carries slider/toggle values.
9. Reusable components: add `"components":{"card":{"params":["tone"],"objects":[{"type":"container","w":120,"h":56,"bg_color":"${tone}"}]}}` at the scene root. In the scene's `objects` array, add `{"use":"card","name":"status","tone":"#2563EB"}`. Components can nest up to 8 levels.
10. Component timelines & poses: add `"timelines"` at the scene root to coordinate writable properties across named objects. The generated `*.api.json` lists each property's `timeline_writable` flag and bounds. Use `duration_ms > 0` with `keyframes` (optional per-key `interpolation`: `step`, `linear`, `ease_in`, `ease_out`, `ease_in_out`, plus `auto_play`/`loop`/`alternate`), or omit `duration_ms` (0 ms) with track `value` for instant poses. Trigger clips declaratively from button events via `"action": "timeline_play"` (or `timeline_seek`/`pause`/`resume`/`stop`) with `"timeline": "<name>"`, or call the generated `kav_<stem>_timeline_<name>_*()` C helpers.
11. Interactive testing: from the MUB-KAV component directory (`managed_components/mubrik__mub-kav` for a managed dependency), run `python3 tools/sim_bridge/run.py --scenario-schema` for valid scenario actions (`wait`, `tap`, `drag` by coords or `name`+`from_pct`/`to_pct`, `wait_property`, `expect_visible`, `wait_scene`, `screenshot`). Card doc_paths name each widget's page in kavc's sources (docs/en/components/<type>.md, docs/zh-cn/components/<type>.md), and example_path a whole screen that uses it (examples/usage/widgets/<type>/<type>.json).
)guide";

// The layout members of a container, with the forms they take.
json layout_fields() {
  // The ranges and choices are written out by hand rather than read from the widget's property
  // rows, so a change to those rows does not reach this text by itself.
  return json{{"layout", "enum(row|column|grid)"},
              {"gap", "int(0..4096)"},
              {"padding", "int(0..4096)"},
              {"align_main", "enum(start|center|end|space_between)"},
              {"align_cross", "enum(start|center|end|stretch)"},
              {"grow", "int(0..100)"},
              {"dynamic_reflow",
               "bool (auto-promotes direct named children & generates kav_<stem>_<name>_reflow[_ex]() + "
               "_scroll_attach/_scroll_reflow())"},
              {"scrollable", "bool (implies clip_children: true; pair with dynamic_reflow: true for 2-line drag scrolling)"}};
}

// Any capability other than Unsupported counts, so callers learn that a field can be dynamic but
// not in which way.
bool scene_dynamic(const WidgetSpec& widget, std::string_view field) {
  return widget_dynamic_capability(widget, field, false) != DynamicCapability::Unsupported;
}

// Builds the card from the widget's template fields first, then adds the optional sections. Each
// of those is present only when it has something to say, so a reader of the card must treat a
// missing key as "none" rather than expect an empty list.
json brief_widget_card(const WidgetSpec& widget, const PropertyFrequency& frequency) {
  const auto& rows = widget_property_map(widget);
  // The array keeps the order in which card_template_fields returns the rows, which the types
  // object cannot do because its keys are sorted. The two always cover the same names.
  json names = json::array();
  json types = json::object();
  for (const PropertyDescriptor* row : card_template_fields(widget, frequency)) {
    names.push_back(std::string(row->name));
    types[std::string(row->name)] = compact_field_type(widget, *row);
  }
  json card = json{{"doc_paths", widget_doc_paths(widget.name)},
                   {"example", widget_card_example(widget, card_example_fields(widget))},
                   {"field_names", std::move(names)},
                   {"field_types", std::move(types)}};
  // The row check comes first, so a widget is asked about its dynamic support only for fields it
  // really has. A widget without rotation, for instance, does not list it.
  json dynamic = json::array();
  for (std::string_view field : kBoundedCardFields)
    if (rows.contains(field) && scene_dynamic(widget, field)) dynamic.push_back(std::string(field));
  if (!dynamic.empty()) card["dynamic_fields"] = std::move(dynamic);
  // The states this type's bind really drives, not every choice of the shared row.
  if (rows.contains("bind_target") && !widget.bind_targets.empty()) {
    json targets = json::array();
    for (std::string_view target : widget.bind_targets) targets.push_back(std::string(target));
    card["bind_targets"] = std::move(targets);
  }
  // Having a "layout" row is what marks a widget as a container here; the widget's name plays no
  // part.
  if (rows.contains("layout")) card["layout_fields"] = layout_fields();
  // The colours a widget draws in when the scene names none: without one, a widget the
  // application binds is refused.
  if (json colors = widget_registry_defaults(widget, true); !colors.empty()) card["color_defaults"] = std::move(colors);
  return card;
}

}  // namespace

// The view refers to a constant with static storage, so callers may keep it for the life of the
// program.
std::string_view authoring_guide_text() { return kAuthoringGuide; }

// Writes a field's type in one short text: a base such as "int(0..100)", "color(#RRGGBB)" or
// "enum(a|b)", then at most one suffix that tells how the field can be made dynamic.
std::string compact_field_type(const WidgetSpec& widget, const PropertyDescriptor& row) {
  std::string text;
  // Choices are tested before the kind, so a row that has them prints as an enum whatever its
  // kind. The row only decides that; the values listed are those widget_field_choices gives for
  // this widget, which may differ from the row's own.
  if (!row.choices.empty()) {
    const std::span<const std::string_view> choices = widget_field_choices(widget, row);
    text = "enum(";
    for (std::size_t i = 0; i < choices.size(); ++i) text += (i > 0 ? "|" : "") + std::string(choices[i]);
    text += ")";
  } else if (row.kind == PropertyKind::Color) {
    text = "color(#RRGGBB)";
  } else if (row.kind == PropertyKind::Int) {
    // The tests ask whether a bound is present, not whether it is nonzero, and each bound is read
    // only after its test. A minimum of 0 alone gives "int(>=0)", and 0 with 100 gives
    // "int(0..100)".
    if (row.minimum && row.maximum)
      text = "int(" + std::to_string(*row.minimum) + ".." + std::to_string(*row.maximum) + ")";
    else if (row.minimum)
      text = "int(>=" + std::to_string(*row.minimum) + ")";
    else if (row.maximum)
      text = "int(<=" + std::to_string(*row.maximum) + ")";
    else
      text = "int";
  } else {
    text = std::string(property_kind_name(row.kind));
  }
  // Returning here keeps the two suffixes apart: a bounded field the widget can drive reads
  // "int(0..100)|{default,min,max}" and does not gain "|dynamic" as well. A bounded field without
  // that support still falls through to the row's own dynamic flag.
  const bool bounded =
      std::find(kBoundedCardFields.begin(), kBoundedCardFields.end(), row.name) != kBoundedCardFields.end();
  if (bounded && scene_dynamic(widget, row.name)) return text + "|{default,min,max}";
  if (row.dynamic) text += "|dynamic";
  return text;
}

// Resolves the requested names to registry entries, then renders one card for each. With no names
// it takes the whole registry in its own order. It returns an error in two cases: a name is not
// registered while aliases are off, or aliases are on and not one name could be resolved.
std::expected<json, std::string> agent_widget_cards(std::span<const std::string> names, bool brief,
                                                    bool resolve_aliases) {
  // Holds pointers to registry entries rather than copies, which is what lets duplicates be found
  // by comparing addresses.
  std::vector<const WidgetSpec*> types;
  json aliases = json::object();
  json unknown = json::array();
  if (names.empty()) {
    for (const WidgetSpec& spec : widget_registry().widgets) types.push_back(&spec);
  } else {
    std::vector<std::string_view> registered;
    for (const WidgetSpec& spec : widget_registry().widgets) registered.push_back(spec.name);
    // Keeps the order of first request and drops repeats. Asking for "label" twice gives one card,
    // and so does asking for a type together with an alias that resolves to it.
    const auto take = [&](const WidgetSpec* spec) {
      if (std::find(types.begin(), types.end(), spec) == types.end()) types.push_back(spec);
    };
    for (const std::string& name : names) {
      // An exact registered name wins before any alias is considered, so turning alias resolution
      // on cannot change what a valid name means.
      if (const WidgetSpec* spec = widget_registry_entry(name)) {
        take(spec);
        continue;
      }
      auto advice = widget_type_advice(name);
      // Null when the advice holds something other than a text; the bare name then stands in for
      // the message. The pointer refers into advice, so it is valid only within this turn of the
      // loop.
      std::string* text = std::get_if<std::string>(&advice);
      // With aliases off, the first unregistered name ends the whole call, and the cards already
      // gathered for earlier names are dropped.
      if (!resolve_aliases) return std::unexpected(text != nullptr ? std::move(*text) : name);
      const std::optional<std::string_view> suggested = suggest_widget_type(name, registered);
      // The suggestion is looked up in the registry again to get its entry. Having no suggestion
      // and having one that is not registered both end in null, and so in the unknown list.
      if (const WidgetSpec* spec = suggested ? widget_registry_entry(*suggested) : nullptr) {
        // Keyed by the name as requested, so the caller can see which type each alias became even
        // when that type's card was already taken.
        aliases[name] = std::string(spec->name);
        take(spec);
      } else {
        unknown.push_back(text != nullptr ? std::move(*text) : name);
      }
    }
    // Fails only when nothing was resolved. One good name and one unknown name still give a
    // document, with the good card in it and the other's message under unknown_widgets.
    if (types.empty() && !unknown.empty()) {
      std::string joined;
      for (const json& text : unknown) joined += (joined.empty() ? "" : "; ") + text.get<std::string>();
      return std::unexpected(std::move(joined));
    }
  }
  // Computed once and shared, since both kinds of card take the same frequencies for every widget.
  const PropertyFrequency frequency = property_name_frequency();
  json cards = json::array();
  for (const WidgetSpec* spec : types)
    cards.push_back(brief ? brief_widget_card(*spec, frequency) : widget_card_json(*spec, frequency));
  json document = json{{"schema_version", 1}};
  // Brief and full cards sit under different keys, "widgets" and "cards", so a reader can tell the
  // two forms apart by the key alone.
  document[brief ? "widgets" : "cards"] = std::move(cards);
  // Both reports are left out when empty, so a request made up wholly of registered names yields
  // just the version and the cards.
  if (!aliases.empty()) document["aliases_resolved"] = std::move(aliases);
  if (!unknown.empty()) document["unknown_widgets"] = std::move(unknown);
  return document;
}

}  // namespace kav
