/*
 * Turns a lowered scene and its JSON objects into a table of retained components, then lets draw
 * commands be linked to them by name. lower_object_properties puts an optional theme component
 * first, adds one component per usable addressable object, and attaches range, list, navigation,
 * dropdown and placement data from the scene's component sources. Reflow layouts come last because
 * they look up children by name in the finished table. The first failed check returns a Diagnostic
 * in place of the table. link_component_commands is a separate step that takes a component list
 * and rewrites the scene's commands in place.
 */
#include "compiler/pipeline/component_table.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/scene/context/context_codes.h"
#include "compiler/scene/lower/lowering_orderings.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"
#include "compiler/widget/widget_codes.h"

namespace kav {
namespace {

using json = nlohmann::json;

// Held as a signed 64-bit value so that it can serve as a property maximum without turning
// negative.
constexpr std::int64_t kComponentU32Max = std::numeric_limits<std::uint32_t>::max();

const std::string* component_str(const json& object, std::string_view key) { return json_field_str_ptr(object, key); }

/// The bind id of `bind` in the finished scene, 0xFFFF when it has none.
std::uint16_t component_bind_id(const SceneIr& scene, std::string_view bind) {
  const auto at = scene.bind_ids.find(bind);
  return at == scene.bind_ids.end() ? 0xFFFF : at->second;
}

/// The component property of one addressable property: writable through its bind.
ComponentProperty component_property(const AddressableProperty& property) {
  ComponentProperty p;
  p.name = property.name;
  // Set for every addressable property, which is why component_dynamic_check can look for a
  // "writable" property by name and type alone.
  p.writable = true;
  p.codec = property.codec;
  p.value_type = property.declared_type;
  p.storage = property.storage;
  p.min_value = property.min;
  p.max_value = property.max;
  p.bind = property.bind_id;
  p.property_index = property.slot;
  return p;
}

/// Every string element of `dynamic` must name a unique writable property of the right type.
std::optional<Diagnostic> component_dynamic_check(const json& object, std::string_view type, std::uint64_t index,
                                                  const std::vector<ComponentProperty>& list,
                                                  std::optional<std::uint16_t> synthesised) {
  const json* dynamic = json_member(object, "dynamic");
  // A missing, empty or non-array "dynamic" asks for nothing, so it passes.
  if (dynamic == nullptr || !dynamic->is_array() || dynamic->empty()) return std::nullopt;
  const json* declarations = json_member(object, "__kav_dynamic");
  for (std::size_t k = 0; k < dynamic->size(); ++k) {
    const json& element = (*dynamic)[k];
    if (!element.is_string()) continue;
    const std::string written = element.get<std::string>();
    std::string mapped = written;
    // Authors may use widget-specific names here, while the property list uses common ones.
    // "hidden" is looked up as "visible", for example, and "bg_color" as "color".
    if (written == "image") mapped = "resource";
    else if (written == "hidden") mapped = "visible";
    else if (written == "bg_color" || written == "fg_color" || written == "text_color") mapped = "color";
    std::string property = mapped;
    // A declaration may give the property another name. It is found under the mapped name, so for
    // "bg_color" the entry "color" is read; if that entry says "property": "tint", the search
    // below is for "tint".
    if (declarations != nullptr && declarations->is_object())
      if (const json* entry = json_member(*declarations, mapped); entry && entry->is_object())
        if (const std::string* renamed = component_str(*entry, "property")) property = *renamed;
    // The type follows from the mapped name and not from a renamed property: "bg_color" renamed to
    // "tint" still has to be a "color". Names outside the cases below, such as "value" or "x",
    // need "i32".
    std::string expected = "i32";
    if (mapped == "text") expected = "text";
    else if (mapped == "color") expected = "color";
    else if (mapped == "visible" || mapped == "enabled") expected = "bool";
    else if (mapped == "resource") expected = "resource";
    // Counting the matches, and not stopping at the first, is what detects duplicates. The pointer
    // is meaningful just when the count is exactly 1.
    const ComponentProperty* found = nullptr;
    std::size_t count = 0;
    for (const ComponentProperty& p : list)
      if (p.name == property) {
        ++count;
        found = &p;
      }
    // The count is tested first, so a null pointer is never dereferenced. A "value" whose bind
    // equals the synthesised one is refused even when its name and type fit, because it does not
    // count as a property the author declared.
    const bool holds = count == 1 && found->value_type == expected &&
                       !(mapped == "value" && synthesised && found->bind == *synthesised);
    if (holds) continue;
    Diagnostic d = make_diagnostic(kDynamicUnsupportedCode, std::string(type) + "." + written +
                                                                " requires a unique writable " + expected +
                                                                " property named " + property);
    // The position k counts all elements, including the skipped non-strings, so the path points at
    // the entry as it stands in the source array.
    d.path = "$.objects[" + std::to_string(index) + "].dynamic[" + std::to_string(k) + "]";
    d.object_index = static_cast<std::uint32_t>(index);
    d.property = "dynamic";
    return d;
  }
  return std::nullopt;
}

// Collects the options and finds the binds through names derived from the component's own. A
// dropdown called "unit" takes its label from "__unit_label" and, with dynamic options, its first
// option text from "__unit_option_0". A name without a bind gives 0xFFFF, which keeps the later
// binds at their positions.
DropdownConfig component_dropdown(const json& object, const std::string& name, const SceneIr& scene) {
  DropdownConfig config;
  const json* items = json_member(object, "items");
  if (items != nullptr && items->is_array())
    for (const json& item : *items)
      if (item.is_string()) config.options.push_back(item.get<std::string>());
  config.text_bind = component_bind_id(scene, "__" + name + "_label");
  const json* dynamic = json_member(object, "dynamic_options");
  if (dynamic != nullptr && *dynamic == true) {
    const std::uint64_t count = items != nullptr && items->is_array() ? items->size() : 0;
    for (std::uint64_t k = 0; k < count; ++k)
      config.option_text_binds.push_back(component_bind_id(scene, "__" + name + "_option_" + std::to_string(k)));
    config.option_text_max_bytes = 128;
    if (const json* max = json_member(object, "option_text_max_bytes"); max && max->is_number_integer()) {
      // The unsigned test comes first because a very large unsigned number read as signed could
      // look negative. A negative limit leaves the 128 set above; other values keep their low 16
      // bits.
      if (max->is_number_unsigned() || max->get<std::int64_t>() >= 0)
        config.option_text_max_bytes = static_cast<std::uint16_t>(max->get<std::uint64_t>() & 0xFFFF);
    }
  }
  return config;
}

// ---- List and navigation configurations ------------------------------------------------

/// The visibility slot of the object or, failing that, of its nearest ancestor that has one.
std::optional<std::uint16_t> component_nearest_visibility_slot(const json& objects, const ComponentSources& sources,
                                                               std::uint64_t index) {
  // Remembers the objects already passed, so a chain of parents that loops back on itself ends the
  // walk and does not run forever.
  std::vector<bool> visited(objects.size(), false);
  std::uint64_t at = index;
  while (at < objects.size() && !visited[at]) {
    visited[at] = true;
    // Checked before moving to the parent, so the object's own slot wins over an ancestor's.
    if (const auto slot = sources.visibility_slots.find(at); slot != sources.visibility_slots.end())
      return slot->second;
    const json* parent = objects[at].is_object() ? json_member(objects[at], "parent") : nullptr;
    // A missing, non-integer or negative parent marks a root. A parent index beyond the array is
    // caught by the loop condition instead.
    if (parent == nullptr || !parent->is_number_integer() || parent->get<std::int64_t>() < 0) break;
    at = parent->get<std::uint64_t>();
  }
  return std::nullopt;
}

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give a negative
// coordinate.
std::int16_t component_i16(std::int64_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int16_t>::min(),
                                                            std::numeric_limits<std::int16_t>::max()));
}

// Saturates at both ends, so a negative extent such as -5 becomes 0 and not a huge width.
std::uint16_t component_u16(std::int64_t value) {
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 0xFFFF));
}

/// The position of the first template slot `pick` accepts, 0xFFFF when none does.
template <typename Pick>
std::uint16_t component_template_slot(const TemplateRecord* record, Pick pick) {
  if (record == nullptr) return 0xFFFF;
  // Stopping before index 0xFFFF keeps a real position from being mistaken for the "none" value.
  for (std::size_t k = 0; k < record->slots.size() && k < 0xFFFF; ++k)
    if (pick(record->slots[k])) return static_cast<std::uint16_t>(k);
  return 0xFFFF;
}

/// Slot names match as the template stage checks them, whatever their ASCII case: the
/// generated message row names its slots after its "bubble" and "message_text" members.
std::uint16_t component_slot_named(const TemplateRecord* record, std::string_view name) {
  if (record == nullptr) return 0xFFFF;
  const std::int64_t slot = template_slot_by_name(*record, name);
  // A negative result means no such slot. An index of 0xFFFF or more is reported the same way,
  // since it could not be told apart from the marker or would be cut off by the cast.
  return slot < 0 || slot >= 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(slot);
}

/// The list, grid or message-list configuration of a recycled list: its geometry and texts
/// from widget lowering, its template from the template stage, its visibility and moving
/// group from the object's place in the scene.
void component_list_configs(const json& objects, const SceneIr& scene, const ListRecord& list,
                            RetainedComponent& component) {
  const RepeaterFields& r = list.repeater;
  const ComponentSources& sources = scene.component_sources;
  const TemplateRecord* record = nullptr;
  std::uint16_t template_id = 0;
  // The first template with the wanted name wins, and its position becomes the id. If none
  // matches, the id stays 0 and the record stays null, which makes the template size 0 and each
  // slot lookup below 0xFFFF.
  if (list.row_template)
    for (std::size_t k = 0; k < scene.templates.size(); ++k)
      if (scene.templates[k].name == *list.row_template) {
        record = &scene.templates[k];
        template_id = component_u16(static_cast<std::int64_t>(k));
        break;
      }
  const std::int64_t template_w = record != nullptr ? record->size.x2 - record->size.x1 : 0;
  const std::int64_t template_h = record != nullptr ? record->size.y2 - record->size.y1 : 0;

  ListConfig config;
  config.items = r.items;
  config.vis_slot = component_nearest_visibility_slot(objects, sources, list.object);
  // A negative count is raised to 0 first; cast directly, -1 would become 4294967295 items.
  config.item_count = static_cast<std::uint32_t>(std::max<std::int32_t>(r.item_count, 0));
  config.template_id = template_id;
  config.x = component_i16(r.x);
  config.y = component_i16(r.y);
  config.width = component_u16(r.width);
  config.height = component_u16(r.height);
  // In a grid, a row is as high as one cell, so the height comes from the template's box and not
  // from the repeater's row height.
  config.row_height = component_u16(r.is_grid ? template_h : r.row_height);
  // The reference is the group number plus one, so group 0 is stored as 1. The value 0xFFFF means
  // the object has no group and must be skipped, since adding one would wrap it to 0.
  if (list.object < sources.object_groups.size() && sources.object_groups[list.object] != 0xFFFF)
    config.transform_group_ref = static_cast<std::uint16_t>(sources.object_groups[list.object] + 1);
  config.scroll_snapshot = r.scroll_snapshot;
  config.cyclic = r.cyclic;
  // The configuration stores the opposite of the authored flag: "snap_to_item": false sets
  // snap_disabled to true. Just wheels read it, and an absent or non-boolean flag leaves the
  // default.
  if (component.type == "wheel")
    if (const json* snap = json_member(objects[list.object], "snap_to_item"); snap && snap->is_boolean())
      config.snap_disabled = !snap->get<bool>();

  if (r.is_grid) {
    GridConfig grid;
    grid.columns = r.columns;
    grid.cell_width = component_u16(template_w);
    grid.cell_height = component_u16(template_h);
    grid.column_gap = r.column_gap;
    grid.row_gap = r.row_gap;
    // Takes the first slot of kind 4 for the resource and the first of kind 0 for the text. Later
    // slots of the same kind are ignored, so slot order in the template matters.
    grid.resource_slot = component_template_slot(record, [](const TemplateSlot& slot) { return slot.kind == 4; });
    grid.text_slot = component_template_slot(record, [](const TemplateSlot& slot) { return slot.kind == 0; });
    // Copied, not moved, because the message list and the plain list below still need the same
    // configuration.
    grid.list = config;
    component.grid = std::move(grid);
  }
  if (r.is_message_list) {
    MessageListConfig message;
    message.incoming_color = r.incoming_color;
    message.outgoing_color = r.outgoing_color;
    message.incoming_text_color = r.incoming_text_color;
    message.outgoing_text_color = r.outgoing_text_color;
    message.bubble_x_slot = component_slot_named(record, "BUBBLE_X");
    message.bubble_w_slot = component_slot_named(record, "BUBBLE_W");
    message.bubble_h_slot = component_slot_named(record, "BUBBLE_H");
    message.bubble_color_slot = component_slot_named(record, "BUBBLE_COLOR");
    message.text_slot = component_slot_named(record, "MESSAGE_TEXT_TEXT");
    message.text_color_slot = component_slot_named(record, "MESSAGE_TEXT_FG_COLOR");
    // The metrics are positional, in the order padding x, padding y, gap, side margin, bubble
    // width, message height. A shorter list reads as 0 for the missing ones.
    const auto metric = [&](std::size_t k) -> std::uint16_t {
      return k < r.message_metrics.size() ? r.message_metrics[k] : 0;
    };
    message.padding_x = metric(0);
    message.padding_y = metric(1);
    message.gap = metric(2);
    message.side_margin = metric(3);
    message.max_bubble_width = metric(4);
    message.max_message_height = metric(5);
    message.list = config;
    component.message_list = std::move(message);
  }
  // Set for grids and message lists too, so the common list data can be read here whichever
  // special form is also present. This is the last use of the shared configuration, so it can be
  // moved.
  component.list = std::move(config);
}

/// The page flow, stack view or drawer configuration of a navigation container.
void component_navigation_config(const json& objects, const SceneIr& scene, std::uint64_t index,
                                 const NavigationSource& nav, RetainedComponent& component) {
  // The caller has already checked the index against the array. Placement, group and page count
  // come from the navigation record, while authored settings are read from the object through its
  // widget kind. Just the configuration for that kind is filled in; an unknown kind changes
  // nothing.
  const json& object = objects[index];
  const std::int16_t x = nav.extents.x1;
  const std::int16_t y = nav.extents.y1;
  // Subtracting in a wider type keeps the full span exact: from -32768 to 32767 gives 65535, which
  // still fits. An inverted box gives a negative difference and ends up as 0.
  const std::uint16_t width = component_u16(std::int64_t{nav.extents.x2} - nav.extents.x1);
  const std::uint16_t height = component_u16(std::int64_t{nav.extents.y2} - nav.extents.y1);
  if (nav.kind == "page_flow") {
    PageFlowConfig config;
    config.axis = nav.axis;
    config.selected = widget_prop_int(object, nav.kind, "selected");
    config.vis_slot = component_nearest_visibility_slot(objects, scene.component_sources, index);
    config.group_id = nav.group;
    config.x = x;
    config.y = y;
    config.width = width;
    config.height = height;
    config.page_count = nav.page_count;
    config.page_extent = component_u16(widget_prop_int(object, nav.kind, "page_extent"));
    config.cyclic = nav.cyclic;
    config.stop_anywhere = widget_prop_bool(object, nav.kind, "stop_anywhere");
    component.page_flow = std::move(config);
  } else if (nav.kind == "stackview") {
    StackViewConfig config;
    config.axis = nav.axis;
    config.easing = nav.transition;
    config.initial_page = widget_prop_int(object, nav.kind, "initial_page");
    config.capacity = widget_prop_int(object, nav.kind, "capacity");
    config.transition_ms = widget_prop_int(object, nav.kind, "transition_ms");
    config.group_id = nav.group;
    config.x = x;
    config.y = y;
    config.width = width;
    config.height = height;
    config.page_count = nav.page_count;
    component.stack_view = std::move(config);
  } else if (nav.kind == "drawer") {
    DrawerConfig config;
    config.edge = nav.edge;
    config.group_id = nav.group;
    config.x = x;
    config.y = y;
    config.width = width;
    config.height = height;
    config.initially_open = widget_prop_bool(object, nav.kind, "open");
    component.drawer = std::move(config);
  }
}

// ---- Dynamic reflow ----------------------------------------------------------------------

/// A reflow number: an unsigned integer as it is (absent beyond the signed 64-bit range), a
/// signed one through its low 32 bits, anything else absent.
std::optional<std::int64_t> reflow_number(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  if (value == nullptr) return std::nullopt;
  // This test must come before the signed one, because the JSON library's is_number_integer also
  // accepts unsigned numbers, and they would then be cut to 32 bits.
  if (value->is_number_unsigned()) {
    const auto v = value->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (value->is_number_integer()) return static_cast<std::int32_t>(value->get<std::int64_t>());
  return std::nullopt;
}

// The specific key beats the general one: with "margin_top" 4 and "margin" 8 the result is 4. A
// key holding something other than an integer counts as absent, so the fallback is tried next, and
// 0 is used if both fail.
std::int32_t reflow_first(const json& object, std::string_view key, std::string_view fallback) {
  if (auto v = reflow_number(object, key)) return static_cast<std::int32_t>(*v);
  if (auto v = reflow_number(object, fallback)) return static_cast<std::int32_t>(*v);
  return 0;
}

// Shared by all reflow failures: an unnamed object, one inside a template, one absent from the
// table, and a child without a position property on the flow axis. The path names the offending
// object, which may be a child and not the container.
Diagnostic reflow_flow_error(std::uint64_t index) {
  Diagnostic d = make_diagnostic(kLayoutFlowCode, "dynamic_reflow requires named scene objects outside recycled templates");
  d.path = "$.objects[" + std::to_string(index) + "]";
  d.object_index = static_cast<std::uint32_t>(index);
  d.property = "name";
  return d;
}

/// The component of object `index`: it must be named, listed in the table and outside templates.
std::expected<std::size_t, Diagnostic> reflow_child_check(const json& objects,
                                                          const std::map<std::string, std::size_t>& by_name,
                                                          const std::vector<bool>& in_template, std::uint64_t index) {
  // The name is looked up but not used until the null test below. Both callers have made sure that
  // this element is a JSON object.
  const std::string* name = component_str(objects[index], "name");
  const bool templated = index < in_template.size() && in_template[index];
  if (name == nullptr || templated) return std::unexpected(reflow_flow_error(index));
  const auto at = by_name.find(*name);
  if (at == by_name.end()) return std::unexpected(reflow_flow_error(index));
  return at->second;
}

// Accepts the boolean true alone; the number 1 or the string "true" leaves reflow off.
bool reflow_enabled(const json& object) {
  const json* flag = json_member(object, "dynamic_reflow");
  return flag != nullptr && *flag == true;
}

/// Containers whose children the runtime lays out again: each gets its children's sizes,
/// margins and visibility, its padding, gap and box, on the finished table.
std::optional<Diagnostic> build_reflow_layouts(const json& objects, const std::vector<bool>& in_template,
                                               std::vector<RetainedComponent>& table) {
  // Maps names to positions in the table, which stay valid because no component is added or
  // removed here. If two components share a name, emplace keeps the first.
  std::map<std::string, std::size_t> by_name;
  for (std::size_t i = 0; i < table.size(); ++i) by_name.emplace(table[i].name, i);
  for (std::uint64_t c = 0; c < objects.size(); ++c) {
    const json& container = objects[c];
    if (!container.is_object() || !reflow_enabled(container)) continue;
    // The container itself must pass the same check as its children, because its layout is stored
    // on its own table entry.
    auto own = reflow_child_check(objects, by_name, in_template, c);
    if (!own) return std::move(own.error());
    const std::string* layout = component_str(container, "layout");
    // Any layout other than "column", including none, flows horizontally. The flag then selects
    // the y, h, top and bottom keys or their x, w, left and right counterparts throughout.
    const bool vertical = layout != nullptr && *layout == "column";
    ReflowLayout flow;
    flow.vertical = vertical;
    for (std::uint64_t k = 0; k < objects.size(); ++k) {
      const json& child = objects[k];
      if (!child.is_object()) continue;
      const json* parent = json_member(child, "parent");
      // Just direct children take part. The scan runs in object order, so the children keep that
      // order in the layout.
      if (parent == nullptr || !parent->is_number_unsigned() || parent->get<std::uint64_t>() != c) continue;
      auto index = reflow_child_check(objects, by_name, in_template, k);
      if (!index) return std::move(index.error());
      const RetainedComponent& component = table[*index];
      const std::string_view axis = vertical ? "y" : "x";
      // A child can be moved only through its "x" or "y" property. In a column, a child without
      // "y" fails the whole build instead of being left out.
      if (std::none_of(component.properties.begin(), component.properties.end(),
                       [&](const ComponentProperty& p) { return p.name == axis; }))
        return reflow_flow_error(k);
      ReflowChild entry;
      entry.name = component.name;
      // If the child's size along the axis is declared dynamic under another name, that name is
      // recorded next to the static size, so that the size can be looked up as a property. In a
      // column this is the entry "h".
      if (const json* dynamic = json_member(child, "__kav_dynamic"); dynamic && dynamic->is_object())
        if (const json* size = json_member(*dynamic, vertical ? "h" : "w"); size && size->is_object())
          if (const std::string* renamed = component_str(*size, "property")) entry.size_property = *renamed;
      entry.size = static_cast<std::int32_t>(reflow_number(child, vertical ? "h" : "w").value_or(0));
      entry.margin_start = reflow_first(child, vertical ? "margin_top" : "margin_left", "margin");
      entry.margin_end = reflow_first(child, vertical ? "margin_bottom" : "margin_right", "margin");
      // A child counts as switchable at runtime if it has a "visible" property that is also stored
      // as "visible". For the others the visibility is fixed here from "hidden": true hides the
      // child, while absent or any other value shows it.
      const bool runtime_visible = std::any_of(component.properties.begin(), component.properties.end(),
                                               [](const ComponentProperty& p) {
                                                 return p.name == "visible" && p.storage == "visible";
                                               });
      if (!runtime_visible) {
        const json* hidden = json_member(child, "hidden");
        entry.fixed_visible = !(hidden != nullptr && *hidden == true);
      }
      flow.children.push_back(std::move(entry));
    }
    // With "padding" 8 and "padding_top" 2, a column gets 2 at the start and 8 at the end, since
    // each side falls back on its own.
    flow.padding_start = reflow_first(container, vertical ? "padding_top" : "padding_left", "padding");
    flow.padding_end = reflow_first(container, vertical ? "padding_bottom" : "padding_right", "padding");
    flow.gap = static_cast<std::int32_t>(reflow_number(container, "gap").value_or(0));
    // The container's absolute origin: its x and y plus those of its ancestors.
    std::int64_t x = 0, y = 0;
    std::uint64_t at = c;
    // The walk starts at the container itself, so x 10 inside a parent at x 5 gives 15. The step
    // limit ends it even if the parents form a loop. Sums are kept in 64 bits and narrowed once at
    // the end.
    for (std::uint64_t steps = 0; steps <= objects.size(); ++steps) {
      x += reflow_number(objects[at], "x").value_or(0);
      y += reflow_number(objects[at], "y").value_or(0);
      const json* parent = json_member(objects[at], "parent");
      if (parent == nullptr || !parent->is_number_integer() || parent->get<std::int64_t>() < 0 ||
          parent->get<std::uint64_t>() >= objects.size())
        break;
      at = parent->get<std::uint64_t>();
    }
    flow.x1 = static_cast<std::int32_t>(x);
    flow.y1 = static_cast<std::int32_t>(y);
    flow.x2 = static_cast<std::int32_t>(x + reflow_number(container, "w").value_or(0));
    flow.y2 = static_cast<std::int32_t>(y + reflow_number(container, "h").value_or(0));
    table[*own].layout = std::move(flow);
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<RetainedComponent>, Diagnostic> lower_object_properties(const json& objects,
                                                                                  const SceneIr& scene) {
  std::vector<RetainedComponent> table;
  // Something other than an array is not an error; it gives an empty table.
  if (!objects.is_array()) return table;
  const ComponentSources& sources = scene.component_sources;

  // Navigation targets without a name get a generated one that no author name may take.
  std::set<std::uint64_t> navigation;
  // Just unnamed targets inside the array are kept, since a named target is reached by its own
  // name and needs no generated one.
  for (std::uint64_t target : sources.navigation_targets)
    if (target < objects.size() && component_str(objects[target], "name") == nullptr) navigation.insert(target);

  // The theme is one component with a color property per token. It goes in ahead of the objects
  // and exists just when the scene has theme slots.
  if (!sources.theme_slots.empty()) {
    RetainedComponent theme;
    theme.name = "__kav_theme";
    theme.type = "container";
    theme.theme = true;
    for (const auto& [token, slot] : sources.theme_slots) {
      ComponentProperty p;
      p.name = token;
      p.writable = true;
      p.codec = "direct";
      p.value_type = "color";
      p.storage = "color";
      p.min_value = 0;
      p.max_value = kComponentU32Max;
      // Theme binds are found by name: a token "accent" looks for "__theme_accent". Without such a
      // bind the property stays in the table with bind 0xFFFF.
      const auto id = scene.bind_ids.find("__theme_" + token);
      p.bind = id == scene.bind_ids.end() ? 0xFFFF : id->second;
      p.property_index = slot;
      theme.properties.push_back(std::move(p));
    }
    table.push_back(std::move(theme));
  }

  // A name that takes the generated name of an unnamed navigation target is refused.
  for (std::uint64_t i = 0; i < objects.size(); ++i) {
    const std::string* name = objects[i].is_object() ? component_str(objects[i], "name") : nullptr;
    if (name == nullptr) continue;
    // If object 3 is an unnamed navigation target, another object called "__hit_3" would make that
    // name stand for two objects. The name is accepted when object 3 has a name of its own or is
    // no target.
    if (const std::optional<std::uint64_t> n = hit_name_index(*name); n && navigation.contains(*n)) {
      Diagnostic d = make_diagnostic(kActionTargetCode, "object name " + *name +
                                                            " conflicts with the private navigation target for "
                                                            "object " + std::to_string(*n) +
                                                            "; assign the viewport a name");
      d.path = "$.objects[" + std::to_string(i) + "].name";
      d.object_index = static_cast<std::uint32_t>(i);
      d.property = "name";
      return std::unexpected(std::move(d));
    }
  }

  // One component per addressable object of the scene, in object order; rig joints are no
  // components.
  for (const AddressableObject& addressable : scene.addressable) {
    // Entries without an object, or with an index beyond the array, are dropped here, so the
    // lookups by i below stay in bounds.
    if (!addressable.object || *addressable.object >= objects.size()) continue;
    const std::uint64_t i = *addressable.object;
    const json& object = objects[i];
    RetainedComponent component;
    component.name = addressable.name;
    component.type = addressable.type;
    for (const AddressableProperty& property : addressable.properties)
      component.properties.push_back(component_property(property));
    // Runs after the properties are copied, because it searches that list. The position bind is
    // passed along so that a "value" made for positioning cannot satisfy the author's request.
    if (auto failed = component_dynamic_check(object, component.type, i, component.properties,
                                              addressable.position_value_bind))
      return std::unexpected(std::move(*failed));

    const bool has_value = std::any_of(component.properties.begin(), component.properties.end(),
                                       [](const ComponentProperty& p) { return p.name == "value"; });
    // A range is stored only if the author wrote a limit and the component has a "value" property.
    // Limits of 0 and 100 are treated as the default and left out, even when written explicitly,
    // while 0 and 50 are stored.
    if ((json_member(object, "min") || json_member(object, "max")) && has_value) {
      const std::int64_t min = widget_prop_int(object, component.type, "min");
      const std::int64_t max = widget_prop_int(object, component.type, "max");
      if (min != 0 || max != 100) component.range = RangeConfig{min, max};
    }
    if (const auto nav = sources.navigation.find(i); nav != sources.navigation.end())
      component_navigation_config(objects, scene, i, nav->second, component);
    if (const auto list = std::find_if(sources.lists.begin(), sources.lists.end(),
                                       [&](const ListRecord& record) { return record.object == i; });
        list != sources.lists.end())
      component_list_configs(objects, scene, *list, component);
    if (component.type == "dropdown") component.dropdown = component_dropdown(object, component.name, scene);
    // The first dynamic position recorded for the object decides its transform group; later ones
    // are ignored.
    for (const DynamicPosition& moving : sources.dynamic_positions)
      if (moving.object == i) {
        component.transform_ref = moving.group;
        break;
      }
    if (const auto placed = sources.placements.find(i); placed != sources.placements.end())
      component.region = dynamic_region_of_placement(placed->second);
    table.push_back(std::move(component));
  }
  // Checked up front so that scenes without reflow skip the name map and its checks. The build has
  // to wait until here because a child may come after its container in the object order.
  const bool any_reflow = std::any_of(objects.begin(), objects.end(),
                                      [](const json& object) { return object.is_object() && reflow_enabled(object); });
  if (any_reflow)
    if (std::optional<Diagnostic> failed = build_reflow_layouts(objects, sources.in_template, table))
      return std::unexpected(std::move(*failed));
  return table;
}

void link_component_commands(const nlohmann::json& objects, std::span<const RetainedComponent> components,
                             SceneIr& scene) {
  // The theme component belongs to no object, so its name is left out; otherwise an object that
  // happens to share it would have its fills linked.
  std::vector<std::string> names;
  for (const RetainedComponent& component : components)
    if (!component.theme) names.push_back(component.name);
  if (names.empty() || !objects.is_array()) return;
  // A JSON array keeps its elements in one contiguous vector, so the objects can be passed as a
  // span without copying. The span must not outlive this call's use of the array.
  const auto& array = objects.get_ref<const json::array_t&>();
  link_component_placeholders(names, std::span<const json>(array.data(), array.size()), scene.command_owners,
                              scene.commands);
}

}  // namespace kav
