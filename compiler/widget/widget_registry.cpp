#include "compiler/widget/widget.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/widget/property_groups.h"
#include "compiler/widget/widget_types.h"

namespace kav {
namespace {

using widget_tables::kWidgetRows;

const widget_tables::WidgetRow& catalogue_row(std::string_view name) {
  const auto* row = std::find_if(kWidgetRows.begin(), kWidgetRows.end(),
                                 [&](const auto& candidate) { return candidate.name == name; });
  assert(row != kWidgetRows.end() && "the catalogue names every widget it derives rows from");
  return *row;
}

// The composites that stand for one interactive control end their own list with the
// interaction-state rows of the interaction group; table is drawn as inert cells and has none.
constexpr std::array<std::string_view, 5> kInteractionTailWidgets{
    "tabview", "dropdown", "msgbox", "keyboard", "message_list"};
constexpr std::array<std::string_view, 3> kInteractionTailRows{
    "enabled", "disabled_color", "disabled_opacity"};

// charging_orb shares effect's appearance rows but has no choice of visual of its own.
constexpr std::array<std::string_view, 3> kChargingOrbDroppedRows{
    "effect", "shimmer_style", "ring_style"};

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<PropertyDescriptor> own_properties(const widget_tables::WidgetRow& row) {
  std::vector<PropertyDescriptor> rows;
  if (row.name == "charging_orb") {
    for (const PropertyDescriptor& effect_row : catalogue_row("effect").own_rows)
      if (!contains(kChargingOrbDroppedRows, effect_row.name)) rows.push_back(effect_row);
  }
  rows.insert(rows.end(), row.own_rows.begin(), row.own_rows.end());
  if (contains(kInteractionTailWidgets, row.name)) {
    for (const PropertyDescriptor& shared : widget_tables::kInteractionGroupRows)
      if (contains(kInteractionTailRows, shared.name)) rows.push_back(shared);
  }
  return rows;
}

// The first row of a name wins: shared groups come first, so a type's own row of the same
// name never overrides a group's.
WidgetPropertyIndex index_properties(const WidgetSpec& widget) {
  WidgetPropertyIndex index;
  auto take = [&](const PropertyDescriptor& row) {
    if (index.by_name.emplace(row.name, &row).second) index.list.push_back(&row);
  };
  for (const PropertyGroup* group : widget.groups)
    for (const PropertyDescriptor& row : group->rows) take(row);
  for (const PropertyDescriptor& row : widget.properties) take(row);
  for (const auto& [name, row] : index.by_name)
    if (row->required) index.required.push_back(row);
  return index;
}

WidgetRegistry build_widget_registry() {
  WidgetRegistry registry;
  registry.widgets.reserve(kWidgetRows.size());
  for (const widget_tables::WidgetRow& row : kWidgetRows) {
    WidgetSpec& widget = registry.widgets.emplace_back(WidgetSpec{.name = row.name,
                                                                  .summary = row.summary,
                                                                  .properties = own_properties(row),
                                                                  .groups = row.groups,
                                                                  .composite = row.composite,
                                                                  .accepts_events = row.accepts_events});
    // Indexed in place: the index points into this entry's own rows.
    widget.index = index_properties(widget);
  }
  return registry;
}

}  // namespace

std::string_view property_kind_name(PropertyKind kind) {
  return kPropertyKindNames[static_cast<std::size_t>(kind)];
}

const WidgetRegistry& widget_registry() {
  // A function-local static is built once even when several threads ask at the same time.
  static const WidgetRegistry registry = build_widget_registry();
  return registry;
}

bool is_rect_alias(std::string_view type) {
  return type == "rect" || type == "rectangle" || type == "fill_rect" || type == "round_rect";
}

const WidgetSpec* widget_registry_entry(std::string_view type) {
  for (const WidgetSpec& widget : widget_registry().widgets)
    if (widget.name == type) return &widget;
  return nullptr;
}

const std::vector<const PropertyDescriptor*>& widget_property_list(const WidgetSpec& widget) {
  return widget.index.list;
}

const PropertyMap& widget_property_map(const WidgetSpec& widget) {
  return widget.index.by_name;
}

const std::vector<const PropertyDescriptor*>& widget_required_properties(const WidgetSpec& widget) {
  return widget.index.required;
}

const PropertyDescriptor* widget_property_lookup(std::string_view type,
                                                 std::string_view property) {
  const WidgetSpec* widget = widget_registry_entry(type);
  if (widget == nullptr) return nullptr;
  const auto found = widget->index.by_name.find(property);
  return found == widget->index.by_name.end() ? nullptr : found->second;
}

std::span<const PropertyDescriptor> layout_property_group() {
  return widget_tables::kLayoutGroupRows;
}

}  // namespace kav
