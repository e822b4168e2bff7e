#include "compiler/widget/widget.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/support/hash.h"
#include "compiler/support/text.h"
#include "compiler/widget/property_groups.h"
#include "compiler/widget/widget_types.h"

namespace kav {

// Every property of one widget type once, so that the checks and lowering of each object
// only read it. It points into its registry entry's own rows.
struct WidgetPropertyIndex {
  std::vector<const PropertyDescriptor*> list;  // groups' rows in order, then the type's own
  PropertyMap by_name;
  std::vector<const PropertyDescriptor*> required;  // by name (byte order)
};

// One slot per registry entry, filled the first time any thread asks; a thread that loses
// the race to fill a slot drops its own copy and reads the winner's.
struct WidgetPropertyIndexes {
  explicit WidgetPropertyIndexes(std::size_t count) : slots(count) {}
  ~WidgetPropertyIndexes() {
    for (std::atomic<const WidgetPropertyIndex*>& slot : slots) delete slot.load();
  }
  std::vector<std::atomic<const WidgetPropertyIndex*>> slots;
};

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
  const std::size_t borrowed = row.name == "charging_orb" ? catalogue_row("effect").own_rows.size() : 0;
  rows.reserve(borrowed + row.own_rows.size() + kInteractionTailRows.size());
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

// Byte order, compared inline: property names are short and mostly differ in their first
// few bytes, where a call to the library's comparison would cost more than the bytes.
bool name_before(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  return a.size() < b.size();
}

// The first row of a name wins: shared groups come first, so a type's own row of the same
// name never overrides a group's.
WidgetPropertyIndex index_properties(const WidgetSpec& widget) {
  struct Listed {
    const PropertyDescriptor* row;
    std::size_t position;
  };
  std::vector<Listed> rows;
  for (const PropertyGroup* group : widget.groups)
    for (const PropertyDescriptor& row : group->rows) rows.push_back({&row, rows.size()});
  for (const PropertyDescriptor& row : widget.properties) rows.push_back({&row, rows.size()});
  std::vector<Listed> by_name = rows;
  std::sort(by_name.begin(), by_name.end(), [](const Listed& a, const Listed& b) {
    if (a.row->name != b.row->name) return name_before(a.row->name, b.row->name);
    return a.position < b.position;
  });
  std::vector<bool> kept(rows.size(), false);
  std::vector<PropertyMap::value_type> entries;
  entries.reserve(by_name.size());
  WidgetPropertyIndex index;
  for (const Listed& listed : by_name) {
    if (!entries.empty() && entries.back().first == listed.row->name) continue;
    entries.emplace_back(listed.row->name, listed.row);
    kept[listed.position] = true;
    if (listed.row->required) index.required.push_back(listed.row);
  }
  index.by_name = PropertyMap(std::move(entries));
  index.list.reserve(index.by_name.size());
  for (const Listed& listed : rows)
    if (kept[listed.position]) index.list.push_back(listed.row);
  return index;
}

// A type takes event bindings exactly when its objects may carry "events": the flag that
// cards, the schema and the reference print is read from the rows the field checks read.
bool lists_events(const widget_tables::WidgetRow& row, std::span<const PropertyDescriptor> own) {
  const auto named = [](const PropertyDescriptor& property) { return property.name == "events"; };
  for (const PropertyGroup* group : row.groups)
    if (std::any_of(group->rows.begin(), group->rows.end(), named)) return true;
  return std::any_of(own.begin(), own.end(), named);
}

WidgetRegistry build_widget_registry() {
  WidgetRegistry registry;
  registry.widgets.reserve(kWidgetRows.size());
  for (const widget_tables::WidgetRow& row : kWidgetRows) {
    std::vector<PropertyDescriptor> own = own_properties(row);
    const bool events = lists_events(row, own);
    registry.widgets.push_back(WidgetSpec{.name = row.name,
                                          .summary = row.summary,
                                          .properties = std::move(own),
                                          .groups = row.groups,
                                          .composite = row.composite,
                                          .accepts_events = events,
                                          .bind_targets = row.bind_targets,
                                          .implicit_bind = row.implicit_bind});
  }
  registry.indexes = std::make_unique<WidgetPropertyIndexes>(registry.widgets.size());
  return registry;
}

}  // namespace

std::string_view property_kind_name(PropertyKind kind) {
  return kPropertyKindNames[static_cast<std::size_t>(kind)];
}

WidgetRegistry::WidgetRegistry() = default;
WidgetRegistry::WidgetRegistry(WidgetRegistry&&) noexcept = default;
WidgetRegistry::~WidgetRegistry() = default;

const WidgetRegistry& widget_registry() {
  // A function-local static is built once even when several threads ask at the same time.
  // It is never destroyed: nothing it holds needs to run at exit, and tearing down its
  // tables would only cost the exit time.
  static const WidgetRegistry& registry = *new WidgetRegistry(build_widget_registry());
  return registry;
}

namespace {

const WidgetPropertyIndex& property_index(const WidgetSpec& widget) {
  static const WidgetPropertyIndex kNone;
  const WidgetRegistry& registry = widget_registry();
  const std::vector<WidgetSpec>& widgets = registry.widgets;
  const std::less<const WidgetSpec*> before;
  if (widgets.empty() || before(&widget, widgets.data()) || !before(&widget, widgets.data() + widgets.size()))
    return kNone;
  std::atomic<const WidgetPropertyIndex*>& slot =
      registry.indexes->slots[static_cast<std::size_t>(&widget - widgets.data())];
  if (const WidgetPropertyIndex* built = slot.load(std::memory_order_acquire)) return *built;
  auto made = std::make_unique<const WidgetPropertyIndex>(index_properties(widget));
  const WidgetPropertyIndex* expected = nullptr;
  if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return *made.release();
  return *expected;
}

}  // namespace

bool is_rect_alias(std::string_view type) {
  return type == "rect" || type == "rectangle" || type == "fill_rect" || type == "round_rect";
}

const WidgetSpec* widget_registry_entry(std::string_view type) {
  for (const WidgetSpec& widget : widget_registry().widgets)
    if (widget.name == type) return &widget;
  return nullptr;
}

const std::vector<const PropertyDescriptor*>& widget_property_list(const WidgetSpec& widget) {
  return property_index(widget).list;
}

const PropertyMap& widget_property_map(const WidgetSpec& widget) {
  return property_index(widget).by_name;
}

const std::vector<const PropertyDescriptor*>& widget_required_properties(const WidgetSpec& widget) {
  return property_index(widget).required;
}

bool widget_has_bind_target(const WidgetSpec& widget, std::string_view target) {
  return std::find(widget.bind_targets.begin(), widget.bind_targets.end(), target) != widget.bind_targets.end();
}

std::string widget_bind_targets_text(const WidgetSpec& widget) {
  std::string text;
  for (std::string_view target : widget.bind_targets) text += (text.empty() ? "" : ", ") + quote_name(target);
  return text;
}

namespace {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

PropertyMap::PropertyMap(std::vector<value_type> rows) : rows_(std::move(rows)) {
  const auto before = [](const value_type& a, const value_type& b) { return name_before(a.first, b.first); };
  if (!std::is_sorted(rows_.begin(), rows_.end(), before)) std::sort(rows_.begin(), rows_.end(), before);
  assert(std::adjacent_find(rows_.begin(), rows_.end(),
                            [](const value_type& a, const value_type& b) { return a.first == b.first; }) ==
             rows_.end() &&
         "a widget type lists each property name once");
  assert(rows_.size() < 0x8000 && "positions fit the slots");
  // At most half full, so a search for an absent name stops within a few slots.
  std::size_t capacity = 16;
  while (capacity < 2 * rows_.size()) capacity *= 2;
  slots_.assign(capacity, 0);
  for (std::size_t k = 0; k < rows_.size(); ++k) {
    std::size_t slot = fnv1a32(rows_[k].first) & (capacity - 1);
    while (slots_[slot] != 0) slot = (slot + 1) & (capacity - 1);
    slots_[slot] = static_cast<std::uint16_t>(k + 1);
  }
}

PropertyMap::const_iterator PropertyMap::find(std::string_view name) const {
  if (slots_.empty()) return rows_.end();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = fnv1a32(name) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const auto row = rows_.begin() + (slots_[slot] - 1);
    if (same_name(row->first, name)) return row;
  }
  return rows_.end();
}

const PropertyDescriptor* PropertyMap::at(std::string_view name) const {
  const auto found = find(name);
  assert(found != end() && "the caller names a property of the type");
  return found->second;
}

const PropertyDescriptor* widget_property_lookup(std::string_view type,
                                                 std::string_view property) {
  const WidgetSpec* widget = widget_registry_entry(type);
  if (widget == nullptr) return nullptr;
  const PropertyMap& properties = property_index(*widget).by_name;
  const auto found = properties.find(property);
  return found == properties.end() ? nullptr : found->second;
}

std::span<const PropertyDescriptor> layout_property_group() {
  return widget_tables::kLayoutGroupRows;
}

}  // namespace kav
