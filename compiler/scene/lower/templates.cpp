// The template stage: subtrees the runtime instantiates many times (list rows, grid cells,
// message bubbles) are lowered once into template-local commands at the end of the draw
// list, with named slots each instance fills in. Then every list, grid and message list is
// checked against its template and against the runtime's slot limits, and the templates'
// hit entries are guarded by their controls' enabled owner. Runs after the transform groups
// (template commands belong to no group) and before finishing.
//
// A template-local command names its slot by the slot's position in its template, which is
// why finishing leaves these slots out of the scene's slot order.

#include <algorithm>
#include <array>
#include <numeric>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/project/pass_options.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/lowering_orderings.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/scene/lower/template_codes.h"
#include "compiler/scene/lower/template_text.h"
#include "compiler/scene/lower/dynamic_binds.h"
#include "compiler/scene/paint/paint_order.h"
#include "compiler/scene/lower/template_images.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {

namespace {

using nlohmann::json;

/// The slots a message-list template must carry for the runtime to lay out a bubble.
constexpr std::array<std::string_view, 6> kMessageSemanticSlots{
    "BUBBLE_X", "BUBBLE_W", "BUBBLE_H", "BUBBLE_COLOR", "MESSAGE_TEXT_TEXT", "MESSAGE_TEXT_FG_COLOR"};

/// Dynamic geometry a template instance may set, in the order its slots are made.
constexpr std::array<std::string_view, 6> kTemplateDynamicKeys{"x", "y", "w", "h", "radius", "opacity"};


std::string template_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

struct TemplateLowering {
  LoweringState& state;
  TemplateRecord& record;

  void report(const Error& error, std::uint64_t index) {
    scene_table_diagnostic(error, index, state.diagnostics, state.in.path);
  }


  std::optional<std::uint16_t> add_slot(std::string name, std::uint16_t kind, std::uint32_t command,
                                        std::uint8_t property, std::uint64_t index, std::int32_t value = 0) {
    return append_template_slot(state, record, TemplateSlot{std::move(name), kind, command, property, value}, index);
  }

  void lower_member(std::uint64_t index) {
    const json& member = state.objects[index];
    const std::string type = object_type(member);
    if (type == "progress" || type == "progress_bar") return lower_template_progress_member(state, record, index);
    // A picture draws over the member's own box when it has one; without one it is the member.
    const bool picture = json_member(member, "image") != nullptr;
    if (picture && !json_member(member, "bg_color") && !json_member(member, "color") && !json_member(member, "fill"))
      return lower_template_image_member(state, record, index);
    const std::optional<ObjectOrigin> at = template_member_origin(state, record, index);
    if (!at) return;
    const std::int64_t w = json_field_i64_or(member, "w", 0);
    const std::int64_t h = json_field_i64_or(member, "h", 0);
    if (!json_field_is_true(member, "__kav_placeholder") &&
        !check_positive_size(type, w, h, index, state.diagnostics, state.in.path))
      return;
    const std::optional<DrawBox> rect = box_in_i16(at->x, at->y, w, h);
    if (!rect) {
      check_rect_coordinate_range(index, state.diagnostics, state.in.path);
      return;
    }
    const std::string stem = template_slot_stem(member, index);
    const std::size_t start = state.items.size();
    std::optional<std::uint32_t> fill_command;

    const json* fill = json_member(member, "bg_color");
    if (fill == nullptr) fill = json_member(member, "color");
    if (fill == nullptr) fill = json_member(member, "fill");
    if (fill != nullptr) {
      std::expected<ParsedColor, Diagnostic> color = parse_color(*fill, state.pixel_format);
      if (!color) {
        Diagnostic diagnostic = diagnostic_with_path(std::move(color.error()), object_json_path(index, "bg_color"));
        diagnostic = diagnostic_at_property(std::move(diagnostic), static_cast<std::uint32_t>(index), "bg_color");
        state.diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), state.in.path));
        return;
      }
      std::int64_t radius = widget_prop_int(member, type, "radius");
      if (const std::optional<DynamicDefault> declared = dynamic_default_value(member, "radius"))
        radius = declared->value;
      if (radius < 0 || radius > 0xFFFF) {
        object_property_range_diagnostic(index, "radius", state.diagnostics, state.in.path);
        return;
      }
      const auto radius16 = static_cast<std::uint16_t>(radius);
      const std::uint8_t opacity = object_opacity(member);
      BoxTarget target{state.context, state.items, state.diagnostics, state.in.path, state.pixel_format};
      const BoxObject box{member, type, index, *rect, radius16, opacity};
      lower_shadow(box, target);
      const std::uint8_t alpha = mul255(opacity, mul255(object_bg_opacity(member), color->alpha));
      fill_command = static_cast<std::uint32_t>(state.items.size());
      if (radius16 > 0 || type == "round_rect")
        state.items.push_back(DrawItem{*rect, FillRoundRect{color->value, radius16, 0, alpha, 0, 0, std::nullopt}});
      else
        state.items.push_back(DrawItem{*rect, FillRect{color->value, 0, alpha == 255, alpha, 0, 0, std::nullopt}});
      lower_border(box, target);
      lower_outline(box, target);
      // A per-instance colour: the fill reads it from the instance's slot.
      if (widget_prop_bool(member, type, "dynamic_color") || dyn_bind_color_target(member))
        if (std::optional<std::uint16_t> slot =
                add_slot(stem + "_COLOR", kTemplateSlotColor, *fill_command, state.context.codes.render_effect.color,
                         index, static_cast<std::int32_t>(color->value)))
          draw_item_set_state_slot(state.items, *fill_command, *slot);
    }
    if (picture) {
      record_commands(state, index, start);
      lower_template_image_member(state, record, index, true);
      // The member owns its box and its picture: one range over both.
      if (index < state.ranges.size() && state.items.size() > start && state.items.size() - start <= 0xFFFF)
        state.ranges[index] = ObjectCommandRange{1, static_cast<std::uint32_t>(start),
                                                 static_cast<std::uint16_t>(state.items.size() - start)};
      return;
    }
    // A label's or button's text draws over its box.
    if (json_member(member, "text")) lower_template_text(state, record, member, index, *rect, stem);
    record_commands(state, index, start);

    // Declared dynamic geometry becomes numeric slots of the instance.
    const auto& effect = state.context.codes.render_effect;
    const std::array<std::uint8_t, 6> properties{effect.translate_x, effect.translate_y, effect.width,
                                                 effect.height,      effect.radius,      effect.opacity};
    for (std::size_t k = 0; k < kTemplateDynamicKeys.size(); ++k)
      if (const std::optional<DynamicDefault> declared = dynamic_default_value(member, kTemplateDynamicKeys[k]))
        (void)add_slot(stem + "_" + template_upper(kTemplateDynamicKeys[k]), kTemplateSlotValue,
                       fill_command.value_or(static_cast<std::uint32_t>(start)), properties[k], index,
                       static_cast<std::int32_t>(std::clamp<std::int64_t>(declared->value, INT32_MIN, INT32_MAX)));

    if (json_member(member, "events") || json_member(member, "callback"))
      if (Result<void> done = register_object_events(state.context, state.objects, member, index, rect16_of(*rect),
                                                     state.rules, state.diagnostics, state.in.path);
          !done)
        report(done.error(), index);
  }

  /// Template hits answer front to back: the later an object paints, the earlier its hit.
  void order_template_hits() { sort_template_hits(state.context.behavior_targets, record.hit_first, state.object_order); }

  /// The template's commands in the scene's back-to-front object order; the slots follow
  /// their commands. False, with the finding appended, when the order cannot be applied.
  bool paint_template(std::size_t first_command) {
    static const std::set<std::uint64_t> kNothingAfterChildren;
    std::expected<PaintOrderMap, Diagnostic> map =
        assign_paint_order(state.objects, state.object_order, first_command, kNothingAfterChildren, state.items,
                           state.owners, state.ranges, state.context);
    if (!map) {
      state.diagnostics.push_back(diagnostic_with_file(std::move(map.error()), state.in.path));
      return false;
    }
    if (*map)
      for (TemplateSlot& slot : record.slots)
        if (slot.command < (*map)->size()) slot.command = static_cast<std::uint32_t>((**map)[slot.command]);
    return true;
  }

  /// False when lowering must stop at once.
  bool lower(std::uint64_t root) {
    const json& object = state.objects[root];
    record.name = *json_field_str_ptr(object, "template");
    record.root = root;
    record.max_instances = static_cast<std::uint16_t>(
        std::clamp<std::int64_t>(json_field_i64_or(object, "max_instances", 1), 1, 0xFFFF));
    if (state.origins[root]) {
      record.origin_x = state.origins[root]->x;
      record.origin_y = state.origins[root]->y;
    }
    record.x = json_field_i64_or(object, "x", 0);
    record.y = json_field_i64_or(object, "y", 0);
    const std::size_t first_command = state.items.size();
    const std::size_t first_hit = state.context.behavior_targets.size();
    if (first_command > 0xFFFFFFFFu || first_hit > 0xFFFF) {
      report(Error{ErrorKind::OutOfRange, "template " + record.name + " starts beyond the scene's tables", 0}, root);
      return true;
    }
    record.cmd_first = static_cast<std::uint32_t>(first_command);
    record.hit_first = static_cast<std::uint16_t>(first_hit);
    for (std::uint64_t i = 0; i < state.objects.size(); ++i)
      if (!state.hidden[i] && state.in_template[i] && state.objects[i].is_object() &&
          object_in_subtree(state.objects, i, root))
        lower_member(i);
    if (!paint_template(first_command)) return false;
    const std::size_t commands = state.items.size() - first_command;
    const std::size_t hits = state.context.behavior_targets.size() - first_hit;
    if (commands > 0xFFFF || hits > 0xFFFF) {
      report(Error{ErrorKind::OutOfRange, "template " + record.name + " produces more than 65535 commands or hits", 0},
             root);
      return true;
    }
    record.cmd_count = static_cast<std::uint16_t>(commands);
    record.hit_count = static_cast<std::uint16_t>(hits);
    order_template_hits();
    context_link_behaviors(state.context);
    if (const std::optional<DrawBox> bounds =
            draw_items_union_bounds(std::span<const DrawItem>(state.items).subspan(first_command)))
      record.size = *bounds;
    record.state_count = static_cast<std::uint16_t>(record.slots.size());
    return true;
  }
};

Diagnostic template_finding(const DiagnosticCode& code, std::string message, const LoweringState& state) {
  return diagnostic_with_file(make_diagnostic(code, std::move(message)), state.in.path);
}

/// A finding about what a template holds, placed at the template's root: a template a
/// component wrote is one finding there, however many uses made it.
Diagnostic template_root_finding(const DiagnosticCode& code, std::string message, const TemplateRecord& record,
                                 const LoweringState& state) {
  return diagnostic_at_path(template_finding(code, std::move(message), state), object_json_path(record.root));
}

/// A list without a row template shows one text per row.
const TemplateRecord& implicit_row_template(LoweringState& state, ListRecord& list) {
  const json& object = state.objects[list.object];
  const std::string* name = json_field_str_ptr(object, "name");
  TemplateRecord record;
  record.name = name && !name->empty() ? *name : unique_row_template_name(state.templates, list.object);
  record.root = list.object;
  // The implicit row is exactly one row of the viewport.
  const std::int64_t w = widget_prop_int(object, object_type(object), "w");
  const std::int64_t item_height = widget_prop_int(object, object_type(object), "item_height");
  record.size = DrawBox{0, 0, static_cast<std::int16_t>(std::clamp<std::int64_t>(w, 0, 32767)),
                        static_cast<std::int16_t>(std::clamp<std::int64_t>(item_height, 0, 32767))};
  lower_implicit_row_text(state, record, list);
  record.state_count = static_cast<std::uint16_t>(record.slots.size());
  list.row_template = record.name;
  state.templates.push_back(std::move(record));
  return state.templates.back();
}

/// The number of rows (or cells) a list must keep alive to scroll its viewport.
std::uint64_t recycled_rows_needed(const json& object, const std::string& type, const TemplateRecord& record) {
  std::int64_t height = widget_prop_int(object, type, "h");
  if (height < 0 || height > 0xFFFFFFFF) height = 0;
  const auto viewport = static_cast<std::uint64_t>(height);
  std::uint64_t need = 0;
  if (type == "grid") {
    const auto cell = static_cast<std::uint64_t>(std::max<std::int64_t>(record.size.y2 - record.size.y1, 0));
    const auto step = cell + static_cast<std::uint64_t>(std::max<std::int64_t>(widget_prop_int(object, type, "row_gap"), 0));
    const auto columns = static_cast<std::uint64_t>(std::max<std::int64_t>(widget_prop_int(object, type, "column_count"), 0));
    if (step != 0) need = ((viewport + step - 1) / step + 3) * columns;
  } else {
    const std::int64_t item_height = widget_prop_int(object, type, "item_height");
    if (item_height > 0) {
      const auto row = static_cast<std::uint64_t>(item_height);
      need = (viewport + row - 1) / row + 3;
    }
  }
  return std::min<std::uint64_t>(need, 0xFFFF);
}

void check_list_against_template(LoweringState& state, ListRecord& list) {
  if (list.object >= state.objects.size()) return;
  const json& object = state.objects[list.object];
  const std::string type = object_type(object);
  const TemplateRecord* record = nullptr;
  if (!list.row_template) {
    record = &implicit_row_template(state, list);
  } else {
    for (const TemplateRecord& candidate : state.templates)
      if (candidate.name == *list.row_template) {
        record = &candidate;
        break;
      }
    if (record == nullptr) {
      state.diagnostics.push_back(template_finding(lower_codes::kTemplateRef,
                                                   "object " + std::to_string(list.object) +
                                                       " references unknown template " + *list.row_template,
                                                   state));
      return;
    }
  }
  const std::int64_t width = record->size.x2 - record->size.x1;
  const std::int64_t height = record->size.y2 - record->size.y1;
  const std::int64_t viewport_w = widget_prop_int(object, type, "w");
  if (type == "grid") {
    const std::int64_t columns = std::max<std::int64_t>(widget_prop_int(object, type, "column_count"), 0);
    const std::int64_t gap = std::max<std::int64_t>(widget_prop_int(object, type, "column_gap"), 0);
    const std::int64_t needed = width * columns + gap * (columns - 1);
    if (columns > 0 && viewport_w < needed) {
      // Placed at the grid's width, the viewport the cells must fit in.
      const std::string path = "$.objects[" + std::to_string(list.object) + "].w";
      state.diagnostics.push_back(diagnostic_at_path(
          template_finding(lower_codes::kGridTemplateSize,
                           path + ": grid cell template " + record->name + " does not fit viewport: " +
                               std::to_string(columns) + " columns of " + std::to_string(width) + " px with gaps of " +
                               std::to_string(gap) + " px need " + std::to_string(needed) + " px, the grid is " +
                               std::to_string(viewport_w) + " px wide",
                           state),
          path));
    }
  } else if (type != "message_list") {
    // A message bubble grows with its text up to the list's largest message, so its template
    // is as tall as that message, never one row.
    const json* item_height = json_member(object, "item_height");
    const std::optional<std::int64_t> row = item_height ? json_int64(*item_height) : std::nullopt;
    // Placed at the list's member the row must match, the viewport's width or row height.
    if (width != viewport_w || (row && *row > 0 && height != *row))
      state.diagnostics.push_back(diagnostic_at_path(
          template_finding(lower_codes::kRowTemplateSize,
                           "template " + record->name + " size " + std::to_string(width) + "x" +
                               std::to_string(height) + " does not match viewport row",
                           state),
          object_json_path(list.object, width != viewport_w ? "w" : "item_height")));
  }
  if (type == "message_list" &&
      !std::all_of(kMessageSemanticSlots.begin(), kMessageSemanticSlots.end(),
                   [&](std::string_view slot) { return template_slot_by_name(*record, slot) >= 0; }))
    state.diagnostics.push_back(template_root_finding(
        lower_codes::kMessageTemplateSlots, "message template " + record->name + " is missing required semantic slots",
        *record, state));
  const auto text_slots = static_cast<std::uint64_t>(
      std::count_if(record->slots.begin(), record->slots.end(), [](const TemplateSlot& slot) { return slot.kind == 0; }));
  if (text_slots > state.in.slot_limits.list_text_slots)
    state.diagnostics.push_back(template_root_finding(lower_codes::kTemplateTextSlots,
                                                      "template " + record->name + " has " +
                                                          std::to_string(text_slots) +
                                                          " dynamic text slots; runtime limit is " +
                                                          std::to_string(state.in.slot_limits.list_text_slots),
                                                      *record, state));
  const std::uint64_t rows = recycled_rows_needed(object, type, *record);
  if (rows > state.in.slot_limits.list_max_slots) {
    // A grid recycles cells, as tall as its cell template, column by column: it has no
    // item_height, and what it needs is told in cells.
    const bool grid = type == "grid";
    const std::string_view property = grid ? "h" : "item_height";
    const std::string limit = std::to_string(state.in.slot_limits.list_max_slots);
    const std::int64_t columns = std::max<std::int64_t>(widget_prop_int(object, type, "column_count"), 1);
    const std::string need =
        grid ? std::to_string(rows) + " recycled cells (" + std::to_string(rows / static_cast<std::uint64_t>(columns)) +
                   " rows of " + std::to_string(columns) + ")"
             : std::to_string(rows) + " recycled rows";
    const std::string advice = grid ? "make the cell template taller, use fewer columns or reduce viewport height"
                                    : "increase item_height or reduce viewport height";
    state.diagnostics.push_back(object_diagnostic(
        lower_codes::kTemplateCapacity,
        object_json_path(list.object, property) + ": viewport needs " + need + ", runtime limit is " + limit + "; " +
            advice,
        list.object, object_json_path(list.object, property), property, state.in.path));
  }
}

/// The scene's actions were resolved before the templates existed. Resolving the whole table
/// again completes the templates' actions; for the scene's own it changes nothing and only
/// repeats findings already reported, which are dropped.
void resolve_template_actions(LoweringState& state) {
  std::vector<Diagnostic> found;
  if (Result<void> resolved = resolve_action_targets(state.context, found, state.in.path); !resolved)
    found.push_back(diagnostic_with_file(make_diagnostic(lower_codes::kInternal, resolved.error().message), state.in.path));
  for (Diagnostic& diagnostic : found)
    if (std::find(state.diagnostics.begin(), state.diagnostics.end(), diagnostic) == state.diagnostics.end())
      state.diagnostics.push_back(std::move(diagnostic));
}

}  // namespace

void run_template_stage(LoweringState& state) {
  const std::size_t actions_before = state.context.behaviors.size();
  for (std::uint64_t root : collect_template_member_objects(state.objects)) {
    // A template nested in another is its own record and also part of the outer one, whose
    // instances carry its commands and slots.
    TemplateRecord record;
    const bool go_on = TemplateLowering{state, record}.lower(root);
    state.templates.push_back(std::move(record));
    if (!go_on) return;
  }
  if (state.context.behaviors.size() > actions_before) resolve_template_actions(state);
  for (ListRecord& list : state.context.lists) check_list_against_template(state, list);
  for (const TemplateRecord& record : state.templates)
    if (record.state_count > state.in.slot_limits.instance_states_per_slot)
      state.diagnostics.push_back(template_root_finding(
          lower_codes::kTemplateStateSlots,
          "template " + record.name + " has " + std::to_string(record.state_count) + " state slots, runtime limit is " +
              std::to_string(state.in.slot_limits.instance_states_per_slot),
          record, state));
  guard_template_enabled_owners(state.objects, state.templates, state.context, state.diagnostics, state.in.path);
}

void check_template_slot_bounds(LoweringState& state) {
  for (const TemplateRecord& record : state.templates)
    for (std::uint32_t k = 0; k < record.cmd_count; ++k) {
      const std::uint64_t command = std::uint64_t{record.cmd_first} + k;
      if (command >= state.items.size()) break;
      const std::optional<std::uint16_t> slot = draw_item_state_slot(state.items[command]);
      if (!slot || *slot < record.state_count) continue;
      state.diagnostics.push_back(template_finding(
          lower_codes::kTemplateStateSlotOob,
          "template " + record.name + " command " + std::to_string(command) + " references state_slot " +
              std::to_string(*slot) + " but the template only carries " + std::to_string(record.state_count) +
              " slots (runtime rejects with KAV_ERR_SECTION_BOUNDS)",
          state));
    }
}

}  // namespace kav
