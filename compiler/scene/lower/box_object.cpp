// The container and box kinds that scene lowering draws itself (rectangles, containers,
// layers and the objects the front end leaves for composites): runtime bindings, geometry,
// the groups a container opens, then shadow, fill, border, outline and content, and the
// bind of the object's colour. A visibility bind only makes the box a named runtime object:
// its one visibility group, over its whole subtree, is made after the walk.

#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/frontend/dynamic_lists/dynamic_lists.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/scene/lower/widget_lowering.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {

namespace {

using nlohmann::json;

/// A `bind` that drives nothing the object has is accepted only where something else reads it.
bool bind_is_read_elsewhere(const json& object, const std::string& type) {
  if (json_member(object, "events") || json_member(object, "callback")) return true;
  if (type == "chart" || type == "clock") return true;
  if (!object_has_dynamic_list(object)) return false;
  const std::string* target = json_field_str_ptr(object, "bind_target");
  if (target == nullptr) return false;
  return (*target == "resource" && json_field_str_ptr(object, "image")) || (*target == "text" && json_field_str_ptr(object, "text"));
}

struct BoxLowering {
  LoweringState& state;
  std::uint64_t i;
  const json& object;
  const std::string& type;

  void report_context(const Error& error) { scene_table_diagnostic(error, i, state.diagnostics, state.in.path); }

  /// Opens a clipping transform group over the box; false when its size moves at run time.
  bool open_clip_group(DrawBox rect) {
    if (dynamic_default_value(object, "w") || dynamic_default_value(object, "h")) {
      state.diagnostics.push_back(object_diagnostic(
          lower_codes::kClipSize,
          "clip_children requires fixed w and h; move the container with x/y or resize its content", i,
          object_json_path(i, "clip_children"), "clip_children", state.in.path));
      return false;
    }
    if (state.context.transform_groups.size() >= kNone16) {
      report_context(Error{ErrorKind::OutOfRange, "the scene needs more transform groups than the 65535 that fit a "
                                                  "16-bit index", 0});
      return false;
    }
    const Rect16 box = rect16_of(rect);
    state.context.transform_groups.push_back(TransformGroup{box, box, 0, 0, kNone16, kNone16, kNone16, 0});
    GroupConfig config;
    config.kind = GroupKind::Clip;
    config.extents = rect;
    config.group = static_cast<std::uint16_t>(state.context.transform_groups.size() - 1);
    state.groups.insert_or_assign(i, config);
    return true;
  }

  void register_events(DrawBox rect) {
    if (!json_member(object, "events") && !json_member(object, "callback")) return;
    if (Result<void> done = register_object_events(state.context, state.objects, object, i, rect16_of(rect),
                                                   state.rules, state.diagnostics, state.in.path);
        !done)
      report_context(done.error());
  }

  void lower() {
    // Compared as a view: the comparisons with literals then start with their lengths.
    const std::string_view kind = type;
    const std::size_t hits_before = state.context.behavior_targets.size();
    // Runtime bindings.
    std::optional<std::string> visible = dyn_bind_visible_target(object);
    if (!visible) visible = state.rules.bind_property_target(object, type);
    const std::optional<std::string> color_bind = dyn_bind_color_target(object);
    // An object that follows another's visibility (a tab view's background) has none of its
    // own: it is in that one's group, which starts hidden when the composite does.
    const bool starts_hidden =
        json_field_is_true(object, "hidden") && json_field_str_ptr(object, "__kav_shown_with") == nullptr;
    if (visible || state.action_targets.contains(i) || kind == "layer" || starts_hidden) state.runtime[i] = true;
    // A clipping container exists at run time: the device clips its subtree to it, so that
    // subtree is never painted into a static tile. Its name reaches it as one object, with
    // its visibility group; without a name nothing shows or hides it whole.
    const bool clips = (kind == "container" || kind == "layer") && widget_prop_bool(object, type, "clip_children");
    const bool named = state.runtime[i] || (clips && json_field_str_ptr(object, "name") != nullptr);
    if (clips) state.runtime[i] = true;
    if (json_member(object, "bind") && !visible && !color_bind && !bind_is_read_elsewhere(object, type)) {
      unsupported_dynamic_diagnostic(i, state.diagnostics, state.in.path);
      return;
    }

    // Geometry.
    if (!state.origins[i]) return;  // its parent chain was reported
    const std::int64_t w = json_field_i64_or(object, "w", 0);
    const std::int64_t h = json_field_i64_or(object, "h", 0);
    const bool placeholder = json_field_is_true(object, "__kav_placeholder");
    if (!placeholder && !check_positive_size(type, w, h, i, state.diagnostics, state.in.path)) return;
    const std::uint8_t opacity = object_opacity(object);
    const std::optional<DrawBox> rect = box_in_i16(state.origins[i]->x, state.origins[i]->y, w, h);
    if (!rect) {
      check_rect_coordinate_range(i, state.diagnostics, state.in.path);
      return;
    }
    if (named) add_named_object(state, i, object, type, w, h);

    // Groups.
    if ((kind == "page_flow" || kind == "stackview" || kind == "drawer") &&
        !open_navigation_group(state, i, object, type, *rect))
      return;
    if (clips && !open_clip_group(*rect))
      return;
    if (kind == "dropdown") {
      // The selection: the authored bind, else the dropdown's own value bind, which its option
      // rows set and its component reports.
      const std::string* authored = json_field_str_ptr(object, "bind");
      const std::string bind = authored ? *authored : "__obj" + std::to_string(i) + "_value";
      if (Result<std::uint16_t> slot = context_bind_value_plain(
              state.context, bind, static_cast<std::int32_t>(widget_prop_int(object, "dropdown", "selected")));
          !slot)
        report_context(slot.error());
    }

    // Visual test.
    const json* fill = json_member(object, "bg_color");
    if (fill == nullptr) fill = json_member(object, "color");
    if (fill == nullptr) fill = json_member(object, "fill");
    if (fill == nullptr) {
      // A colour bind recolours the fill: without one it would reach the header and drive
      // nothing, so it is refused rather than dropped.
      if (color_bind && !visible) {
        report_missing_visual_color(object, type, "bg_color", i, state.diagnostics, state.in.path);
        return;
      }
      // A composite's placeholder only keeps the composite's place among its siblings: it is
      // empty by design, and the author never wrote it.
      if (!object_has_visual(object) && !state.has_children[i] && !placeholder)
        empty_visual_diagnostic(type, i, state.diagnostics, state.in.path);
      if (json_member(object, "border_color") && !object_has_border(object))
        check_border_width(type, i, state.diagnostics, state.in.path);
      register_events(*rect);
      record_disabled_overlay(state, i, hits_before);
      return;
    }
    std::expected<ParsedColor, Diagnostic> color = parse_color(*fill, state.pixel_format);
    if (!color) {
      Diagnostic diagnostic = diagnostic_with_path(std::move(color.error()), object_json_path(i, "bg_color"));
      diagnostic = diagnostic_at_property(std::move(diagnostic), static_cast<std::uint32_t>(i), "bg_color");
      state.diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), state.in.path));
      return;
    }
    std::int64_t radius = widget_prop_int(object, type, "radius");
    if (const std::optional<DynamicDefault> declared = dynamic_default_value(object, "radius"))
      radius = declared->value;
    // The radius is stored in 16 bits: a negative or larger value is refused, never wrapped.
    if (radius < 0 || radius > 0xFFFF) {
      object_property_range_diagnostic(i, "radius", state.diagnostics, state.in.path);
      return;
    }
    const auto radius16 = static_cast<std::uint16_t>(radius);

    const std::size_t start = state.items.size();
    BoxTarget target{state.context, state.items, state.diagnostics, state.in.path, state.pixel_format};
    const BoxObject box{object, type, i, *rect, radius16, opacity};
    lower_shadow(box, target);
    const std::uint8_t alpha = mul255(opacity, mul255(object_bg_opacity(object), color->alpha));
    const auto fill_command = static_cast<std::uint32_t>(state.items.size());
    if (radius16 > 0 || kind == "round_rect") {
      state.items.push_back(DrawItem{*rect, FillRoundRect{color->value, radius16, 0, alpha, 0, 0, std::nullopt}});
    } else {
      const Gradient gradient = parse_gradient(object, state.pixel_format);
      state.items.push_back(DrawItem{
          *rect, FillRect{color->value, gradient.color, alpha == 255, alpha, 0, gradient.dir, std::nullopt}});
    }
    lower_border(box, target);
    lower_outline(box, target);
    state.services.widgets.lower_box_content(state.widget_input(i, object, type), color_bind.has_value());
    record_commands(state, i, start);
    dynamic_geometry_fields(state, i, object, fill_command,
                            radius16 > 0 || (kind == "round_rect" && !json_member(object, "radius")));

    // Runtime colours bind the fill; the shadow, border and outline keep their own colours
    // (and their own theme binds), so they are never repainted in the fill's colour.
    if (!bind_fill_theme(object, color->value, fill_command, i, target)) return;
    if (color_bind) {
      const json* dynamic_color = json_member(object, "dynamic_color");
      Result<std::uint16_t> slot =
          dynamic_color && dynamic_color->is_object() && !dynamic_color->empty()
              ? context_bind_color_prop(state.context, *color_bind, color->value, fill_command)
              : context_bind_color(state.context, *color_bind, color->value, fill_command);
      if (!slot) return report_context(slot.error());
      draw_item_set_state_slot(state.items, fill_command, *slot);
    }
    register_events(*rect);
    record_disabled_overlay(state, i, hits_before);
  }
};

}  // namespace

bool is_inline_kind(std::string_view type) {
  // Rectangles, containers and the dropdown's own box: scene lowering draws them itself.
  return is_rect_alias(type) || is_container_type(type) || type == "dropdown";
}

void lower_inline_box(LoweringState& state, std::uint64_t index, const json& object, const std::string& type) {
  BoxLowering{state, index, object, type}.lower();
}

}  // namespace kav
