// The PNG pieces both PNG encoders share: row filters, the chunk writer,
// palette order and chunks, and the RGB565 snap. Bit depth is always 8, and
// the whole zlib stream goes into one IDAT.

#include "compiler/codec/codec.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "compiler/codec/codec_internal.h"
#include "compiler/support/hash.h"

namespace kav {
namespace {

using codec_detail::internal_error;

// The values are PNG's own filter type numbers and are written to the stream as they are, so they
// must not be renumbered.
enum Filter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Returns the neighbour closest to left + up - upper_left. Ties go to left, then up, and decoders
// rely on that same order. With left 5, up 9 and upper_left 7 the estimate is 7, so upper_left
// wins.
std::uint8_t paeth(int left, int up, int upper_left) {
  const int p = left + up - upper_left;
  const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upper_left);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(left);
  if (pb <= pc) return static_cast<std::uint8_t>(up);
  return static_cast<std::uint8_t>(upper_left);
}

// Writes `row` filtered with `filter` to `out`; `previous` is the row above
// (zeros above the first row); the left neighbour lies `bpp` bytes back.
void filter_row(Filter filter, const std::uint8_t* row, const std::uint8_t* previous,
                std::size_t length, unsigned bpp, std::uint8_t* out) {
  for (std::size_t i = 0; i < length; ++i) {
    // The first bpp bytes of a row have no pixel to their left and use 0, as PNG requires.
    const int left = i >= bpp ? row[i - bpp] : 0;
    const int up = previous[i];
    const int upper_left = i >= bpp ? previous[i - bpp] : 0;
    int predicted = 0;
    switch (filter) {
      case None: predicted = 0; break;
      case Sub: predicted = left; break;
      case Up: predicted = up; break;
      // The sum is taken as int, so 200 + 100 gives 150 and does not wrap at 256 before the
      // halving.
      case Average: predicted = (left + up) / 2; break;
      case Paeth: predicted = paeth(left, up, upper_left); break;
    }
    // The difference is kept modulo 256: 3 minus a prediction of 5 is stored as 254, and a
    // decoder's wrapping addition restores 3.
    out[i] = static_cast<std::uint8_t>(row[i] - predicted);
  }
}

// The magnitude of each byte read as signed, summed: small residues cost little.
std::uint64_t filter_cost(const std::uint8_t* bytes, std::size_t length) {
  std::uint64_t cost = 0;
  // A residue of 254 stands for -2 and costs 2; the largest cost per byte is 128.
  for (std::size_t i = 0; i < length; ++i) cost += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
  return cost;
}

void put_u32_be(ByteBuffer& out, std::uint64_t value) {
  // Only the low 32 bits are written, highest byte first, so callers must pass a value that fits;
  // 256 becomes 0, 0, 1, 0.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// PNG chunk lengths are below 2^31.
constexpr std::size_t kMaxChunkData = 0x7FFFFFFF;

void put_chunk(ByteBuffer& out, std::string_view type, ByteView data) {
  if (data.size() > kMaxChunkData) internal_error("PNG chunk exceeds 2^31 - 1 bytes");
  put_u32_be(out, data.size());
  // The position is taken after the length field because the CRC covers the type and the data but
  // not the length.
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  put_u32_be(out, crc32(ByteView(out).subspan(type_at)));
}

}  // namespace

// Puts a filter byte before each row. Without adaptive that byte is None throughout; otherwise
// each row takes the filter with the lowest filter_cost, an estimate made without compressing
// anything.
ByteBuffer png_filter_rows(ByteView bytes, std::uint32_t width, std::uint32_t height,
                           unsigned bytes_per_pixel, bool adaptive) {
  if (bytes_per_pixel == 0 || bytes_per_pixel > 4) internal_error("PNG filter needs 1 to 4 bytes per pixel");
  const std::uint64_t total = codec_detail::checked_pixel_bytes(width, height, bytes_per_pixel,
                                                                bytes.size(), "PNG filter");
  const std::size_t length = std::size_t{width} * bytes_per_pixel;
  ByteBuffer out;
  out.reserve(static_cast<std::size_t>(total + height));
  const ByteBuffer zeros(length, 0);
  ByteBuffer trial(length);
  ByteBuffer best(length);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = bytes.data() + std::size_t{y} * length;
    // Prediction uses the unfiltered row above, read from the input and never from the filtered
    // output. The first row has nothing above it and gets the zero row.
    const std::uint8_t* previous = y == 0 ? zeros.data() : row - length;
    if (!adaptive) {
      out.push_back(None);
      out.insert(out.end(), row, row + length);
      continue;
    }
    Filter best_filter = None;
    std::copy(row, row + length, best.begin());
    std::uint64_t best_cost = filter_cost(best.data(), length);
    for (Filter filter : {Sub, Up, Average, Paeth}) {
      filter_row(filter, row, previous, length, bytes_per_pixel, trial.data());
      const std::uint64_t cost = filter_cost(trial.data(), length);
      // Strictly smaller, so ties keep the earlier filter. For a first row {9, 9} with one byte
      // per pixel the costs are None 18, Sub 9, Up 18, Average 14 and Paeth 9, and Sub stays.
      if (cost < best_cost) {
        best_cost = cost;
        best_filter = filter;
        // After the swap trial holds the losing row, which the next filter_row call overwrites in
        // full.
        best.swap(trial);
      }
    }
    out.push_back(best_filter);
    out.insert(out.end(), best.begin(), best.end());
  }
  return out;
}

ByteBuffer write_png_container(std::uint32_t width, std::uint32_t height, std::uint8_t colour_type,
                               std::optional<ByteView> plte, std::optional<ByteView> trns,
                               ByteView zlib_stream) {
  ByteBuffer out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // 57 is the 8-byte signature, 25 bytes of IHDR and 12 bytes each to frame one IDAT and IEND.
  out.reserve(57 + zlib_stream.size() + (plte ? plte->size() + 12 : 0) + (trns ? trns->size() + 12 : 0));
  ByteBuffer header;
  put_u32_be(header, width);
  put_u32_be(header, height);
  // Bit depth 8, the colour type, then compression method, filter method and no interlacing.
  header.insert(header.end(), {8, colour_type, 0, 0, 0});
  put_chunk(out, "IHDR", header);
  // PNG requires PLTE before tRNS and both before the first IDAT.
  if (plte) put_chunk(out, "PLTE", *plte);
  if (trns) put_chunk(out, "tRNS", *trns);
  // One IDAT holds the whole stream; only a stream past the largest chunk
  // PNG allows is split, since decoders join consecutive IDATs.
  ByteView rest = zlib_stream;
  // The body runs at least once, so even an empty stream gets its IDAT chunk.
  do {
    const std::size_t take = std::min<std::size_t>(rest.size(), kMaxChunkData);
    put_chunk(out, "IDAT", rest.first(take));
    rest = rest.subspan(take);
  } while (!rest.empty());
  put_chunk(out, "IEND", {});
  return out;
}

void snap_to_rgb565_grid(std::span<std::uint8_t> pixels, unsigned bytes_per_pixel) {
  if (bytes_per_pixel == 0) internal_error("RGB565 snap needs a non-zero pixel size");
  // Rounds down to whole pixels, so trailing bytes of a partial pixel are not touched.
  const std::size_t whole = pixels.size() / bytes_per_pixel * bytes_per_pixel;
  for (std::size_t at = 0; at < whole; at += bytes_per_pixel) {
    std::uint8_t* px = pixels.data() + at;
    if (bytes_per_pixel == 4 && px[3] == 0) {
      px[0] = px[1] = px[2] = 0;
      continue;
    }
    for (unsigned c = 0; c < 3 && c < bytes_per_pixel; ++c) {
      const unsigned bits = c == 1 ? 6 : 5;
      const unsigned max = (1u << bits) - 1;
      // Adding 127 rounds to the nearest level. Green 100 gives 6427 / 255 = 25, which the next
      // line widens to 25 << 2 | 25 >> 4 = 101.
      const unsigned q = (px[c] * max + 127) / 255;
      px[c] = static_cast<std::uint8_t>(bits == 5 ? (q << 3 | q >> 2) : (q << 2 | q >> 4));
    }
  }
}

namespace codec_detail {

// Sorting alpha first gathers the opaque entries at the end, which lets palette_chunks cut their
// alpha bytes. The final r, g, b keys make the order strict for distinct colours.
bool palette_before(Rgba x, Rgba y) {
  auto key = [](Rgba c) {
    const unsigned r = channel(c, 0), g = channel(c, 1), b = channel(c, 2);
    return std::tuple{channel(c, 3), 30 * r + 59 * g + 11 * b, r, g, b};
  };
  return key(x) < key(y);
}

PaletteChunks palette_chunks(std::span<const Rgba> palette) {
  PaletteChunks chunks;
  for (Rgba colour : palette) {
    chunks.plte.insert(chunks.plte.end(), {channel(colour, 0), channel(colour, 1), channel(colour, 2)});
    chunks.trns.push_back(channel(colour, 3));
  }
  while (!chunks.trns.empty() && chunks.trns.back() == 0xFF) chunks.trns.pop_back();
  return chunks;
}

PngCandidate palette_candidate(ByteView indexes, std::uint32_t width, std::uint32_t height) {
  PngCandidate plain{3, png_filter_rows(indexes, width, height, 1, false), {}};
  plain.zlib = compress_or_stop(plain.filtered, false);
  PngCandidate adaptive{3, png_filter_rows(indexes, width, height, 1, true), {}};
  adaptive.zlib = compress_or_stop(adaptive.filtered, false);
  // The filter cost is only an estimate, so both versions are compressed and compared by real
  // size; a tie keeps the unfiltered one.
  return adaptive.zlib.size() < plain.zlib.size() ? std::move(adaptive) : std::move(plain);
}

}  // namespace codec_detail
}  // namespace kav
