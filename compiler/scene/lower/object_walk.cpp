// The object walk: every static, visible object of the scene, in array order, becomes draw
// items, state slots, binds, hit entries and the records later stages read. Widget types go
// to widget lowering; the container and box kinds are lowered here (box_object.cpp).
// Template members wait for the template stage and hidden objects produce nothing. Paint
// order is array order at this point; the paint-order stage reorders afterwards.

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/lowering_orderings.h"
#include "compiler/scene/lower/widget_lowering.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {

namespace {

using nlohmann::json;


/// Static bounds of one object: the transform group of its dynamic position, if any.
void static_bounds(LoweringState& state, std::uint64_t i) {
  const json& object = state.objects[i];
  const std::optional<ObjectOrigin> origin =
      object_absolute_origin(state.objects, i, state.origins, state.diagnostics, state.in.path);
  if (!origin) return;
  const std::optional<DrawBox> rect =
      box_in_i16(origin->x, origin->y, json_field_i64_or(object, "w", 0), json_field_i64_or(object, "h", 0));
  if (!rect) return;  // the walk reports the box
  ObjectOrigin local = *origin;
  if (const std::optional<std::uint64_t> parent = object_parent(state.objects, i); parent && state.origins[*parent]) {
    local.x -= state.origins[*parent]->x;
    local.y -= state.origins[*parent]->y;
  }
  dynamic_position_group(state, i, object, *rect, local);
}

/// The colour bind of a shape or chart over the commands it just produced.
void bind_widget_color(LoweringState& state, std::uint64_t i, const std::string& name, const std::string& type,
                       std::size_t start) {
  const std::vector<std::uint32_t> selected =
      owner_items_excluding(state.items, start, state.items.size(), state.context.command_set, type);
  if (selected.empty()) return;
  const std::optional<std::uint32_t> color = draw_item_color(state.items[selected.front()]);
  if (!color) return;
  const auto& c = state.context.codes;
  Result<std::uint16_t> slot =
      context_add_state_bind(state.context, name, static_cast<std::int32_t>(*color), kSlotColor, c.bind_type.color,
                             c.state_kind.color, kUnbounded, selected);
  if (!slot) {
    scene_table_diagnostic(slot.error(), i, state.diagnostics, state.in.path);
    return;
  }
  for (std::uint32_t command : selected) draw_item_set_state_slot(state.items, command, *slot);
}

/// A list (or grid, wheel, message list) gets one transparent fill over its whole box, so
/// the list owns a command that spans its viewport even where no row is drawn.
void push_list_hit_fill(LoweringState& state, std::uint64_t i, const json& object, const std::string& type) {
  const bool listed = std::any_of(state.context.lists.begin(), state.context.lists.end(),
                                  [&](const ListRecord& list) { return list.object == i; });
  if (!listed || !state.origins[i]) return;
  const std::optional<DrawBox> rect = box_in_i16(state.origins[i]->x, state.origins[i]->y,
                                                 widget_prop_int(object, type, "w"), widget_prop_int(object, type, "h"));
  if (rect) state.items.push_back(DrawItem{*rect, FillRect{0, 0, false, 0, 0, 0, std::nullopt}});
}

/// Steps after widget lowering took the object.
void finish_widget_object(LoweringState& state, std::uint64_t i, const json& object, const std::string& type,
                          std::size_t start, std::size_t hits_before) {
  push_list_hit_fill(state, i, object, type);
  record_commands(state, i, start);
  // A widget that an action shows, hides or toggles, or that starts hidden yet stays in the
  // scene (something can show it), needs its visibility group as much as one with a
  // visibility bind: the action drives that group, and a hidden widget would be drawn.
  if (dyn_bind_visible_target(object) || state.action_targets.contains(i) || json_field_is_true(object, "hidden")) {
    state.runtime[i] = true;
    add_named_object(state, i, object, type, widget_prop_int(object, type, "w"), widget_prop_int(object, type, "h"));
  }
  if (std::optional<std::string> color = bind_target_of(object, type)) bind_widget_color(state, i, *color, type, start);
  record_disabled_overlay(state, i, hits_before);
}

}  // namespace

std::optional<std::uint32_t> draw_item_color(const DrawItem& item) {
  switch (draw_item_kind(item)) {
    case DrawKind::DrawInstances:
    case DrawKind::BlitOpaque:
    case DrawKind::BlitAlpha:
    case DrawKind::BlitImageFit:
    case DrawKind::DrawStaticTile:
      return std::nullopt;
    default:
      return std::visit(
          [](const auto& p) -> std::optional<std::uint32_t> {
            if constexpr (requires { p.color; }) return p.color;
            return std::nullopt;
          },
          item.params);
  }
}

std::vector<std::uint32_t> owner_items_excluding(std::span<const DrawItem> items, std::size_t start, std::size_t end,
                                                 const std::set<std::uint64_t>& reserved, std::string_view type) {
  std::vector<std::uint32_t> selected;
  for (std::size_t k = start; k < end && k < items.size(); ++k) {
    if (reserved.contains(k)) continue;
    if (type == "chart" && draw_item_kind(items[k]) != DrawKind::DrawLine) continue;
    selected.push_back(static_cast<std::uint32_t>(k));
  }
  return selected;
}

void record_commands(LoweringState& state, std::uint64_t i, std::size_t start) {
  if (!record_object_commands(state.ranges, state.owners, i, start, state.items.size() - start))
    scene_table_diagnostic(
        Error{ErrorKind::OutOfRange,
              object_json_path(i) + " produces " + std::to_string(state.items.size() - start) +
                  " draw commands; one object may produce at most 65535",
              0},
        i, state.diagnostics, state.in.path);
}

std::optional<std::string> visible_bind_name(const LoweringState& state, std::uint64_t i, const json& object) {
  std::optional<std::string> name = bind_name_or_property_target(dyn_bind_visible_target(object), object, object_type(object));
  // An object that starts hidden is shown by the generated bind, as an action target is.
  if (!name && json_field_is_true(object, "hidden")) return "__obj" + std::to_string(i) + "_visible";
  return generated_visible_name_if_target(std::move(name), i, state.action_targets);
}

void add_named_object(LoweringState& state, std::uint64_t i, const json& object, const std::string& type,
                      std::int64_t w, std::int64_t h) {
  if (!state.origins[i]) return;
  const std::optional<DrawBox> rect = box_in_i16(state.origins[i]->x, state.origins[i]->y, w, h);
  if (!rect) return;
  const json* hidden = json_member(object, "hidden");
  const bool initially_visible = !(hidden && hidden->is_boolean() && hidden->get<bool>());
  state.named.push_back(
      NamedObject{visible_bind_name(state, i, object).value_or(std::string()), type, i, *rect, initially_visible});
}

void run_static_bounds_pass(LoweringState& state) {
  for (std::uint64_t i = 0; i < state.objects.size(); ++i)
    if (state.objects[i].is_object() && !state.in_template[i]) static_bounds(state, i);
}

void run_object_walk(LoweringState& state) {
  for (std::uint64_t i = 0; i < state.objects.size(); ++i) {
    emit_due_disabled_overlays(state, i);
    const json& object = state.objects[i];
    const std::string type = object_type(object);
    if (state.in_template[i]) {
      if (json_member(object, "canvas"))
        state.diagnostics.push_back(object_diagnostic(
            lower_codes::kCanvas,
            "Canvas declarations require a named scene Image; list/template instances are unsupported", i,
            object_json_path(i, "canvas"), "canvas", state.in.path));
      (void)object_absolute_origin(state.objects, i, state.origins, state.diagnostics, state.in.path);
      continue;
    }
    if (!object.is_object()) continue;
    if (json_member(object, "canvas") && !dyn_bind_resource_target(object)) {
      state.diagnostics.push_back(object_diagnostic(lower_codes::kCanvas,
                                                    "Canvas requires bind with bind_target resource (or omitted bind_target)",
                                                    i, object_json_path(i, "bind"), "bind", state.in.path));
      continue;
    }
    if (const json* registry = json_member(object, "__kav_registry"); registry && *registry == true) {
      // Only the resources, slots and binds of a registry object stay; never a command.
      const std::size_t length = state.items.size();
      state.services.widgets.lower_registry_object(state.widget_input(i, object, type));
      state.items.resize(length);
      continue;
    }
    if (state.hidden[i]) {
      ++state.hidden_count;
      continue;
    }
    if (const json* enabled = json_member(object, "enabled");
        enabled && enabled->is_boolean() && json_field_i64_or(object, "w", 0) > 0 && json_field_i64_or(object, "h", 0) > 0)
      if (Result<std::uint16_t> slot = context_enabled_bind(state.context, i, enabled->get<bool>()); !slot)
        scene_table_diagnostic(slot.error(), i, state.diagnostics, state.in.path);

    // A non-interactive arc takes no input: its actions are dropped with a warning.
    json without_input;
    const json* lowered = &object;
    if (type == "arc" && !widget_prop_bool(object, "arc", "interactive") &&
        (json_member(object, "events") || json_member(object, "callback"))) {
      state.diagnostics.push_back(object_diagnostic(
          lower_codes::kArcInteraction,
          object_json_path(i) + ": interactive=false ignores callback/events input actions", i,
          object_json_path(i, "interactive"), "interactive", state.in.path));
      without_input = object;
      without_input.erase("events");
      without_input.erase("callback");
      lowered = &without_input;
    }

    const std::size_t start = state.items.size();
    const std::size_t hits_before = state.context.behavior_targets.size();
    if (state.services.widgets.lower_widget_object(state.widget_input(i, *lowered, type))) {
      finish_widget_object(state, i, *lowered, type, start, hits_before);
      continue;
    }
    if (!is_inline_kind(type)) {
      state.diagnostics.push_back(object_diagnostic(
          lower_codes::kUnsupportedObject,
          object_json_path(i) + " type " + type + " cannot be compiled; select a type from the KAVC widget inventory",
          i, object_json_path(i, "type"), "type", state.in.path));
      continue;
    }
    lower_inline_box(state, i, *lowered, type);
  }
  emit_due_disabled_overlays(state, state.objects.size());
  drop_findings_told_by_their_object(state.diagnostics);
}

}  // namespace kav
