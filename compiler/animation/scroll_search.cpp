// Scroll candidates: a cheap block-matching vote for whole-pixel offsets by
// which the previous frame, moved, matches the current one. A fixed grid of
// 8-pixel probes is looked up exactly in the previous frame, every match
// votes for its offset, and a sampled mismatch count ranks the offsets. The
// work is bounded: 49 probes, 128 matches each, 32 votes each, 16 offsets
// ranked over about 4096 samples.

#include "compiler/animation/span_plan.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace kav::span_detail {
namespace {

constexpr std::uint64_t kProbePixels = 8;
constexpr std::size_t kMaxMatches = 128;
constexpr std::size_t kVotesPerProbe = 32;
constexpr std::size_t kRankedOffsets = 16;
constexpr std::uint64_t kSamples = 4096;

/// Offsets in the order of their length |dx| + |dy|, then dy, then dx.
bool shorter_offset(const ScrollOffset& a, const ScrollOffset& b) {
  // The int16 values are widened to int before abs, so -32768 does not overflow. With dy and dx as
  // tie-breakers, two different offsets never compare equal, which keeps the results the same from
  // run to run.
  const int la = std::abs(a.dx) + std::abs(a.dy), lb = std::abs(b.dx) + std::abs(b.dy);
  if (la != lb) return la < lb;
  if (a.dy != b.dy) return a.dy < b.dy;
  return a.dx < b.dx;
}

// Does no bounds check: both positions need 8 pixels left in their frame.
bool same_run(Rgb565Frame a, std::uint64_t at_a, Rgb565Frame b, std::uint64_t at_b) {
  return std::equal(a.begin() + static_cast<std::ptrdiff_t>(at_a),
                    a.begin() + static_cast<std::ptrdiff_t>(at_a + kProbePixels),
                    b.begin() + static_cast<std::ptrdiff_t>(at_b));
}

/// The offsets one probe at (x, y) votes for.
std::vector<ScrollOffset> probe_offsets(Rgb565Frame previous, Rgb565Frame current, std::uint64_t width,
                                        std::uint64_t height, std::uint64_t x, std::uint64_t y) {
  const std::uint64_t probe = y * width + x;
  std::vector<ScrollOffset> offsets;
  // The last position with a full run left in the buffer. The caller's minimum size of 8 x 2 keeps
  // the subtraction from wrapping.
  const std::uint64_t last = width * height - kProbePixels;
  const std::uint16_t first = current[probe];
  std::size_t matches = 0;
  // The cap counts matches before the filters below, so rejected ones use it up too. In a picture
  // with much repetition, the lower part may never be searched.
  for (std::uint64_t at = 0; at <= last && matches < kMaxMatches; ++at) {
    if (previous[at] != first || !same_run(previous, at, current, probe)) continue;
    ++matches;
    const std::uint64_t mx = at % width, my = at / width;
    // The scan runs over the flat buffer, so a run can wrap into the next row: at width 320,
    // position 316 covers four pixels of each row. Such a match is no real place in the picture. A
    // match in the last row has no row below to confirm it.
    if (mx + kProbePixels > width || my + 1 >= height) continue;
    // Offsets point from the previous frame to the current one: a probe at x = 40 found at column
    // 30 gives dx = 10, content moved right. shift_reference_frame uses the same sign.
    const std::int64_t dx = static_cast<std::int64_t>(x) - static_cast<std::int64_t>(mx);
    const std::int64_t dy = static_cast<std::int64_t>(y) - static_cast<std::int64_t>(my);
    if ((dx == 0 && dy == 0) || std::abs(dx) >= static_cast<std::int64_t>(width) ||
        std::abs(dy) >= static_cast<std::int64_t>(height) || dx < INT16_MIN || dx > INT16_MAX || dy < INT16_MIN ||
        dy > INT16_MAX)
      continue;
    // The row below must match too, so a single repeated stripe does not vote.
    if (!same_run(previous, at + width, current, probe + width)) continue;
    offsets.push_back(ScrollOffset{static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dy)});
  }
  // Sorting first makes the cut below keep the shortest offsets. A probe gives an offset at most
  // one vote.
  std::sort(offsets.begin(), offsets.end(), shorter_offset);
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  if (offsets.size() > kVotesPerProbe) offsets.resize(kVotesPerProbe);
  return offsets;
}

}  // namespace

std::vector<ScrollOffset> find_scroll_candidates(Rgb565Frame previous, Rgb565Frame current, std::uint16_t width,
                                                 std::uint16_t height) {
  // The size limits also keep h - 2 and w - kProbePixels below from wrapping. Both frames must
  // hold width * height pixels.
  if (width < kProbePixels || height < 2 || std::equal(previous.begin(), previous.end(), current.begin())) return {};
  const std::uint64_t w = width, h = height;
  std::map<std::pair<std::int16_t, std::int16_t>, std::size_t> votes;
  for (std::uint64_t i = 1; i <= 7; ++i) {
    // Probes sit at eighths of each side: height 240 gives rows 30, 60 and so on up to 210. The
    // min leaves room for the row below. In tiny frames probes coincide and vote repeatedly; at
    // height 2 all use row 0.
    const std::uint64_t y = std::min(h - 2, i * h / 8);
    for (std::uint64_t j = 1; j <= 7; ++j) {
      const std::uint64_t x = std::min(w - kProbePixels, j * w / 8);
      const std::uint64_t at = y * w + x;
      // A run of one colour would match all over a flat area and vote for offsets that say nothing
      // about movement.
      if (std::all_of(current.begin() + static_cast<std::ptrdiff_t>(at),
                      current.begin() + static_cast<std::ptrdiff_t>(at + kProbePixels),
                      [&](std::uint16_t v) { return v == current[at]; }))
        continue;
      for (const ScrollOffset& o : probe_offsets(previous, current, w, h, x, y)) ++votes[{o.dx, o.dy}];
    }
  }
  std::vector<std::pair<ScrollOffset, std::size_t>> ordered;
  for (const auto& [offset, count] : votes) ordered.push_back({ScrollOffset{offset.first, offset.second}, count});
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return shorter_offset(a.first, b.first);
  });
  if (ordered.size() > kRankedOffsets) ordered.resize(kRankedOffsets);

  const std::uint64_t pixels = w * h;
  // Rounding down takes somewhat more samples than the target: 320 x 240 has 76800 pixels, so the
  // step is 18 and 4267 are compared. Below 8192 pixels the step is 1 and every pixel counts.
  const std::uint64_t step = std::max<std::uint64_t>(1, pixels / kSamples);
  // The mismatches without any shift, over the same samples. An offset has to beat this strictly,
  // so the result can be empty even when there were votes.
  std::uint64_t baseline = 0;
  for (std::uint64_t p = 0; p < pixels; p += step) baseline += previous[p] != current[p];
  std::vector<std::pair<ScrollOffset, std::uint64_t>> ranked;
  for (const auto& [offset, count] : ordered) {
    std::uint64_t mismatches = 0;
    for (std::uint64_t p = 0; p < pixels; p += step) {
      const std::int64_t sx = static_cast<std::int64_t>(p % w) - offset.dx;
      const std::int64_t sy = static_cast<std::int64_t>(p / w) - offset.dy;
      const bool inside = sx >= 0 && sy >= 0 && sx < static_cast<std::int64_t>(w) && sy < static_cast<std::int64_t>(h);
      // A pixel whose source lies outside keeps the previous frame's value at its own place, just
      // as shift_reference_frame leaves it. With dx = 10, column 12 compares with column 2, and
      // column 5 with itself. The two rules must stay alike, or the ranking would judge a
      // different frame.
      const std::uint64_t source = inside ? static_cast<std::uint64_t>(sy) * w + static_cast<std::uint64_t>(sx) : p;
      mismatches += previous[source] != current[p];
    }
    if (mismatches < baseline) ranked.push_back({offset, mismatches});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second < b.second;
    return shorter_offset(a.first, b.first);
  });
  std::vector<ScrollOffset> out;
  for (const auto& entry : ranked) out.push_back(entry.first);
  return out;
}

std::vector<std::uint16_t> shift_reference_frame(Rgb565Frame previous, std::uint16_t width, std::uint16_t height,
                                                 std::int16_t dx, std::int16_t dy) {
  // Starting from a full copy gives the strips that the shift uncovers their old pixels.
  std::vector<std::uint16_t> out(previous.begin(), previous.end());
  const std::int64_t w = width, h = height;
  // With width 10 and dx = -3, 7 columns are copied, from 3..9 to 0..6, and columns 7..9 stay as
  // they were.
  const std::int64_t copy = w - std::abs(std::int64_t{dx});
  // A shift by the full width or more leaves no overlap, so the frame comes back unchanged.
  if (copy <= 0) return out;
  const std::int64_t from_col = std::max<std::int64_t>(0, -dx), to_col = std::max<std::int64_t>(0, dx);
  // The limits keep source_row inside the frame: with height 10, dy = 3 fills rows 3..9 from 0..6,
  // and dy = -3 fills 0..6 from 3..9. If |dy| reaches the height, the loop does not run.
  for (std::int64_t row = std::max<std::int64_t>(0, dy); row <= h - 1 - std::max<std::int64_t>(0, -dy); ++row) {
    const std::int64_t source_row = row - dy;
    // Reads from previous, not from out, so no row is overwritten before it is needed, whichever
    // way the shift goes.
    std::copy_n(previous.begin() + source_row * w + from_col, copy, out.begin() + row * w + to_col);
  }
  return out;
}

}  // namespace kav::span_detail
