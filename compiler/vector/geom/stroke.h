#pragma once
// Stroking and dashing: a stroke becomes the outline of the area it paints,
// filled with non-zero winding, so that the device only ever fills. Curves
// stay curves: each offset curve is approximated by quadratic pieces within
// a tolerance, and round joins and caps are cubic arcs.

#include <optional>
#include <span>
#include <vector>

#include "compiler/vector/geom/path.h"

namespace kav::geom {

enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, MiterClip, Round, Bevel };

struct StrokeStyle {
  float width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  float miter_limit = 4;
};

/// The outline of the stroke of `path`, in the path's coordinates; a larger
/// `res_scale` makes the curve approximation finer. None when the width is
/// not positive and finite or a result is not finite.
[[nodiscard]] std::optional<PathData> stroke_path(const PathData& path, const StrokeStyle& style,
                                                  float res_scale);

/// A dash pattern that can be applied: an even number of non-negative finite
/// lengths with a positive sum (an odd list is repeated once).
struct DashPattern {
  std::vector<float> array;
  float offset = 0;
};

/// The pattern of `array` and `offset`, or none when no pattern can be built.
[[nodiscard]] std::optional<DashPattern> make_dash_pattern(std::span<const float> array, float offset);

/// The dashes of `path` as open subpaths; none when the path has no length or
/// would produce more than `max_pieces` dashes.
[[nodiscard]] std::optional<PathData> dash_path(const PathData& path, const DashPattern& pattern,
                                                float res_scale, std::size_t max_pieces = 100000);

}  // namespace kav::geom
