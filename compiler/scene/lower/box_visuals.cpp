/*
 * Turns the fill, border, outline, shadow and gradient properties of a box into draw items, and
 * reports the visual properties that cannot be drawn. The box walk calls the shadow first, then
 * pushes the fill, then calls the border and the outline, so the order of the calls is the order
 * of the items in the shared list. The border, outline and shadow routines follow one path: read
 * the properties, refuse bad ones with a diagnostic, work out the opacity, take a theme slot,
 * append. The theme slot comes last because taking it changes the scene context, which a
 * decoration that is not drawn should leave alone.
 */
#include "compiler/scene/lower/box_visuals.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks_codes.h"
#include "compiler/checks/color.h"
#include "compiler/checks/object_visuals.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/support/json_access.h"
#include "compiler/support/number.h"
#include "compiler/support/text.h"
#include "compiler/widget/widget.h"

namespace kav {

namespace {

using nlohmann::json;

// Codes for the FillRoundRect field just before the state slot. Items with a stroke width of 0,
// such as plain fills and shadows, also pass the inside code.
constexpr std::uint8_t kStrokeInside = 0;
constexpr std::uint8_t kStrokeOutside = 2;

// An absent member and one that does not read as an unsigned integer both come back empty, so
// callers treat a malformed value like a missing one and apply their own default.
std::optional<std::uint64_t> unsigned_member(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  return value ? json_uint64(*value) : std::nullopt;
}

/// A property opacity: a non-negative integer clamped to 255, else `fallback`.
std::uint8_t property_opacity(const json& object, std::string_view key, std::uint8_t fallback) {
  // The clamp runs in 64 bits before the narrowing cast: 300 becomes 255, where a bare cast would
  // wrap it to 44.
  const std::optional<std::uint64_t> value = unsigned_member(object, key);
  return value ? static_cast<std::uint8_t>(std::min<std::uint64_t>(*value, 255)) : fallback;
}

/// The raw product of colour alpha, object opacity and property opacity; below 128 the
/// final opacity rounds to 0.
std::uint32_t raw_opacity(std::uint8_t alpha, std::uint8_t object_opacity, std::uint8_t property) {
  // Object and property opacity are combined first, and the colour alpha is left unscaled, so the
  // only division by 255 still to come is the rounding one in final_opacity.
  return static_cast<std::uint32_t>(alpha) * mul255(object_opacity, property);
}

// Divides by 255 to the nearest integer: raw 127 gives 254 / 255 = 0 and raw 128 gives 255 / 255 =
// 1. The largest raw value, 255 * 255 = 65025, gives 255, so the cast loses nothing.
std::uint8_t final_opacity(std::uint32_t raw) { return static_cast<std::uint8_t>((raw + 127) / 255); }

/// The fill group's gradient direction when an object names none.
std::string_view default_gradient_dir() {
  // The "rect" row answers for every type. If the row is missing or its default is not text, the
  // view is empty, which parse_gradient reads as no gradient.
  const PropertyDescriptor* row = widget_property_lookup("rect", "gradient_dir");
  const auto* text = row != nullptr ? std::get_if<std::string_view>(&row->default_value) : nullptr;
  return text != nullptr ? *text : std::string_view{};
}

void push_decoration(BoxTarget& target, DrawItem item) {
  // The index is recorded before the push, while size() is still the position the item is about to
  // take: with 7 items in the list, 7 is recorded and the new item becomes items[7]. Swapping the
  // two lines would record the position after it.
  target.context.command_set.insert(target.items.size());
  target.items.push_back(std::move(item));
}

}  // namespace

// Has three outcomes: no theme reference gives an empty slot and the caller draws with its literal
// colour; a bound token gives the slot to store in the item; a failed bind sets `failed` after the
// diagnostic has been pushed, so the caller must return without drawing or reporting again.
ThemeSlot theme_slot_for(const json& object, std::string_view property, std::uint32_t color, std::uint64_t index,
                         BoxTarget& target) {
  const std::optional<std::string> token = theme_property_ref(object, property);
  if (!token) return {};
  Result<std::uint16_t> slot = context_theme_bind(target.context, *token, color);
  if (!slot) {
    scene_table_diagnostic(slot.error(), index, target.diagnostics, target.file);
    return ThemeSlot{true, std::nullopt};
  }
  return ThemeSlot{false, *slot};
}

// The fill must already be in target.items at index `command`, because the slot is written into
// that existing item. Returns true when there is no theme reference as well as after a successful
// bind; false means the error has been reported and the caller should stop. The box walk applies a
// runtime colour bind to the same command after this call.
bool bind_fill_theme(const json& object, std::uint32_t color, std::uint32_t command, std::uint64_t index,
                     BoxTarget& target) {
  const std::optional<std::string> token = theme_property_ref(object, "bg_color");
  if (!token) return true;
  const json* dynamic = json_member(object, "__kav_dynamic");
  // An object with a `__kav_dynamic` object binds through the property variant, which is also
  // given the fill's command index; otherwise the token is bound by name and colour alone.
  Result<std::uint16_t> slot = dynamic && dynamic->is_object()
                                   ? context_theme_color_prop(target.context, *token, color, command)
                                   : context_theme_bind(target.context, *token, color);
  if (!slot) {
    scene_table_diagnostic(slot.error(), index, target.diagnostics, target.file);
    return false;
  }
  draw_item_set_state_slot(target.items, command, *slot);
  return true;
}

// Appends exactly one item, or none when the radius does not fit 16 bits. A fully transparent fill
// is still appended, so a caller that passes a valid radius can rely on the list growing by one.
void push_fill_item(DrawBox box, std::uint32_t color, std::uint64_t radius, std::uint8_t alpha, std::uint8_t opacity,
                    std::optional<std::uint16_t> slot, std::uint8_t value_mode, std::uint64_t index,
                    std::vector<DrawItem>& items, std::vector<Diagnostic>& diagnostics, const OptionalPath& file) {
  if (radius > 0xFFFF) {
    object_property_range_diagnostic(index, "radius", diagnostics, file);
    return;
  }
  const std::uint8_t fill_opacity = mul255(opacity, alpha);
  // The radius picks the item type: 0 gives a plain rectangle, anything larger a rounded one with
  // stroke width 0.
  if (radius > 0) {
    items.push_back(DrawItem{box, FillRoundRect{color, static_cast<std::uint16_t>(radius), 0, fill_opacity,
                                                value_mode, kStrokeInside, slot}});
    return;
  }
  items.push_back(DrawItem{box, FillRect{color, 0, false, fill_opacity, value_mode, 0, slot}});
}

// Draws either one ring for side "all" or separate strips for the named sides. An absent or
// non-string `border_side` counts as "all". Side "none" and a missing colour leave before the
// width is looked at, so neither leads to the zero-width finding.
void lower_border(const BoxObject& b, BoxTarget& target) {
  const json* side_value = json_member(b.object, "border_side");
  const std::string side =
      side_value && side_value->is_string() ? side_value->get<std::string>() : std::string("all");
  if (side == "none") return;
  const json* color_value = json_member(b.object, "border_color");
  if (color_value == nullptr) return;
  const std::optional<std::uint64_t> width = unsigned_member(b.object, "border_width");
  if (!width || *width == 0) {
    check_border_width(b.type, b.index, target.diagnostics, target.file);
    return;
  }
  const auto color = parse_color(*color_value, target.pixel_format);
  if (!color || *width > 0xFFFF) return;
  const std::uint32_t raw = raw_opacity(color->alpha, b.opacity, object_border_opacity(b.object));
  const std::uint8_t opacity = final_opacity(raw);
  // A ring is drawn even when fully transparent: its state may make it visible later.
  if (side != "all" && opacity == 0) return;
  const ThemeSlot theme = theme_slot_for(b.object, "border_color", color->value, b.index, target);
  if (theme.failed) return;
  const auto w = static_cast<std::int32_t>(*width);
  // The ring is one stroked rounded rectangle that follows the box radius. It is appended
  // directly, so unlike the strips its index is not entered in the context's command_set.
  if (side == "all") {
    target.items.push_back(DrawItem{b.box, FillRoundRect{color->value, b.radius, static_cast<std::uint16_t>(w),
                                                         opacity, 0, kStrokeInside, theme.slot}});
    return;
  }
  const DrawBox box = b.box;
  // The sums are made in 32 bits, where a 16-bit coordinate plus a width of up to 65535 cannot
  // overflow, and are clamped before narrowing. Without the clamp, y1 = 32000 with width 1000
  // would wrap to a negative edge.
  auto clamp16 = [](std::int32_t v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); };
  // The near strips stop at the far edge of the box, so a border wider than the box fills it and
  // does not spill out.
  const std::int16_t top_end = std::min<std::int16_t>(box.y2, clamp16(box.y1 + w));
  const std::int16_t left_end = std::min<std::int16_t>(box.x2, clamp16(box.x1 + w));
  std::vector<DrawBox> strips;
  if (side == "top") {
    strips = {{box.x1, box.y1, box.x2, top_end}};
  } else if (side == "bottom") {
    strips = {{box.x1, std::max<std::int16_t>(box.y1, clamp16(box.y2 - w)), box.x2, box.y2}};
  } else if (side == "left") {
    strips = {{box.x1, box.y1, left_end, box.y2}};
  } else if (side == "right") {
    strips = {{std::max<std::int16_t>(box.x1, clamp16(box.x2 - w)), box.y1, box.x2, box.y2}};
  } else if (side == "horizontal") {
    // The bottom strip starts no higher than the top one ends, so a translucent border never
    // blends twice over the same pixels. For y 0 to 20 and width 4 the strips are 0 to 4 and 16 to
    // 20; for width 15 they are 0 to 15 and 15 to 20, not 5 to 20.
    strips = {{box.x1, box.y1, box.x2, top_end},
              {box.x1, std::max<std::int16_t>(top_end, clamp16(box.y2 - w)), box.x2, box.y2}};
  } else if (side == "vertical") {
    strips = {{box.x1, box.y1, left_end, box.y2},
              {std::max<std::int16_t>(left_end, clamp16(box.x2 - w)), box.y1, box.x2, box.y2}};
  } else {
    // The property checks refuse every other side before lowering.
    target.diagnostics.push_back(object_diagnostic(lower_codes::kInternal,
                                                   "border_side " + side + " passed the property checks",
                                                   b.index, object_json_path(b.index, "border_side"),
                                                   "border_side", target.file));
    return;
  }
  for (const DrawBox& strip : strips) {
    // Opposite strips can use up the whole box: with y 0 to 20 and width 25, the top strip takes 0
    // to 20 and the bottom one becomes 20 to 20, which is skipped here.
    if (strip.x1 >= strip.x2 || strip.y1 >= strip.y2) continue;
    push_decoration(target, DrawItem{strip, FillRect{color->value, 0, opacity == 255, opacity, 0, 0, theme.slot}});
  }
}

// Draws a ring outside the box, `outline_pad` away from it. A width without a colour is reported,
// while a colour without a width is silently no outline. The coordinate check comes before the
// opacity test, so an outline that leaves the 16-bit range is reported even if it would be
// invisible.
void lower_outline(const BoxObject& b, BoxTarget& target) {
  const std::uint64_t width = unsigned_member(b.object, "outline_width").value_or(0);
  const std::uint64_t pad = unsigned_member(b.object, "outline_pad").value_or(0);
  const json* color_value = json_member(b.object, "outline_color");
  if (color_value == nullptr) {
    if (width != 0)
      target.diagnostics.push_back(object_diagnostic(
          lower_codes::kOutlineColor,
          std::string(b.type) + " has outline_width but no outline_color; the outline will not be rendered", b.index,
          object_json_path(b.index, "outline_color"), "outline_color", target.file));
    return;
  }
  if (width == 0) return;
  if (width > 0xFFFF) {
    object_property_range_diagnostic(b.index, "outline_width", target.diagnostics, target.file);
    return;
  }
  // Checked before the cast to a signed type below, where a larger value would turn negative and
  // pull the ring inside the box.
  if (pad > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    object_property_range_diagnostic(b.index, "outline_pad", target.diagnostics, target.file);
    return;
  }
  auto color = parse_color(*color_value, target.pixel_format);
  if (!color) {
    Diagnostic diagnostic = diagnostic_with_path(std::move(color.error()), object_json_path(b.index, "outline_color"));
    diagnostic = diagnostic_at_property(std::move(diagnostic), static_cast<std::uint32_t>(b.index), "outline_color");
    target.diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), target.file));
    return;
  }
  // The ring's outer edge lies pad + width beyond the box on each side, so its size grows by twice
  // that. A box of x 10 to 50, y 10 to 30 with width 2 and pad 3 has d = 5, and the ring starts at
  // 5, 5 and is 50 by 30. The saturating helpers keep a huge pad from overflowing before the range
  // check.
  const std::int64_t d = sat_add(static_cast<std::int64_t>(width), static_cast<std::int64_t>(pad));
  const DrawBox& box = b.box;
  const std::optional<DrawBox> ring =
      box_in_i16(sat_sub(box.x1, d), sat_sub(box.y1, d), sat_add(sat_sub(box.x2, box.x1), sat_add(d, d)),
                 sat_add(sat_sub(box.y2, box.y1), sat_add(d, d)));
  if (!ring) {
    check_rect_coordinate_range(b.index, target.diagnostics, target.file);
    return;
  }
  const std::uint8_t opacity =
      final_opacity(raw_opacity(color->alpha, b.opacity, property_opacity(b.object, "outline_opacity", 255)));
  if (opacity == 0) return;
  const ThemeSlot theme = theme_slot_for(b.object, "outline_color", color->value, b.index, target);
  if (theme.failed) return;
  // The box radius is first limited to half the shorter side, then the pad is added; the stroke
  // width is not. For a 40 by 20 box with radius 16 and pad 3, half is 10 and the result is 10 + 3
  // = 13.
  const std::int64_t half = std::max<std::int64_t>(0, std::min<std::int64_t>(box.x2 - box.x1, box.y2 - box.y1) / 2);
  const std::int64_t radius = std::min<std::int64_t>(0xFFFF, sat_add(static_cast<std::int64_t>(pad),
                                                                     std::min<std::int64_t>(b.radius, half)));
  push_decoration(target, DrawItem{*ring, FillRoundRect{color->value, static_cast<std::uint16_t>(radius),
                                                        static_cast<std::uint16_t>(width), opacity, 0,
                                                        kStrokeOutside, theme.slot}});
}

// Appends the shadow as a filled rounded rectangle, which lies under the fill only because the box
// walk calls this before pushing the fill. Offsets may be negative and default to 0, the radius
// defaults to the box's own, and the colour defaults to black.
void lower_shadow(const BoxObject& b, BoxTarget& target) {
  if (!object_has_shadow(b.object)) return;
  auto integer = [&](std::string_view key) {
    const json* value = json_member(b.object, key);
    return value ? json_int64(*value).value_or(0) : 0;
  };
  const std::int64_t dx = integer("shadow_offset_x");
  const std::int64_t dy = integer("shadow_offset_y");
  const std::uint64_t spread = unsigned_member(b.object, "shadow_spread").value_or(0);
  const std::uint64_t radius = unsigned_member(b.object, "shadow_radius").value_or(b.radius);
  static const json kBlack = "#000000";
  const json* color_value = json_member(b.object, "shadow_color");
  const auto color = parse_color(color_value ? *color_value : kBlack, target.pixel_format);
  if (!color) {
    target.diagnostics.push_back(object_diagnostic(lower_codes::kShadowColor,
                                                   std::string(b.type) + " shadow_color is invalid", b.index,
                                                   object_json_path(b.index, "shadow_color"), "shadow_color",
                                                   target.file));
    return;
  }
  if (spread > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    object_property_range_diagnostic(b.index, "shadow_spread", target.diagnostics, target.file);
    return;
  }
  if (radius > 0xFFFF) {
    object_property_range_diagnostic(b.index, "shadow_radius", target.diagnostics, target.file);
    return;
  }
  const auto s = static_cast<std::int64_t>(spread);
  const DrawBox& box = b.box;
  // The box is moved by the offset, then grown by the spread on each side. A box of x 10 to 50, y
  // 10 to 30 with offsets 2 and 4 and spread 3 gives x 9 to 55 and y 11 to 37.
  const std::int64_t x1 = sat_sub(sat_add(box.x1, dx), s);
  const std::int64_t y1 = sat_sub(sat_add(box.y1, dy), s);
  const std::int64_t x2 = sat_add(sat_add(box.x2, dx), s);
  const std::int64_t y2 = sat_add(sat_add(box.y2, dy), s);
  // All four edges must pass before the 16-bit casts below; a shadow that is partly out of range
  // is refused whole, not cut.
  auto in_range = [](std::int64_t v) { return v >= -32768 && v <= 32767; };
  if (!in_range(x1) || !in_range(y1) || !in_range(x2) || !in_range(y2)) {
    check_rect_coordinate_range(b.index, target.diagnostics, target.file);
    return;
  }
  // Without `shadow_opacity` the shadow uses 96. For an opaque colour on an opaque object the raw
  // value is 255 * 96 = 24480, which rounds back to 96.
  const std::uint8_t opacity =
      final_opacity(raw_opacity(color->alpha, b.opacity, property_opacity(b.object, "shadow_opacity", 96)));
  if (opacity == 0) return;
  const ThemeSlot theme = theme_slot_for(b.object, "shadow_color", color->value, b.index, target);
  if (theme.failed) return;
  // The corner radius grows with the spread and is capped at 65535. The unsigned sum cannot wrap,
  // since the radius is at most 65535 and the spread at most the signed 64-bit maximum.
  const auto shadow_radius = static_cast<std::uint16_t>(std::min<std::uint64_t>(radius + spread, 0xFFFF));
  const DrawBox shadow{static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1), static_cast<std::int16_t>(x2),
                       static_cast<std::int16_t>(y2)};
  push_decoration(target, DrawItem{shadow, FillRoundRect{color->value, shadow_radius, 0, opacity, 0, kStrokeInside,
                                                         theme.slot}});
}

// `bg_gradient` wins over `gradient` when both are present. An empty result means no gradient, and
// the box walk then draws a flat fill. The box walk calls this only for square-cornered fills, so
// a rounded box takes no gradient.
Gradient parse_gradient(const json& object, std::uint8_t pixel_format) {
  const json* source = json_member(object, "bg_gradient");
  if (source == nullptr) source = json_member(object, "gradient");
  if (source == nullptr) return {};
  // An absent direction takes the fill group's default, the same for every type that has a
  // fill; the field checks refuse any value but the two names before lowering.
  const json* dir_value = json_member(object, "gradient_dir");
  if (dir_value != nullptr && !dir_value->is_string()) return {};
  const std::string_view dir =
      dir_value ? std::string_view(dir_value->get_ref<const std::string&>()) : default_gradient_dir();
  // The direction codes stored in the fill are 1 for vertical and 2 for horizontal; 0 stands for
  // none, so any other text ends without a gradient.
  const std::uint8_t code = dir == "horizontal" ? 2 : dir == "vertical" ? 1 : 0;
  if (code == 0) return {};
  const auto color = parse_color(*source, pixel_format);
  return Gradient{color ? color->value : 0, code};
}

void check_visual_color_present(std::string_view type, std::string_view property, std::uint64_t index,
                                std::vector<Diagnostic>& diagnostics, const OptionalPath& file) {
  diagnostics.push_back(object_diagnostic(
      lower_codes::kMissingVisualColor,
      std::string(type) + " has no " + std::string(property) + "; its visual will not be rendered", index,
      object_json_path(index, property), property, file));
}

// Returns the first thing that ties the object to run time, in the order bind, dynamic properties,
// callback, events, worded to fit into the middle of a message. An empty `dynamic` array does not
// count. Only the first match is named, even if several apply.
std::optional<std::string> object_runtime_reach(const json& object) {
  if (const std::string* bind = json_field_str_ptr(object, "bind")) return "its bind " + quote_name(*bind);
  if (const json* dynamic = json_member(object, "dynamic"); dynamic && dynamic->is_array() && !dynamic->empty())
    return std::string("its dynamic properties");
  if (const std::string* callback = json_field_str_ptr(object, "callback"))
    return "its callback " + quote_name(*callback);
  if (json_member(object, "events") != nullptr) return std::string("its events");
  return std::nullopt;
}

// A missing colour on a purely static object only loses its drawing and gets the ordinary finding.
// When something at run time refers to the object, the finding is raised to an error, because that
// bind or callback would act on a widget that does not exist on screen.
void report_missing_visual_color(const json& object, std::string_view type, std::string_view property,
                                 std::uint64_t index, std::vector<Diagnostic>& diagnostics, const OptionalPath& file) {
  const std::optional<std::string> reach = object_runtime_reach(object);
  if (!reach) {
    check_visual_color_present(type, property, index, diagnostics, file);
    return;
  }
  Diagnostic refused = object_diagnostic(
      lower_codes::kMissingVisualColor,
      std::string(type) + " has no " + std::string(property) + " and " + std::string(type) +
          " has no default for it; " + *reach + " would reach a widget that is never drawn",
      index, object_json_path(index, property), property, file);
  refused.severity = Severity::Error;
  diagnostics.push_back(std::move(refused));
}

void check_shape_visual(std::uint64_t index, std::vector<Diagnostic>& diagnostics, const OptionalPath& file) {
  Diagnostic diagnostic = object_diagnostic(
      kShapeVisualCode, "shape requires bg_color or border_color with border_width greater than zero", index,
      object_json_path(index), "type", file);
  // The checks reject such a shape; once lowering meets one it only draws nothing.
  diagnostic.severity = Severity::Warning;
  diagnostics.push_back(std::move(diagnostic));
}

// Reached by two separate paths: lower_border calls it for a box with a fill, and the box walk
// calls it itself for a box without one, since that path returns before lower_border. One box
// therefore gets the finding at most once.
void check_border_width(std::string_view type, std::uint64_t index, std::vector<Diagnostic>& diagnostics,
                        const OptionalPath& file) {
  diagnostics.push_back(object_diagnostic(
      lower_codes::kBorderWidth,
      std::string(type) + " has border_color but border_width is zero; the border will not be rendered", index,
      object_json_path(index, "border_width"), "border_width", file));
}

// The box walk reports this only for an object with no fill, no other visual and no children, and
// it leaves out composite placeholders, which are empty on purpose.
void empty_visual_diagnostic(std::string_view type, std::uint64_t index, std::vector<Diagnostic>& diagnostics,
                             const OptionalPath& file) {
  diagnostics.push_back(object_diagnostic(
      lower_codes::kEmptyVisual, std::string(type) + " has no visual style and no children; it will not be rendered",
      index, object_json_path(index), "type", file));
}

}  // namespace kav
