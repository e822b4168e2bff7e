// The constant configurations of widgets that need more than properties:
// dropdowns, lists, grids, message lists, ranges, page flows, stack views and
// drawers, in eight passes over the components in name order. Every table a
// configuration points to is written here too, and no array is written
// empty (C has no empty initialiser lists; C++ has no zero-length arrays).

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "compiler/codegen/objects_header_writer.h"
#include "compiler/support/text.h"

namespace kav::codegen_detail {
namespace {

// Limits of a signed 32-bit C field, kept in 64 bits because in_range compares in 64 bits before
// the value is printed.
constexpr std::int64_t kConfigI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kConfigI32Max = std::numeric_limits<std::int32_t>::max();

// Gives the C words for a flag. Some flags below, such as a page flow's `cyclic`, go through
// config_num instead and come out as numbers.
std::string config_bool(bool value) { return value ? "true" : "false"; }
std::string config_num(std::int64_t value) { return std::to_string(value); }

// Only the exact text "horizontal" selects the horizontal axis. Any other text, an empty one
// included, becomes vertical and nothing is refused, unlike an unknown drawer edge.
std::string config_axis(std::string_view axis) {
  return axis == "horizontal" ? "KAV_GESTURE_AXIS_HORIZONTAL" : "KAV_GESTURE_AXIS_VERTICAL";
}

// Writes the item texts of a list under `array` and returns the name, or
// nothing when the list has no items.
std::string write_items_array(HeaderWriter& w, std::vector<std::string>& lines, const ListConfig& list,
                              const std::string& array, const RetainedComponent& c) {
  // The empty name is the signal write_list_fields turns into NULL. No name is claimed on this
  // path, so the registry holds only arrays that exist in the text.
  if (list.items.empty()) return {};
  // The claim registers the name for this component. If it collides, the refusal is stored in the
  // writer and the text still grows; plan_objects_header checks the error at the end and then
  // returns no header at all.
  lines.push_back("static const char *const " + w.claim(array, w.owner(c)) + "[] = {");
  for (const std::string& item : list.items) lines.push_back("    " + quote_c_string(item) + ",");
  lines.push_back("};");
  return array;
}

// Prints the fields that a plain list, a grid and a message list share. The caller writes the
// opening and closing braces and picks the indent: four spaces for a plain list, eight where the
// list is nested in `.list`. `items` is the name write_items_array returned, so that call must
// come first.
void write_list_fields(std::vector<std::string>& lines, const ListConfig& list, const std::string& items,
                       std::string_view indent) {
  const std::string in(indent);
  lines.push_back(in + ".template_id = " + config_num(list.template_id) + ", .x = " + config_num(list.x) +
                  ", .y = " + config_num(list.y) + ",");
  lines.push_back(in + ".width = " + config_num(list.width) + ", .height = " + config_num(list.height) +
                  ", .row_height = " + config_num(list.row_height) + ",");
  // The count comes from the configuration and not from the size of the item array, so a list
  // without item texts can still carry a count.
  lines.push_back(in + ".item_count = " + config_num(list.item_count) + ",");
  lines.push_back(in + ".transform_group_ref = " + config_num(list.transform_group_ref) + ",");
  lines.push_back(in + ".scroll_snapshot = " + config_bool(list.scroll_snapshot) + ",");
  lines.push_back(in + ".snap_disabled = " + config_bool(list.snap_disabled) + ",");
  lines.push_back(in + ".cyclic = " + config_bool(list.cyclic) + ",");
  // A missing slot is spelled with the runtime's constant, so slot 0 stays a real slot and is
  // printed as 0.
  lines.push_back(in + ".vis_slot = " + (list.vis_slot ? config_num(*list.vis_slot) : "KAV_LIST_VIS_SLOT_NONE") +
                  ",");
  // Named even when empty: C++ warns about a member left out of a designated initialiser.
  lines.push_back(in + ".items = " + (items.empty() ? std::string("NULL") : items) + ",");
}

// Prints one of two shapes. Without option text binds the table is a plain dropdown configuration;
// with them it is the text variant, which holds the plain one in `.base` and adds the bind array
// and the byte limit. Both arrays are printed before the table, since C needs a name declared
// before an initialiser uses it.
void write_dropdown(HeaderWriter& w, std::vector<std::string>& lines, const RetainedComponent& c) {
  const DropdownConfig& d = *c.dropdown;
  // Worked out in either case, but claimed and used only when there are binds to write.
  const std::string text_binds = w.table_name("dropdown_text_binds", c);
  // Stays "NULL" for a dropdown without options, so the `.options` line below can be printed the
  // same way in both cases.
  std::string options = "NULL";
  if (!d.options.empty()) {
    options = w.claim(w.table_name("dropdown_options", c), w.owner(c));
    lines.push_back("static const char *const " + options + "[] = {");
    for (const std::string& option : d.options) lines.push_back("    " + quote_c_string(option) + ",");
    lines.push_back("};");
  }
  // This one flag decides the type, the indent, the `.base` wrapper and the extra fields. They
  // have to agree, or the braces and member names would not match the declared type.
  const bool text = !d.option_text_binds.empty();
  if (text) {
    lines.push_back("static const uint16_t " + w.claim(text_binds, w.owner(c)) +
                    "[] = {");
    for (std::uint16_t bind : d.option_text_binds) lines.push_back("    " + config_num(bind) + ",");
    lines.push_back("};");
  }
  lines.push_back(std::string("static const ") + (text ? "kav_dropdown_text_config_t" : "kav_dropdown_config_t") +
                  " " + w.claim(w.table_name("dropdown", c), w.owner(c)) + " = {");
  // The shared fields sit one level deeper when `.base` wraps them.
  const std::string indent = text ? "        " : "    ";
  if (text) lines.push_back("    .base = {");
  // The count is taken from the option list itself, so it matches the array above. It must fit 16
  // bits: 65535 options pass, while 65536 refuse the header.
  lines.push_back(indent + ".text_bind = " + config_num(d.text_bind) +
                  ", .option_count = " +
                  config_num(w.in_range(static_cast<std::int64_t>(d.options.size()), 0, 0xFFFF, "option count", c)) +
                  ",");
  lines.push_back(indent + ".options = " + options + ",");
  if (text) {
    lines.push_back("    },");
    lines.push_back("    .option_text_binds = " + text_binds + ",");
    lines.push_back("    .option_text_max_bytes = " + config_num(d.option_text_max_bytes) + ",");
  }
  lines.push_back("};");
}

// The item array goes into `lines` before the table that points to it; swapping the first two
// statements would make the C code use an undeclared name.
void write_list(HeaderWriter& w, std::vector<std::string>& lines, const RetainedComponent& c) {
  const std::string items = write_items_array(w, lines, *c.list, w.table_name("items", c), c);
  lines.push_back("static const kav_list_config_t " + w.claim(w.table_name("list", c), w.owner(c)) + " = {");
  write_list_fields(lines, *c.list, items, "    ");
  lines.push_back("};");
}

// Wraps the shared list fields in `.list` and adds the cell geometry and the slots. The
// configuration must be present, as `c.grid` is dereferenced unchecked; write_config_tables tests
// it before the call.
void write_grid(HeaderWriter& w, std::vector<std::string>& lines, const RetainedComponent& c) {
  const GridConfig& g = *c.grid;
  // The nested list gets an item array of its own, so `.items` never names
  // an array that only a plain list configuration would have written.
  const std::string items = write_items_array(w, lines, g.list, w.table_name("grid_items", c), c);
  lines.push_back("static const kav_grid_config_t " + w.claim(w.table_name("grid", c), w.owner(c)) + " = {");
  lines.push_back("    .list = {");
  write_list_fields(lines, g.list, items, "        ");
  lines.push_back("    },");
  lines.push_back("    .columns = " + config_num(g.columns) + ", .cell_width = " + config_num(g.cell_width) +
                  ", .cell_height = " + config_num(g.cell_height) + ",");
  lines.push_back("    .column_gap = " + config_num(g.column_gap) + ", .row_gap = " + config_num(g.row_gap) +
                  ", .resource_slot = " + config_num(g.resource_slot) + ", .text_slot = " +
                  config_num(g.text_slot) + ",");
  lines.push_back("};");
}

// Has the same nested shape as the grid table, with its own item array family so that the names of
// the two never meet for one component.
void write_message_list(HeaderWriter& w, std::vector<std::string>& lines, const RetainedComponent& c) {
  const MessageListConfig& m = *c.message_list;
  const std::string items = write_items_array(w, lines, m.list, w.table_name("message_list_items", c), c);
  lines.push_back("static const kav_message_list_config_t " +
                  w.claim(w.table_name("message_list", c), w.owner(c)) + " = {");
  lines.push_back("    .list = {");
  write_list_fields(lines, m.list, items, "        ");
  lines.push_back("    },");
  lines.push_back("    .bubble_x_slot = " + config_num(m.bubble_x_slot) + ", .bubble_w_slot = " +
                  config_num(m.bubble_w_slot) + ", .bubble_h_slot = " + config_num(m.bubble_h_slot) +
                  ", .bubble_color_slot = " + config_num(m.bubble_color_slot) + ",");
  lines.push_back("    .text_slot = " + config_num(m.text_slot) + ", .text_color_slot = " +
                  config_num(m.text_color_slot) + ", .padding_x = " + config_num(m.padding_x) +
                  ", .padding_y = " + config_num(m.padding_y) + ",");
  lines.push_back("    .gap = " + config_num(m.gap) + ", .side_margin = " + config_num(m.side_margin) +
                  ", .max_bubble_width = " + config_num(m.max_bubble_width) + ", .max_message_height = " +
                  config_num(m.max_message_height) + ",");
  // Colours go through hex8, which prints eight hex digits and an unsigned suffix: 0xFF00 becomes
  // 0x0000FF00u.
  lines.push_back("    .incoming_color = " + hex8(m.incoming_color) + ", .outgoing_color = " +
                  hex8(m.outgoing_color) + ",");
  lines.push_back("    .incoming_text_color = " + hex8(m.incoming_text_color) + ", .outgoing_text_color = " +
                  hex8(m.outgoing_text_color) + ",");
  lines.push_back("};");
}

// in_range returns the value even when it does not fit, so the line is always printed; the stored
// refusal is what keeps it out of the result. Only the first refusal is kept, so if both ends are
// too large the message names the minimum.
void write_range(HeaderWriter& w, std::vector<std::string>& lines, const RetainedComponent& c) {
  const std::int64_t min = w.in_range(c.range->min, kConfigI32Min, kConfigI32Max, "range min", c);
  const std::int64_t max = w.in_range(c.range->max, kConfigI32Min, kConfigI32Max, "range max", c);
  lines.push_back("static const kav_range_config_t " +
                  w.claim(w.table_name("range", c), w.owner(c)) +
                  " = { .min = " + config_num(min) + ", .max = " + config_num(max) + " };");
}

void write_page_flow(HeaderWriter& w, std::vector<std::string>& lines, const RetainedComponent& c) {
  const PageFlowConfig& p = *c.page_flow;
  // The field holds the slot plus one, which leaves 0 to mean no slot: slot 0 is written as 1 and
  // slot 4 as 5. Lists do it differently, with the slot itself and a named constant for none.
  const std::uint16_t vis_ref = p.vis_slot ? static_cast<std::uint16_t>(*p.vis_slot + 1) : 0;
  // Any signed 32-bit value passes, negative ones too.
  const std::int64_t selected = w.in_range(p.selected, kConfigI32Min, kConfigI32Max, "page flow selected", c);
  lines.push_back("static const kav_page_flow_config_t " +
                  w.claim(w.table_name("page_flow", c), w.owner(c)) + " = {");
  lines.push_back("    .group_id = " + config_num(p.group_id) + ", .x = " + config_num(p.x) + ", .y = " +
                  config_num(p.y) + ", .width = " + config_num(p.width) + ", .height = " + config_num(p.height) +
                  ",");
  lines.push_back("    .page_count = " + config_num(p.page_count) + ", .selected = " + config_num(selected) +
                  ", .axis = " + config_axis(p.axis) + ", .cyclic = " + config_num(p.cyclic) + ",");
  lines.push_back("    .stop_anywhere = " + config_num(p.stop_anywhere) + ", .page_extent = " +
                  config_num(p.page_extent) + ",");
  lines.push_back("    .vis_slot_ref = " + config_num(vis_ref) + ",");
  lines.push_back("};");
}

// Checks the three wide numbers before printing. The order of the checks decides which one is
// reported: with both capacity and transition_ms out of range, the message is about capacity.
void write_stack_view(HeaderWriter& w, std::vector<std::string>& lines, const RetainedComponent& c) {
  const StackViewConfig& s = *c.stack_view;
  const std::int64_t initial = w.in_range(s.initial_page, kConfigI32Min, kConfigI32Max, "stack view initial_page", c);
  const std::int64_t capacity = w.in_range(s.capacity, kConfigI32Min, kConfigI32Max, "stack view capacity", c);
  const std::int64_t transition =
      w.in_range(s.transition_ms, kConfigI32Min, kConfigI32Max, "stack view transition_ms", c);
  // Easing names are matched exactly, and any text other than these two falls back to linear
  // without a refusal.
  const char* easing = s.easing == "ease_in_out" ? "KAV_STACK_VIEW_EASE_IN_OUT"
                       : s.easing == "ease_out"  ? "KAV_STACK_VIEW_EASE_OUT"
                                                 : "KAV_STACK_VIEW_EASE_LINEAR";
  lines.push_back("static const kav_stack_view_config_t " +
                  w.claim(w.table_name("stack_view", c), w.owner(c)) + " = {");
  lines.push_back("    .group_id = " + config_num(s.group_id) + ", .x = " + config_num(s.x) + ", .y = " +
                  config_num(s.y) + ", .width = " + config_num(s.width) + ", .height = " + config_num(s.height) +
                  ",");
  lines.push_back("    .page_count = " + config_num(s.page_count) + ", .initial_page = " + config_num(initial) +
                  ", .axis = " + config_axis(s.axis) + ", .capacity = " + config_num(capacity) + ",");
  lines.push_back("    .transition_ms = " + config_num(transition) + ", .transition_easing = " + easing + ",");
  lines.push_back("};");
}

// The one writer here that refuses a text value, because the edge is pasted into a C name instead
// of being mapped to a fixed one.
void write_drawer(HeaderWriter& w, std::vector<std::string>& lines, const RetainedComponent& c) {
  const DrawerConfig& d = *c.drawer;
  // The edge becomes part of an enumerator name: only the runtime's four
  // edges may, anything else would name an undefined constant.
  static constexpr std::array<std::string_view, 4> kDrawerEdges{"LEFT", "RIGHT", "TOP", "BOTTOM"};
  // Upper-cased before the lookup, so "left" and "Left" both match LEFT.
  const std::string edge = to_ascii_uppercase(d.edge);
  if (std::find(kDrawerEdges.begin(), kDrawerEdges.end(), edge) == kDrawerEdges.end()) {
    // The message quotes the edge as authored, not the upper-cased form. refuse only records the
    // error, so the table below is still printed, and then dropped with the whole header.
    w.refuse("drawer edge " + quote_name(d.edge) + " of " + w.owner(c).label +
             " is not one of left, right, top or bottom");
  }
  lines.push_back("static const kav_drawer_config_t " +
                  w.claim(w.table_name("drawer", c), w.owner(c)) + " = {");
  lines.push_back("    .group_id = " + config_num(d.group_id) + ", .x = " + config_num(d.x) + ", .y = " +
                  config_num(d.y) + ", .width = " + config_num(d.width) + ", .height = " + config_num(d.height) +
                  ", .edge = KAV_DRAWER_EDGE_" + to_upper_c_name(edge) + ", .initially_open = " +
                  config_num(d.initially_open) + ",");
  lines.push_back("};");
}

}  // namespace

// Each pass writes one kind of table, so tables of a kind stand together, and a component with
// several configurations appears in several passes. Walking `by_name` keeps the order independent
// of the input order as long as names differ. It must run before write_component_directory, whose
// text refers to these tables.
void write_config_tables(HeaderWriter& w, std::vector<std::string>& lines) {
  for (const RetainedComponent* c : w.by_name) {
    if (c->dropdown) write_dropdown(w, lines, *c);
  }
  for (const RetainedComponent* c : w.by_name) {
    // The only pass that looks at `theme`: a theme component gets no list table even when it has a
    // list configuration.
    if (c->list && !c->theme) write_list(w, lines, *c);
  }
  for (const RetainedComponent* c : w.by_name) {
    if (c->grid) write_grid(w, lines, *c);
  }
  for (const RetainedComponent* c : w.by_name) {
    if (c->message_list) write_message_list(w, lines, *c);
  }
  for (const RetainedComponent* c : w.by_name) {
    if (c->range) write_range(w, lines, *c);
  }
  for (const RetainedComponent* c : w.by_name) {
    if (c->page_flow) write_page_flow(w, lines, *c);
  }
  for (const RetainedComponent* c : w.by_name) {
    if (c->stack_view) write_stack_view(w, lines, *c);
  }
  for (const RetainedComponent* c : w.by_name) {
    if (c->drawer) write_drawer(w, lines, *c);
  }
  // Ends the section with a blank line, also when no component had a table to write.
  lines.emplace_back();
}

}  // namespace kav::codegen_detail
