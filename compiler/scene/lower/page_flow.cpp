// Page flows, stack views and drawers move whole subtrees at run time: each opens a
// transform group whose two offset slots the runtime animates. A page flow lays its pages
// side by side along its axis and shows page k by offsetting the group by k page extents,
// so every page must meet the viewport once it is selected. The group members of a page
// flow are its pages' subtrees, never the page flow's own fill.

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/runtime_objects.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/scene/lower/template_codes.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {

namespace {

using nlohmann::json;

// Saturates instead of wrapping: a near edge at 0 with 400 pages of 100 would give a far edge of
// 40000, which becomes 32767. A plain cast would turn it negative and the group's box would be
// inverted.
std::int16_t navigation_clamp_i16(std::int64_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767));
}

// Offsets are worked out in 64 bits because selected times extent can pass the 32-bit range of a
// state slot; this brings them to the nearest value that fits.
std::int32_t navigation_clamp_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

/// The initial offset (x, y) of the group: the selected page for a page flow or stack
/// view, and for a closed drawer its size towards its edge.
std::pair<std::int64_t, std::int64_t> navigation_offset(const json& object, const std::string& type,
                                                        const GroupConfig& config, std::int64_t extent,
                                                        DrawBox rect) {
  // An open drawer rests at its laid-out box. A closed one is pushed out by its full size on one
  // axis: 80 wide on the left edge gives (-80, 0). An edge other than bottom, left or right takes
  // the last return and closes upwards.
  if (type == "drawer") {
    if (widget_prop_bool(object, type, "open")) return {0, 0};
    const std::int64_t w = rect.x2 - rect.x1;
    const std::int64_t h = rect.y2 - rect.y1;
    if (config.edge == "bottom") return {0, h};
    if (config.edge == "left") return {-w, 0};
    if (config.edge == "right") return {w, 0};
    return {0, -h};
  }
  // A page count of 0 is treated as 1, so last is at least 0 and the clamp below gets a valid
  // range.
  const std::int64_t last = std::max<std::int64_t>(config.page_count, 1) - 1;
  const std::int64_t selected =
      std::clamp<std::int64_t>(widget_prop_int(object, type, type == "stackview" ? "initial_page" : "selected"), 0, last);
  // The content moves against the page order: with three pages of 100, selected 1 gives -100, and
  // selected 9 is first clamped to 2 and gives -200.
  const std::int64_t offset = -selected * extent;
  return config.axis == "vertical" ? std::pair{std::int64_t{0}, offset} : std::pair{offset, std::int64_t{0}};
}

/// The selected page of a tab view as a value bind, which its tab bar's indicators follow
/// (each shows while the value equals its page) and which applications read and write.
bool bind_tab_selection(LoweringState& state, std::uint64_t index, const json& object, const GroupConfig& config) {
  // The same clamp as in navigation_offset, so the bound value and the group's initial offset name
  // the same page.
  const std::int64_t last = std::max<std::int64_t>(config.page_count, 1) - 1;
  const auto selected =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(widget_prop_int(object, "page_flow", "selected"), 0, last));
  const auto& types = state.context.codes.bind_type;
  // bind_tab_indicators builds this name again to find the slot, so both must change together. The
  // command list is empty here because the indicators are attached by that later step.
  Result<std::uint16_t> slot = context_add_state_bind(state.context, "__obj" + std::to_string(index) + "_tab_selection",
                                                      selected, kSlotValue, types.i32,
                                                      state.context.codes.state_kind.value,
                                                      static_cast<std::uint32_t>(last), {});
  if (!slot) {
    scene_table_diagnostic(slot.error(), index, state.diagnostics, state.in.path);
    return false;
  }
  return true;
}

}  // namespace

// Opens the transform group of a page flow, stack view or drawer: two offset slots, the group
// itself, then the GroupConfig that later steps look up by object index. Returns false once a
// failure has been reported. The GroupConfig is stored last, so a failed call adds no entry to
// state.groups, though slots or a group pushed earlier stay in the context.
bool open_navigation_group(LoweringState& state, std::uint64_t index, const json& object, const std::string& type,
                           DrawBox rect) {
  state.runtime[index] = true;
  // kNone16 stands for no group, so no real group may take it as its index. The check also keeps
  // the 16-bit cast of the new index below from wrapping.
  if (state.context.transform_groups.size() >= kNone16) {
    scene_table_diagnostic(
        Error{ErrorKind::OutOfRange, "the scene needs more transform groups than the 65535 that fit a 16-bit index", 0},
        index, state.diagnostics, state.in.path);
    return false;
  }
  GroupConfig config;
  config.kind = type == "page_flow" ? GroupKind::PageFlow : type == "stackview" ? GroupKind::StackView : GroupKind::Drawer;
  if (const std::string* name = json_field_str_ptr(object, "name")) config.name = *name;
  config.edge = widget_prop_str(object, type, "edge").value_or("top");
  // A drawer's axis follows from its edge: left and right give horizontal, anything else vertical.
  // The other types read their own axis property.
  config.axis = type == "drawer" ? (config.edge == "left" || config.edge == "right" ? "horizontal" : "vertical")
                                 : widget_prop_str(object, type, "axis").value_or("horizontal");
  config.transition = widget_prop_str(object, type, "transition_easing").value_or("linear");
  // Clamped before the cast: a negative count becomes 0 and one above 65535 becomes 65535, where a
  // bare cast would wrap to an unrelated count.
  config.page_count = static_cast<std::uint16_t>(std::clamp<std::int64_t>(widget_prop_int(object, type, "page_count"), 0, 0xFFFF));
  config.cyclic = type == "page_flow" && widget_prop_bool(object, type, "cyclic");
  // Keeps the viewport, not the wider box of all pages; check_page_flow_placement tests the pages
  // against it.
  config.extents = rect;

  const bool vertical = config.axis == "vertical";
  const std::int64_t viewport_extent = vertical ? rect.y2 - rect.y1 : rect.x2 - rect.x1;
  const std::int64_t page_extent = type == "page_flow" ? widget_prop_int(object, type, "page_extent") : 0;
  // A page_extent of zero or less falls back to the viewport's size along the axis. Stack views
  // and drawers take this path too, since page_extent is set to 0 for them above.
  const std::int64_t extent = page_extent > 0 ? page_extent : viewport_extent;
  const auto [offset_x, offset_y] = navigation_offset(object, type, config, extent, rect);

  // Pushes one offset as a state slot and returns its index; on failure it reports the error
  // against this object and returns nothing.
  auto push_offset = [&](std::int64_t value) -> std::optional<std::uint16_t> {
    StateSlot slot;
    slot.value = navigation_clamp_i32(value);
    Result<std::uint16_t> pushed = context_push_state_slot(state.context, slot, kOrderTransform);
    if (!pushed) {
      scene_table_diagnostic(pushed.error(), index, state.diagnostics, state.in.path);
      return std::nullopt;
    }
    return *pushed;
  };
  // Both slots are made even when the group moves along one axis; the other simply starts at 0.
  // Both are pushed before either is checked, so two failures give two findings.
  const std::optional<std::uint16_t> state_x = push_offset(offset_x);
  const std::optional<std::uint16_t> state_y = push_offset(offset_y);
  if (!state_x || !state_y) return false;

  // The group's box spans every page laid out along the axis.
  const Rect16 viewport = rect16_of(rect);
  Rect16 box = viewport;
  // A single page, a stack view or a drawer keeps the viewport as its box. Otherwise the far edge
  // moves out: three pages of 100 from x 0 end at 300. The names differ between the types: x1 and
  // y1 are the near edges of a DrawBox but the far edges of a Rect16.
  if (type == "page_flow" && config.page_count > 1) {
    const std::int64_t span = extent * config.page_count;
    if (vertical)
      box.y1 = navigation_clamp_i16(std::int64_t{rect.y1} + span);
    else
      box.x1 = navigation_clamp_i16(std::int64_t{rect.x1} + span);
  }
  state.context.transform_groups.push_back(
      TransformGroup{viewport, box, viewport.x0, viewport.y0, kNone16, *state_x, *state_y, 0});
  // Taken after the push, so it is the index of the group just added. The navigation container and
  // the stored config both carry this number.
  config.group = static_cast<std::uint16_t>(state.context.transform_groups.size() - 1);
  state.context.navigation_containers.insert_or_assign(index, NavigationContainer{type, config.group});
  // Must come before the move below, since bind_tab_selection still reads the config. If the bind
  // fails, the config is not stored.
  if (type == "page_flow" && json_field_bool_or(object, "__kav_tabview", false) &&
      !bind_tab_selection(state, index, object, config))
    return false;
  // The config is moved from here, so nothing may read it after this line.
  state.groups.insert_or_assign(index, std::move(config));
  return true;
}

// Resolves the pages of each page flow, keyed by the flow's object index. Stack views and drawers
// are left out. A flow whose pages all fail to resolve still gets an entry, with an empty list,
// and the findings go to diagnostics.
std::map<std::uint64_t, std::vector<std::pair<std::uint16_t, std::uint64_t>>> collect_page_flow_pages(
    const std::map<std::uint64_t, GroupConfig>& groups, std::span<const json> objects,
    std::vector<Diagnostic>& diagnostics, const OptionalPath& file, const NameReach* reach) {
  std::map<std::uint64_t, std::vector<std::pair<std::uint16_t, std::uint64_t>>> pages;
  for (const auto& [index, config] : groups)
    if (config.kind == GroupKind::PageFlow)
      pages.emplace(index, page_flow_pages(objects, index, PageFlowDescription{config.name, config.page_count},
                                                 diagnostics, file, reach));
  return pages;
}

// Picks the page flows that need copies of their pages for wrapping, in object order. One page has
// no neighbour to wrap to, so cyclic counts from two pages on. The configs are copied, so the
// result does not depend on the map staying alive.
std::vector<std::pair<std::uint64_t, GroupConfig>> collect_wrapping_page_flows(
    const std::map<std::uint64_t, GroupConfig>& groups) {
  std::vector<std::pair<std::uint64_t, GroupConfig>> wrapping;
  for (const auto& [index, config] : groups)
    if (config.kind == GroupKind::PageFlow && config.cyclic && config.page_count >= 2) wrapping.emplace_back(index, config);
  return wrapping;
}

// Moves each page to where it lands when selected and reports it if it misses the viewport. Each
// key of page_map needs an entry in state.groups, because at() throws on a missing one.
void check_page_flow_placement(LoweringState& state) {
  for (const auto& [flow, pages] : state.page_map) {
    const GroupConfig& config = state.groups.at(flow);
    const DrawBox viewport = config.extents;
    const bool vertical = config.axis == "vertical";
    const std::int64_t extent = vertical ? viewport.y2 - viewport.y1 : viewport.x2 - viewport.x1;
    for (const auto& [k, page] : pages) {
      // A page without a resolved origin has no position to test.
      if (!state.origins[page]) continue;
      const json& object = state.objects[page];
      std::int64_t w = json_field_i64_or(object, "w", 0);
      std::int64_t h = json_field_i64_or(object, "h", 0);
      // A declared dynamic default replaces the plain w or h, so the test uses the size the page
      // starts with.
      if (const std::optional<DynamicDefault> declared = dynamic_default_value(object, "w")) w = declared->value;
      if (const std::optional<DynamicDefault> declared = dynamic_default_value(object, "h")) h = declared->value;
      // Where page k lands once it is the selected page.
      const std::int64_t shift = std::int64_t{k} * extent;
      const std::int64_t x1 = state.origins[page]->x - (vertical ? 0 : shift);
      const std::int64_t y1 = state.origins[page]->y - (vertical ? shift : 0);
      // Boxes that merely touch do not intersect. With a viewport from 0 to 100, page 1 placed at
      // x 0 with width 100 lands at -100 to 0 and is reported; placed at x 100 it lands at 0 and
      // passes.
      if (x1 < viewport.x2 && x1 + w > viewport.x1 && y1 < viewport.y2 && y1 + h > viewport.y1) continue;
      const std::string* name = json_field_str_ptr(object, "name");
      state.diagnostics.push_back(object_diagnostic(
          lower_codes::kPageFlowPlacement,
          object_json_path(page) + ": PageFlow page " + std::to_string(k) + " (" + (name ? *name : std::string()) +
              ") cannot intersect its viewport when selected; lay page roots out along the " + config.axis + " axis",
          page, object_json_path(page), "x", state.in.path));
    }
  }
}

// Ties each tab indicator's commands to the tab selection of its parent. The first pass gathers
// the specs by owner, the second binds them with one call per owner. The specs hold indexes into
// state.items as numbered now, so state.ranges must already be filled and must match it.
void bind_tab_indicators(LoweringState& state) {
  // Indicator k of a tab view shows while the tab selection equals k; one pass finds them all.
  std::map<std::uint64_t, std::vector<ListEffectSpec>> specs_by_owner;
  for (std::uint64_t child = 0; child < state.objects.size(); ++child) {
    const json* marker = json_member(state.objects[child], "__kav_tabview_indicator");
    const std::optional<std::uint64_t> owner = object_parent(state.objects, child);
    if (marker == nullptr || !owner) continue;
    // A marker that is not an unsigned integer becomes the largest value, which fails the
    // page_count test below and is skipped like any page past the end.
    const std::uint64_t page = json_uint64(*marker).value_or(UINT64_MAX);
    const auto config = state.groups.find(*owner);
    const ObjectCommandRange& range = state.ranges[child];
    if (config == state.groups.end() || page >= config->second.page_count || range.flag == 0 || range.count == 0)
      continue;
    // The test above leaves at least one command here, so the union is taken over a non-empty span
    // before it is dereferenced.
    const std::optional<DrawBox> bounds =
        draw_items_union_bounds(std::span<const DrawItem>(state.items).subspan(range.first, range.count));
    // Each command gets its own spec, but all carry the union box: commands covering x 10 to 15
    // and 20 to 25 are both listed with 10 to 25.
    for (std::uint32_t k = 0; k < range.count; ++k)
      specs_by_owner[*owner].push_back(
          ListEffectSpec{rect16_of(*bounds), range.first + k, static_cast<std::uint32_t>(page)});
  }
  for (const auto& [owner, specs] : specs_by_owner) {
    const std::string name = "__obj" + std::to_string(owner) + "_tab_selection";
    // The bind is made by open_navigation_group when the owner is a tab view. If it is absent, the
    // owner gets a single finding and the loop goes on to the next one.
    const auto slot = state.context.bind_slots.find(name);
    if (slot == state.context.bind_slots.end()) {
      feature_unavailable_diagnostic("tab indicators without the tab selection bind", object_json_path(owner), owner,
                                     state.diagnostics, state.in.path);
      continue;
    }
    if (Result<void> bound = context_bind_effect_list(state.context, slot->second, name, specs); !bound)
      scene_table_diagnostic(bound.error(), owner, state.diagnostics, state.in.path);
  }
}

// Lists the navigation groups' indexes sorted by GroupKind, then by object index. If a drawer at
// object 2 opened group 0 and a page flow at object 3 opened group 1, the page flow's 1 comes
// first, as its kind sorts before the drawer's.
std::vector<std::uint16_t> transform_group_seeds(const LoweringState& state) {
  std::vector<std::pair<GroupKind, std::uint16_t>> entries;
  for (const auto& [index, config] : state.groups) entries.emplace_back(config.kind, config.group);
  // The map is ordered by object index, which the stable sort keeps within a kind.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::uint16_t> seeds;
  for (const auto& [kind, group] : entries) seeds.push_back(group);
  return seeds;
}

}  // namespace kav
