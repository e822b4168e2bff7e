// Checkboxes and radios: a frame (background and border, or a default outline ring), a check
// mark shown while the checked state is on, one checked-state bind and one click behaviour
// that flips the state. A radio differs only in its round ring and round mark. With a caption
// the frame and mark are the square at the start of the box and the caption stands beside
// it, drawn by the common text step; the whole box still takes the tap.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/control_support.h"
#include "compiler/widgets/widget_families.h"
#include "format/ksb.h"

namespace kav {

namespace {

using nlohmann::json;

std::uint16_t check_u16(std::int64_t value) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 0xFFFF)); }

bool has_caption(const json& object, std::string_view type) {
  if (type != "checkbox" && type != "radio") return false;
  const json* text = json_member(object, "text");
  return text != nullptr && text->is_string();
}

}  // namespace

std::int64_t check_caption_lead(const json& object, std::string_view type, std::int64_t w, std::int64_t h) {
  if (!has_caption(object, type)) return 0;
  const std::int64_t side = std::min(w, h);
  if (side < 1) return 0;
  return side + std::max<std::int64_t>(side / 4, 2);
}

void build_checkbox_widget(const json& original, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                           const WidgetLoweringInput& input) {
  const std::string_view type = input.type;
  // The registry's mark colour applies where the object has none of its own, as a toggle's
  // track colours do: without it the control would be neither drawn nor clickable.
  const std::optional<json> completed = controls::with_registry_colors(original, type, {"fg_color"}, input);
  if (!completed) return;
  const json& object = *completed;
  const bool radio = type == "radio";
  const std::optional<DrawBox> whole = box_in_i16(x, y, w, h);
  if (!whole) {
    check_rect_coordinate_range(input.index, input.diagnostics, input.file);
    return;
  }
  const std::int64_t full_w = w;
  const std::int64_t full_h = h;
  if (has_caption(object, type)) {
    // The mark's square, at the start of the box and centred across it.
    const std::int64_t side = std::min(w, h);
    y += (h - side) / 2;
    w = side;
    h = side;
  }
  const std::optional<DrawBox> box = box_in_i16(x, y, w, h);
  if (!box) {
    check_rect_coordinate_range(input.index, input.diagnostics, input.file);
    return;
  }
  const auto object_index = static_cast<std::uint32_t>(input.index);
  auto color_of = [&](std::string_view key) {
    return optional_color_property(object, key, input.pixel_format, object_index, input.diagnostics, input.file);
  };
  const std::optional<ParsedColor> fg = color_of("fg_color");
  if (!fg) return;  // its colour error is reported
  const std::uint8_t opacity = object_opacity(object);
  const std::int64_t radius = widget_prop_int(object, type, "radius");
  const std::uint64_t border_width = json_field_u64_or(object, "border_width", 0);
  if (border_width > 0xFFFF) {
    object_property_range_diagnostic(input.index, "border_width", input.diagnostics, input.file);
    return;
  }
  const std::optional<ParsedColor> border = color_of("border_color");
  const std::optional<ParsedColor> background = color_of("bg_color");

  auto push_border = [&] {
    input.items.push_back(DrawItem{
        *box, FillRoundRect{border->value, check_u16(radius), static_cast<std::uint16_t>(border_width),
                            mul255(border->alpha, mul255(object_border_opacity(object), opacity)), 0, 0,
                            std::nullopt}});
  };
  if (background) {
    const std::size_t before = input.items.size();
    push_fill_item(*box, background->value, radius < 0 ? UINT64_MAX : static_cast<std::uint64_t>(radius),
                   background->alpha, opacity, std::nullopt, 0, input.index, input.items, input.diagnostics,
                   input.file);
    if (input.items.size() > before)
      if (auto* rect = std::get_if<FillRect>(&input.items.back().params)) rect->opaque = rect->opacity == 255;
    if (border && border_width != 0) push_border();
  } else if (!border) {
    // The default outline ring in the mark colour.
    const std::uint16_t ring_radius = radio ? check_u16(h / 2) : check_u16(radius > 2 ? radius : 2);
    input.items.push_back(DrawItem{*box, FillRoundRect{fg->value, ring_radius,
                                                       check_u16(std::max<std::int64_t>(h / 10, 2)),
                                                       mul255(fg->alpha, opacity), 0, 0, std::nullopt}});
  } else if (border_width != 0) {
    push_border();
  }

  const bool checked = widget_prop_bool(object, type, "checked");
  const std::string bind = object_value_bind_name(object, input.index);
  const std::int64_t inset = std::max<std::int64_t>(h / 4, 1);
  const std::int64_t mark_w = w - 2 * inset;
  const std::int64_t mark_h = h - 2 * inset;
  if (mark_w < 1 || mark_h < 1) return;  // too small for a mark: the frame alone
  const std::optional<DrawBox> mark = box_in_i16(x + inset, y + inset, mark_w, mark_h);
  if (!mark) {
    check_rect_coordinate_range(input.index, input.diagnostics, input.file);
    return;
  }
  // A negative radius reads as a huge unsigned one and is refused by the fill.
  const std::uint64_t mark_radius =
      radio ? static_cast<std::uint64_t>(mark_h / 2)
            : std::max<std::uint64_t>(static_cast<std::uint64_t>(radius) / 2, 1);
  const auto first = static_cast<std::uint32_t>(input.items.size());
  push_fill_item(*mark, fg->value, mark_radius, fg->alpha, opacity, std::nullopt, 0, input.index, input.items,
                 input.diagnostics, input.file);
  const auto count = static_cast<std::uint16_t>(input.items.size() - first);
  SceneContext& context = input.context;
  const Result<std::uint16_t> slot = context_bind_checked(context, bind, checked ? 1 : 0, first, count, rect16_of(*mark));
  if (controls::table_failed(slot, input)) return;
  const Rect16 hit =
      controls::grown_rect(*whole, controls::touch_pad(full_w, 49, 47), controls::touch_pad(full_h, 49, 47));
  const auto& c = context.codes;
  (void)controls::table_failed(context_add_behavior(context, input.index, bind, *slot, hit, c.event.click,
                                                    c.action.toggle_value, 0,
                                                    static_cast<std::uint16_t>(ksb::behavior_route::none), {}),
                               input);
}

}  // namespace kav
