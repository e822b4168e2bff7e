#pragma once
// What the list, wheel, grid and message-list lowerings share (private to compiler/widgets):
// the origin after the box visual, the preview rectangles and the colour readers that drop
// their findings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/checks/color.h"
#include "compiler/scene/context/context_records.h"
#include "compiler/scene/lower/widget_lowering.h"

namespace kav {

/// The object's absolute origin, stored in the origin table. The box visual ran first and
/// reported a bad parent chain already, so a failure here reports nothing again.
[[nodiscard]] std::optional<ObjectOrigin> repeater_origin(const WidgetLoweringInput& input);

/// A plain `fill_rect` over (x0, y0)-(x1, y1) when all four lie in the signed 16-bit range.
[[nodiscard]] std::optional<DrawBox> repeater_box(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
void push_repeater_fill(const WidgetLoweringInput& input, DrawBox box, std::uint32_t color, std::uint8_t opacity);

/// A colour string through the colour parser; a bad value gives none and no finding.
[[nodiscard]] std::optional<ParsedColor> parse_color_or_none(const nlohmann::json* value, std::uint8_t pixel_format);
/// The member's colour when present and valid; otherwise the registry's default for `key` of
/// the widget `type`, packed for the pixel format as an authored colour is; none when the
/// registry has no default either.
[[nodiscard]] std::optional<ParsedColor> color_or_registry_default(const nlohmann::json& object, std::string_view type,
                                                                   std::string_view key, std::uint8_t pixel_format);

/// A JSON integer member below 0 raised to 0; `fallback` for anything that is not an integer.
[[nodiscard]] std::int64_t repeater_non_negative(const nlohmann::json& object, std::string_view key,
                                                 std::int64_t fallback);
/// The callback name a recycled widget carries: any string, an empty one too.
[[nodiscard]] std::optional<std::string> repeater_callback(const nlohmann::json& object);
/// The record of a recycled widget at its origin and size, the rest left to its lowering.
[[nodiscard]] RepeaterFields repeater_fields(const nlohmann::json& object, ObjectOrigin origin, std::int64_t w,
                                             std::int64_t h);
[[nodiscard]] std::int32_t repeater_i32(std::int64_t value);

/// Saturated to the 16 bits a repeater's configuration stores.
[[nodiscard]] std::uint16_t repeater_u16(std::int64_t value);

}  // namespace kav
