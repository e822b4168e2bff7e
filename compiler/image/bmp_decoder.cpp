// Our own BMP reader: the Windows bitmap headers (core, info, V4, V5) with
// palette pixels of 1, 4 and 8 bits (also run-length coded, 4 and 8 bits),
// 16- and 32-bit pixels with or without bit-field masks, and 24-bit pixels,
// stored bottom-up or top-down. Uncompressed rows must all lie inside the
// file; that is checked before the pixel buffer is made.

#include "compiler/image/decoders.h"

#include <array>
#include <bit>
#include <vector>

namespace kav {
namespace {

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

std::uint32_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  // Neither reader checks bounds: a caller must have shown that `at + 1`, or `at + 3` for the
  // wider one, lies inside `b`.
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  // Each byte is widened to unsigned before its shift; as a promoted int, a top byte of 0x80 or
  // more would be shifted into the sign bit.
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

/// One colour channel held in a bit-field mask.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  // Largest value the channel can hold once shifted down, such as 31 for a five-bit mask; 0 marks
  // an absent channel.
  std::uint64_t max = 0;

  static std::optional<Channel> of(std::uint32_t mask) {
    Channel c{mask, 0, 0};
    // An absent channel is valid and must leave here, since `countr_zero(0)` is 32 and shifting a
    // 32-bit value that far is undefined.
    if (mask == 0) return c;
    c.shift = std::countr_zero(mask);
    const std::uint32_t bits = mask >> c.shift;
    // A run of ones plus one shares no bit with itself: 0x03E0 shifts to 31, and 31 & 32 is 0. A
    // full 32-bit mask wraps to 0 and passes too.
    if ((bits & (bits + 1)) != 0) return std::nullopt;  // not one run of ones
    c.max = bits;
    return c;
  }
  [[nodiscard]] std::uint8_t read(std::uint32_t pixel) const {
    if (mask == 0) return 0;
    const std::uint64_t v = (pixel & mask) >> shift;
    // Scales to 0..255, rounding to nearest: 16 of 31 gives (4080 + 15) / 31 = 132. The product
    // needs 64 bits because a wide mask would overflow 32. The zero-mask return above keeps `max`
    // from being a zero divisor.
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

struct BmpHeader {
  std::uint32_t data_offset = 0;
  std::uint32_t header_size = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  ///< negative: rows are stored top-down
  std::uint32_t bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colours_used = 0;
  // Entries stay 0 when the file gives no mask; decode_bmp then fills in colour defaults, and a
  // zero alpha mask means RGB output.
  std::uint32_t masks[4] = {};  ///< red, green, blue, alpha
  bool has_masks = false;
};

std::expected<BmpHeader, std::string> parse_header(std::span<const std::uint8_t> b) {
  // 18 bytes cover the 14-byte file header and the size field of the header after it, the last
  // thing read before the next length check.
  if (b.size() < 18 || b[0] != 'B' || b[1] != 'M') return std::unexpected(std::string("BMP: invalid file header"));
  BmpHeader h;
  h.data_offset = u32_at(b, 10);
  h.header_size = u32_at(b, 14);
  if (h.header_size != 12 && h.header_size < 40) {
    return std::unexpected("BMP: unsupported header size " + std::to_string(h.header_size));
  }
  // Summed in 64 bits so that a huge header size cannot wrap. Passing this covers the fixed
  // offsets below: 26 bytes for a 12-byte header, at least 54 for the others.
  if (b.size() < 14 + std::uint64_t{h.header_size}) return std::unexpected(std::string("BMP: header is truncated"));
  // The core header has unsigned 16-bit sizes, so its rows are bottom-up, and no compression
  // field, so `compression` keeps kRgb.
  if (h.header_size == 12) {
    h.width = u16_at(b, 18);
    h.height = u16_at(b, 20);
    h.bits = u16_at(b, 24);
    return h;
  }
  h.width = static_cast<std::int32_t>(u32_at(b, 18));
  h.height = static_cast<std::int32_t>(u32_at(b, 22));
  h.bits = u16_at(b, 28);
  h.compression = u32_at(b, 30);
  h.colours_used = u32_at(b, 46);
  if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
    // A 40-byte header keeps its masks right after it; larger headers inside.
    const std::size_t at = 54;
    // Both layouts put the masks at 54, as 14 + 40 = 54. A header of 56 bytes or more has room for
    // the fourth, alpha, mask, since 54 + 16 = 14 + 56.
    const std::size_t count = h.compression == kAlphaBitFields || h.header_size >= 56 ? 4 : 3;
    // Needed for a 40-byte header, whose masks lie beyond the length checked so far.
    if (b.size() < at + count * 4) return std::unexpected(std::string("BMP: bit-field masks are truncated"));
    for (std::size_t i = 0; i < count; ++i) h.masks[i] = u32_at(b, at + i * 4);
    h.has_masks = true;
  } else if (h.header_size >= 56 && h.compression == kRgb && h.bits == 32) {
    // A V4/V5 header may carry an alpha mask for plain 32-bit pixels.
    h.masks[3] = u32_at(b, 54 + 12);
  }
  return h;
}

// Expands run-length coded palette indices (4 or 8 bits) into `indices`,
// bottom row first as stored. Pixels the code skips keep index 0; runs past
// the end of a row are cut there.
std::optional<std::string> expand_rle(std::span<const std::uint8_t> data, unsigned bits,
                                      std::uint64_t width, std::uint64_t height,
                                      std::vector<std::uint8_t>& indices) {
  std::uint64_t x = 0, row = 0;
  std::size_t at = 0;
  // The one place that writes indices, and so the one that checks bounds. `x` advances even when
  // nothing is written, which is how a run is cut at the row end instead of spilling into the next
  // row.
  auto put = [&](unsigned index) {
    if (x < width && row < height) indices[row * width + x] = static_cast<std::uint8_t>(index);
    ++x;
  };
  while (row < height) {
    // `at` does not pass `data.size()`, because each advance follows a check like this one, so the
    // subtraction cannot wrap.
    if (data.size() - at < 2) return "BMP: run-length data is truncated";
    const unsigned count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      // With 4 bits the two nibbles alternate, high one first: count 5 with value 0x12 gives 1, 2,
      // 1, 2, 1.
      for (unsigned i = 0; i < count; ++i) put(bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F));
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++row;
    } else if (value == 1) {  // end of bitmap
      return std::nullopt;
    } else if (value == 2) {  // move right and up
      if (data.size() - at < 2) return "BMP: run-length data is truncated";
      // The move may leave the bitmap: `put` ignores a column that is too large, and a row that is
      // too large ends the loop.
      x += data[at];
      row += data[at + 1];
      at += 2;
    } else {  // `value` literal indices, padded to a 16-bit boundary
      const std::size_t bytes = bits == 8 ? value : (value + 1) / 2;
      // Five 4-bit indices take 3 bytes and are padded to 4; the padding must be present in the
      // data and is skipped with them.
      const std::size_t padded = (bytes + 1) / 2 * 2;
      if (data.size() - at < padded) return "BMP: run-length data is truncated";
      for (unsigned i = 0; i < value; ++i) {
        const std::uint8_t b = data[at + (bits == 8 ? i : i / 2)];
        put(bits == 8 ? b : (i % 2 == 0 ? b >> 4 : b & 0x0F));
      }
      at += padded;
    }
  }
  return std::nullopt;
}

}  // namespace

DecodeResult decode_bmp(std::span<const std::uint8_t> b, std::uint64_t limit) {
  auto parsed = parse_header(b);
  if (!parsed) return std::unexpected(parsed.error());
  const BmpHeader& h = *parsed;
  // Coding and depth must agree; 8-bit run-length coding with 4-bit pixels, for instance, is
  // refused below as unsupported compression.
  const bool rle = (h.compression == kRle8 && h.bits == 8) || (h.compression == kRle4 && h.bits == 4);
  if (!rle && h.compression != kRgb && h.compression != kBitFields &&
      h.compression != kAlphaBitFields) {
    return std::unexpected("BMP: unsupported compression " + std::to_string(h.compression));
  }
  const bool palette = h.bits == 1 || h.bits == 4 || h.bits == 8;
  if (!palette && h.bits != 16 && h.bits != 24 && h.bits != 32) {
    return std::unexpected("BMP: unsupported bit depth " + std::to_string(h.bits));
  }
  if (palette && !rle && h.compression != kRgb) {
    return std::unexpected(std::string("BMP: palette bitmaps cannot use bit fields"));
  }
  if (rle && h.height < 0) return std::unexpected(std::string("BMP: run-length bitmaps are stored bottom-up"));
  if (h.width < 0) return std::unexpected(std::string("BMP: negative width"));
  const std::uint64_t width = static_cast<std::uint64_t>(h.width);
  // The height is held in 64 bits, so negating even the smallest 32-bit value is well defined.
  const std::uint64_t height = static_cast<std::uint64_t>(h.height < 0 ? -h.height : h.height);

  // Masks: given, or the defaults of plain pixels (5-5-5 for 16 bits, 8-8-8 for 32).
  std::uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
  if (!h.has_masks && h.bits == 16) {
    masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F;
  } else if (!h.has_masks && h.bits == 32) {
    masks[0] = 0x00FF0000; masks[1] = 0x0000FF00; masks[2] = 0x000000FF;
  }
  Channel channels[4];
  for (int i = 0; i < 4; ++i) {
    auto c = Channel::of(masks[i]);
    if (!c) return std::unexpected(std::string("BMP: bit-field mask is not contiguous"));
    channels[i] = *c;
  }
  const bool alpha = !palette && h.bits != 24 && masks[3] != 0;
  const unsigned out_channels = alpha ? 4 : 3;
  // Must come before the buffers below, which are sized from the file's own width and height.
  if (auto refusal = decoded_size_refusal(width, height, limit)) {
    return std::unexpected(std::move(*refusal));
  }

  std::vector<std::array<std::uint8_t, 3>> colours;
  if (palette) {
    const std::size_t entry = h.header_size == 12 ? 3 : 4;
    // A count of 0 stands for the full palette of the depth, such as 16 entries for 4 bits.
    std::uint64_t count = h.colours_used != 0 ? h.colours_used : (1u << h.bits);
    if (count > 256) return std::unexpected(std::string("BMP: palette has more than 256 colours"));
    const std::uint64_t at = 14 + std::uint64_t{h.header_size};
    if (at + count * entry > b.size()) return std::unexpected(std::string("BMP: palette is truncated"));
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint8_t* p = b.data() + at + i * entry;
      // Entries are stored blue, green, red; the fourth byte of the longer form is ignored.
      colours.push_back({p[2], p[1], p[0]});
    }
  }

  // Both the subspan below and the subtraction in the row check rely on the offset lying within
  // the file.
  if (h.data_offset > b.size()) return std::unexpected(std::string("BMP: pixel data is truncated"));
  if (rle) {
    std::vector<std::uint8_t> indices(width * height, 0);
    if (auto failure = expand_rle(b.subspan(h.data_offset), h.bits, width, height, indices)) {
      return DecodeResult(std::unexpect, std::move(*failure));
    }
    DecodedImage out;
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    out.layout = ChannelLayout::Rgb;
    out.samples.assign(width * height * 3, 0);
    for (std::uint64_t row = 0; row < height; ++row) {
      for (std::uint64_t x = 0; x < width; ++x) {
        const unsigned index = indices[row * width + x];
        // An index beyond the palette leaves the pixel black, from the zero fill above.
        if (index >= colours.size()) continue;
        std::uint8_t* dst = out.samples.data() + ((height - 1 - row) * width + x) * 3;
        std::copy(colours[index].begin(), colours[index].end(), dst);
      }
    }
    return out;
  }
  // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes.
  const std::uint64_t stride = (width * h.bits + 31) / 32 * 4;
  if (stride * height > b.size() - h.data_offset) {
    return std::unexpected(std::string("BMP: pixel data is truncated"));
  }
  DecodedImage out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  out.layout = alpha ? ChannelLayout::Rgba : ChannelLayout::Rgb;
  out.samples.resize(width * height * out_channels);
  for (std::uint64_t row = 0; row < height; ++row) {
    const std::uint64_t y = h.height < 0 ? row : height - 1 - row;
    const std::uint8_t* src = b.data() + h.data_offset + row * stride;
    std::uint8_t* dst = out.samples.data() + y * width * out_channels;
    for (std::uint64_t x = 0; x < width; ++x, dst += out_channels) {
      if (palette) {
        const std::uint64_t bit = x * h.bits;
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 1 starts at bit 4, so the
        // shift is 8 - 4 - 4 = 0 and the low nibble is taken.
        const unsigned index = (src[bit / 8] >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
        if (index < colours.size()) {
          dst[0] = colours[index][0];
          dst[1] = colours[index][1];
          dst[2] = colours[index][2];
        }
        continue;
      }
      if (h.bits == 24) {
        dst[0] = src[x * 3 + 2];
        dst[1] = src[x * 3 + 1];
        dst[2] = src[x * 3];
        continue;
      }
      const std::uint32_t pixel =
          h.bits == 16 ? u16_at({src, stride}, x * 2) : u32_at({src, stride}, x * 4);
      // `channels` is in output order, so stopping at three simply leaves alpha out.
      for (unsigned c = 0; c < out_channels; ++c) dst[c] = channels[c].read(pixel);
    }
  }
  return out;
}

}  // namespace kav
