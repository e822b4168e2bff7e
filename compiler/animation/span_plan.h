#pragma once
// Private to compiler/animation: span animations. A span frame edits the
// frame shown before it (optionally scrolled by whole pixels) with a stream of
// pixel operations: skip, fill one colour, literal colours, or a mask of the
// pixels that change. This header holds the planner of those operations, the
// scroll search and the frame encoder, so their tests can reach them.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "format/krb.h"

namespace kav::span_detail {

using Rgb565Frame = std::span<const std::uint16_t>;

enum class SpanOpKind : std::uint8_t {
  Skip = krb::anim_span_op::skip,
  Fill = krb::anim_span_op::fill,
  Literal = krb::anim_span_op::literal,
  Mask = krb::anim_span_op::mask,
};

/// One operation over `length` pixels from `start` (y * width + x); a mask's bit k stands
/// for pixel start + k, set when that pixel differs from the reference.
struct SpanOp {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  std::uint64_t mask = 0;
  SpanOpKind kind = SpanOpKind::Skip;
  friend bool operator==(const SpanOp&, const SpanOp&) = default;
};

/// A rectangle x0, y0 (inclusive) to x1, y1 (exclusive).
struct SpanRect {
  std::uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const SpanRect&, const SpanRect&) = default;
};

/// The most pixels one mask covers.
inline constexpr std::uint64_t kMaxMaskPixels = krb::anim_span_limit::max_mask_pixels;

/// Bytes of an operation's header: 1 below 64 pixels, else 1 plus the LEB128 bytes of length - 64.
[[nodiscard]] std::uint64_t span_header_bytes(std::uint64_t length);
/// The operation's serialised bytes with `pixel_cost` bytes per colour (2 raw, 1 with a palette).
[[nodiscard]] std::uint64_t span_op_cost(const SpanOp& op, std::uint64_t pixel_cost);
[[nodiscard]] std::uint64_t span_ops_cost(std::span<const SpanOp> ops, std::uint64_t pixel_cost);

/// The operations over pixels [start, end): runs of at least `min_fill` equal changed
/// colours become fills, unchanged pixels skips, the rest literals.
[[nodiscard]] std::vector<SpanOp> segment_span_runs(Rgb565Frame current, std::optional<Rgb565Frame> reference,
                                                    std::uint64_t start, std::uint64_t end, std::uint64_t min_fill);
/// The cheaper of the run segmentations (and, without a reference, one literal).
[[nodiscard]] std::vector<SpanOp> segment_span_interval(Rgb565Frame current, std::optional<Rgb565Frame> reference,
                                                        std::uint64_t start, std::uint64_t end,
                                                        std::uint64_t pixel_cost);
/// Neighbouring operations of one kind joined where the result stays inside one rectangle.
[[nodiscard]] std::vector<SpanOp> merge_span_ops(std::vector<SpanOp> ops, Rgb565Frame current,
                                                 std::span<const SpanRect> rects, std::uint16_t width);
/// The operations of a whole frame, covering every pixel in order, for one window size.
[[nodiscard]] std::vector<SpanOp> plan_span_ops(Rgb565Frame current, std::optional<Rgb565Frame> reference,
                                                std::span<const SpanRect> rects, std::uint16_t width,
                                                std::uint16_t height, std::uint64_t window, std::uint64_t pixel_cost);

/// The plan of one frame against one reference, for every window size: the list that does
/// not depend on the window is made once.
class SpanPlanner {
 public:
  SpanPlanner(Rgb565Frame current, std::optional<Rgb565Frame> reference, std::span<const SpanRect> rects,
              std::uint16_t width, std::uint16_t height, std::uint64_t pixel_cost);
  [[nodiscard]] std::vector<SpanOp> plan(std::uint64_t window) const;

 private:
  Rgb565Frame current_;
  std::optional<Rgb565Frame> reference_;
  std::span<const SpanRect> rects_;
  std::uint16_t width_, height_;
  std::uint64_t pixel_cost_;
  std::vector<SpanOp> unwindowed_;  ///< list A, already merged
};

/// One RGBA8 frame as RGB565 values, alpha ignored: each channel rounded to the nearest of its levels.
[[nodiscard]] std::vector<std::uint16_t> rgba_to_rgb565(std::span<const std::uint8_t> rgba);

// ---- Scroll search -------------------------------------------------------------

/// A whole-pixel move: the previous frame's pixel (x, y) goes to (x + dx, y + dy).
struct ScrollOffset {
  std::int16_t dx = 0, dy = 0;
  friend bool operator==(const ScrollOffset&, const ScrollOffset&) = default;
};

/// At most 16 offsets by which the previous frame, moved, matches the current one better
/// than unmoved; the best first.
[[nodiscard]] std::vector<ScrollOffset> find_scroll_candidates(Rgb565Frame previous, Rgb565Frame current,
                                                               std::uint16_t width, std::uint16_t height);
/// The previous frame moved by (dx, dy); pixels that nothing moves onto keep their value.
[[nodiscard]] std::vector<std::uint16_t> shift_reference_frame(Rgb565Frame previous, std::uint16_t width,
                                                               std::uint16_t height, std::int16_t dx, std::int16_t dy);

}  // namespace kav::span_detail
