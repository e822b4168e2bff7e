#pragma once
// The 2D path layer of the SVG code: outlines made of moves, lines,
// quadratic and cubic curves and closes, affine transforms, and tight
// bounds. Coordinates are 32-bit floats, as the payload's fixed point and
// the renderer need no more. Every operation that could produce a
// non-finite value reports failure instead.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kav::geom {

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

/// left <= right and top <= bottom, all finite; a zero width or height is allowed.
struct Rect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  [[nodiscard]] float width() const { return right - left; }
  [[nodiscard]] float height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

/// The smallest rectangle holding both.
[[nodiscard]] Rect rect_union(const Rect& a, const Rect& b);
/// A rectangle from its corners; none when not finite or inverted.
[[nodiscard]] std::optional<Rect> make_rect(float left, float top, float right, float bottom);

/// x' = sx x + kx y + tx, y' = ky x + sy y + ty.
struct Transform {
  float sx = 1;
  float ky = 0;
  float kx = 0;
  float sy = 1;
  float tx = 0;
  float ty = 0;

  [[nodiscard]] static Transform translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  [[nodiscard]] static Transform scale(float x, float y) { return {x, 0, 0, y, 0, 0}; }
  [[nodiscard]] bool is_identity() const { return *this == Transform{}; }
  [[nodiscard]] bool is_finite() const;
  /// This transform applied after `inner`: (this * inner)(p) = this(inner(p)).
  [[nodiscard]] Transform then_after(const Transform& inner) const;
  [[nodiscard]] Point apply(Point p) const;
  [[nodiscard]] std::optional<Transform> invert() const;
  friend bool operator==(const Transform&, const Transform&) = default;
};

/// `outer` applied after `inner`.
[[nodiscard]] inline Transform concat(const Transform& outer, const Transform& inner) {
  return outer.then_after(inner);
}

enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };

/// Points per verb: Move 1, Line 1, Quad 2 (control, end), Cubic 3, Close 0.
[[nodiscard]] int verb_points(Verb verb);

struct PathData {
  std::vector<Verb> verbs;
  std::vector<Point> points;

  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float x1, float y1, float x, float y);
  void cubic_to(float x1, float y1, float x2, float y2, float x, float y);
  void close();
  /// The current point (the last point, or the start of the closed contour).
  [[nodiscard]] std::optional<Point> last_point() const;
  [[nodiscard]] bool empty() const { return verbs.empty(); }
  friend bool operator==(const PathData&, const PathData&) = default;
};

/// Each point mapped through `transform`; none when a result is not finite.
[[nodiscard]] std::optional<PathData> transform_path(const PathData& path, const Transform& transform);

/// Bounds of everything the outline covers (curve extrema, not control
/// points); none for a path without points or with non-finite ones.
[[nodiscard]] std::optional<Rect> path_bounds(const PathData& path);

/// Bounds of a rectangle mapped through `transform`.
[[nodiscard]] std::optional<Rect> transform_rect(const Rect& rect, const Transform& transform);

/// One segment with its start point first: Move {point}; Line {start, end};
/// Quad {start, control, end}; Cubic {start, control, control, end}; Close
/// {current point, contour start}.
struct Segment {
  Verb verb = Verb::Move;
  std::array<Point, 4> p{};
};

/// The segments of `path` in order.
[[nodiscard]] std::vector<Segment> path_segments(const PathData& path);

/// Point of a quadratic or cubic segment at parameter t.
[[nodiscard]] Point eval_segment(const Segment& s, float t);
/// The piece of a line, quadratic or cubic segment between t0 and t1.
[[nodiscard]] Segment sub_segment(const Segment& s, float t0, float t1);

}  // namespace kav::geom
