#pragma once
// The pieces of a widget card, for the card builders and their tests; private to
// compiler/authoring. Pure functions of the widget registry.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kav {

struct PropertyDescriptor;
struct WidgetSpec;

/// Property name -> number of widget types that have a property of that name.
using PropertyFrequency = std::map<std::string_view, std::uint32_t>;
[[nodiscard]] PropertyFrequency property_name_frequency();
/// The fields a card lists first: required, core, distinctive, then common ones.
[[nodiscard]] std::vector<const PropertyDescriptor*> card_template_fields(const WidgetSpec& widget,
                                                                          const PropertyFrequency& frequency);
[[nodiscard]] nlohmann::json card_field_json(const WidgetSpec& widget, const PropertyDescriptor& row);
[[nodiscard]] std::vector<const PropertyDescriptor*> card_example_fields(const WidgetSpec& widget);
[[nodiscard]] nlohmann::json widget_card_example(const WidgetSpec& widget,
                                                 std::span<const PropertyDescriptor* const> fields);
[[nodiscard]] nlohmann::json widget_doc_paths(std::string_view type);
[[nodiscard]] nlohmann::json widget_summary_entry(const WidgetSpec& widget);
/// Every registry default of the widget's properties (`colors_only`: of its colours), keyed
/// by property name: what a scene that leaves the property out gets, cards or no cards.
[[nodiscard]] nlohmann::json widget_registry_defaults(const WidgetSpec& widget, bool colors_only);
[[nodiscard]] nlohmann::json widget_card_json(const WidgetSpec& widget, const PropertyFrequency& frequency);
/// "enum(a|b)", "int(0..100)", "color(#RRGGBB)" ..., with "|{default,min,max}" or "|dynamic".
[[nodiscard]] std::string compact_field_type(const WidgetSpec& widget, const PropertyDescriptor& row);

}  // namespace kav
