/*
 * Stores outlines as a verb list beside a flat point list, and does the affine and curve
 * arithmetic on them. Walks over a path step through the points by verb_points, so the two lists
 * must stay in step. path_segments turns them into segments that carry their own start point,
 * which eval_segment and sub_segment can then use alone. path_bounds builds on both, adding the
 * turning points of each curve to its end points. Results are checked for finite values where a
 * function returns an optional transform, path or rectangle.
 */
#include "compiler/vector/geom/path.h"

#include <algorithm>
#include <cmath>

namespace kav::geom {
namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Returns a exactly at t = 0 for finite input, but at t = 1 rounding can leave it slightly off b.
Point lerp(Point a, Point b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

void include(Rect& r, Point p) {
  r.left = std::min(r.left, p.x);
  r.top = std::min(r.top, p.y);
  r.right = std::max(r.right, p.x);
  r.bottom = std::max(r.bottom, p.y);
}

// Parameters in (0, 1) where one coordinate of the curve has an extremum.
void quad_extrema(float a, float b, float c, std::vector<float>& out) {
  // The derivative is zero at t = (a - b) / d. For 0, 10, 0 that is -10 / -20 = 0.5. When d is 0
  // the coordinate changes at a constant rate and has no turning point.
  const float d = a - 2 * b + c;
  if (d != 0) {
    const float t = (a - b) / d;
    if (t > 0 && t < 1) out.push_back(t);
  }
}

void cubic_extrema(float a, float b, float c, float d, std::vector<float>& out) {
  // Derivative / 3: A t^2 + B t + C.
  const double A = -a + 3.0 * b - 3.0 * c + d;
  const double B = 2.0 * (a - 2.0 * b + c);
  const double C = b - a;
  auto push = [&](double t) {
    if (t > 0 && t < 1) out.push_back(static_cast<float>(t));
  };
  // With A near zero the quadratic formula would divide by almost nothing, so the linear rest B t
  // + C = 0 is solved. For 0, -10, -10, 0 this gives A = 0, B = 20, C = -10 and t = 0.5.
  if (std::abs(A) < 1e-12) {
    if (std::abs(B) > 1e-12) push(-C / B);
    return;
  }
  const double disc = B * B - 4 * A * C;
  // No real root means the coordinate runs one way along the whole curve.
  if (disc < 0) return;
  const double root = std::sqrt(disc);
  push((-B + root) / (2 * A));
  push((-B - root) / (2 * A));
}

}  // namespace

Rect rect_union(const Rect& a, const Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

std::optional<Rect> make_rect(float left, float top, float right, float bottom) {
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) {
    return std::nullopt;
  }
  if (left > right || top > bottom) return std::nullopt;
  return Rect{left, top, right, bottom};
}

bool Transform::is_finite() const {
  return std::isfinite(sx) && std::isfinite(ky) && std::isfinite(kx) && std::isfinite(sy) &&
         std::isfinite(tx) && std::isfinite(ty);
}

// Products are formed in double and rounded to float once. The inner translation goes through the
// outer linear part: a scale by 2 after a move by 3 has tx = 6, while the reverse order has tx =
// 3.
Transform Transform::then_after(const Transform& in) const {
  const double a = sx, b = ky, c = kx, d = sy, e = tx, f = ty;
  return {static_cast<float>(a * in.sx + c * in.ky), static_cast<float>(b * in.sx + d * in.ky),
          static_cast<float>(a * in.kx + c * in.sy), static_cast<float>(b * in.kx + d * in.sy),
          static_cast<float>(a * in.tx + c * in.ty + e), static_cast<float>(b * in.tx + d * in.ty + f)};
}

// The result is not checked, and large input can overflow the float. transform_path tests each
// mapped point for this.
Point Transform::apply(Point p) const {
  return {static_cast<float>(static_cast<double>(sx) * p.x + static_cast<double>(kx) * p.y + tx),
          static_cast<float>(static_cast<double>(ky) * p.x + static_cast<double>(sy) * p.y + ty)};
}

std::optional<Transform> Transform::invert() const {
  const double det = static_cast<double>(sx) * sy - static_cast<double>(kx) * ky;
  // A zero determinant flattens the plane onto a line or point, which cannot be undone.
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  const double i = 1.0 / det;
  // The linear part is the adjugate over the determinant, and the translation is the old one sent
  // back through it. For scale 2, 4 with tx = 6 the determinant is 8, giving sx = 0.5, sy = 0.25
  // and tx = -24 / 8 = -3.
  Transform r{static_cast<float>(sy * i), static_cast<float>(-ky * i), static_cast<float>(-kx * i),
              static_cast<float>(sx * i), static_cast<float>((kx * static_cast<double>(ty) - sy * static_cast<double>(tx)) * i),
              static_cast<float>((ky * static_cast<double>(tx) - sx * static_cast<double>(ty)) * i)};
  // A tiny but non-zero determinant can still push the entries past the float range.
  if (!r.is_finite()) return std::nullopt;
  return r;
}

// This is the stride through PathData::points. It must match what the append methods push, or
// later verbs read the wrong points.
int verb_points(Verb verb) {
  switch (verb) {
    case Verb::Move:
    case Verb::Line: return 1;
    case Verb::Quad: return 2;
    case Verb::Cubic: return 3;
    case Verb::Close: return 0;
  }
  return 0;
}

void PathData::move_to(float x, float y) {
  verbs.push_back(Verb::Move);
  points.push_back({x, y});
}
void PathData::line_to(float x, float y) {
  verbs.push_back(Verb::Line);
  points.push_back({x, y});
}
void PathData::quad_to(float x1, float y1, float x, float y) {
  verbs.push_back(Verb::Quad);
  points.push_back({x1, y1});
  points.push_back({x, y});
}
void PathData::cubic_to(float x1, float y1, float x2, float y2, float x, float y) {
  verbs.push_back(Verb::Cubic);
  points.push_back({x1, y1});
  points.push_back({x2, y2});
  points.push_back({x, y});
}
void PathData::close() { verbs.push_back(Verb::Close); }

// Walks from the beginning, because a trailing close refers back to the last move. The cost grows
// with the number of verbs. A path with no verbs gives none.
std::optional<Point> PathData::last_point() const {
  std::optional<Point> start;
  std::optional<Point> current;
  std::size_t i = 0;
  for (Verb v : verbs) {
    if (v == Verb::Move) start = points[i];
    if (v == Verb::Close) {
      current = start;
      continue;
    }
    i += static_cast<std::size_t>(verb_points(v));
    // The end point is stored last for each verb, so it sits just before the advanced index.
    current = points[i - 1];
  }
  return current;
}

// An affine map of a curve is the curve of its mapped control points, so the verbs are copied
// unchanged. One non-finite point rejects the whole path.
std::optional<PathData> transform_path(const PathData& path, const Transform& transform) {
  PathData out;
  out.verbs = path.verbs;
  out.points.reserve(path.points.size());
  for (Point p : path.points) {
    const Point q = transform.apply(p);
    if (!finite(q)) return std::nullopt;
    out.points.push_back(q);
  }
  return out;
}

// Gives one segment per verb, moves and closes included. The points are indexed without a bounds
// check, so the list must hold as many as the verbs call for. A path that does not begin with a
// move starts at the origin.
std::vector<Segment> path_segments(const PathData& path) {
  std::vector<Segment> out;
  out.reserve(path.verbs.size());
  std::size_t i = 0;
  Point start{};
  Point current{};
  for (Verb v : path.verbs) {
    Segment s;
    s.verb = v;
    s.p[0] = current;
    switch (v) {
      case Verb::Move:
        s.p[0] = path.points[i];
        start = current = path.points[i];
        break;
      case Verb::Close:
        s.p[1] = start;
        // Drawing after a close goes on from the start of the closed contour.
        current = start;
        break;
      default: {
        const int n = verb_points(v);
        for (int k = 0; k < n; ++k) s.p[static_cast<std::size_t>(k + 1)] = path.points[i + static_cast<std::size_t>(k)];
        current = path.points[i + static_cast<std::size_t>(n) - 1];
        break;
      }
    }
    i += static_cast<std::size_t>(verb_points(v));
    out.push_back(s);
  }
  return out;
}

// Evaluates curves by repeated interpolation between control points. A move has no extent and
// gives its point for each t.
Point eval_segment(const Segment& s, float t) {
  switch (s.verb) {
    case Verb::Line:
    case Verb::Close: return lerp(s.p[0], s.p[1], t);
    case Verb::Quad: {
      const Point a = lerp(s.p[0], s.p[1], t);
      const Point b = lerp(s.p[1], s.p[2], t);
      return lerp(a, b, t);
    }
    case Verb::Cubic: {
      const Point a = lerp(s.p[0], s.p[1], t);
      const Point b = lerp(s.p[1], s.p[2], t);
      const Point c = lerp(s.p[2], s.p[3], t);
      return lerp(lerp(a, b, t), lerp(b, c, t), t);
    }
    case Verb::Move: return s.p[0];
  }
  return s.p[0];
}

Segment sub_segment(const Segment& s, float t0, float t1) {
  // The copy keeps the verb, so a piece of a Close is still marked Close, and a Move comes back
  // unchanged.
  Segment out = s;
  if (s.verb == Verb::Line || s.verb == Verb::Close) {
    out.p[0] = eval_segment(s, t0);
    out.p[1] = eval_segment(s, t1);
    return out;
  }
  // Blossoms: a polynomial segment restricted to [t0, t1] has control
  // points given by evaluating its blossom at {t0, t1} combinations.
  auto blossom_quad = [&](float u, float v) {
    const Point a = lerp(s.p[0], s.p[1], u);
    const Point b = lerp(s.p[1], s.p[2], u);
    return lerp(a, b, v);
  };
  auto blossom_cubic = [&](float u, float v, float w) {
    const Point a = lerp(s.p[0], s.p[1], u);
    const Point b = lerp(s.p[1], s.p[2], u);
    const Point c = lerp(s.p[2], s.p[3], u);
    return lerp(lerp(a, b, v), lerp(b, c, v), w);
  };
  if (s.verb == Verb::Quad) {
    // The ends use the same parameter throughout, so they are points of the curve. Two pieces cut
    // at the same t compute that point identically and meet without a gap.
    out.p[0] = blossom_quad(t0, t0);
    out.p[1] = blossom_quad(t0, t1);
    out.p[2] = blossom_quad(t1, t1);
  } else if (s.verb == Verb::Cubic) {
    out.p[0] = blossom_cubic(t0, t0, t0);
    out.p[1] = blossom_cubic(t0, t0, t1);
    out.p[2] = blossom_cubic(t0, t1, t1);
    out.p[3] = blossom_cubic(t1, t1, t1);
  }
  return out;
}

std::optional<Rect> path_bounds(const PathData& path) {
  if (path.points.empty()) return std::nullopt;
  for (Point p : path.points) {
    if (!finite(p)) return std::nullopt;
  }
  // Starting from the first point, not from a zero rectangle, keeps the origin out of the bounds.
  Rect r{path.points[0].x, path.points[0].y, path.points[0].x, path.points[0].y};
  std::vector<float> ts;
  for (const Segment& s : path_segments(path)) {
    switch (s.verb) {
      case Verb::Move: include(r, s.p[0]); break;
      case Verb::Line: include(r, s.p[1]); break;
      // In a path that begins with a move, both ends of the closing line were already included by
      // earlier verbs.
      case Verb::Close: break;
      case Verb::Quad:
        include(r, s.p[2]);
        ts.clear();
        // x and y turn at different parameters, so both are collected. Each is evaluated as a full
        // point, which lies on the curve and so cannot make the box too large.
        quad_extrema(s.p[0].x, s.p[1].x, s.p[2].x, ts);
        quad_extrema(s.p[0].y, s.p[1].y, s.p[2].y, ts);
        for (float t : ts) include(r, eval_segment(s, t));
        break;
      case Verb::Cubic:
        include(r, s.p[3]);
        ts.clear();
        cubic_extrema(s.p[0].x, s.p[1].x, s.p[2].x, s.p[3].x, ts);
        cubic_extrema(s.p[0].y, s.p[1].y, s.p[2].y, s.p[3].y, ts);
        for (float t : ts) include(r, eval_segment(s, t));
        break;
    }
  }
  // Edges are in order by now, so this fails just when evaluating a curve overflowed.
  return make_rect(r.left, r.top, r.right, r.bottom);
}

std::optional<Rect> transform_rect(const Rect& rect, const Transform& transform) {
  const Point corners[] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom},
                           {rect.left, rect.bottom}};
  Point first = transform.apply(corners[0]);
  Rect r{first.x, first.y, first.x, first.y};
  // Rotation or skew can make a different corner the extreme one on each side, so all four are
  // mapped. The result is the upright box around them, which can be larger than the mapped shape.
  for (Point c : corners) include(r, transform.apply(c));
  return make_rect(r.left, r.top, r.right, r.bottom);
}

}  // namespace kav::geom
