// The lossless OXA4 frame candidates: every frame is converted into its
// working pixel format, compared with the previous working frame block by
// block, and offered to the compressor in several frame kinds, the smallest
// stored payload winning.

#include "compiler/animation/oxa4_encode.h"

#include <algorithm>
#include <cstdlib>

#include "format/oxa.h"

namespace kav::oxa4_detail {
namespace {

namespace kind = oxa4::frame_kind;

// Packs four differences of -1, 0 or 1 into one byte as base-3 digits. The 40 shifts the sum to
// 0..80, and 40 itself means an unchanged pixel; (1, 0, -1, 0) gives 40 + 27 - 3 = 64. Any larger
// difference returns the escape, and the caller then has to store the pixel itself.
std::uint8_t delta_symbol(int d0, int d1, int d2, int d3) {
  if (std::abs(d0) > 1 || std::abs(d1) > 1 || std::abs(d2) > 1 || std::abs(d3) > 1) return kJointDeltaEscape;
  return static_cast<std::uint8_t>(40 + 27 * d0 + 9 * d1 + 3 * d2 + d3);
}

unsigned pixel565(Bytes frame, std::size_t i) { return frame[2 * i] | unsigned{frame[2 * i + 1]} << 8; }

// Each byte becomes its difference, modulo 256, from the same channel of the pixel to its left.
// The output starts as a copy, so the first pixel of each row stays as it is and a decoder can add
// up the row from there without the row above.
ByteBuffer hsub_of(const WorkingFrame& cur) {
  ByteBuffer out(cur.bytes);
  const std::size_t row = std::size_t{cur.grid.width} * 4;
  for (std::size_t y = 0; y < cur.grid.height; ++y) {
    std::uint8_t* line = out.data() + y * row;
    const std::uint8_t* src = cur.bytes.data() + y * row;
    // The subtraction reads the source row and not `line`, whose earlier bytes already hold
    // differences.
    for (std::size_t o = 4; o < row; ++o) line[o] = static_cast<std::uint8_t>(src[o] - src[o - 4]);
  }
  return out;
}

/// The change mask followed by each changed block's four 16-byte rows, combined per byte.
template <typename Combine>
ByteBuffer tiles_of(const WorkingFrame& cur, const WorkingFrame& prev, const ChangeMask& changes, Combine combine) {
  // The result is the mask plus 64 bytes per changed block, in the ascending order of
  // changes.blocks. Unchanged blocks take no more than their zero bit, so a frame equal to its
  // predecessor is just the mask.
  ByteBuffer out(changes.mask);
  out.reserve(out.size() + 64 * changes.blocks.size());
  for (const std::uint32_t b : changes.blocks)
    for (unsigned p = 0; p < 16; ++p) {
      const std::size_t i = 4 * cur.grid.pixel(b, p);
      for (unsigned j = 0; j < 4; ++j) out.push_back(combine(cur.bytes[i + j], prev.bytes[i + j]));
    }
  return out;
}

// Writes the mask, then 16 symbols per changed block, then the current bytes of the escaped
// pixels.
ByteBuffer joint_delta_of(const WorkingFrame& cur, const WorkingFrame& prev, const ChangeMask& changes) {
  ByteBuffer out(changes.mask);
  std::array<ByteBuffer, 4> literals;
  for (const std::uint32_t b : changes.blocks)
    for (unsigned p = 0; p < 16; ++p) {
      const std::size_t i = 4 * cur.grid.pixel(b, p);
      const std::uint8_t* c = cur.bytes.data() + i;
      const std::uint8_t* v = prev.bytes.data() + i;
      // Plain differences: 255 -> 0 is -255, not +1 modulo 256.
      const std::uint8_t s = delta_symbol(c[0] - v[0], c[1] - v[1], c[2] - v[2], c[3] - v[3]);
      out.push_back(s);
      // Escaped pixels are collected per channel, so that similar bytes end up next to each other
      // for the compressor. All four planes have one byte per escape, which lets a decoder find
      // their length by counting escapes among the symbols.
      if (s == kJointDeltaEscape)
        for (unsigned j = 0; j < 4; ++j) literals[j].push_back(c[j]);
    }
  for (const ByteBuffer& plane : literals) out.insert(out.end(), plane.begin(), plane.end());
  return out;
}

// Colour bytes are XORed and alpha is subtracted modulo 256; both can be undone with the previous
// frame.
ByteBuffer rgb565_delta_of(const WorkingFrame& cur, const WorkingFrame& prev, const ChangeMask& changes) {
  const bool alpha = cur.pixel_format == oxa4::pixel_format::rgb565a8;
  const std::size_t pixels = cur.pixel_count();
  const std::size_t k = changes.blocks.size();
  ByteBuffer out(changes.mask);
  const std::size_t base = out.size();
  // After the mask come whole planes over all k changed blocks: low colour bytes, high colour
  // bytes, then alpha if there is one. With k = 2 they start 0, 32 and 64 bytes past the mask, and
  // the block at position c in the list begins 16 * c into each plane.
  out.resize(base + (alpha ? 48 : 32) * k);
  for (std::size_t c = 0; c < k; ++c)
    for (unsigned p = 0; p < 16; ++p) {
      const std::size_t i = cur.grid.pixel(changes.blocks[c], p);
      out[base + 16 * c + p] = cur.bytes[2 * i] ^ prev.bytes[2 * i];
      out[base + 16 * k + 16 * c + p] = cur.bytes[2 * i + 1] ^ prev.bytes[2 * i + 1];
      if (alpha)
        out[base + 32 * k + 16 * c + p] =
            static_cast<std::uint8_t>(cur.bytes[2 * pixels + i] - prev.bytes[2 * pixels + i]);
    }
  return out;
}

// Takes differences of the 5, 6 and 5 bit channels rather than of the stored bytes. Green going
// from 7 to 8 changes both bytes of the pixel, yet here it is a step of 1 and still fits a symbol.
ByteBuffer rgb565_joint_delta_of(const WorkingFrame& cur, const WorkingFrame& prev, const ChangeMask& changes) {
  const bool alpha = cur.pixel_format == oxa4::pixel_format::rgb565a8;
  const std::size_t pixels = cur.pixel_count();
  ByteBuffer out(changes.mask);
  std::array<ByteBuffer, 3> literals;
  for (const std::uint32_t b : changes.blocks)
    for (unsigned p = 0; p < 16; ++p) {
      const std::size_t i = cur.grid.pixel(b, p);
      const unsigned c = pixel565(cur.bytes, i), v = pixel565(prev.bytes, i);
      const int dr = static_cast<int>(c >> 11) - static_cast<int>(v >> 11);
      const int dg = static_cast<int>((c >> 5) & 63) - static_cast<int>((v >> 5) & 63);
      const int db = static_cast<int>(c & 31) - static_cast<int>(v & 31);
      // Without an alpha plane the fourth difference is fixed at 0, so that both formats share one
      // symbol code.
      const int da = alpha ? cur.bytes[2 * pixels + i] - prev.bytes[2 * pixels + i] : 0;
      const std::uint8_t s = delta_symbol(dr, dg, db, da);
      out.push_back(s);
      if (s != kJointDeltaEscape) continue;
      // An escaped pixel is kept as its stored bytes, not as differences. The third plane stays
      // empty without alpha and then adds nothing to the output.
      literals[0].push_back(cur.bytes[2 * i]);
      literals[1].push_back(cur.bytes[2 * i + 1]);
      if (alpha) literals[2].push_back(cur.bytes[2 * pixels + i]);
    }
  for (const ByteBuffer& plane : literals) out.insert(out.end(), plane.begin(), plane.end());
  return out;
}

}  // namespace

// Expects width * height RGBA pixels without row padding. The sides are rounded up for the block
// grid, so source rows advance by width and target rows by the padded width.
WorkingFrame convert_working_frame(Bytes rgba, std::uint16_t width, std::uint16_t height,
                                   std::uint8_t pixel_format) {
  WorkingFrame frame{BlockGrid(padded_side(width), padded_side(height)), pixel_format, {}};
  const std::size_t pw = frame.grid.width;
  const std::size_t pixels = frame.pixel_count();
  // Zero filling matters: padding pixels and the transparent pixels skipped below are never
  // written, so they are equal in every frame and do not mark a block as changed.
  frame.bytes.assign(pixels * oxa4_bytes_per_pixel(pixel_format), 0);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* src = rgba.data() + y * std::size_t{width} * 4;
    for (std::size_t x = 0; x < width; ++x, src += 4) {
      const std::size_t i = y * pw + x;
      const std::uint8_t r = src[0], g = src[1], b = src[2], a = src[3];
      if (pixel_format == oxa4::pixel_format::bgra8888) {
        if (a == 0) continue;  // a transparent pixel is stored as 0, 0, 0, 0
        std::uint8_t* out = frame.bytes.data() + 4 * i;
        out[0] = b, out[1] = g, out[2] = r, out[3] = a;
        continue;
      }
      const bool alpha = pixel_format == oxa4::pixel_format::rgb565a8;
      // The alpha plane follows all the two-byte colours, at 2 * pixels. Plain rgb565 has nowhere
      // to keep alpha, so it ignores it and converts the colour of transparent pixels too.
      if (alpha) frame.bytes[2 * pixels + i] = a;
      if (alpha && a == 0) continue;
      // Integer scaling that rounds 0..255 to 0..31 and 0..63. For red, 4 gives 2010 >> 11 = 0, 5
      // gives 2259 >> 11 = 1 and 255 gives 31; for green, 255 gives 65020 >> 10 = 63. No value can
      // spill into the neighbouring field.
      const unsigned v = ((r * 249u + 1014u) >> 11) << 11 | ((g * 253u + 505u) >> 10) << 5 | ((b * 249u + 1014u) >> 11);
      frame.bytes[2 * i] = static_cast<std::uint8_t>(v);
      frame.bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
  }
  return frame;
}

// Both frames must have the same size and pixel format, since offsets computed from `cur` are used
// to read `prev`.
ChangeMask change_mask(const WorkingFrame& cur, const WorkingFrame& prev) {
  const BlockGrid& g = cur.grid;
  ChangeMask changes;
  changes.mask.assign(g.mask_bytes, 0);
  const bool bgra = cur.pixel_format == oxa4::pixel_format::bgra8888;
  const bool alpha = cur.pixel_format == oxa4::pixel_format::rgb565a8;
  const std::size_t pixels = cur.pixel_count();
  // Bytes in one four-pixel row of a block. Such a row is contiguous in the frame, so a block is
  // compared as four short runs, stopping at the first difference.
  const std::size_t colour_row = bgra ? 16 : 8;
  const std::size_t bytes_per_pixel = bgra ? 4 : 2;
  for (std::uint32_t b = 0; b < g.blocks; ++b) {
    bool changed = false;
    for (unsigned r = 0; r < 4 && !changed; ++r) {
      const std::size_t first = g.pixel(b, 4 * r);
      changed = !std::equal(cur.bytes.begin() + static_cast<std::ptrdiff_t>(first * bytes_per_pixel),
                            cur.bytes.begin() + static_cast<std::ptrdiff_t>(first * bytes_per_pixel + colour_row),
                            prev.bytes.begin() + static_cast<std::ptrdiff_t>(first * bytes_per_pixel));
      if (!changed && alpha)
        changed = !std::equal(cur.bytes.begin() + static_cast<std::ptrdiff_t>(2 * pixels + first),
                              cur.bytes.begin() + static_cast<std::ptrdiff_t>(2 * pixels + first + 4),
                              prev.bytes.begin() + static_cast<std::ptrdiff_t>(2 * pixels + first));
    }
    if (!changed) continue;
    // Block b is bit b % 8 of byte b / 8, lowest bit first: block 10 sets bit 2 of byte 1.
    changes.mask[b / 8] |= static_cast<std::uint8_t>(1u << (b % 8));
    // Blocks are listed in the same ascending order as their mask bits, so a decoder that walks
    // the mask meets the block data in the right order.
    changes.blocks.push_back(b);
  }
  return changes;
}

// The order of the list is part of the result, because compress_best_candidate settles equal sizes
// in favour of the earlier entry.
std::vector<FrameCandidate> frame_candidates(const WorkingFrame& cur, const WorkingFrame* prev) {
  std::vector<FrameCandidate> out;
  out.push_back({static_cast<std::uint8_t>(kind::full), cur.bytes});
  const bool bgra = cur.pixel_format == oxa4::pixel_format::bgra8888;
  if (bgra) out.push_back({static_cast<std::uint8_t>(kind::hsub), hsub_of(cur)});
  // Without a previous frame only the kinds that decode on their own are offered; everything after
  // this needs `prev`.
  if (prev == nullptr) return out;
  // One mask serves all delta kinds, so they cover the same blocks and differ only in how the
  // pixels are coded.
  const ChangeMask changes = change_mask(cur, *prev);
  if (bgra) {
    out.push_back({static_cast<std::uint8_t>(kind::tile_add),
                   tiles_of(cur, *prev, changes, [](std::uint8_t c, std::uint8_t p) {
                     return static_cast<std::uint8_t>(c - p);
                   })});
    out.push_back({static_cast<std::uint8_t>(kind::tile_xor),
                   tiles_of(cur, *prev, changes, [](std::uint8_t c, std::uint8_t p) {
                     return static_cast<std::uint8_t>(c ^ p);
                   })});
    out.push_back({static_cast<std::uint8_t>(kind::joint_delta), joint_delta_of(cur, *prev, changes)});
    return out;
  }
  out.push_back({static_cast<std::uint8_t>(kind::rgb565_delta), rgb565_delta_of(cur, *prev, changes)});
  out.push_back({static_cast<std::uint8_t>(kind::rgb565_joint_delta), rgb565_joint_delta_of(cur, *prev, changes)});
  return out;
}

// The list must not be empty, as candidates[best] is read even if the loop never ran;
// frame_candidates always supplies at least the full frame.
ImageResult<StoredCandidate> compress_best_candidate(std::vector<FrameCandidate> candidates, bool allow_zopfli,
                                                     const std::filesystem::path& source_path) {
  std::size_t best = 0;
  ByteBuffer stored;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Every candidate is compressed without the optimiser, and one failure ends the whole call
    // with an Io error for the source path.
    auto compressed = zlib_compress_best(candidates[i].raw, false);
    if (!compressed) return std::unexpected(ImageError{ImageError::Io{source_path, compressed.error()}});
    // Ties keep the earlier candidate, so FULL wins every tie.
    if (i == 0 || compressed->size() < stored.size()) {
      best = i;
      stored = std::move(*compressed);
    }
  }
  // The optimiser runs on the winner alone, which saves time but means it cannot change which kind
  // is chosen. Its output replaces the stored bytes only when strictly smaller.
  if (allow_zopfli) {
    auto optimised = zlib_compress_best(candidates[best].raw, true);
    if (!optimised) return std::unexpected(ImageError{ImageError::Io{source_path, optimised.error()}});
    if (optimised->size() < stored.size()) stored = std::move(*optimised);
  }
  // The uncompressed size goes along with the stored bytes and the kind, since it cannot be read
  // off the compressed length.
  return StoredCandidate{std::move(stored), candidates[best].kind,
                         static_cast<std::uint32_t>(candidates[best].raw.size())};
}

}  // namespace kav::oxa4_detail
