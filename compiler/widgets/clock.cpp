// The clock widget: an analog face with twelve hour dots, up to three hands and a centre cap.
// Each hand is a draw_needle whose angle follows its own integer bind, so the application
// moves the hands at run time.
//
// The dot and hand positions come from floating-point sums whose rounding decides whole
// pixels; they are written in one fixed order, every product is rounded before it is added
// (never fused into a multiply-add) and fast-math is refused, so every build places them on
// the same pixels.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/number.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/clock_geometry.h"
#include "compiler/widgets/control_codes.h"
#include "compiler/widgets/control_support.h"
#include "compiler/widgets/widget_families.h"

#if defined(__FAST_MATH__)
#error "clock geometry needs exact floating-point evaluation; build without -ffast-math"
#endif

namespace kav {

namespace {

using nlohmann::json;

constexpr std::string_view kClockType = "clock";

/// A registry integer limited to 0..65535.
std::uint16_t clock_u16(const json& object, std::string_view key) {
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(widget_prop_int(object, kClockType, key), 0, 0xFFFF));
}

/// The first colour of the chain that is present.
std::optional<ParsedColor> clock_first_color(std::initializer_list<const std::optional<ParsedColor>*> chain) {
  for (const std::optional<ParsedColor>* color : chain)
    if (*color) return *color;
  return std::nullopt;
}

struct ClockHand {
  std::string_view property;  ///< the angle key, also the bind's property name
  double length_ratio;
  std::uint16_t thickness;
  std::uint16_t tail;
  std::optional<ParsedColor> color;
};

}  // namespace

std::int64_t clock_nearest(double value) { return round_to<std::int64_t>(value); }

ClockPoint clock_centre(std::int64_t x, std::int64_t y, std::int64_t size) {
  return {clock_nearest(static_cast<double>(x) + static_cast<double>(size) / 2.0),
          clock_nearest(static_cast<double>(y) + static_cast<double>(size) / 2.0)};
}

std::int64_t clock_hand_half_length(double ratio, std::int64_t size) {
  return std::max<std::int64_t>(clock_nearest(ratio * static_cast<double>(size) * 0.5), 2);
}

std::array<ClockPoint, 12> clock_tick_centres(std::int64_t x, std::int64_t y, std::int64_t size) {
  std::array<ClockPoint, 12> centres{};
  const double s = static_cast<double>(size);
  for (std::size_t i = 0; i < centres.size(); ++i) {
    const double degrees = -90.0 + 30.0 * static_cast<double>(i);
    const double theta = degrees * (std::numbers::pi / 180.0);
    centres[i] = {clock_nearest(static_cast<double>(x) + s / 2.0 + unfused(std::cos(theta) * 0.42 * s)),
                  clock_nearest(static_cast<double>(y) + s / 2.0 + unfused(std::sin(theta) * 0.42 * s))};
  }
  return centres;
}

void build_clock_widget(const json& object, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                        const WidgetLoweringInput& input) {
  if (w != h || w < 16) {
    // The finding names the side to change: the height when it alone is too small, else the
    // width, as the effects do.
    const std::string_view side = h < 16 && w >= 16 ? "h" : "w";
    input.diagnostics.push_back(object_diagnostic(control_codes::kClockSize,
                                                  "clock requires a square bounding box of at least 16 px",
                                                  input.index, object_json_path(input.index), side, input.file));
    // A box that is not square is made so by both sides: a use that gave either has the fault.
    input.diagnostics.back().depends_on = {"w", "h"};
    return;
  }
  const std::int64_t size = w;
  const std::optional<DrawBox> box = box_in_i16(x, y, size, size);
  if (!box) {
    check_rect_coordinate_range(input.index, input.diagnostics, input.file);
    return;
  }
  const std::uint8_t opacity = object_opacity(object);
  const auto object_index = static_cast<std::uint32_t>(input.index);
  auto color_of = [&](std::string_view key) {
    return optional_color_property(object, key, input.pixel_format, object_index, input.diagnostics, input.file);
  };
  auto ellipse = [&](DrawBox at, const ParsedColor& color, std::uint16_t stroke, std::uint8_t alpha) {
    input.items.push_back(DrawItem{at, FillEllipse{color.value, stroke, alpha, std::nullopt}});
  };

  const std::optional<ParsedColor> face = color_of("bg_color");
  const std::optional<ParsedColor> border = color_of("border_color");
  if (!face && !border) {
    input.diagnostics.push_back(object_diagnostic(control_codes::kClockColor, "clock requires bg_color or border_color",
                                                  input.index, object_json_path(input.index), "bg_color", input.file));
    return;
  }
  if (face) ellipse(*box, *face, 0, mul255(face->alpha, opacity));
  if (const std::uint16_t border_width = clock_u16(object, "border_width"); border && border_width != 0)
    ellipse(*box, *border, border_width, mul255(mul255(object_border_opacity(object), opacity), border->alpha));

  const std::optional<ParsedColor> fg = color_of("fg_color");
  const std::optional<ParsedColor> tick = color_of("tick_color");
  if (const std::optional<ParsedColor> dots = clock_first_color({&tick, &fg, &border})) {
    const std::int64_t half = std::max<std::int64_t>(size / 64, 1);
    for (const ClockPoint& centre : clock_tick_centres(x, y, size))
      if (const std::optional<DrawBox> dot = box_in_i16(centre.x - half, centre.y - half, 2 * half + 1, 2 * half + 1))
        ellipse(*dot, *dots, 0, mul255(dots->alpha, opacity));
  }

  const std::uint16_t hand_thickness = clock_u16(object, "hand_thickness");
  const std::int64_t base = hand_thickness != 0 ? hand_thickness : std::max<std::int64_t>(size / 48, 2);
  const std::optional<ParsedColor> hour = color_of("hour_color");
  const std::optional<ParsedColor> minute = color_of("minute_color");
  const std::optional<ParsedColor> second = color_of("second_color");
  std::array<ClockHand, 3> hands{{
      {"hour_angle", 0.52, static_cast<std::uint16_t>(std::min<std::int64_t>(base + 2, 0xFFFF)),
       static_cast<std::uint16_t>(size / 32), clock_first_color({&hour, &fg, &tick, &border})},
      {"minute_angle", 0.72, static_cast<std::uint16_t>(base), static_cast<std::uint16_t>(size / 40),
       clock_first_color({&minute, &fg, &tick, &border})},
      {"second_angle", 0.8, static_cast<std::uint16_t>(std::max<std::int64_t>(base / 2, 1)),
       static_cast<std::uint16_t>(size / 20), clock_first_color({&second, &fg, &tick, &border})},
  }};
  const bool named = clock_hands_named_by_bind(object);
  const ClockPoint centre = clock_centre(x, y, size);
  std::optional<ParsedColor> cap;
  for (const ClockHand& hand : hands) {
    if (!hand.color) continue;
    const std::int64_t half = clock_hand_half_length(hand.length_ratio, size);
    const std::optional<DrawBox> hand_box = box_in_i16(centre.x - half, centre.y - half, 2 * half, 2 * half);
    if (!hand_box) {
      check_rect_coordinate_range(input.index, input.diagnostics, input.file);
      return;
    }
    const auto angle = static_cast<std::uint16_t>(widget_prop_int(object, kClockType, hand.property));
    const std::string name =
        named ? std::string(hand.property) : controls::generated_bind_name(input.index, hand.property);
    if (controls::table_failed(context_bind_value_prop(input.context, name, angle,
                                                       static_cast<std::uint32_t>(input.items.size())),
                               input))
      return;
    input.items.push_back(DrawItem{*hand_box, DrawNeedle{hand.color->value, hand.thickness,
                                                         std::min<std::uint16_t>(angle, 359), hand.tail,
                                                         mul255(hand.color->alpha, opacity)}});
    cap = hand.color;
  }
  if (!cap) return;
  const std::int64_t radius = std::max<std::int64_t>(base, 2);
  if (const std::optional<DrawBox> cap_box =
          box_in_i16(centre.x - radius, centre.y - radius, 2 * radius + 1, 2 * radius + 1))
    ellipse(*cap_box, *cap, 0, mul255(opacity, cap->alpha));
}

}  // namespace kav
