// Span operation planning: one RGB565 frame, against an optional reference and
// inside its changed rectangles, becomes skip, fill, literal and mask
// operations. Two segmentations are built, one run by run and one in windows
// of at most `window` pixels that may take a mask, and the cheaper one under a
// byte-cost model that mirrors the serialised size wins.

#include "compiler/animation/span_plan.h"

#include <algorithm>
#include <bit>

namespace kav::span_detail {
namespace {

/// Whether pixel p equals the reference (never, without one).
bool unchanged_at(Rgb565Frame current, const std::optional<Rgb565Frame>& reference, std::uint64_t p) {
  return reference && (*reference)[p] == current[p];
}

SpanOp op_of(SpanOpKind kind, std::uint64_t start, std::uint64_t length, std::uint64_t mask = 0) {
  return SpanOp{start, length, mask, kind};
}

/// The end of the run of pixels from `p` (below `end`) that equal the reference.
std::uint64_t unchanged_run_end(Rgb565Frame current, const std::optional<Rgb565Frame>& reference, std::uint64_t p,
                                std::uint64_t end) {
  while (p < end && unchanged_at(current, reference, p)) ++p;
  return p;
}

/// The end of the run of changed pixels from `p` (below `limit`) coloured like pixel p.
std::uint64_t colour_run_end(Rgb565Frame current, const std::optional<Rgb565Frame>& reference, std::uint64_t p,
                             std::uint64_t limit) {
  std::uint64_t q = p + 1;
  while (q < limit && current[q] == current[p] && !unchanged_at(current, reference, q)) ++q;
  return q;
}

/// Of two lists the cheaper; on equal cost the one with fewer operations; on a full tie the first.
std::vector<SpanOp> cheaper(std::vector<SpanOp> a, std::vector<SpanOp> b, std::uint64_t pixel_cost) {
  const std::uint64_t ca = span_ops_cost(a, pixel_cost), cb = span_ops_cost(b, pixel_cost);
  if (cb < ca || (cb == ca && b.size() < a.size())) return b;
  return a;
}

/// Whether pixels [start, end) lie inside one rectangle: on one row within its columns,
/// across rows only in a rectangle as wide as the frame.
bool inside_one_rect(std::uint64_t start, std::uint64_t end, std::span<const SpanRect> rects, std::uint16_t width) {
  const std::uint64_t first_row = start / width, last_row = (end - 1) / width;
  if (first_row == last_row) {
    const std::uint64_t x0 = start % width, x1 = (end - 1) % width + 1;
    for (const SpanRect& r : rects)
      if (r.y0 <= first_row && first_row < r.y1 && r.x0 <= x0 && x1 <= r.x1) return true;
    return false;
  }
  for (const SpanRect& r : rects)
    if (r.x0 == 0 && r.x1 == width && r.y0 <= first_row && last_row < r.y1) return true;
  return false;
}

/// The window encoding of [s, e): unchanged runs are skips; each changed stretch of at most
/// `window` pixels is one literal or mask when that is cheaper than segmenting it.
void append_windowed(std::vector<SpanOp>& out, Rgb565Frame current, Rgb565Frame reference, std::uint64_t s,
                     std::uint64_t e, std::uint64_t window, std::uint64_t pixel_cost) {
  const std::optional<Rgb565Frame> ref(reference);
  std::uint64_t p = s;
  while (p < e) {
    if (reference[p] == current[p]) {
      const std::uint64_t q = unchanged_run_end(current, ref, p, e);
      out.push_back(op_of(SpanOpKind::Skip, p, q - p));
      p = q;
      continue;
    }
    std::uint64_t c = std::min(p + window, e);
    while (c > p && reference[c - 1] == current[c - 1]) --c;
    const std::uint64_t length = c - p;
    std::uint64_t mask = 0;
    for (std::uint64_t k = 0; k < length; ++k)
      if (reference[p + k] != current[p + k]) mask |= std::uint64_t{1} << k;
    const auto changed = static_cast<std::uint64_t>(std::popcount(mask));
    std::vector<SpanOp> alternative = segment_span_interval(current, ref, p, c, pixel_cost);
    const std::uint64_t single = span_header_bytes(length) +
                                 (changed == length ? pixel_cost * length : pixel_cost * changed + (length + 7) / 8);
    const std::uint64_t alternative_cost = span_ops_cost(alternative, pixel_cost);
    if (single < alternative_cost || (single == alternative_cost && alternative.size() > 1)) {
      out.push_back(changed == length ? op_of(SpanOpKind::Literal, p, length)
                                      : op_of(SpanOpKind::Mask, p, length, mask));
    } else {
      out.insert(out.end(), alternative.begin(), alternative.end());
    }
    p = c;
  }
}

/// The intervals of one row between the active rectangles' edges, each with whether a
/// rectangle covers it, in order.
template <typename Visit>
void for_each_row_interval(std::span<const SpanRect> rects, std::uint16_t width, std::uint16_t y, const Visit& visit) {
  std::vector<std::uint16_t> edges{0, width};
  for (const SpanRect& r : rects)
    if (r.y0 <= y && y < r.y1) {
      edges.push_back(r.x0);
      edges.push_back(r.x1);
    }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    const std::uint16_t a = edges[i], b = edges[i + 1];
    bool covered = false;
    for (const SpanRect& r : rects) covered = covered || (r.y0 <= y && y < r.y1 && r.x0 <= a && b <= r.x1);
    visit(a, b, covered);
  }
}

bool whole_frame(std::span<const SpanRect> rects, std::uint16_t width, std::uint16_t height) {
  return rects.size() == 1 && rects[0] == SpanRect{0, 0, width, height};
}

}  // namespace

std::uint64_t span_header_bytes(std::uint64_t length) {
  if (length < 64) return 1;
  std::uint64_t rest = length - 64, bytes = 1;
  while (rest >= 128) rest >>= 7, ++bytes;
  return 1 + bytes;
}

std::uint64_t span_op_cost(const SpanOp& op, std::uint64_t pixel_cost) {
  const std::uint64_t header = span_header_bytes(op.length);
  switch (op.kind) {
    case SpanOpKind::Skip: return header;
    case SpanOpKind::Fill: return header + pixel_cost;
    case SpanOpKind::Literal: return header + pixel_cost * op.length;
    case SpanOpKind::Mask:
      return header + pixel_cost * static_cast<std::uint64_t>(std::popcount(op.mask)) + (op.length + 7) / 8;
  }
  return header;
}

std::uint64_t span_ops_cost(std::span<const SpanOp> ops, std::uint64_t pixel_cost) {
  std::uint64_t total = 0;
  for (const SpanOp& op : ops) total += span_op_cost(op, pixel_cost);
  return total;
}

std::vector<SpanOp> segment_span_runs(Rgb565Frame current, std::optional<Rgb565Frame> reference, std::uint64_t start,
                                      std::uint64_t end, std::uint64_t min_fill) {
  std::vector<SpanOp> ops;
  std::uint64_t p = start;
  while (p < end) {
    if (unchanged_at(current, reference, p)) {
      const std::uint64_t q = unchanged_run_end(current, reference, p, end);
      ops.push_back(op_of(SpanOpKind::Skip, p, q - p));
      p = q;
      continue;
    }
    const std::uint64_t run = colour_run_end(current, reference, p, end);
    if (run - p >= min_fill) {
      ops.push_back(op_of(SpanOpKind::Fill, p, run - p));
      p = run;
      continue;
    }
    // A literal grows until an unchanged pixel or the start of a run worth a fill.
    std::uint64_t q = p + 1;
    while (q < end && !unchanged_at(current, reference, q) &&
           colour_run_end(current, reference, q, std::min(end, q + min_fill)) - q < min_fill)
      ++q;
    ops.push_back(op_of(SpanOpKind::Literal, p, q - p));
    p = q;
  }
  return ops;
}

std::vector<SpanOp> segment_span_interval(Rgb565Frame current, std::optional<Rgb565Frame> reference,
                                          std::uint64_t start, std::uint64_t end, std::uint64_t pixel_cost) {
  std::vector<SpanOp> best = cheaper(segment_span_runs(current, reference, start, end, 2),
                                     segment_span_runs(current, reference, start, end, 3), pixel_cost);
  if (reference) return best;
  const std::vector<SpanOp> literal{op_of(SpanOpKind::Literal, start, end - start)};
  const std::uint64_t literal_cost = span_ops_cost(literal, pixel_cost), best_cost = span_ops_cost(best, pixel_cost);
  if (literal_cost < best_cost || (literal_cost == best_cost && best.size() > 1)) return literal;
  return best;
}

std::vector<SpanOp> merge_span_ops(std::vector<SpanOp> ops, Rgb565Frame current, std::span<const SpanRect> rects,
                                   std::uint16_t width) {
  std::vector<SpanOp> out;
  out.reserve(ops.size());
  for (const SpanOp& op : ops) {
    if (!out.empty() && out.back().kind == op.kind) {
      SpanOp& last = out.back();
      const std::uint64_t end = op.start + op.length;
      bool join = false;
      switch (op.kind) {
        case SpanOpKind::Skip: join = true; break;
        case SpanOpKind::Literal: join = inside_one_rect(last.start, end, rects, width); break;
        case SpanOpKind::Fill:
          join = current[last.start] == current[op.start] && inside_one_rect(last.start, end, rects, width);
          break;
        case SpanOpKind::Mask: break;
      }
      if (join) {
        last.length = end - last.start;
        continue;
      }
    }
    out.push_back(op);
  }
  return out;
}

SpanPlanner::SpanPlanner(Rgb565Frame current, std::optional<Rgb565Frame> reference, std::span<const SpanRect> rects,
                         std::uint16_t width, std::uint16_t height, std::uint64_t pixel_cost)
    : current_(current), reference_(reference), rects_(rects), width_(width), height_(height), pixel_cost_(pixel_cost) {
  std::vector<SpanOp> ops;
  for (std::uint16_t y = 0; y < height_; ++y) {
    const std::uint64_t row = std::uint64_t{y} * width_;
    for_each_row_interval(rects_, width_, y, [&](std::uint16_t a, std::uint16_t b, bool covered) {
      if (!covered) {
        ops.push_back(op_of(SpanOpKind::Skip, row + a, b - a));
        return;
      }
      const std::vector<SpanOp> part = segment_span_interval(current_, reference_, row + a, row + b, pixel_cost_);
      ops.insert(ops.end(), part.begin(), part.end());
    });
  }
  unwindowed_ = merge_span_ops(std::move(ops), current_, rects_, width_);
}

std::vector<SpanOp> SpanPlanner::plan(std::uint64_t window) const {
  std::vector<SpanOp> result = unwindowed_;
  if (reference_) {
    std::vector<SpanOp> ops;
    for (std::uint16_t y = 0; y < height_; ++y) {
      const std::uint64_t row = std::uint64_t{y} * width_;
      for_each_row_interval(rects_, width_, y, [&](std::uint16_t a, std::uint16_t b, bool covered) {
        if (covered) append_windowed(ops, current_, *reference_, row + a, row + b, window, pixel_cost_);
        else ops.push_back(op_of(SpanOpKind::Skip, row + a, b - a));
      });
    }
    result = cheaper(std::move(result), merge_span_ops(std::move(ops), current_, rects_, width_), pixel_cost_);
  }
  if (whole_frame(rects_, width_, height_)) {
    const std::vector<SpanOp> literal{op_of(SpanOpKind::Literal, 0, std::uint64_t{width_} * height_)};
    const std::uint64_t literal_cost = span_ops_cost(literal, pixel_cost_);
    const std::uint64_t result_cost = span_ops_cost(result, pixel_cost_);
    if (literal_cost < result_cost || (literal_cost == result_cost && result.size() > 1)) return literal;
  }
  return result;
}

std::vector<SpanOp> plan_span_ops(Rgb565Frame current, std::optional<Rgb565Frame> reference,
                                  std::span<const SpanRect> rects, std::uint16_t width, std::uint16_t height,
                                  std::uint64_t window, std::uint64_t pixel_cost) {
  return SpanPlanner(current, reference, rects, width, height, pixel_cost).plan(window);
}

}  // namespace kav::span_detail
