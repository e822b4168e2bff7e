#pragma once
// Readers for SVG attribute and property values: numbers, lengths,
// colours, transforms, path data, viewBox and preserveAspectRatio.
// Numbers follow the SVG grammar (no "nan" or "inf"); a value that overflows
// a 32-bit float is refused like a malformed one.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/vector/svg/render_tree.h"

namespace kav::svg {

/// One number of the SVG grammar at `pos` (white space before it skipped);
/// advances `pos` past it. None when no number starts there or it overflows.
[[nodiscard]] std::optional<float> read_number(std::string_view text, std::size_t& pos);

/// Numbers separated by white space and/or single commas; none when malformed.
[[nodiscard]] std::optional<std::vector<float>> parse_number_list(std::string_view text);

enum class LengthUnit : std::uint8_t { None, Px, Em, Ex, In, Cm, Mm, Pt, Pc, Percent };

struct Length {
  float value = 0;
  LengthUnit unit = LengthUnit::None;
};

[[nodiscard]] std::optional<Length> parse_length(std::string_view text);
/// Lengths separated like numbers (stroke-dasharray).
[[nodiscard]] std::optional<std::vector<Length>> parse_length_list(std::string_view text);

/// A colour with its own alpha (0..1): names, #rgb, #rgba, #rrggbb,
/// #rrggbbaa, rgb(), rgba(), hsl(), hsla() and "transparent". "currentColor"
/// is left to the caller.
struct ColorValue {
  Color color;
  float alpha = 1;
};
[[nodiscard]] std::optional<ColorValue> parse_color(std::string_view text);
/// A colour keyword, given in lower case.
[[nodiscard]] std::optional<Color> named_color(std::string_view lower_name);

/// A transform list; none when malformed or not finite.
[[nodiscard]] std::optional<Transform> parse_transform(std::string_view text);

/// Path data; the error names the byte offset where reading stopped. Arcs
/// become cubic curves.
[[nodiscard]] std::expected<PathData, std::string> parse_path_data(std::string_view text);

/// Appends an SVG elliptical arc from (x1, y1) to (x2, y2) as cubic curves.
void append_arc(PathData& out, double x1, double y1, double rx, double ry, double angle_deg,
                bool large, bool sweep, double x2, double y2);

struct ViewBox {
  float x = 0, y = 0, width = 0, height = 0;
};
/// Four numbers with a positive width and height; none otherwise.
[[nodiscard]] std::optional<ViewBox> parse_view_box(std::string_view text);

enum class Align : std::uint8_t { None, XMinYMin, XMidYMin, XMaxYMin, XMinYMid, XMidYMid, XMaxYMid,
                                  XMinYMax, XMidYMax, XMaxYMax };
struct AspectRatio {
  Align align = Align::XMidYMid;
  bool slice = false;
};
/// preserveAspectRatio; a malformed value gives the default (xMidYMid meet).
[[nodiscard]] AspectRatio parse_aspect_ratio(std::string_view text);

/// Maps `view_box` onto a viewport of `width` x `height` at the origin.
[[nodiscard]] Transform view_box_transform(const ViewBox& view_box, const AspectRatio& aspect,
                                           float width, float height);

}  // namespace kav::svg
