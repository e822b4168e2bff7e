// Stroke expansion. Each contour becomes one closed outline (open contours:
// one side forward, an end cap, the other side backward, a start cap) or two
// closed outlines of opposite direction (closed contours), so that non-zero
// winding fills exactly the stroked area. Inner joins pass through the
// centre point, which keeps the outline gap-free at sharp turns.

#include "compiler/vector/geom/stroke.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kav::geom {
namespace {

struct V {
  double x = 0;
  double y = 0;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(V a, double k) { return {a.x * k, a.y * k}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y; }
double cross(V a, V b) { return a.x * b.y - a.y * b.x; }
double length(V a) { return std::hypot(a.x, a.y); }
V unit(V a) {
  const double l = length(a);
  return l > 0 ? a * (1.0 / l) : V{};
}
V normal(V d) { return {-d.y, d.x}; }  // d rotated a quarter turn
V from(Point p) { return {p.x, p.y}; }

constexpr double kDegenerate = 1e-9;

/// One non-degenerate piece of a contour's centre line.
struct Piece {
  Verb verb = Verb::Line;
  std::array<V, 4> p{};  // start, then as Segment

  [[nodiscard]] int last() const { return verb == Verb::Line ? 1 : verb == Verb::Quad ? 2 : 3; }
  [[nodiscard]] V end() const { return p[static_cast<std::size_t>(last())]; }

  [[nodiscard]] V at(double t) const {
    const double u = 1 - t;
    if (verb == Verb::Line) return p[0] * u + p[1] * t;
    if (verb == Verb::Quad) return p[0] * (u * u) + p[1] * (2 * u * t) + p[2] * (t * t);
    return p[0] * (u * u * u) + p[1] * (3 * u * u * t) + p[2] * (3 * u * t * t) + p[3] * (t * t * t);
  }

  [[nodiscard]] V derivative(double t) const {
    const double u = 1 - t;
    if (verb == Verb::Line) return p[1] - p[0];
    if (verb == Verb::Quad) return (p[1] - p[0]) * (2 * u) + (p[2] - p[1]) * (2 * t);
    return (p[1] - p[0]) * (3 * u * u) + (p[2] - p[1]) * (6 * u * t) + (p[3] - p[2]) * (3 * t * t);
  }

  // Unit tangent; where the derivative vanishes (a control point on an end,
  // or a cusp), the direction toward the nearest distinct point.
  [[nodiscard]] V tangent(double t) const {
    const V d = derivative(t);
    if (length(d) > kDegenerate) return unit(d);
    if (t <= 0) {
      for (int i = 1; i <= last(); ++i) {
        const V v = p[static_cast<std::size_t>(i)] - p[0];
        if (length(v) > kDegenerate) return unit(v);
      }
      return {1, 0};
    }
    if (t >= 1) {
      for (int i = last() - 1; i >= 0; --i) {
        const V v = end() - p[static_cast<std::size_t>(i)];
        if (length(v) > kDegenerate) return unit(v);
      }
      return {1, 0};
    }
    return unit(at(std::min(1.0, t + 1e-4)) - at(std::max(0.0, t - 1e-4)));
  }

  [[nodiscard]] Piece reversed() const {
    Piece r = *this;
    const int n = last();
    for (int i = 0; i <= n; ++i) r.p[static_cast<std::size_t>(i)] = p[static_cast<std::size_t>(n - i)];
    return r;
  }

  [[nodiscard]] bool degenerate() const {
    for (int i = 1; i <= last(); ++i) {
      if (length(p[static_cast<std::size_t>(i)] - p[0]) > kDegenerate) return false;
    }
    return true;
  }
};

struct Contour {
  std::vector<Piece> pieces;
  bool closed = false;
  bool drawn = false;  // some drawing verb followed the move, even a zero-length one
  V start;
};

std::vector<Contour> split_contours(const PathData& path) {
  std::vector<Contour> out;
  Contour current;
  bool open = false;
  V point;
  auto finish = [&] {
    if (open) out.push_back(std::move(current));
    current = Contour{};
    open = false;
  };
  for (const Segment& s : path_segments(path)) {
    if (s.verb == Verb::Move) {
      finish();
      current.start = point = from(s.p[0]);
      open = true;
      continue;
    }
    if (!open) {
      // Drawing after a close starts again at the closed contour's start.
      current.start = point;
      open = true;
    }
    Piece piece;
    if (s.verb == Verb::Close) {
      piece.verb = Verb::Line;
      piece.p[0] = point;
      piece.p[1] = current.start;
    } else {
      piece.verb = s.verb;
      piece.p[0] = point;
      for (int i = 1; i <= verb_points(s.verb); ++i) piece.p[static_cast<std::size_t>(i)] = from(s.p[static_cast<std::size_t>(i)]);
    }
    current.drawn = true;
    if (!piece.degenerate()) current.pieces.push_back(piece);
    point = piece.end();
    if (s.verb == Verb::Close) {
      current.closed = true;
      const V start = current.start;
      finish();
      point = start;
    }
  }
  finish();
  return out;
}

class Stroker {
 public:
  Stroker(const StrokeStyle& style, float res_scale)
      : style_(style), h_(style.width / 2.0), tolerance_(0.02 / std::max(res_scale, 1e-3f)) {}

  PathData run(const PathData& path) {
    for (const Contour& c : split_contours(path)) {
      if (c.pieces.empty()) {
        if (c.drawn) draw_dot(c.start);
        continue;
      }
      std::vector<Piece> backward;
      for (auto it = c.pieces.rbegin(); it != c.pieces.rend(); ++it) backward.push_back(it->reversed());
      if (c.closed) {
        closed_side(c.pieces);
        closed_side(backward);
      } else {
        const V first = c.pieces.front().p[0];
        move(first + normal(c.pieces.front().tangent(0)) * h_);
        side(c.pieces);
        cap(c.pieces.back().end(), c.pieces.back().tangent(1));
        side(backward);
        cap(first, backward.back().tangent(1));
        out_.close();
      }
    }
    return std::move(out_);
  }

 private:
  void move(V p) { out_.move_to(static_cast<float>(p.x), static_cast<float>(p.y)); }
  void line(V p) { out_.line_to(static_cast<float>(p.x), static_cast<float>(p.y)); }
  void quad(V c, V p) {
    out_.quad_to(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(p.x),
                 static_cast<float>(p.y));
  }
  void cubic(V a, V b, V p) {
    out_.cubic_to(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                  static_cast<float>(b.y), static_cast<float>(p.x), static_cast<float>(p.y));
  }

  void closed_side(const std::vector<Piece>& pieces) {
    move(pieces.front().p[0] + normal(pieces.front().tangent(0)) * h_);
    side(pieces);
    join(pieces.front().p[0], pieces.back().tangent(1), pieces.front().tangent(0));
    out_.close();
  }

  // The offset of every piece with the joins between them; the current point
  // is already at the first piece's offset start.
  void side(const std::vector<Piece>& pieces) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) join(pieces[i].p[0], pieces[i - 1].tangent(1), pieces[i].tangent(0));
      offset(pieces[i]);
    }
  }

  void offset(const Piece& piece) {
    if (piece.verb == Verb::Line) {
      line(piece.p[1] + normal(piece.tangent(0)) * h_);
      return;
    }
    offset_curve(piece, 0, 1, 0);
  }

  void offset_curve(const Piece& piece, double t0, double t1, int depth) {
    const V ta = piece.tangent(t0);
    const V tb = piece.tangent(t1);
    const V a = piece.at(t0) + normal(ta) * h_;
    const V b = piece.at(t1) + normal(tb) * h_;
    const double tm = (t0 + t1) / 2;
    const V mid = piece.at(tm) + normal(piece.tangent(tm)) * h_;
    const double c = cross(ta, tb);
    bool split = false;
    V control = (a + b) * 0.5;
    if (std::abs(c) > 1e-9) {
      const double u = cross(b - a, tb) / c;
      control = a + ta * u;
      if (u < 0 || dot(tb, ta) < 0.5) split = true;  // more than ~60 degrees or a reversal
    } else if (dot(ta, tb) < 0) {
      split = true;
    }
    if (!split) {
      const V approx = a * 0.25 + control * 0.5 + b * 0.25;
      split = length(approx - mid) > tolerance_;
    }
    if (split && depth < 10) {
      offset_curve(piece, t0, tm, depth + 1);
      offset_curve(piece, tm, t1, depth + 1);
      return;
    }
    quad(control, b);
  }

  void join(V pivot, V in, V out) {
    const V nin = normal(in);
    const V nout = normal(out);
    const V target = pivot + nout * h_;
    const double d = dot(in, out);
    if (d > 0.999999 && std::abs(cross(in, out)) < 1e-6) {
      line(target);
      return;
    }
    if (d < -0.999999) {  // the path turns back on itself: both sides are outer
      if (style_.join == LineJoin::Round) {
        arc(pivot, nin, in);
        arc(pivot, in, nout);
      } else {
        line(target);
      }
      return;
    }
    if (dot(nin, out) > 0) {  // the path turns toward this side: inner join
      line(pivot);
      line(target);
      return;
    }
    switch (style_.join) {
      case LineJoin::Round: arc(pivot, nin, nout); return;
      case LineJoin::Bevel: line(target); return;
      case LineJoin::Miter:
      case LineJoin::MiterClip: {
        const double half_cos = std::sqrt(std::max(0.0, (1 + d) / 2));
        if (half_cos > 1e-9 && 1.0 / half_cos <= style_.miter_limit) {
          line(pivot + unit(nin + nout) * (h_ / half_cos));
        }
        line(target);
        return;
      }
    }
  }

  // A circular arc around `centre` of radius h from direction `a` to `b`,
  // the short way, as cubic pieces of at most a quarter turn.
  void arc(V centre, V a, V b) {
    const double angle = std::atan2(cross(a, b), dot(a, b));
    const int n = std::max(1, static_cast<int>(std::ceil(std::abs(angle) / (std::numbers::pi / 2) - 1e-9)));
    const double step = angle / n;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    V u = a;
    for (int i = 0; i < n; ++i) {
      const V v{u.x * std::cos(step) - u.y * std::sin(step), u.x * std::sin(step) + u.y * std::cos(step)};
      cubic(centre + (u + normal(u) * k) * h_, centre + (v - normal(v) * k) * h_, centre + v * h_);
      u = v;
    }
  }

  // From the end of one side (pivot + n h) round to the other (pivot - n h).
  void cap(V pivot, V direction) {
    const V n = normal(direction);
    switch (style_.cap) {
      case LineCap::Butt: line(pivot - n * h_); return;
      case LineCap::Square:
        line(pivot + (n + direction) * h_);
        line(pivot + (direction - n) * h_);
        line(pivot - n * h_);
        return;
      case LineCap::Round:
        arc(pivot, n, direction);
        arc(pivot, direction, n * -1.0);
        return;
    }
  }

  // A zero-length contour with round or square caps paints a dot.
  void draw_dot(V p) {
    if (style_.cap == LineCap::Butt) return;
    if (style_.cap == LineCap::Square) {
      move(p + V{-h_, -h_});
      line(p + V{h_, -h_});
      line(p + V{h_, h_});
      line(p + V{-h_, h_});
      out_.close();
      return;
    }
    move(p + V{h_, 0});
    arc(p, {1, 0}, {0, 1});
    arc(p, {0, 1}, {-1, 0});
    arc(p, {-1, 0}, {0, -1});
    arc(p, {0, -1}, {1, 0});
    out_.close();
  }

  StrokeStyle style_;
  double h_;
  double tolerance_;
  PathData out_;
};

bool all_finite(const PathData& path) {
  return std::all_of(path.points.begin(), path.points.end(),
                     [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

}  // namespace

std::optional<PathData> stroke_path(const PathData& path, const StrokeStyle& style, float res_scale) {
  if (!(style.width > 0) || !std::isfinite(style.width) || !all_finite(path)) return std::nullopt;
  PathData out = Stroker(style, res_scale).run(path);
  if (!all_finite(out)) return std::nullopt;
  return out;
}

}  // namespace kav::geom
