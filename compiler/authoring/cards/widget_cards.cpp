// Widget cards: a compact description of one widget type for agents and editors that write
// scene files: the fields that matter most with their types, the other field names, a ready
// object fragment and where the documentation lies. Pure functions of the widget registry.

#include "compiler/authoring/authoring.h"
#include "compiler/authoring/cards/cards.h"

#include <algorithm>
#include <array>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/widget/widget.h"
#include "compiler/widget/widget_advice.h"

namespace kav {
namespace {

using json = nlohmann::json;

// These come right after the required fields, in this order; a name the widget has no property for
// is passed over.
constexpr std::array<std::string_view, 8> kCoreCardFields{"type", "parent", "parent_name", "name", "x", "y", "w", "h"};
// The text and the picture a widget shows are listed with the common fields: most types carry
// both, so neither tells a type apart, yet an image is nothing without its picture.
constexpr std::array<std::string_view, 14> kCommonCardFields{
    "text",         "image",   "fg_color", "bg_color", "font_size", "text_align", "radius", "border_width",
    "border_color", "opacity", "callback", "events",   "bind",     "hidden"};
// The sixteen names match the arc's limit in card_example_fields. They put the bounds, the value
// and the angles ahead of what a plain widget would show.
constexpr std::array<std::string_view, 16> kArcExampleFields{
    "type", "parent", "name", "x", "y", "w", "h", "fg_color", "bg_color", "min", "max", "value", "bind",
    "interactive", "start_angle", "sweep"};
// There are more names here than the limit of 12 used for types other than arc, so the order
// decides what is left out. For a widget that has them all, the list ends at "max" and "callback"
// is the first to go.
constexpr std::array<std::string_view, 17> kExampleFields{
    "type", "parent", "parent_name", "name", "x", "y", "w", "h", "text", "value", "min", "max", "callback",
    "events", "hidden", "items", "options"};

// Appends `row` unless a row of its name is already in.
void append_once(std::vector<const PropertyDescriptor*>& rows, const PropertyDescriptor* row) {
  // row_named gives null for a name the widget lacks, and dropping it here lets callers pass whole
  // name lists without checking. The card builders dereference every row of the result, so no null
  // may get in.
  if (row == nullptr) return;
  // Compares names, not pointers, and the first row of a name keeps its place. That is what holds
  // required fields at the front when a later pass offers the same name again.
  const bool present = std::any_of(rows.begin(), rows.end(),
                                   [&](const PropertyDescriptor* other) { return other->name == row->name; });
  if (!present) rows.push_back(row);
}

const PropertyDescriptor* row_named(const PropertyMap& rows,
                                    std::string_view name) {
  const auto found = rows.find(name);
  return found == rows.end() ? nullptr : found->second;
}

// Null means that the property has no default. A default of false, 0 or an empty string is still a
// value, so callers must test is_null() and not whether the value is truthy.
json card_default_json(const PropertyDefault& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&value)) return *i;
  if (const double* d = std::get_if<double>(&value)) return *d;
  if (const std::string_view* s = std::get_if<std::string_view>(&value)) return std::string(*s);
  return nullptr;
}

}  // namespace

// A name counts once for each widget type, however many rows of the type carry it, because the set
// folds repeats first. The keys are views, not copies, and stay valid only as long as the names
// they point at.
PropertyFrequency property_name_frequency() {
  PropertyFrequency frequency;
  for (const WidgetSpec& spec : widget_registry().widgets) {
    std::set<std::string_view> names;
    for (const PropertyDescriptor* row : widget_property_list(spec)) names.insert(row->name);
    for (std::string_view name : names) ++frequency[name];
  }
  return frequency;
}

// Builds the list in four passes, and append_once makes the first pass that offers a name decide
// its position. Whatever no pass picks is left for "more_fields" in widget_card_json.
std::vector<const PropertyDescriptor*> card_template_fields(const WidgetSpec& widget,
                                                            const PropertyFrequency& frequency) {
  const std::vector<const PropertyDescriptor*>& list = widget_property_list(widget);
  // Integer division rounds down: 31 types give 1240 / 100 = 12, so a name found in 12 types is
  // distinctive and one found in 13 is not.
  const auto& rows = widget_property_map(widget);
  // Names found in at most 40% of the widget types tell this type apart.
  const std::uint64_t threshold = widget_registry().widgets.size() * 40 / 100;
  std::vector<const PropertyDescriptor*> fields;
  for (const PropertyDescriptor* row : list)
    if (row->required) append_once(fields, row);
  for (std::string_view name : kCoreCardFields) append_once(fields, row_named(rows, name));
  // A name that the frequency map does not know counts as distinctive, so a map that lacks a name
  // lengthens the card instead of hiding the field.
  for (const PropertyDescriptor* row : list) {
    const auto count = frequency.find(row->name);
    if (count == frequency.end() || count->second <= threshold) append_once(fields, row);
  }
  for (std::string_view name : kCommonCardFields) append_once(fields, row_named(rows, name));
  return fields;
}

// The schema entry is the base and these four keys are written over it, so the descriptor's values
// win should both supply the same key.
json card_field_json(const WidgetSpec& widget, const PropertyDescriptor& row) {
  json entry = widget_field_schema_json(widget, row);
  entry["name"] = std::string(row.name);
  entry["required"] = row.required;
  entry["dynamic"] = row.dynamic;
  entry["doc"] = std::string(row.doc);
  return entry;
}

// Required rows go in before any limit is checked, so they are all kept even if they exceed it.
// The preferred names then fill up to the limit, and dynamic rows take what room is left.
std::vector<const PropertyDescriptor*> card_example_fields(const WidgetSpec& widget) {
  const bool arc = widget.name == "arc";
  const std::size_t limit = arc ? 16 : 12;
  const std::vector<const PropertyDescriptor*>& list = widget_property_list(widget);
  const auto& rows = widget_property_map(widget);
  std::vector<const PropertyDescriptor*> fields;
  for (const PropertyDescriptor* row : list)
    if (row->required) append_once(fields, row);
  const std::span<const std::string_view> preferred =
      arc ? std::span<const std::string_view>(kArcExampleFields) : std::span<const std::string_view>(kExampleFields);
  for (std::string_view name : preferred) {
    if (fields.size() >= limit) break;
    append_once(fields, row_named(rows, name));
  }
  for (const PropertyDescriptor* row : list) {
    if (fields.size() >= limit) break;
    if (row->dynamic) append_once(fields, row);
  }
  return fields;
}

// Turns the chosen fields into an object with sample values. Position, size, colour and parent get
// fixed samples in place of their registry defaults; other fields appear only if they have a
// default.
json widget_card_example(const WidgetSpec& widget, std::span<const PropertyDescriptor* const> fields) {
  json example = json::object();
  example["type"] = std::string(widget.name);
  for (const PropertyDescriptor* row : fields) {
    const std::string_view name = row->name;
    // The type is already written above. A callback or events field uses up a slot in `fields` but
    // puts nothing into the fragment.
    if (name == "type" || name == "callback" || name == "events") continue;
    if (name == "name") {
      example["name"] = "item";
    } else if (name == "x" || name == "y") {
      example[std::string(name)] = 0;
    } else if (name == "w") {
      example["w"] = 120;
    } else if (name == "h") {
      example["h"] = 32;
    } else if (name == "fg_color" || name == "bg_color") {
      example[std::string(name)] = "#ffffff";
    } else if (name == "parent") {
      example["parent"] = -1;
    } else if (json value = card_default_json(row->default_value); !value.is_null()) {
      example[std::string(name)] = std::move(value);
    }
  }
  // Gives the fragment a parent when neither way of naming one came out of the fields, for
  // instance because "parent_name" has no default.
  if (!example.contains("parent") && !example.contains("parent_name")) example["parent"] = -1;
  if (widget.name == "arc") {
    example["fg_color"] = "#ffffff";
    example["bg_color"] = "#202020";
    example["bind"] = "item_value";
    // get_ptr gives null unless the stored value is an integer, so a missing or fractional bound
    // leaves "value" as it was.
    const std::int64_t* lo = example.contains("min") ? example["min"].get_ptr<const json::number_integer_t*>() : nullptr;
    const std::int64_t* hi = example.contains("max") ? example["max"].get_ptr<const json::number_integer_t*>() : nullptr;
    // The difference of two 64-bit bounds may not fit in 64 bits, hence the wider type. With min
    // 20 and max 101 the value is 20 + 81 / 2 = 60.
    if (lo != nullptr && hi != nullptr)
      example["value"] = static_cast<std::int64_t>(*lo + (static_cast<__int128>(*hi) - *lo) / 2);
  }
  return example;
}

json widget_doc_paths(std::string_view type) {
  const std::string name(type);
  return json{{"en", "docs/en/components/" + name + ".md"}, {"zh-cn", "docs/zh-cn/components/" + name + ".md"}};
}

json widget_summary_entry(const WidgetSpec& widget) {
  return json{{"has_events", widget.accepts_events},
              {"kind", widget.composite ? "composite" : "widget"},
              {"summary", std::string(widget.summary)},
              {"type", std::string(widget.name)}};
}

json widget_registry_defaults(const WidgetSpec& widget, bool colors_only) {
  json defaults = json::object();
  for (const PropertyDescriptor* row : widget_property_list(widget)) {
    if (colors_only && row->kind != PropertyKind::Color) continue;
    // Only a null is left out, so defaults of false and 0 are kept.
    if (json value = card_default_json(row->default_value); !value.is_null())
      defaults[std::string(row->name)] = std::move(value);
  }
  return defaults;
}

// Splits the properties in two: those card_template_fields picks, in its order and with details,
// and the remaining names, sorted by the set. The example makes its own choice of fields, so it
// may show one that is only in "more_fields".
json widget_card_json(const WidgetSpec& widget, const PropertyFrequency& frequency) {
  const std::vector<const PropertyDescriptor*> fields = card_template_fields(widget, frequency);
  json entries = json::array();
  std::set<std::string_view> listed;
  for (const PropertyDescriptor* row : fields) {
    entries.push_back(card_field_json(widget, *row));
    listed.insert(row->name);
  }
  std::set<std::string_view> more;
  for (const PropertyDescriptor* row : widget_property_list(widget))
    if (!listed.contains(row->name)) more.insert(row->name);
  json card = widget_summary_entry(widget);
  card["doc_paths"] = widget_doc_paths(widget.name);
  // The fields above show their defaults; "more_fields" names the rest without theirs.
  card["defaults"] = widget_registry_defaults(widget, false);
  card["example"] = widget_card_example(widget, card_example_fields(widget));
  card["example_kind"] = "fragment";
  card["example_path"] = "examples/usage/widgets/" + std::string(widget.name) + "/" + std::string(widget.name) + ".json";
  card["fields"] = std::move(entries);
  card["more_fields"] = json::array();
  for (std::string_view name : more) card["more_fields"].push_back(std::string(name));
  return card;
}

json agent_widget_card_list() {
  json widgets = json::array();
  for (const WidgetSpec& spec : widget_registry().widgets) widgets.push_back(widget_summary_entry(spec));
  return json{{"schema_version", 1}, {"widgets", std::move(widgets)}};
}

// No name means a card for every type. For a name that does not resolve to a type, the advice text
// becomes the error.
std::expected<json, std::string> agent_widget_card(std::optional<std::string_view> widget) {
  // Counted once for all cards, as it walks the whole registry. A single card needs it too, since
  // a field is distinctive only in comparison with the other types.
  const PropertyFrequency frequency = property_name_frequency();
  json cards = json::array();
  if (widget) {
    auto found = widget_type_advice(*widget);
    if (std::string* advice = std::get_if<std::string>(&found)) return std::unexpected(std::move(*advice));
    cards.push_back(widget_card_json(*std::get<const WidgetSpec*>(found), frequency));
  } else {
    for (const WidgetSpec& spec : widget_registry().widgets) cards.push_back(widget_card_json(spec, frequency));
  }
  return json{{"cards", std::move(cards)}, {"schema_version", 1}};
}

}  // namespace kav
