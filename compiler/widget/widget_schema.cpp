/*
 * Describes widget types as JSON cards and decides what each type can do at run time.
 * widget_schema_json() walks a type's property list and hands each row to
 * widget_field_schema_json(), which starts from the plain column dump of property_schema_json()
 * and then adds what depends on the type: its choices, its dynamic expression support and its
 * runtime style. Those answers come from constant tables and rules keyed by type and field name,
 * so a new type or field may need an entry here. Nothing is stored between calls.
 */
#include "compiler/widget/widget.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace kav {
namespace {

// Exact comparison, with empty names treated like any other: an empty name matches an unused slot
// in a table.
bool is_one_of(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Non-negative integers are unsigned in our JSON values, as the reader makes them, so that a
// card compares equal to the same card read back from text.
nlohmann::json integer_json(std::int64_t value) {
  if (value >= 0) return nlohmann::json(static_cast<std::uint64_t>(value));
  return nlohmann::json(value);
}

// Text is copied into the JSON value, so the result does not depend on the descriptor's storage.
nlohmann::json default_json(const PropertyDefault& value) {
  struct Visitor {
    nlohmann::json operator()(std::monostate) const { return nullptr; }
    nlohmann::json operator()(bool flag) const { return flag; }
    nlohmann::json operator()(std::int64_t number) const { return integer_json(number); }
    nlohmann::json operator()(double number) const { return number; }
    nlohmann::json operator()(std::string_view text) const { return std::string(text); }
  };
  return std::visit(Visitor{}, value);
}

// Containers and the rectangle draw their own rectangular fill, which can carry fill-based
// dynamics (x/y in templates, w, h, radius and opacity).
bool has_own_fill(const WidgetSpec& widget) { return is_container_widget(widget) || widget.name == "rect"; }

// Procedural and backdrop types draw through their own generated code, never through bounded
// dynamic expressions.
constexpr std::array<std::string_view, 5> kExpressionlessTypes{
    "glass", "effect", "charging_orb", "carousel", "flip_card"};

// Combined with the field list below as a full cross product. The lookup does not check that the
// type really has the field, so callers should pass names taken from its rows.
constexpr std::array<std::string_view, 4> kRuntimeStyleTypes{
    "effect", "carousel", "flip_card", "charging_orb"};
constexpr std::array<std::string_view, 10> kRuntimeStyleFields{
    "depth",    "ripple",   "spacing",   "opacity",   "strength",
    "softness", "fg_color", "particles", "period_ms", "image_set"};

// The "visual" row uses all ten slots, so another visual type needs a larger array here.
struct CategoryRow {
  std::string_view category;
  std::array<std::string_view, 10> types;  // unused slots stay empty
};

// Containers are "structural", as the widget table marks them.
constexpr std::array<CategoryRow, 5> kCategories{{
    {"content", {"label", "button", "image", "flip_card"}},
    {"visual",
     {"rect", "shape", "progress", "chart", "needle", "spinner", "effect", "charging_orb", "glass",
      "clock"}},
    {"value", {"slider", "arc"}},
    {"boolean", {"toggle", "checkbox", "radio"}},
    {"data", {"carousel", "list", "wheel", "grid"}},
}};

constexpr std::array<std::string_view, 5> kPointerEvents{"click", "press", "release", "long",
                                                         "cancel"};
constexpr std::array<std::string_view, 4> kValueEventTypes{"arc", "slider", "carousel",
                                                           "flip_card"};

}  // namespace

// Uses the enumerator's value as an index, so the name table must keep the order of the
// enumerators.
std::string_view dynamic_capability_name(DynamicCapability capability) {
  return kDynamicCapabilityNames[static_cast<std::size_t>(capability)];
}

// Null means that the field takes no dynamic expression at all; its schema then has no
// "dynamic_expression" part.
const DynamicExpressionBound* dynamic_expression_bound(std::string_view field) {
  for (const DynamicExpressionBound& bound : kDynamicExpressionBounds)
    if (bound.field == field) return &bound;
  return nullptr;
}

// Tells whether and in what way a type takes an expression for a field, either in a scene or
// inside a template. For the image's "w" the answer is Svg in a scene and Unsupported in a
// template; for the rectangle it is OwnFill in both.
DynamicCapability widget_dynamic_capability(const WidgetSpec& widget, std::string_view field,
                                            bool template_use) {
  using enum DynamicCapability;
  const std::string_view type = widget.name;
  if (widget.composite || is_one_of(type, kExpressionlessTypes)) return Unsupported;
  // Must come before the general rules, which would otherwise grant the shape "rotation" in a
  // scene.
  if (type == "shape") return !template_use && (field == "x" || field == "y") ? Supported : Unsupported;
  const bool own_fill = has_own_fill(widget);
  if (field == "x" || field == "y") {
    if (!template_use) return Supported;
    return own_fill ? OwnFill : Unsupported;
  }
  if (field == "w" || field == "h") {
    if (own_fill) return OwnFill;
    if (type == "image") return template_use ? Unsupported : Svg;
    return Unsupported;
  }
  if (field == "radius" || field == "opacity") return own_fill ? OwnFill : Unsupported;
  if (field == "rotation") {
    // In a scene any type that gets this far qualifies, while in a template the image alone does.
    if (!template_use || type == "image") return Image;
    return Unsupported;
  }
  if (field == "start_angle") return !template_use && type == "arc" ? Supported : Unsupported;
  if (field == "image_opacity") return !template_use && type == "image" ? Svg : Unsupported;
  return Unsupported;
}

bool widget_runtime_style_field(std::string_view type, std::string_view field) {
  return is_one_of(type, kRuntimeStyleTypes) && is_one_of(field, kRuntimeStyleFields);
}

std::string_view widget_category(const WidgetSpec& widget) {
  if (widget.composite) return "composite";
  if (is_container_widget(widget)) return "structural";
  // The test for an empty name is needed because unused slots are empty too: without it a nameless
  // widget would match the first row and be called "content". A type listed in no row falls
  // through to "widget".
  for (const CategoryRow& row : kCategories)
    if (!widget.name.empty() && is_one_of(widget.name, row.types)) return row.category;
  return "widget";
}

std::vector<std::string_view> widget_event_names(const WidgetSpec& widget) {
  if (!widget.accepts_events) return {};
  std::vector<std::string_view> events(kPointerEvents.begin(), kPointerEvents.end());
  if (is_one_of(widget.name, kValueEventTypes)) events.push_back("value");
  return events;
}

nlohmann::json property_schema_json(const PropertyDescriptor& row) {
  nlohmann::json object = nlohmann::json::object();
  object["type"] = std::string(property_kind_name(row.kind));
  object["doc"] = std::string(row.doc);
  // Flags are written only when true, so a reader has to take a missing key as false.
  if (row.required) object["required"] = true;
  if (!std::holds_alternative<std::monostate>(row.default_value))
    object["default"] = default_json(row.default_value);
  // Tests whether a bound is present, not its value, so a minimum of 0 is still written. Integer
  // and fractional bounds share the same keys; a row with both would end up with the fractional
  // one.
  if (row.minimum) object["minimum"] = integer_json(*row.minimum);
  if (row.maximum) object["maximum"] = integer_json(*row.maximum);
  if (row.number_minimum) object["minimum"] = *row.number_minimum;
  if (row.number_maximum) object["maximum"] = *row.number_maximum;
  if (!row.choices.empty()) {
    nlohmann::json choices = nlohmann::json::array();
    for (std::string_view choice : row.choices) choices.push_back(std::string(choice));
    object["choices"] = std::move(choices);
  }
  if (row.dynamic) object["dynamic"] = true;
  return object;
}

std::span<const std::string_view> widget_field_choices(const WidgetSpec& widget, const PropertyDescriptor& row) {
  // The row is shared between types, so its own choices cannot say which targets this type binds.
  if (row.name == "bind_target") return widget.bind_targets;
  return row.choices;
}

nlohmann::json widget_field_schema_json(const WidgetSpec& widget, const PropertyDescriptor& row) {
  nlohmann::json object = property_schema_json(row);
  // Rewrites the choices only where the type's list differs from the row's. The four-iterator form
  // also compares lengths, so a list that is merely a prefix counts as different.
  if (const std::span<const std::string_view> choices = widget_field_choices(widget, row);
      !std::equal(choices.begin(), choices.end(), row.choices.begin(), row.choices.end())) {
    nlohmann::json own = nlohmann::json::array();
    for (std::string_view choice : choices) own.push_back(std::string(choice));
    object["choices"] = std::move(own);
  }
  const bool runtime_style = widget_runtime_style_field(widget.name, row.name);
  if (const DynamicExpressionBound* bound = dynamic_expression_bound(row.name)) {
    const DynamicCapability scene = widget_dynamic_capability(widget, row.name, false);
    const DynamicCapability in_template = widget_dynamic_capability(widget, row.name, true);
    // The widget type decides here, not the row: a row marked dynamic on a type that supports
    // neither use is written as not dynamic.
    object["dynamic"] = scene != DynamicCapability::Unsupported ||
                        in_template != DynamicCapability::Unsupported || runtime_style;
    object["dynamic_expression"] = {
        {"scene", std::string(dynamic_capability_name(scene))},
        {"template", std::string(dynamic_capability_name(in_template))},
        {"min", integer_json(bound->min)},
        {"max", integer_json(bound->max)},
        {"template_property", "field_name"},
    };
  }
  // Applies to fields without an expression bound as well, and overrides a row not marked dynamic,
  // such as the effect's "opacity".
  if (runtime_style) {
    object["dynamic"] = true;
    object["runtime_update"] = "runtime_style";
  }
  return object;
}

nlohmann::json widget_schema_json(const WidgetSpec& widget) {
  nlohmann::json fields = nlohmann::json::object();
  for (const PropertyDescriptor* row : widget_property_list(widget))
    fields[std::string(row->name)] = widget_field_schema_json(widget, *row);
  nlohmann::json card = nlohmann::json::object();
  card["fields"] = std::move(fields);
  card["kind"] = std::string(widget_category(widget));
  // A type that takes no events gets no "events" key, rather than an empty list.
  if (widget.accepts_events) {
    nlohmann::json events = nlohmann::json::array();
    for (std::string_view event : widget_event_names(widget)) events.push_back(std::string(event));
    card["events"] = std::move(events);
  }
  return card;
}

}  // namespace kav
