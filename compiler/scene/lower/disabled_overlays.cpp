// Disabled overlays: an interactive control whose enabled owner can be switched off at run
// time is covered, while the owner's enabled state is 0, by a rectangle in the owner's
// disabled colour. The walk records an overlay after lowering each control and emits it only
// once the control's whole subtree is lowered, so the overlay covers the children too; an
// overlay that lies inside the overlay of an enclosing control with the same owner adds
// nothing and is dropped.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {

namespace {

using nlohmann::json;

bool overlay_object_is_interactive(const LoweringState& state, const json& object, std::uint64_t index,
                                   std::size_t hits_before) {
  if (state.context.behavior_targets.size() > hits_before) return true;
  if (json_member(object, "callback") || json_member(object, "events")) return true;
  if (object_type(object) == "button") return true;
  return std::any_of(state.context.lists.begin(), state.context.lists.end(),
                     [&](const ListRecord& list) { return list.object == index; });
}

/// A control that shows only text is covered only when it is a choice control.
bool overlay_text_only_excluded(const json& control, std::string_view type) {
  if (json_member(control, "bg_color") || json_member(control, "color") || json_member(control, "fill")) return false;
  const json* border_width = json_member(control, "border_width");
  const std::optional<std::int64_t> width = border_width ? json_int64(*border_width) : std::nullopt;
  if (json_member(control, "border_color") && width && *width > 0) return false;
  if (json_member(control, "image") || !json_member(control, "text")) return false;
  return type != "radio" && type != "checkbox" && type != "toggle";
}

/// True when `inner`'s control lies below `outer`'s control and inside its box.
bool overlay_covered_by(std::span<const json> objects, const DisabledOverlay& inner, const DisabledOverlay& outer) {
  if (inner.box.x1 < outer.box.x1 || inner.box.y1 < outer.box.y1 || inner.box.x2 > outer.box.x2 ||
      inner.box.y2 > outer.box.y2)
    return false;
  std::vector<bool> visited(objects.size(), false);
  std::optional<std::uint64_t> current = object_parent(objects, inner.control);
  while (current && *current < objects.size() && !visited[*current]) {
    if (*current == outer.control) return true;
    visited[*current] = true;
    current = object_parent(objects, *current);
  }
  return false;
}

void emit_overlay(LoweringState& state, const DisabledOverlay& overlay) {
  const auto command = static_cast<std::uint32_t>(state.items.size());
  if (overlay.radius == 0)
    state.items.push_back(DrawItem{overlay.box, FillRect{overlay.color, 0, false, overlay.alpha, 0, 0, std::nullopt}});
  else
    state.items.push_back(
        DrawItem{overlay.box, FillRoundRect{overlay.color, overlay.radius, 0, overlay.alpha, 0, 0, std::nullopt}});
  state.owners.push_back(overlay.control);
  state.after_children.insert(command);
  // Shown only while the owner's enabled state equals 0.
  const auto group = static_cast<std::uint16_t>(std::min<std::size_t>(state.context.effects.size(), kNone16));
  state.context.effects.push_back(
      RenderEffect{0u, kNoObject, command, group, overlay.enabled_slot, 1, rect16_of(overlay.box), 1});
}

}  // namespace

std::vector<std::uint64_t> object_subtree_last_indices(std::span<const json> objects) {
  std::vector<std::uint64_t> ends(objects.size());
  for (std::uint64_t i = 0; i < objects.size(); ++i) ends[i] = i;
  for (std::uint64_t i = objects.size(); i-- > 0;)
    if (const std::optional<std::uint64_t> parent = object_parent(objects, i))
      ends[*parent] = std::max(ends[*parent], ends[i]);
  return ends;
}

void emit_due_disabled_overlays(LoweringState& state, std::uint64_t index) {
  auto& pending = state.pending_overlays;
  while (!pending.empty() && pending.begin()->first < index) {
    const std::vector<DisabledOverlay> due = std::move(pending.begin()->second);
    pending.erase(pending.begin());
    // Compared against every overlay still pending and the ones due now.
    std::vector<const DisabledOverlay*> others;
    for (const auto& [key, list] : pending)
      for (const DisabledOverlay& overlay : list) others.push_back(&overlay);
    for (const DisabledOverlay& overlay : due) others.push_back(&overlay);
    for (const DisabledOverlay& overlay : due) {
      const bool covered =
          object_parent(state.objects, overlay.control).has_value() &&
          std::any_of(others.begin(), others.end(), [&](const DisabledOverlay* other) {
            return other->control != overlay.control && other->owner == overlay.owner &&
                   overlay_covered_by(state.objects, overlay, *other);
          });
      if (!covered) emit_overlay(state, overlay);
    }
  }
}

void record_disabled_overlay(LoweringState& state, std::uint64_t index, std::size_t hits_before) {
  const json& control = state.objects[index];
  if (!overlay_object_is_interactive(state, control, index, hits_before)) return;
  const auto owner = context_enabled_ancestor(state.context, state.objects, index);
  if (!owner || !state.objects[owner->first].is_object()) return;
  const json& owner_object = state.objects[owner->first];
  const std::string owner_type = object_type(owner_object);
  const std::int64_t opacity = std::min<std::int64_t>(widget_prop_int(owner_object, owner_type, "disabled_opacity"), 255);
  if (opacity <= 0 || !control.is_object()) return;
  if (overlay_text_only_excluded(control, object_type(control))) return;

  if (index >= state.origins.size() || !state.origins[index]) return;
  const std::int64_t w = json_field_i64_or(control, "w", 0);
  const std::int64_t h = json_field_i64_or(control, "h", 0);
  if (w <= 0 || h <= 0) return;
  // A control covering more than half the screen would grey out the whole scene.
  const auto area = static_cast<unsigned __int128>(w) * static_cast<unsigned __int128>(h) * 2;
  if (area > static_cast<unsigned __int128>(static_cast<std::uint16_t>(state.scene_w)) *
                 static_cast<std::uint16_t>(state.scene_h))
    return;
  const std::optional<DrawBox> box = box_in_i16(state.origins[index]->x, state.origins[index]->y, w, h);
  if (!box) return;

  const std::optional<std::string> color_text = widget_prop_str(owner_object, owner_type, "disabled_color");
  if (!color_text) return;
  // An unreadable colour makes no overlay and no finding: the owner's checks report it.
  const std::expected<ParsedColor, Diagnostic> color = parse_color(json(*color_text), state.pixel_format);
  if (!color) return;

  std::uint64_t radius = 0;
  if (const json* value = json_member(control, "radius"))
    radius = json_uint64(*value).value_or(0);
  radius = std::min<std::uint64_t>({radius, static_cast<std::uint64_t>(w / 2), static_cast<std::uint64_t>(h / 2), 0xFFFF});

  state.pending_overlays[state.subtree_ends[index]].push_back(
      DisabledOverlay{index, owner->first, *box, color->value, owner->second, static_cast<std::uint16_t>(radius),
                      mul255(color->alpha, static_cast<std::uint32_t>(opacity))});
}

}  // namespace kav
