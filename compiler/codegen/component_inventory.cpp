// The component inventory: what the widget registry offers authors, every widget type and
// compile-time composite with its facets (shared property groups), fields and events. Two
// renderings of the same data; `inventory --check` compares them byte for byte, so both
// depend on the registry alone.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/codegen/codegen.h"
#include "compiler/codegen/scene_headers.h"
#include "compiler/support/json.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

using json = nlohmann::json;

// Gives one facet per property group in the widget's group order; two groups of one category give
// it twice.
std::vector<std::string_view> widget_facets(const WidgetSpec& widget) {
  std::vector<std::string_view> facets;
  for (const PropertyGroup* group : widget.groups) facets.push_back(property_group_category(group->rows));
  return facets;
}

// Formats a default as inline code for a table cell: 5 as a bare number, a string inside double
// quotes as well. A value of none of the four types tested gives an em dash.
std::string inventory_default_text(const PropertyDefault& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b ? "`true`" : "`false`";
  if (const std::int64_t* i = std::get_if<std::int64_t>(&value)) return "`" + std::to_string(*i) + "`";
  // std::to_string would print six decimals for a double, 0.5 as 0.500000.
  if (const double* d = std::get_if<double>(&value)) return "`" + reference_number_text(*d) + "`";
  if (const std::string_view* s = std::get_if<std::string_view>(&value)) return "`\"" + std::string(*s) + "\"`";
  return "\u2014";
}

}  // namespace

// Takes the widget's schema for the field and sets the name on top, replacing one the schema might
// already hold.
json inventory_field_record(const WidgetSpec& widget, const PropertyDescriptor& row) {
  json record = widget_field_schema_json(widget, row);
  record["name"] = std::string(row.name);
  return record;
}

json inventory_widget_record(const WidgetSpec& widget) {
  json fields = json::array();
  const std::vector<const PropertyDescriptor*>& rows = widget_property_list(widget);
  for (const PropertyDescriptor* row : rows) fields.push_back(inventory_field_record(widget, *row));
  json facets = json::array();
  for (std::string_view facet : widget_facets(widget)) facets.push_back(std::string(facet));
  // Every inner pair starts with a string, which is what makes nlohmann build an object here and
  // not an array. Its default object sorts its keys, so the order written here does not affect the
  // output.
  return json{{"facets", std::move(facets)},
              {"field_count", rows.size()},
              {"fields", std::move(fields)},
              {"has_events", widget.accepts_events},
              {"kind", widget.composite ? "composite" : "widget"},
              {"name", std::string(widget.name)},
              {"schema_kind", std::string(widget_category(widget))},
              {"summary", std::string(widget.summary)}};
}

// Adds to total without resetting it, so one counter can run over many widgets. It reads the flag
// from the field's schema, while the Dynamic column of the Markdown tables reads row->dynamic.
void inventory_count_dynamic_fields(const WidgetSpec& widget, std::uint64_t& total) {
  for (const PropertyDescriptor* row : widget_property_list(widget)) {
    const json schema = widget_field_schema_json(widget, *row);
    const auto dynamic = schema.find("dynamic");
    // The type is tested before get<bool>, which throws on a value that is not a boolean. A
    // missing flag counts as not dynamic.
    if (dynamic != schema.end() && dynamic->is_boolean() && dynamic->get<bool>()) ++total;
  }
}

std::string component_inventory_json() {
  json widgets = json::array();
  std::uint64_t composites = 0;
  for (const WidgetSpec& widget : widget_registry().widgets) {
    widgets.push_back(inventory_widget_record(widget));
    composites += widget.composite ? 1 : 0;
  }
  // Taken before widgets is moved into the document. It includes the composites: two plain widgets
  // and one composite give a widget_count of 3 and a composite_count of 1, where the Markdown
  // summary says 2 and 1.
  const std::size_t count = widgets.size();
  const json document{{"composite_count", composites}, {"widget_count", count}, {"widgets", std::move(widgets)}};
  return write_json(document, JsonStyle::Pretty) + "\n";
}

std::string component_inventory_markdown() {
  const std::vector<WidgetSpec>& registry = widget_registry().widgets;
  std::uint64_t widgets = 0, composites = 0, fields = 0, dynamic = 0;
  // The totals need a pass of their own, because the summary stands above the tables made from the
  // same registry.
  for (const WidgetSpec& widget : registry) {
    (widget.composite ? composites : widgets) += 1;
    fields += widget_property_list(widget).size();
    inventory_count_dynamic_fields(widget, dynamic);
  }
  std::vector<std::string> lines{"# MUB-KAV Component Inventory",
                                 "",
                                 "Current KAVC registry coverage.",
                                 "",
                                 "## Summary",
                                 "",
                                 "| Metric | Count |",
                                 "|---|---:|",
                                 "| Registered widgets | " + std::to_string(widgets) + " |",
                                 "| Compile-time composites | " + std::to_string(composites) + " |",
                                 "| Total field definitions | " + std::to_string(fields) + " |",
                                 "| Dynamic capability fields | " + std::to_string(dynamic) + " |",
                                 "",
                                 "## Components",
                                 "",
                                 "| Component | Kind | Facets | Fields | Events |",
                                 "|---|---|---|---:|---|"};
  for (const WidgetSpec& widget : registry) {
    std::string facets;
    // The first facet gets only its opening backtick, later ones a comma and a space before it, so
    // no separator is left over at the end.
    for (std::string_view facet : widget_facets(widget)) facets += (facets.empty() ? "`" : ", `") + std::string(facet) + "`";
    if (facets.empty()) facets = "\u2014";
    lines.push_back("| `" + std::string(widget.name) + "` | `" + (widget.composite ? "Composite" : "Widget") + "` | " +
                    facets + " | " + std::to_string(widget_property_list(widget).size()) + " | " +
                    (widget.accepts_events ? "yes" : "no") + " |");
  }
  // The empty first line ends the component table; without it the heading would follow directly on
  // the last row.
  lines.insert(lines.end(), {"", "## Fields by widget", ""});
  for (const WidgetSpec& widget : registry) {
    const std::vector<const PropertyDescriptor*>& rows = widget_property_list(widget);
    // A widget without fields is listed in the component table but gets no section here.
    if (rows.empty()) continue;
    lines.insert(lines.end(), {"### `" + std::string(widget.name) + "`", "",
                               "| Field | Kind | Required | Dynamic | Default | Description |",
                               "|---|---|---|---|---|---|"});
    // The description is free text, so it is escaped for a table cell: a bare "|" in it would
    // start a new column.
    for (const PropertyDescriptor* row : rows)
      lines.push_back("| `" + std::string(row->name) + "` | `" + std::string(property_kind_name(row->kind)) + "` | " +
                      (row->required ? "yes" : "no") + " | " + (row->dynamic ? "yes" : "no") + " | " +
                      inventory_default_text(row->default_value) + " | " + escape_markdown_cell(row->doc) + " |");
    lines.push_back("");
  }
  std::string text;
  // Newlines go between lines only. The last line is always empty, so the text still ends in
  // exactly one newline, which the JSON form adds by hand.
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\n" : "") + lines[i];
  return text;
}

}  // namespace kav
