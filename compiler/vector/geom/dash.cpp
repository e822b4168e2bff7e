// Dashing: walks each contour by arc length and cuts it into the "on"
// intervals of the pattern. Curves are cut at the parameter found from a
// table of chord lengths, so dashes keep their curve segments.

#include <algorithm>
#include <cmath>

#include "compiler/vector/geom/stroke.h"

namespace kav::geom {
namespace {

double distance(Point a, Point b) {
  return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

/// Arc length along one segment as a table of (t, cumulative length).
struct LengthTable {
  // Both columns never decrease: the first sample is (0, 0) and the last has t = 1 and the full
  // length. parameter_at searches the second column, so this order must hold.
  std::vector<std::pair<float, double>> samples;

  LengthTable(const Segment& s, float res_scale) {
    samples.push_back({0.0f, 0.0});
    if (s.verb == Verb::Line || s.verb == Verb::Close) {
      samples.push_back({1.0f, distance(s.p[0], s.p[1])});
      return;
    }
    const int last = s.verb == Verb::Quad ? 2 : 3;
    double hull = 0;
    for (int i = 0; i < last; ++i) hull += distance(s.p[static_cast<std::size_t>(i)], s.p[static_cast<std::size_t>(i + 1)]);
    // The control polygon is at least as long as the curve, so it gives a cheap upper estimate for
    // the chord count. With res_scale 1 a hull of 100 gives 50 chords, while a hull of 10 gives 5
    // and is raised to 8.
    const int n = std::clamp(static_cast<int>(std::ceil(hull * res_scale / 2)), 8, 64);
    Point previous = s.p[0];
    double total = 0;
    for (int i = 1; i <= n; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(n);
      const Point p = eval_segment(s, t);
      total += distance(previous, p);
      samples.push_back({t, total});
      previous = p;
    }
  }

  [[nodiscard]] double length() const { return samples.back().second; }

  // Finds the chord holding length d and interpolates t inside it. The two early returns keep the
  // search off both ends of the table, so the sample before the hit exists.
  [[nodiscard]] float parameter_at(double d) const {
    if (d <= 0) return 0;
    if (d >= length()) return 1;
    auto it = std::lower_bound(samples.begin(), samples.end(), d,
                               [](const auto& sample, double v) { return sample.second < v; });
    const auto& hi = *it;
    const auto& lo = *(it - 1);
    const double span = hi.second - lo.second;
    const double f = span > 0 ? (d - lo.second) / span : 0;
    return static_cast<float>(lo.first + (hi.first - lo.first) * f);
  }
};

// Appends without the start point, so the caller must already have put the current point there. A
// piece of a Close becomes a plain line, which leaves the dash open.
void append_piece(PathData& out, const Segment& piece) {
  switch (piece.verb) {
    case Verb::Line:
    case Verb::Close: out.line_to(piece.p[1].x, piece.p[1].y); break;
    case Verb::Quad: out.quad_to(piece.p[1].x, piece.p[1].y, piece.p[2].x, piece.p[2].y); break;
    case Verb::Cubic:
      out.cubic_to(piece.p[1].x, piece.p[1].y, piece.p[2].x, piece.p[2].y, piece.p[3].x, piece.p[3].y);
      break;
    case Verb::Move: break;
  }
}

class Dasher {
 public:
  // The pattern is kept by reference and must outlive the Dasher.
  Dasher(const DashPattern& pattern, float res_scale, std::size_t max_pieces)
      : pattern_(pattern), res_scale_(res_scale), max_pieces_(max_pieces) {}

  // Returns false once a limit is hit. The piece and step counts are not reset here, so the limits
  // cover the contours of a path together.
  bool contour(const std::vector<Segment>& segments) {
    restart();
    for (const Segment& s : segments) {
      if (!segment(s)) return false;
    }
    return true;
  }

  PathData take() { return std::move(out_); }

 private:
  // Each contour starts the pattern again at the offset.
  void restart() {
    double sum = 0;
    for (float v : pattern_.array) sum += v;
    // fmod keeps the sign of the offset, so a negative phase is moved up by one period. For {2, 3}
    // and offset -1 the phase is 4: the loop takes off 2 and stops in the gap with 1 left.
    double phase = std::fmod(static_cast<double>(pattern_.offset), sum);
    if (phase < 0) phase += sum;
    index_ = 0;
    // Stop on a zero-length entry at the phase: a zero-length dash is a dot.
    while (phase > 0 && phase >= pattern_.array[index_]) {
      phase -= pattern_.array[index_];
      index_ = (index_ + 1) % pattern_.array.size();
    }
    remaining_ = pattern_.array[index_] - phase;
    open_ = false;
  }

  // Even entries are dashes and odd ones gaps. This survives the wrap to index 0 because
  // make_dash_pattern gives the array an even size.
  [[nodiscard]] bool on() const { return index_ % 2 == 0; }

  // Handles the entries that fall on one segment. The unfinished part of an entry stays in
  // remaining_ and open_, so a dash can run on round a corner.
  bool segment(const Segment& s) {
    const LengthTable table(s, res_scale_);
    const double total = table.length();
    double at = 0;
    while (true) {
      // Gaps and zero-length entries also use up steps, which the piece limit does not count. The
      // cap also ends a walk whose steps are too small to change `at`.
      if (++steps_ > 4 * max_pieces_ + 64) return false;
      const double step = std::min(remaining_, total - at);
      // A zero step with length still left comes from a zero-length segment and draws nothing. A
      // zero step with nothing left is a zero-length dash and is drawn.
      if (on() && (step > 0 || remaining_ == 0)) {
        const float t0 = table.parameter_at(at);
        const float t1 = table.parameter_at(at + step);
        const Segment piece = sub_segment(s, t0, t1);
        if (!open_) {
          if (++pieces_ > max_pieces_) return false;
          out_.move_to(piece.p[0].x, piece.p[0].y);
          open_ = true;
        }
        if (step > 0) append_piece(out_, piece);
        else out_.line_to(piece.p[0].x, piece.p[0].y);  // a zero-length dash: a dot with caps
      }
      at += step;
      remaining_ -= step;
      // The segment ended inside the entry, so the next segment goes on with it.
      if (remaining_ > 0) return true;
      index_ = (index_ + 1) % pattern_.array.size();
      remaining_ = pattern_.array[index_];
      open_ = false;
      // At the segment's end the loop goes on just for a zero-length dash, so that its dot lands
      // here. With {0, 100} a line of length 100 gets a dot at each end.
      if (at >= total && !(on() && remaining_ == 0)) return true;
    }
  }

  const DashPattern& pattern_;
  float res_scale_;
  std::size_t max_pieces_;
  std::size_t index_ = 0;
  double remaining_ = 0;
  bool open_ = false;
  std::size_t pieces_ = 0;
  std::size_t steps_ = 0;
  PathData out_;
};

}  // namespace

std::optional<DashPattern> make_dash_pattern(std::span<const float> array, float offset) {
  if (array.empty() || !std::isfinite(offset)) return std::nullopt;
  DashPattern pattern;
  pattern.array.assign(array.begin(), array.end());
  // An odd pattern is doubled so that dashes and gaps alternate across the wrap. The copy is read
  // from the argument, since a vector may not insert a range of itself.
  if (pattern.array.size() % 2 == 1) pattern.array.insert(pattern.array.end(), array.begin(), array.end());
  double sum = 0;
  for (float v : pattern.array) {
    if (!std::isfinite(v) || v < 0) return std::nullopt;
    sum += v;
  }
  // Dasher::restart divides by this sum, so it must be positive.
  if (!(sum > 0) || !std::isfinite(sum)) return std::nullopt;
  pattern.offset = offset;
  return pattern;
}

std::optional<PathData> dash_path(const PathData& path, const DashPattern& pattern, float res_scale,
                                  std::size_t max_pieces) {
  Dasher dasher(pattern, res_scale, max_pieces);
  std::vector<Segment> contour;
  double length = 0;
  // Hands over one finished contour and empties the buffer for the next. It runs at a move, after
  // a close and once at the end, for a last open contour.
  auto flush = [&] {
    const bool ok = contour.empty() || dasher.contour(contour);
    contour.clear();
    return ok;
  };
  for (const Segment& s : path_segments(path)) {
    if (s.verb == Verb::Move) {
      if (!flush()) return std::nullopt;
      continue;
    }
    contour.push_back(s);
    if (s.verb == Verb::Close) {
      length += distance(s.p[0], s.p[1]);
      if (!flush()) return std::nullopt;
    } else {
      length += distance(s.p[0], s.p[static_cast<std::size_t>(verb_points(s.verb))]);
    }
  }
  if (!flush()) return std::nullopt;
  PathData out = dasher.take();
  if (!(length > 0) || out.empty()) return std::nullopt;
  return out;
}

}  // namespace kav::geom
