#pragma once
// Widget lowering: the dispatcher that turns an object of a widget type into draw items,
// slots, binds and hit entries, and the per-family lowerings it calls. The dispatcher is one
// table from widget type to how the type is lowered; every type of the registry has a row.
// A family not built yet has a row that ends the scene with a finding naming the type, so a
// scene never compiles to an empty or guessed draw list.
//
// Adding a family: write its lowering in its own file (a builder for the shared steps, or a
// lowering of its own), declare it in widget_families.h and change its row in dispatcher.cpp.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "compiler/scene/lower/widget_lowering.h"

namespace kav {

struct ParsedColor;

/// The members a spinner's animation is drawn from: spinners that agree on these share one
/// animation, whatever else their objects say.
inline constexpr std::array<std::string_view, 7> kSpinnerLookMembers{"type",      "w",     "h",       "fg_color",
                                                                     "bg_color", "speed", "thickness"};

/// How the dispatcher treats one widget type.
enum class WidgetRowKind : std::uint8_t {
  SceneLowering,  ///< scene lowering draws the object itself (containers, rectangles, layers)
  CommonSteps,    ///< position, size, shadow, a builder, events, border, outline, image, text
  OwnLowering,    ///< a lowering that runs its own steps
};

/// The row kind of `type`; none for a type the table does not know.
[[nodiscard]] std::optional<WidgetRowKind> widget_row_kind(std::string_view type);

/// The widget lowering of this build, for scene lowering's services.
[[nodiscard]] const WidgetLowering& widget_lowering();

/// Lowers the object when its type has a lowering of its own (true, whatever was reported);
/// false for the types scene lowering draws itself and for names outside the table.
[[nodiscard]] bool lower_widget_object(const WidgetLoweringInput& input);

/// The border and outline of the simple widgets, after their builder.
void widget_common_geometry(const WidgetLoweringInput& input);

/// The object's own `events` and `callback`, answering to `box`; nothing when it has neither.
void register_widget_events(const WidgetLoweringInput& input, DrawBox box);
/// The same for `object`, the form of the input's object a lowering draws (a caption's label).
void register_widget_events(const WidgetLoweringInput& input, const nlohmann::json& object, DrawBox box);

/// The box of a widget with a rectangular body: shadow, fill (flat, gradient or rounded),
/// border and outline, in that order.
void lower_box_visual(const WidgetLoweringInput& input);

/// The fill of a widget box: a flat or gradient `fill_rect` for square corners (opaque when
/// its alpha is), else a `fill_round_rect`; alpha from the colour, `bg_opacity` and `opacity`.
[[nodiscard]] DrawItem box_fill_item(const nlohmann::json& object, DrawBox rect, std::int64_t radius,
                                     const ParsedColor& color, std::uint8_t opacity, std::uint8_t pixel_format);

/// Every dispatcher row has a lowering exactly where its kind calls for one.
[[nodiscard]] bool widget_lowering_rows_consistent();

}  // namespace kav
