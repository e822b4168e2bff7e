// The bounded block coder of OXA4 files: every 4x4 block is skipped, filled
// with one colour, drawn with two colours, drawn from a four-colour palette or
// stored literally, whichever comes first that keeps every channel of every
// pixel within the bound of the source. The coder keeps its own copy of what a
// decoder will show (the reference) and measures the skip against it, so the
// error never accumulates from frame to frame.

#include "compiler/animation/oxa4_format.h"

#include <algorithm>
#include <cstdlib>

#include "format/oxa.h"

namespace kav::oxa4_detail {
namespace {

namespace mode = oxa4::btc_mode;

using Colour = std::array<std::uint8_t, 4>;
using Block = std::array<Colour, 16>;

// Copies the 16 pixels of block b out of a 4-byte-per-pixel frame. grid.pixel gives a pixel index,
// so it is multiplied by 4 to reach the bytes.
Block read_block(Bytes frame, const BlockGrid& grid, std::uint32_t b) {
  Block block{};
  for (unsigned p = 0; p < 16; ++p) std::copy_n(frame.begin() + 4 * static_cast<std::ptrdiff_t>(grid.pixel(b, p)), 4, block[p].begin());
  return block;
}

void write_block(std::span<std::uint8_t> frame, const BlockGrid& grid, std::uint32_t b, const Block& block) {
  for (unsigned p = 0; p < 16; ++p) std::copy_n(block[p].begin(), 4, frame.begin() + 4 * static_cast<std::ptrdiff_t>(grid.pixel(b, p)));
}

// All four channels count equally, alpha included, so the bound also limits the change in
// transparency.
int largest_difference(const Colour& a, const Colour& b) {
  int largest = 0;
  for (unsigned c = 0; c < 4; ++c) largest = std::max(largest, std::abs(int{a[c]} - int{b[c]}));
  return largest;
}

bool within(const Block& source, const Block& shown, int bound) {
  for (unsigned p = 0; p < 16; ++p)
    if (largest_difference(source[p], shown[p]) > bound) return false;
  return true;
}

void append(std::vector<std::uint8_t>& data, const Colour& colour) { data.insert(data.end(), colour.begin(), colour.end()); }

// Least significant byte first: 0xFF00 in two bytes is stored as 00 FF.
void append_le(std::vector<std::uint8_t>& data, std::uint32_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

/// The channel with the widest range (the lower one on a tie), with its minimum and maximum.
struct Split {
  unsigned channel = 0;
  int lo = 0;
  int hi = 0;
};

Split split_channel(const Block& s) {
  Split best;
  // Starting at -1 lets channel 0 win even when its range is 0, and the strict comparison below
  // keeps the lower channel on a tie.
  int best_range = -1;
  for (unsigned c = 0; c < 4; ++c) {
    int lo = 255, hi = 0;
    for (const Colour& px : s) lo = std::min(lo, int{px[c]}), hi = std::max(hi, int{px[c]});
    if (hi - lo > best_range) {
      best_range = hi - lo;
      best = Split{c, lo, hi};
    }
  }
  return best;
}

// The largest channel error weighs 1024 a step and the sum of squares refines it. With small
// errors the largest one decides; with larger ones the squares can outweigh a step: 20 in all four
// channels costs 22080, a single 21 only 21945.
std::uint32_t palette_cost(const Colour& px, const Colour& entry) {
  std::uint32_t squares = 0;
  int largest = 0;
  for (unsigned c = 0; c < 4; ++c) {
    const int d = int{px[c]} - int{entry[c]};
    squares += static_cast<std::uint32_t>(d * d);
    largest = std::max(largest, std::abs(d));
  }
  return 1024u * static_cast<std::uint32_t>(largest) + squares;
}

/// Codes one block into `data` and returns its mode; `shown` becomes what a decoder shows.
std::uint8_t code_block(const Block& s, Block& shown, bool keyframe, int bound, std::vector<std::uint8_t>& data) {
  // `shown` still holds the block from the reference here, so a skip adds no data and leaves it
  // untouched. A keyframe never skips, since it must decode without an earlier frame.
  if (!keyframe && within(s, shown, bound)) return mode::skip;

  std::array<std::uint32_t, 4> sums{};
  for (const Colour& px : s)
    for (unsigned c = 0; c < 4; ++c) sums[c] += px[c];
  Colour mean{};
  // Adding 8 before the shift rounds to nearest; sixteen values of 255 give 4088 >> 4 = 255, so
  // the cast cannot overflow.
  for (unsigned c = 0; c < 4; ++c) mean[c] = static_cast<std::uint8_t>((sums[c] + 8) >> 4);
  Block solid;
  solid.fill(mean);
  if (within(s, solid, bound)) {
    append(data, mean);
    shown = solid;
    return mode::solid;
  }

  // A block of one colour has already matched as solid, so the widest range is above zero here.
  // The lowest pixel then falls in group 0 and the highest in group 1, and neither group is empty.
  const Split split = split_channel(s);
  std::array<std::uint32_t, 4> group_sums[2]{};
  unsigned group_counts[2] = {0, 0};
  std::uint16_t group_bits = 0;
  for (unsigned p = 0; p < 16; ++p) {
    // Doubling the value avoids a rounded midpoint. A pixel exactly on it goes to group 0: with a
    // range of 0 to 90, 45 gives 90 > 90, which is false.
    const unsigned group = 2 * int{s[p][split.channel]} > split.lo + split.hi ? 1 : 0;
    group_bits |= static_cast<std::uint16_t>(group << p);
    ++group_counts[group];
    for (unsigned c = 0; c < 4; ++c) group_sums[group][c] += s[p][c];
  }
  const Colour colours[2] = {group_mean_colour(group_counts[0], group_sums[0]),
                             group_mean_colour(group_counts[1], group_sums[1])};
  Block two;
  for (unsigned p = 0; p < 16; ++p) two[p] = colours[(group_bits >> p) & 1u];
  if (within(s, two, bound)) {
    append(data, colours[0]);
    append(data, colours[1]);
    append_le(data, group_bits, 2);
    shown = two;
    return mode::two_colour;
  }

  unsigned first_lo = 0, first_hi = 0;
  // Running downwards leaves the lowest matching pixel in each variable, so the end colours are
  // the first pixels in block order that reach lo and hi.
  for (unsigned p = 16; p-- > 0;) {
    if (s[p][split.channel] == split.lo) first_lo = p;
    if (s[p][split.channel] == split.hi) first_hi = p;
  }
  const Colour e0 = s[first_lo], e1 = s[first_hi];
  std::array<Colour, 4> palette{e0, {}, {}, e1};
  for (unsigned c = 0; c < 4; ++c) {
    // The division truncates, and a decoder must do the same or its picture drifts from the
    // reference. Ends of 0 and 102 give 34 and 68.
    palette[1][c] = static_cast<std::uint8_t>((2 * e0[c] + e1[c]) / 3);
    palette[2][c] = static_cast<std::uint8_t>((e0[c] + 2 * e1[c]) / 3);
  }
  Block four;
  std::uint32_t indexes = 0;
  bool fits = true;
  for (unsigned p = 0; p < 16 && fits; ++p) {
    // Only a strictly lower cost replaces the choice, so ties stay with the lower index.
    unsigned best = 0;
    for (unsigned k = 1; k < 4; ++k)
      if (palette_cost(s[p], palette[k]) < palette_cost(s[p], palette[best])) best = k;
    four[p] = palette[best];
    indexes |= best << (2 * p);
    // The first pixel out of bounds ends the loop with `four` and `indexes` half filled; they are
    // used only when every pixel fits.
    fits = largest_difference(s[p], palette[best]) <= bound;
  }
  if (fits) {
    append(data, e0);
    append(data, e1);
    append_le(data, indexes, 4);
    shown = four;
    return mode::four_colour;
  }

  // Sixteen colours take 64 bytes and are exact, so this last resort meets any bound.
  for (const Colour& px : s) append(data, px);
  shown = s;
  return mode::literal;
}

}  // namespace

// Rounds to nearest with halves up: a sum of 5 over 3 pixels gives (5 + 1) / 3 = 2. An empty group
// returns zeros, which also avoids dividing by zero.
std::array<std::uint8_t, 4> group_mean_colour(unsigned count, const std::array<std::uint32_t, 4>& sums) {
  std::array<std::uint8_t, 4> mean{};
  if (count == 0) return mean;
  for (unsigned c = 0; c < 4; ++c) mean[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (sums[c] + count / 2) / count));
  return mean;
}

// `reference` is both input and output: the caller must pass the same buffer, unaltered, from
// frame to frame, as the next skip is judged against it.
std::vector<std::uint8_t> encode_btc_frame(Bytes source, std::span<std::uint8_t> reference, const BlockGrid& grid, bool keyframe,
                            std::uint8_t bound) {
  // One mode byte per block comes first, then the data of all blocks in block order. The mode
  // alone tells how many bytes a block takes: 0, 4, 10, 12 or 64.
  std::vector<std::uint8_t> payload(grid.blocks, 0);
  std::vector<std::uint8_t> data;
  for (std::uint32_t b = 0; b < grid.blocks; ++b) {
    const Block s = read_block(source, grid, b);
    Block shown = read_block(reference, grid, b);
    const std::uint8_t m = code_block(s, shown, keyframe, bound, data);
    payload[b] = m;
    if (m != mode::skip) write_block(reference, grid, b, shown);
  }
  payload.insert(payload.end(), data.begin(), data.end());
  return payload;
}

}  // namespace kav::oxa4_detail
