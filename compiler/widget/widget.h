#pragma once
// The widget registry: the 34 widget types a scene object's "type" may name, and for each
// the fields it accepts with their kinds, defaults, bounds, choices and documentation.
// Validation, lowering, cards, the schema and the reference documents all read it. It is
// built once, on first use, and shared read-only; every reference it hands out stays valid
// for the life of the process.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/support/json_access.h"

namespace kav {

struct Diagnostic;  // compiler/diagnostics/diagnostics.h
struct Suggestion;

/// Value kind of a property; the enumerator order is also its number.
enum class PropertyKind : std::uint8_t {
  Bool, Color, Enum, Identifier, Int, IntList, PointList, Number, NumberList, Path,
  String, StringList, StringMatrix, ActionList, ChartSeries,
};

/// JSON names of the kinds, indexed by PropertyKind.
inline constexpr std::array<std::string_view, 15> kPropertyKindNames{
    "bool",   "color",       "enum",        "identifier",    "int",
    "int_list", "point_list", "number",     "number_list",   "path",
    "string", "string_list", "string_matrix", "action_list", "chart_series",
};

/// The name of a kind as written in JSON ("int", "string_list", ...).
[[nodiscard]] std::string_view property_kind_name(PropertyKind kind);

/// The value that applies when a member is absent: none, bool, int, number (always finite)
/// or text (colours are "#RRGGBB" texts). The text borrows static bytes.
using PropertyDefault = std::variant<std::monostate, bool, std::int64_t, double, std::string_view>;

/// One allowed member of a scene object.
struct PropertyDescriptor {
  std::string_view name{};
  PropertyKind kind = PropertyKind::String;
  std::string_view doc{};  ///< written verbatim into cards, schema and reference documents
  bool required = false;
  bool dynamic = false;  ///< may be named in the object's "dynamic" list
  PropertyDefault default_value{};
  std::optional<std::int64_t> minimum{};  ///< inclusive; int properties only
  std::optional<std::int64_t> maximum{};
  std::optional<double> number_minimum{};  ///< inclusive; number properties only
  std::optional<double> number_maximum{};
  std::span<const std::string_view> choices{};  ///< enum properties only, never empty there
};

/// A shared, static, ordered list of rows that many widget types list.
struct PropertyGroup {
  std::string_view name;
  std::span<const PropertyDescriptor> rows;
};

/// Rows of one widget type keyed by name, in byte order of name: a sorted flat table with a
/// hash index beside it, which the checks of every object search, so it reads like a const
/// std::map without a node per row.
class PropertyMap {
 public:
  using value_type = std::pair<std::string_view, const PropertyDescriptor*>;
  using const_iterator = std::vector<value_type>::const_iterator;

  PropertyMap() = default;
  /// Takes rows with distinct names, in any order.
  explicit PropertyMap(std::vector<value_type> rows);

  [[nodiscard]] const_iterator begin() const { return rows_.begin(); }
  [[nodiscard]] const_iterator end() const { return rows_.end(); }
  [[nodiscard]] std::size_t size() const { return rows_.size(); }
  [[nodiscard]] bool empty() const { return rows_.empty(); }
  /// The entry named `name`, or end().
  [[nodiscard]] const_iterator find(std::string_view name) const;
  [[nodiscard]] bool contains(std::string_view name) const { return find(name) != end(); }
  /// The row named `name`, which must be there.
  [[nodiscard]] const PropertyDescriptor* at(std::string_view name) const;

 private:
  std::vector<value_type> rows_;
  std::vector<std::uint16_t> slots_;  ///< open addressing: a row's position + 1, 0 when free
};

struct WidgetPropertyIndexes;  // widget_registry.cpp

/// What the "bind" of an object drives when it names no "bind_target", by widget type.
enum class ImplicitBind : std::uint8_t {
  Members,    ///< what the object shows of its own: its text, else its colour, else its picture
  Container,  ///< what a container shows of its own, and its visibility when it shows nothing
  Value,      ///< the value the widget holds, which value actions set
  Angle,      ///< a needle's angle: its value, though the needle holds no value of its own
  Text,       ///< the text a label shows
  Resource,   ///< the picture an image shows
  Nothing,    ///< nothing: other members tell what its bind is for (a chart's series, a clock's hands)
};

/// One widget type.
struct WidgetSpec {
  std::string_view name{};
  std::string_view summary{};
  std::vector<PropertyDescriptor> properties{};     ///< the type's own rows, in order
  std::span<const PropertyGroup* const> groups{};  ///< shared groups, in order
  bool composite = false;  ///< expanded into ordinary objects by the front end
  bool accepts_events = true;  ///< its objects may carry "events" (the registry derives it from its rows)
  /// The states its "bind" may drive through "bind_target", in the order of that property's
  /// choices; empty for a type that takes no bind target.
  std::span<const std::string_view> bind_targets{};
  /// What its "bind" drives without a "bind_target" (implicit_bind_target reads the object).
  ImplicitBind implicit_bind = ImplicitBind::Members;
};

/// The 34 widget types in their fixed order (container first, message_list last), with
/// each type's property index, derived the first time a check asks for it.
struct WidgetRegistry {
  std::vector<WidgetSpec> widgets;
  std::unique_ptr<WidgetPropertyIndexes> indexes;

  WidgetRegistry();
  WidgetRegistry(WidgetRegistry&&) noexcept;
  ~WidgetRegistry();
};

/// The registry, built on first use (thread-safe) and never changed afterwards.
[[nodiscard]] const WidgetRegistry& widget_registry();

/// "rect" and the three names that are written for it: "rectangle", "fill_rect", "round_rect".
[[nodiscard]] bool is_rect_alias(std::string_view type);

/// The entry whose type name equals `type` byte for byte, or nullptr.
[[nodiscard]] const WidgetSpec* widget_registry_entry(std::string_view type);

/// Every property of `widget` once: its groups' rows in order, then its own; the first row of
/// a name wins. Built once per registry entry, on first use: the reference lives as long as the
/// registry; an entry made by hand has none.
[[nodiscard]] const std::vector<const PropertyDescriptor*>& widget_property_list(
    const WidgetSpec& widget);

/// The property list keyed by name (byte order), built like the list.
[[nodiscard]] const PropertyMap& widget_property_map(const WidgetSpec& widget);

/// The required rows of `widget` in byte order of name, built like the list.
[[nodiscard]] const std::vector<const PropertyDescriptor*>& widget_required_properties(
    const WidgetSpec& widget);

/// The row that counts for `property` of widget type `type`, or nullptr.
[[nodiscard]] const PropertyDescriptor* widget_property_lookup(std::string_view type,
                                                               std::string_view property);

/// True when the "bind" of a `widget` object may drive `target` through "bind_target".
[[nodiscard]] bool widget_has_bind_target(const WidgetSpec& widget, std::string_view target);

/// The bind targets of `widget` as findings name them: each quoted, joined by ", ".
[[nodiscard]] std::string widget_bind_targets_text(const WidgetSpec& widget);

/// The state a plain "bind" of `object`, of widget type `type`, drives: the one answer the
/// front end, the checks and the lowering read. "value", "text", "resource" or none by the
/// type's ImplicitBind; for a type bound by what it shows (as any type the registry lacks is),
/// "text" when the object has a string "text", else "color" when it has "bg_color", "color" or
/// "fill", else "resource" when it has a string "image", and for a container "visible" when it
/// shows none of them (an empty text or picture shows nothing there). Does not read "bind" or
/// "bind_target".
[[nodiscard]] std::optional<std::string_view> implicit_bind_target(const nlohmann::json& object,
                                                                   std::string_view type);

/// Whether objects of `widget` are containers: a plain bind of one that shows nothing of its
/// own shows and hides it (container, page_flow, stackview, drawer, layer).
[[nodiscard]] bool is_container_widget(const WidgetSpec& widget);
/// is_container_widget of the registry entry of `type`; false for a type the registry lacks.
[[nodiscard]] bool is_container_type(std::string_view type);

/// The shared group of the 25 automatic-layout members.
[[nodiscard]] std::span<const PropertyDescriptor> layout_property_group();

// Getters that fall back to the registry default of (type, property). A default of another
// kind is never converted: the int getter of a number property falls back to 0.

[[nodiscard]] std::int64_t widget_prop_int(const nlohmann::json& object, std::string_view type,
                                           std::string_view property);
[[nodiscard]] std::optional<std::string> widget_prop_str(const nlohmann::json& object,
                                                         std::string_view type,
                                                         std::string_view property);
[[nodiscard]] bool widget_prop_bool(const nlohmann::json& object, std::string_view type,
                                    std::string_view property);

/// Whether the object's "style" names a style of the scene's `styles` table (null when the
/// scene has none): such a value is the scene's style and expands, even on a widget type
/// whose own "style" has a choice of that name.
[[nodiscard]] bool names_scene_style(const nlohmann::json& object, const nlohmann::json* styles);
/// Whether the object's "style" stays as its widget type's own property: a string that is one
/// of the type's "style" choices and that no style of the scene's `styles` table names.
[[nodiscard]] bool keeps_widget_style(const nlohmann::json& object, const nlohmann::json* styles);

/// Where the text of a `type` object stands when it names no "text_align": "center" on a
/// button, whose caption sits in its middle, "left" on every other type.
[[nodiscard]] std::string_view widget_text_align_default(std::string_view type);

/// The registry's text default of (type, property) itself, whatever an object writes; none
/// when the row has no default or one of another kind. Borrows the registry's static text.
[[nodiscard]] std::optional<std::string_view> widget_default_str(std::string_view type,
                                                                 std::string_view property);

// JSON forms of the registry and the facts derived from it by rule: the card of a widget
// type, the object of one field, its category and how a field may be made dynamic. Objects
// are value trees, so their keys print in byte order.

/// How a field may be changed at run time, in scene use or in template use. The enumerator
/// order is also the number; 0 means the field cannot be made dynamic in that use.
enum class DynamicCapability : std::uint8_t { Unsupported, Supported, OwnFill, Image, Svg };

inline constexpr std::array<std::string_view, 5> kDynamicCapabilityNames{
    "unsupported", "supported", "own_fill", "image", "svg"};

/// "unsupported", "supported", "own_fill", "image" or "svg".
[[nodiscard]] std::string_view dynamic_capability_name(DynamicCapability capability);

/// A field that takes bounded dynamic expressions, with the range such an expression states.
struct DynamicExpressionBound {
  std::string_view field;
  std::int64_t min = 0;
  std::int64_t max = 0;
};

/// The nine bounded fields, in the order their checks visit them.
inline constexpr std::array<DynamicExpressionBound, 9> kDynamicExpressionBounds{{
    {"x", -32768, 32767},
    {"y", -32768, 32767},
    {"w", 1, 32767},
    {"h", 1, 32767},
    {"opacity", 0, 255},
    {"image_opacity", 0, 255},
    {"radius", 0, 32767},
    {"start_angle", 0, 359},
    {"rotation", -32768, 32767},
}};

/// The bound of `field`, or nullptr when it takes no dynamic expression.
[[nodiscard]] const DynamicExpressionBound* dynamic_expression_bound(std::string_view field);

/// What `field` of `widget` allows at run time; `template_use` selects the use inside a render
/// template instance.
[[nodiscard]] DynamicCapability widget_dynamic_capability(const WidgetSpec& widget,
                                                          std::string_view field,
                                                          bool template_use);

/// True for the appearance fields that the runtime setters of the procedural effect types
/// (effect, charging_orb, carousel, flip_card) change.
[[nodiscard]] bool widget_runtime_style_field(std::string_view type, std::string_view field);

/// "composite", "structural", "content", "visual", "value", "boolean", "data" or "widget".
[[nodiscard]] std::string_view widget_category(const WidgetSpec& widget);

/// The event names a widget type binds: none when it accepts no events.
[[nodiscard]] std::vector<std::string_view> widget_event_names(const WidgetSpec& widget);

/// The JSON object of one row: "type", "doc" and, where present, "required", "default",
/// "minimum", "maximum", "choices", "dynamic".
[[nodiscard]] nlohmann::json property_schema_json(const PropertyDescriptor& row);

/// The values a field of a `widget` object takes: for "bind_target" the widget's own bind
/// targets (none for a type that takes no bind), which the field checks accept; for any other
/// field the row's choices.
[[nodiscard]] std::span<const std::string_view> widget_field_choices(const WidgetSpec& widget,
                                                                     const PropertyDescriptor& row);

/// The JSON object of one field of `widget`: the row's object with its dynamic details and
/// the widget's own choices.
[[nodiscard]] nlohmann::json widget_field_schema_json(const WidgetSpec& widget,
                                                      const PropertyDescriptor& row);

/// The schema card of `widget`: "fields", "kind" and, when it accepts events, "events".
[[nodiscard]] nlohmann::json widget_schema_json(const WidgetSpec& widget);

// Checks of bounded dynamic declarations: the fields an object's "__kav_dynamic" member names
// (x, y, w, h, opacity, image_opacity, radius, start_angle, rotation) that the runtime may move
// within bounds. Every finding is an error diagnostic; lowering carries on after them.

/// What the caller knows of an image's source when it checks the declarations.
enum class SvgState : std::uint8_t {
  NotSvg = 0,     ///< the image is not drawn from an SVG source
  Svg = 1,        ///< it is
  ScenePass = 2,  ///< the scene-wide pass, before image sources are examined
};

/// Checks every declaration of `object` (entry `index` of the scene's objects), in ascending
/// order of field name; `template_use` is true inside a render template.
[[nodiscard]] std::vector<Diagnostic> lower_dynamic_template(const WidgetSpec& widget,
                                                             const nlohmann::json& object,
                                                             std::uint32_t index,
                                                             bool template_use, SvgState svg);

/// Whether a bounded declaration of `field` on `object` holds for `widget`, as
/// lower_dynamic_template judges it (whatever the object declares now).
[[nodiscard]] bool bounded_declaration_holds(const WidgetSpec& widget, std::string_view field,
                                             const nlohmann::json& object, bool template_use, SvgState svg);

/// The advice attached to a declaration that failed with capability `failed`.
[[nodiscard]] std::vector<Suggestion> check_bounded_dynamic_fields(const WidgetSpec& widget,
                                                                  bool template_use,
                                                                  const nlohmann::json& object,
                                                                  DynamicCapability failed);

/// Rejects a scene shape with a bounded x or y that is nested with another object whose x or
/// y is bounded too: their damage bounds cannot cover both moves. `objects` is the scene's
/// "objects" array and `template_use` has one flag per object; `index` must be a valid index.
[[nodiscard]] std::optional<Diagnostic> check_nested_shape_position(
    const WidgetSpec& widget, const nlohmann::json& objects, std::uint32_t index,
    const std::vector<bool>& template_use);

}  // namespace kav
